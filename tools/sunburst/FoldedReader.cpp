// Line-per-leaf input. Each (parent, name) pair is found through one open-addressing table over
// the node indices; the previous line's chain is tried first, since sorted profiles repeat
// their prefixes from line to line and then need no lookup at all.
#include "FoldedReader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace sunburst_cli {

namespace {

std::uint64_t hashKey(int parent, std::string_view name) {
  // FNV-1a over the name, mixed with the parent index.
  std::uint64_t h = 1469598103934665603ull ^ (static_cast<std::uint64_t>(parent) * 0x9E3779B97F4A7C15ull);
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h ^ (h >> 29);
}

// Maps (parent, name) to the child's node index. Slots hold (hash, index + 1); 0 is empty.
class ChildTable {
public:
  explicit ChildTable(const Hierarchy &tree) : tree_(tree), slots_(1024) {}

  int find(int parent, std::string_view name, std::uint64_t h) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot &s = slots_[i];
      if (s.index == 0) return -1;
      if (s.hash == h) {
        const HierarchyNode &n = tree_.nodes[s.index - 1];
        if (n.parent == parent && n.name == name) return s.index - 1;
      }
    }
  }

  void insert(int index, std::uint64_t h) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(Slot{h, index + 1});
    ++used_;
  }

private:
  struct Slot {
    std::uint64_t hash = 0;
    int index = 0;
  };

  void place(Slot s) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = s.hash & mask;
    while (slots_[i].index != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot &s : old)
      if (s.index != 0) place(s);
  }

  const Hierarchy &tree_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Parses a whole token as a count; false when it is not a finite number.
bool parseCount(std::string_view token, double &value) {
  const char *first = token.data();
  const char *last = first + token.size();
  if (first != last && *first == '+') ++first;
  std::uint64_t whole = 0;
  auto r = std::from_chars(first, last, whole);
  if (r.ec == std::errc() && r.ptr == last) {
    value = static_cast<double>(whole);
    return true;
  }
  r = std::from_chars(first, last, value);
  return r.ec == std::errc() && r.ptr == last && std::isfinite(value);
}

}  // namespace

bool readFolded(std::string_view content, LineSyntax syntax, const std::string &sourceName,
                const std::string &rootName, Hierarchy &out, std::string &error) {
  out.nodes.clear();
  out.addNode(rootName, -1);
  ChildTable table(out);
  const char separator = syntax == LineSyntax::Folded ? ';' : '/';
  // The previous line's components and their nodes.
  std::vector<std::pair<std::string_view, int>> chain, nextChain;
  std::vector<double> counts{0.0};  // kept apart so that a leaf-turned-inner keeps its own count
  std::size_t lineNumber = 0;
  bool sawData = false;
  const auto fail = [&](const std::string &message) {
    error = sourceName + ":" + std::to_string(lineNumber) + ": " + message;
    out.nodes.clear();
    return false;
  };

  std::size_t at = 0;
  if (content.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  while (at < content.size()) {
    ++lineNumber;
    const char *nl = static_cast<const char *>(std::memchr(content.data() + at, '\n', content.size() - at));
    const std::size_t end = nl ? static_cast<std::size_t>(nl - content.data()) : content.size();
    std::string_view line = content.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    std::size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\r')) ++lead;
    line.remove_prefix(lead);
    if (line.empty()) continue;

    // Split off the count.
    std::size_t cut;
    if (syntax == LineSyntax::Paths) {
      cut = line.rfind('\t');
      if (cut == std::string_view::npos) cut = line.rfind(' ');
    } else {
      cut = line.find_last_of(" \t");
    }
    if (cut == std::string_view::npos)
      return fail("'" + std::string(line) + "' has no count (expected " +
                  (syntax == LineSyntax::Folded ? "'a;b;c 42')" : "'a/b/c<TAB>42')"));
    const std::string_view countText = line.substr(cut + 1);
    std::string_view path = line.substr(0, cut);
    while (!path.empty() && isBlank(path.back())) path.remove_suffix(1);
    double count = 0;
    if (!parseCount(countText, count))
      return fail("the count '" + std::string(countText) + "' of '" + std::string(path) +
                  "' is not a number");
    if (count < 0)
      return fail("the count " + std::string(countText) + " of '" + std::string(path) +
                  "' is negative");

    // Walk the components, reusing the previous line's chain while it matches.
    nextChain.clear();
    int parent = 0;
    std::size_t depth = 0;
    bool onChain = true;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t stop = path.find(separator, start);
      if (stop == std::string_view::npos) stop = path.size();
      const std::string_view name = path.substr(start, stop - start);
      start = stop + 1;
      if (name.empty()) continue;
      int child = -1;
      if (onChain && depth < chain.size() && chain[depth].first == name) {
        child = chain[depth].second;
      } else {
        onChain = false;
        const std::uint64_t h = hashKey(parent, name);
        child = table.find(parent, name, h);
        if (child < 0) {
          child = out.addNode(std::string(name), parent);
          counts.push_back(0.0);
          table.insert(child, h);
        }
      }
      nextChain.emplace_back(name, child);
      parent = child;
      ++depth;
    }
    if (nextChain.empty()) return fail("the count " + std::string(countText) + " has no path before it");
    counts[parent] += count;
    chain.swap(nextChain);
    sawData = true;
  }
  if (!sawData) {
    error = sourceName + ": the hierarchy has no nodes (no data lines)";
    out.nodes.clear();
    return false;
  }
  // Leaves take their counts; inner nodes hand theirs to a "(self)" child.
  const int existing = out.size();
  for (int i = 0; i < existing; ++i) {
    if (out.nodes[i].children.empty()) out.nodes[i].size = counts[i];
    else if (counts[i] > 0) out.addNode(kSelfNodeName, i, counts[i]);
  }
  return true;
}

}  // namespace sunburst_cli
