// Declared parameters, their generated help, and the host's defaults of plug-in metadata.
#include "host/Algorithm.h"
#include "host/DataSet.h"
#include "host/Graph.h"
#include "host/PluginContext.h"
#include "host/WithParameter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kel;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

TEST(ParameterDescriptionList, KeepsDeclarationOrderAndTheFirstOfEachName) {
  ParameterDescriptionList list;
  list.add<double>("b", "first b", "1.5", true, OUT_PARAM);
  list.add<bool>("a", "", "true");
  // The name b is taken, so this declaration is dropped as a whole: double, "1.5", mandatory and
  // OUT_PARAM from the first one remain.
  list.add<int>("b", "second b", "7", false, IN_PARAM);
  // An empty name is treated like other names: the int entry is kept and the bool entry after it
  // is dropped, which gives three entries from five calls.
  list.add<int>("", "", "0");
  list.add<bool>("", "", "1");
  ASSERT_EQ(list.size(), 3u);
  const auto &p = list.parameters();
  EXPECT_EQ(p[0].name, "b");
  EXPECT_EQ(p[1].name, "a");
  EXPECT_EQ(p[2].name, "");
  EXPECT_EQ(p[0].typeName, typeid(double).name());
  EXPECT_EQ(p[0].defaultValue, "1.5");
  EXPECT_TRUE(p[0].mandatory);
  EXPECT_EQ(p[0].direction, OUT_PARAM);
  EXPECT_THAT(p[0].help, HasSubstr("first b"));
  EXPECT_EQ(p[1].typeName, typeid(bool).name());
  EXPECT_EQ(p[2].typeName, typeid(int).name());
  // The address is compared, so find must point at the stored entry itself and not at a copy. An
  // unknown name gives null.
  EXPECT_EQ(list.find("a"), &p[1]);
  EXPECT_EQ(list.find("c"), nullptr);
}

TEST(ParameterDescriptionList, StoresWhatTheHelpGeneratorReturns) {
  ParameterDescriptionList list;
  list.add<double>("x", "Some help.", "none", false, IN_PARAM, "a list of values");
  // Calling the generator with the same arguments keeps this check independent of the HTML layout.
  // Note that the direction comes before the values text in add but after it here.
  EXPECT_EQ(list.parameters()[0].help,
            list.generateParameterHTMLDocumentation("x", "Some help.", typeid(double).name(),
                                                    "none", "a list of values", IN_PARAM));
}

TEST(ParameterHelp, AWholeDocumentPassesThroughUnchanged) {
  ParameterDescriptionList list;
  const std::string document = "<!DOCTYPE html><html><body><p>given</p></body></html>";
  // The help text starts with the doctype, so it comes back as it is and the type, default and
  // values are left out.
  EXPECT_EQ(list.generateParameterHTMLDocumentation("p", document, "d", "none", "v", IN_PARAM),
            document);
  // Only a document start counts, not a doctype further in.
  const std::string fragment = " <!DOCTYPE html>";
  // The single leading space is enough to make the text count as plain help, which is then
  // wrapped.
  EXPECT_NE(list.generateParameterHTMLDocumentation("p", fragment, "d", "", "", IN_PARAM),
            fragment);
}

TEST(ParameterHelp, PlainHelpIsWrappedWithTypeDefaultAndValues) {
  ParameterDescriptionList list;
  const std::string html = list.generateParameterHTMLDocumentation(
      "p", "Input <i>size</i>.", typeid(bool).name(), "a<b", "one of x, y", OUT_PARAM);
  // typeid names depend on the compiler, so the help has to show the readable "bool" instead. The
  // default value is escaped, a<b becoming a&lt;b, while markup in the help text is kept.
  EXPECT_THAT(html, AllOf(StartsWith("<!DOCTYPE html>"), EndsWith("</html>"), HasSubstr(">bool<"),
                          HasSubstr("a&lt;b"), HasSubstr("one of x, y"),
                          HasSubstr("Input <i>size</i>."), HasSubstr("output")));
}

