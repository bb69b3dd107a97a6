// Shared pieces of the command's fuzzers: the checks that every hierarchy a reader or a
// preparation step hands on must pass, and a small well-formedness check of XML text. A failed
// check aborts, which libFuzzer reports.
#pragma once

#include "FuzzSupport.h"
#include "tree/Hierarchy.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

// `tree` must be a tree: the root first, every other node listed once by its parent, every
// node reachable from the root once, and every size a finite number >= 0. An empty tree passes.
inline void checkTree(const sunburst_cli::Hierarchy &tree) {
  const std::size_t n = tree.nodes.size();
  if (n == 0)
    return;
  if (tree.nodes[0].parent != -1)
    fail("the root has a parent");
  std::vector<int> listed(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const auto &node = tree.nodes[i];
    if (!std::isfinite(node.size) || node.size < 0)
      fail("a node's size is negative or not finite");
    if (i > 0 && (node.parent < 0 || std::size_t(node.parent) >= n))
      fail("a node's parent is out of range");
    for (int child : node.children) {
      if (child <= 0 || std::size_t(child) >= n || tree.nodes[child].parent != int(i))
        fail("a child does not name its parent back");
      ++listed[child];
    }
  }
  for (std::size_t i = 1; i < n; ++i)
    if (listed[i] != 1)
      fail("a node is not listed exactly once among its parent's children");
  // Parents name their children back and each is listed once, so a walk from the root that
  // meets every node once proves there is no cycle.
  std::vector<char> seen(n, 0);
  std::vector<int> stack = {0};
  std::size_t visited = 0;
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    if (seen[i])
      fail("a node is reached twice");
    seen[i] = 1;
    ++visited;
    for (int child : tree.nodes[i].children)
      stack.push_back(child);
  }
  if (visited != n)
    fail("a node cannot be reached from the root");
}

// Whether `text` is valid UTF-8 that holds only characters XML allows.
inline bool isXmlText(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = text[i];
    std::uint32_t cp;
    std::size_t len;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, len = 4;
    } else {
      return false;
    }
    if (i + len > text.size())
      return false;
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char cc = text[i + k];
      if ((cc & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static const std::uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < shortest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r')
      return false;
    if (cp == 0xFFFE || cp == 0xFFFF)
      return false;
    i += len;
  }
  return true;
}

// A minimal XML reader that accepts exactly the well-formed documents this project writes:
// an optional declaration, comments, one root element, balanced tags, quoted attributes given
// once each, and only the five named entities or character references.
class XmlChecker {
public:
  explicit XmlChecker(std::string_view text) : s_(text) {}

  // Fails with a reason unless the whole text is one well-formed document.
  void check() {
    if (!isXmlText(s_))
      fail("the XML holds bytes that are no valid UTF-8 or characters XML forbids");
    if (s_.substr(0, 5) == "<?xml") {
      const std::size_t end = s_.find("?>");
      if (end == std::string_view::npos)
        fail("the XML declaration does not end");
      p_ = end + 2;
    }
    std::vector<std::string_view> open;
    bool rootSeen = false;
    while (p_ < s_.size()) {
      if (s_[p_] != '<') {
        if (open.empty() && !isSpace(s_[p_]))
          fail("text outside the root element");
        if (s_[p_] == '&')
          entity();
        else if (s_[p_] == '>' && p_ >= 2 && s_.substr(p_ - 2, 3) == "]]>")
          fail("\"]]>\" in text");
        else
          ++p_;
        continue;
      }
      if (s_.substr(p_, 4) == "<!--") {
        const std::size_t end = s_.find("-->", p_ + 4);
        if (end == std::string_view::npos)
          fail("a comment does not end");
        if (s_.substr(p_ + 4, end - p_ - 4).find("--") != std::string_view::npos)
          fail("\"--\" inside a comment");
        p_ = end + 3;
        continue;
      }
      if (s_.substr(p_, 2) == "</") {
        p_ += 2;
        const std::string_view name = this->name();
        skipSpace();
        expect('>');
        if (open.empty() || open.back() != name)
          fail("an end tag does not match the open element");
        open.pop_back();
        continue;
      }
      ++p_;
      const std::string_view name = this->name();
      if (open.empty() && rootSeen)
        fail("a second root element");
      rootSeen = true;
      const bool empty = attributes();
      if (!empty)
        open.push_back(name);
    }
    if (!open.empty())
      fail("an element is not closed");
    if (!rootSeen)
      fail("no root element");
  }

private:
  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           (unsigned char)c >= 0x80;
  }
  static bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  }
  void skipSpace() {
    while (p_ < s_.size() && isSpace(s_[p_]))
      ++p_;
  }
  void expect(char c) {
    if (p_ >= s_.size() || s_[p_] != c)
      fail("the XML lacks a character where the syntax needs one");
    ++p_;
  }
  std::string_view name() {
    const std::size_t start = p_;
    if (p_ >= s_.size() || !isNameStart(s_[p_]))
      fail("a tag or attribute name is missing");
    while (p_ < s_.size() && isNameChar(s_[p_]))
      ++p_;
    return s_.substr(start, p_ - start);
  }
  // An entity or character reference at p_.
  void entity() {
    const std::size_t end = s_.find(';', p_);
    if (end == std::string_view::npos || end - p_ > 12)
      fail("an '&' starts no entity");
    const std::string_view e = s_.substr(p_ + 1, end - p_ - 1);
    p_ = end + 1;
    if (e == "lt" || e == "gt" || e == "amp" || e == "quot" || e == "apos")
      return;
    if (e.size() < 2 || e[0] != '#')
      fail("an unknown entity");
    const bool hex = e[1] == 'x';
    const std::string_view digits = e.substr(hex ? 2 : 1);
    if (digits.empty())
      fail("a character reference without digits");
    std::uint32_t cp = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        fail("a character reference with a bad digit");
      cp = cp * (hex ? 16 : 10) + std::uint32_t(d);
      if (cp > 0x10FFFF)
        fail("a character reference beyond Unicode");
    }
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
    if (!allowed)
      fail("a character reference to a character XML forbids");
  }
  // The attributes of a start tag up to its end; true when the tag is empty ("/>").
  bool attributes() {
    std::vector<std::string_view> names;
    for (;;) {
      const std::size_t before = p_;
      skipSpace();
      if (p_ >= s_.size())
        fail("a start tag does not end");
      if (s_[p_] == '>') {
        ++p_;
        return false;
      }
      if (s_[p_] == '/') {
        ++p_;
        expect('>');
        return true;
      }
      if (p_ == before)
        fail("attributes are not separated by space");
      const std::string_view attribute = name();
      for (std::string_view seen : names)
        if (seen == attribute)
          fail("an attribute is given twice");
      names.push_back(attribute);
      skipSpace();
      expect('=');
      skipSpace();
      if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '\''))
        fail("an attribute value is not quoted");
      const char quote = s_[p_++];
      while (p_ < s_.size() && s_[p_] != quote) {
        if (s_[p_] == '<')
          fail("'<' in an attribute value");
        if (s_[p_] == '&')
          entity();
        else
          ++p_;
      }
      expect(quote);
    }
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

} // namespace fuzzsupport
