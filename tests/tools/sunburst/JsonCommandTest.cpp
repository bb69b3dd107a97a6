// Tests of the sunburst executable on JSON input and on values of inner nodes: what the user
// sees on standard error and what the table holds.
#include "CommandRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace sunburst_test;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(CommandInnerValues, IgnoredWithOneLineOrDrawnAsSelfChildren) {
  ScratchFolder cwd;
  // Nodes r and a have both a value and children, which gives the count of 2 in the message below;
  // x and b are leaves, so their values are not part of it.
  cwd.write("inner.json", R"({"name": "r", "value": 4, "children": [
      {"name": "a", "value": 2, "children": [{"name": "x", "value": 1}]},
      {"name": "b", "value": 3}]})");
  // Only a leaf has a value here, so the run on this input must print no notice at all.
  cwd.write("plain.json", R"({"name": "r", "children": [{"name": "b", "value": 3}]})");

  const CommandResult ignored = runSunburst({"inner.json", "--dump", "i.tsv"}, cwd.path());
  ASSERT_EQ(ignored.exitCode, 0) << ignored.err;
  EXPECT_EQ(ignored.err, "sunburst: ignored the values of 2 nodes with children "
                         "(--inner-values self draws each as a \"(self)\" child)\n");
  EXPECT_THAT(fileText(cwd.file("i.tsv")), Not(HasSubstr("(self)")));

  const CommandResult kept =
      runSunburst({"inner.json", "--inner-values", "self", "--dump", "s.tsv"}, cwd.path());
  ASSERT_EQ(kept.exitCode, 0) << kept.err;
  // With self nothing is dropped, so the notice must vanish too.
  EXPECT_EQ(kept.err, "");
  const std::string table = fileText(cwd.file("s.tsv"));
  // The newline before and the tab after pin the path as the whole first cell of a row.
  EXPECT_THAT(table, HasSubstr("\nr/a/(self)\t"));
  EXPECT_THAT(table, HasSubstr("\nr/(self)\t"));

  const CommandResult plain = runSunburst({"plain.json"}, cwd.path());
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.err, "");

  // A bad option value exits with 2, unlike the 1 that faulty input contents give.
  const CommandResult bad = runSunburst({"inner.json", "--inner-values", "keep"}, cwd.path());
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_THAT(bad.err, HasSubstr("--inner-values"));
}

TEST(CommandJson, RecognisedToolOutputsReadWithoutOptionsAndVerboseSaysWhich) {
  ScratchFolder cwd;
  // In each inner array the first object is the folder itself and the rest are its entries: /d, a,
  // s and b make the 4 nodes expected below.
  cwd.write("usage.json", R"([1, 2, {"progname": "ncdu"},
      [{"name": "/d", "dsize": 4096}, {"name": "a", "dsize": 8192}, [{"name": "s"}, {"name": "b", "dsize": 4096}]]])");
  cwd.write("deps.json",
            R"({"name": "app", "version": "1.0.0", "dependencies": {"x": {"version": "2.0.0"}}})");
  struct Case {
    const char *file;
    const char *form;
    const char *row;
  };
  const Case cases[] = {
      {"usage.json", "as JSON: an ncdu export (disk usage); 4 nodes", "\n/d/s/b\t"},
      {"deps.json", "as JSON: npm ls --json packages, leaves counted (no sizes); 2 nodes",
       "\napp/x\t"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const CommandResult r = runSunburst({c.file, "-v", "--dump", "t.tsv"}, cwd.path());
    // Both cases dump to t.tsv, so a failed run must stop here, before a table left by the
    // previous case could be read.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.form));
    EXPECT_THAT(fileText(cwd.file("t.tsv")), HasSubstr(c.row));
  }
}