TEST(ParameterHelp, EmptyHelpStillGivesADocument) {
  ParameterDescriptionList list;
  const std::string html =
      list.generateParameterHTMLDocumentation("p", "", typeid(int).name(), "", "", IN_PARAM);
  // Without help text there must be no empty paragraph, but the type is still shown.
  EXPECT_THAT(html, AllOf(StartsWith("<!DOCTYPE html>"), EndsWith("</html>"), HasSubstr(">int<"),
                          Not(HasSubstr("<p>"))));
}

namespace {

class Probe : public Algorithm {
public:
  // The two version strings are separate arguments, so a test can set the plug-in's own release
  // and the Kelvane release independently.
  explicit Probe(const PluginContext *context, std::string release = "0.1",
                 std::string kelvane = "5.3.0")
      : Algorithm(context), release_(std::move(release)), kelvane_(std::move(kelvane)) {}
  std::string name() const override { return "Probe"; }
  std::string group() const override { return "Test"; }
  std::string author() const override { return "me"; }
  std::string date() const override { return "today"; }
  std::string info() const override { return "probe"; }
  std::string release() const override { return release_; }
  std::string kelvaneRelease() const override { return kelvane_; }
  bool run() override { return true; }

private:
  std::string release_, kelvane_;
};

// This is a valid context of the wrong kind: it has no graph, data set or progress to hand over.
struct OtherContext : PluginContext {};

} // namespace

TEST(Plugin, ReleaseNumbersAreTheDotSeparatedParts) {
  struct Case {
    const char *release, *major, *minor;
  };
  // For example, "5.3.0" gives major 5 and minor 3 and the third part is ignored. "12" has no
  // second part, "1..2" has an empty one, and ".4" has an empty first part, so those come back as
  // empty strings.
  for (const Case &c : {Case{"0.1", "0", "1"}, Case{"5.3.0", "5", "3"}, Case{"12", "12", ""},
                        Case{"", "", ""}, Case{"1..2", "1", ""}, Case{".4", "", "4"}}) {
    SCOPED_TRACE(c.release);
    // The same string is passed as both releases, so one table covers both pairs of accessors.
    const Probe probe(nullptr, c.release, c.release);
    EXPECT_EQ(probe.major(), c.major);
    EXPECT_EQ(probe.minor(), c.minor);
    EXPECT_EQ(probe.kelvaneMajor(), c.major);
    EXPECT_EQ(probe.kelvaneMinor(), c.minor);
  }
}

TEST(Plugin, HostDefaults) {
  const Probe probe(nullptr);
  // Probe overrides none of the functions called in this test, so the values come from its base
  // classes.
  EXPECT_EQ(probe.id(), 0);
  EXPECT_EQ(probe.programmingLanguage(), "C++");
  EXPECT_EQ(probe.category(), "Algorithm");
  EXPECT_EQ(probe.icon(), ":/kelvane/gui/icons/32/plugin_algorithm.png");
  EXPECT_TRUE(probe.getParameters().parameters().empty());
  EXPECT_TRUE(probe.getDependencies().empty());
}

TEST(Algorithm, TakesGraphProgressAndDataSetFromAnAlgorithmContext) {
  Graph g;
  DataSet d;
  PluginProgress progress;
  const AlgorithmContext context(&g, &d, &progress);
  const Probe fromContext(&context);
  EXPECT_EQ(fromContext.graph, &g);
  EXPECT_EQ(fromContext.dataSet, &d);
  EXPECT_EQ(fromContext.progress, &progress);

  const OtherContext other;
  // The casts give both list elements one type, without which the compiler could not deduce the
  // type of the list.
  for (const PluginContext *c :
       {static_cast<const PluginContext *>(nullptr), static_cast<const PluginContext *>(&other)}) {
    // A null context and one of another type must both leave the three pointers null, so a plug-in
    // can be created just to be asked about itself.
    const Probe probe(c);
    EXPECT_EQ(probe.graph, nullptr);
    EXPECT_EQ(probe.dataSet, nullptr);
    EXPECT_EQ(probe.progress, nullptr);
  }
  std::string reason = "kept";
  Probe probe(nullptr);
  // The inherited check accepts and leaves the caller's reason text untouched.
  EXPECT_TRUE(probe.check(reason));
  EXPECT_EQ(reason, "kept");
}
