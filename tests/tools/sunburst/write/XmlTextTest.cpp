// XML escaping: markup characters, valid UTF-8 kept, everything XML cannot hold replaced.
#include "write/XmlText.h"

#include <gtest/gtest.h>

using namespace sunburst_cli;

namespace {

// `characters` counts an escaped markup character as one, however long its entity, and each U+FFFD
// put in as one.
struct EscapeCase {
  const char *what;
  std::string input;
  std::string escaped;
  std::size_t characters;
};

TEST(XmlText, EscapesMarkupAndReplacesWhatXmlCannotHold) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Malformed sequences are replaced byte by byte: E6 97 before "z" gives two U+FFFD, while the
  // well-formed but forbidden U+FFFE gives one. Literals are split after \xFF and \x01 because a
  // hex escape would swallow the following "b" as another digit. The NUL case passes its length,
  // since a plain literal would end at the NUL.
  const EscapeCase cases[] = {
      {"plain", "libc.so", "libc.so", 7},
      {"markup", "a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;", 8},
      {"two-byte", "Zo\xC3\xAB", "Zo\xC3\xAB", 3},
      {"three-byte", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", 2},
      {"four-byte", "x\xF0\x9F\x94\xA5", "x\xF0\x9F\x94\xA5", 2},
      {"stray byte",
       "a\xFF"
       "b",
       "a" + fffd + "b", 3},
      {"truncated at end", "ab\xC3", "ab" + fffd, 3},
      {"truncated in middle", "\xE6\x97z", fffd + fffd + "z", 3},
      {"overlong slash", "\xC0\xAF", fffd + fffd, 2},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd, 3},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, 4},
      {"control character",
       std::string("a\x01"
                   "b"),
       "a" + fffd + "b", 3},
      {"NUL", std::string("a\0b", 3), "a" + fffd + "b", 3},
      {"tab and newline kept", "a\tb\n", "a\tb\n", 4},
      {"U+FFFE", "\xEF\xBF\xBE", fffd, 1},
      {"empty", "", "", 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(xmlEscaped(c.input), c.escaped) << c.what;
    EXPECT_EQ(characterCount(c.input), c.characters) << c.what;
  }
}

TEST(XmlText, AppendKeepsWhatIsAlreadyThere) {
  std::string out = "<title>";
  // Only the added text is escaped; the brackets already in `out` must not become entities.
  appendXmlEscaped(out, "R&D");
  EXPECT_EQ(out, "<title>R&amp;D");
}

} // namespace
