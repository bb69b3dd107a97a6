// Checks what the host sees of the plug-in: the module registers exactly one factory when it is
// loaded, under an undecorated symbol, and its objects carry the metadata, the two parameters,
// the dependency and the tree check.
#include "sunburst/SunBurst.h"

#include "host/DataSet.h"
#include "host/Graph.h"
#include "host/PluginContext.h"
#include "host/PluginLister.h"
#include "properties/Properties.h"
#include "sunburst/SunBurstResults.h"
#include "support/FileText.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// The same string goes to the loader, is compared with each registry entry's library field, and is
// passed to dlopen. All three must agree character for character, so a differently spelled path to
// the same file would leave fromModule() empty.
const char *const MODULE_PATH = SUNBURST_MODULE_PATH;

// Loads the module once for the whole suite; later loads find it loaded already.
class PluginRegistration : public ::testing::Test {
protected:
  // A failure is kept in the statics rather than asserted here, so that SetUp can report it with
  // its message for each test of the suite.
  static void SetUpTestSuite() {
    std::string error;
    loaded = kel::loadPluginLibrary(MODULE_PATH, error);
    loadError = error;
  }
  // A fatal failure in SetUp makes googletest skip the test body, so the bodies may take a loaded
  // module for granted.
  void SetUp() override { ASSERT_TRUE(loaded) << loadError; }

  // The registry entries that came from the module.
  static std::vector<kel::RegisteredPlugin> fromModule() {
    std::vector<kel::RegisteredPlugin> found;
    // Entries are picked by library path and not by plug-in name, so plug-ins that came from
    // elsewhere do not disturb the counts. The result holds copies of the entries.
    for (const kel::RegisteredPlugin &p : kel::PluginLister::instance().registeredPlugins())
      if (p.library == MODULE_PATH)
        found.push_back(p);
    return found;
  }

  static bool loaded;
  static std::string loadError;
};
bool PluginRegistration::loaded = false;
std::string PluginRegistration::loadError;

TEST_F(PluginRegistration, ModuleRegistersExactlyOneFactory) {
  const std::vector<kel::RegisteredPlugin> found = fromModule();
  // This has to be fatal: the next line indexes found[0], which is undefined on an empty vector.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "SunBurst");

  // Loading again registers nothing new.
  std::string error;
  EXPECT_TRUE(kel::loadPluginLibrary(MODULE_PATH, error)) << error;
  EXPECT_EQ(fromModule().size(), 1u);
}

TEST_F(PluginRegistration, FactoryIsExportedUnderItsPlainName) {
  // With RTLD_NOLOAD, dlopen returns a handle only if the module is already in the process. The
  // lookup therefore examines the copy the fixture loaded and can't bring in a new one.
  void *module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr) << dlerror();
  void *symbol = dlsym(module, "SunBurstFactoryInitializer");
  // Gives back only the reference taken by the dlopen above. It comes before the assertion on
  // symbol because a fatal assertion returns at once and would leave the handle open.
  dlclose(module);
  ASSERT_NE(symbol, nullptr);
  const std::vector<kel::RegisteredPlugin> found = fromModule();
  ASSERT_EQ(found.size(), 1u);
  // The registered pointer must equal the symbol's own address, so the exported symbol has to be
  // the factory object itself and not a variable that points to it.
  EXPECT_EQ(static_cast<void *>(found[0].factory), symbol);
}

TEST_F(PluginRegistration, NullContextObjectHasMetadataParametersAndDependency) {
  const std::vector<kel::RegisteredPlugin> found = fromModule();
  ASSERT_EQ(found.size(), 1u);
  // The factory returns a raw pointer; the unique_ptr takes ownership, so the object is deleted
  // even when a later assertion ends the test.
  std::unique_ptr<kel::Plugin> plugin(found[0].factory->createPluginObject(nullptr));
  ASSERT_NE(plugin, nullptr);

  // Each pair is the value the plug-in reports, then the text expected. The loop uses EXPECT, so
  // one wrong entry does not hide the others.
  const std::pair<std::string, std::string> metadata[] = {
      {plugin->icon(), ":/kelvane/gui/icons/32/plugin_algorithm.png"},
      {plugin->category(), "Algorithm"},
      {plugin->name(), "SunBurst"},
      {plugin->group(), "Tree"},
      {plugin->author(), "Kelvane Team"},
      {plugin->date(), "07/01/2011"},
      {plugin->info(), "Alpha"},
      {plugin->release(), "0.1"},
      {plugin->kelvaneRelease(), "5.3.0"},
  };
  for (const auto &m : metadata)
    EXPECT_EQ(m.first, m.second);

  // The positions are checked along with the names: "Leaf size" has to be declared before "Real
  // surface".
  const auto &parameters = plugin->getParameters().parameters();
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(parameters[0].name, "Leaf size");
  EXPECT_EQ(parameters[1].name, "Real surface");
  ASSERT_EQ(plugin->getDependencies().size(), 1u);
  EXPECT_EQ(plugin->getDependencies().front().pluginName, "2D - Complex Polygon");
  EXPECT_EQ(plugin->getDependencies().front().pluginRelease, "1.0");

  auto *algorithm = dynamic_cast<kel::Algorithm *>(plugin.get());
  ASSERT_NE(algorithm, nullptr);
  EXPECT_EQ(algorithm->graph, nullptr);
  EXPECT_EQ(algorithm->progress, nullptr);
  EXPECT_EQ(algorithm->dataSet, nullptr);
}

TEST_F(PluginRegistration, RegistryCreatesWorkingObjectsByName) {
  kel::Graph graph;
  const kel::node root = graph.addNode();
  graph.addEdge(root, graph.addNode());
  kel::AlgorithmContext context(&graph);
  std::unique_ptr<kel::Plugin> plugin =
      kel::PluginLister::instance().createPlugin("SunBurst", &context);
  auto *algorithm = dynamic_cast<kel::Algorithm *>(plugin.get());
  ASSERT_NE(algorithm, nullptr);
  // Starts non-empty, as a reused string would be; a successful check must not depend on receiving
  // an empty reason.
  std::string reason = "stale";
  EXPECT_TRUE(algorithm->check(reason));
  EXPECT_TRUE(algorithm->run());
  // Shows that run() did its work on this graph: the property must exist on the graph itself, not
  // merely be inherited.
  EXPECT_TRUE(graph.hasLocalProperty(POLYGON_PROPERTY));
}

// The names of the functions that a shared object's loader calls as its initialisers, in the
// order it calls them: the entries of .init_array, each resolved from its relative relocation
// (or the stored address) to the local function symbol at that address.
std::vector<std::string> initialiserNames(const std::string &path) {
  // Every pointer below points into this string, so it must stay alive and unchanged until the
  // names have been copied out.
  const std::string file = sunburst_test::fileText(path);
  std::vector<std::string> names;
  // Too short to hold even the ELF header. The empty result is what the caller's ASSERT_FALSE
  // turns into a failure.
  if (file.size() < sizeof(Elf64_Ehdr))
    return names;
  const auto &header = *reinterpret_cast<const Elf64_Ehdr *>(file.data());
  const auto *sections = reinterpret_cast<const Elf64_Shdr *>(file.data() + header.e_shoff);
  // Section names are stored as offsets into a string table of their own, whose section index is
  // e_shstrndx.
  const char *sectionNames = file.data() + sections[header.e_shstrndx].sh_offset;
  const Elf64_Shdr *initArray = nullptr, *symbols = nullptr;
  std::vector<const Elf64_Shdr *> relocations;
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr &section = sections[i];
    if (std::strcmp(sectionNames + section.sh_name, ".init_array") == 0)
      initArray = &section;
    else if (section.sh_type == SHT_SYMTAB)
      symbols = &section;
    else if (section.sh_type == SHT_RELA)
      relocations.push_back(&section);
  }
  // A module stripped of its full symbol table also ends here, since the dynamic symbol table has
  // another section type and is not accepted in its place.
  if (initArray == nullptr || symbols == nullptr)
    return names;
  // For a symbol table, sh_link is the index of the section that holds its names.
  const char *symbolNames = file.data() + sections[symbols->sh_link].sh_offset;
  // The loop walks run-time addresses, not file offsets, because relocations refer to addresses. A
  // section of 24 bytes gives slots at sh_addr, sh_addr + 8 and sh_addr + 16, hence three names.
  for (Elf64_Addr slot = initArray->sh_addr; slot < initArray->sh_addr + initArray->sh_size;
       slot += 8) {
    Elf64_Addr target = 0;
    // Turns the slot's address into a file offset: the slot at sh_addr + 16 is read from sh_offset
    // + 16. This stored value counts only if no relative relocation covers the slot.
    std::memcpy(&target, file.data() + initArray->sh_offset + (slot - initArray->sh_addr), 8);
    for (const Elf64_Shdr *section : relocations) {
      const auto *rela = reinterpret_cast<const Elf64_Rela *>(file.data() + section->sh_offset);
      for (std::size_t k = 0; k < section->sh_size / sizeof(Elf64_Rela); ++k)
        if (rela[k].r_offset == slot && ELF64_R_TYPE(rela[k].r_info) == R_X86_64_RELATIVE)
          target = static_cast<Elf64_Addr>(rela[k].r_addend);
    }
    // An entry without a matching function still gets a placeholder, so the result keeps one name
    // per slot and back() really is the last initialiser.
    std::string name = "?";
    const auto *symbol = reinterpret_cast<const Elf64_Sym *>(file.data() + symbols->sh_offset);
    for (std::size_t k = 0; k < symbols->sh_size / sizeof(Elf64_Sym); ++k)
      if (ELF64_ST_TYPE(symbol[k].st_info) == STT_FUNC && symbol[k].st_value == target)
        name = symbolNames + symbol[k].st_name;
    names.push_back(name);
  }
  return names;
}

TEST(PluginModule, RegistrationIsTheLastInitialiser) {
  const std::vector<std::string> names = initialiserNames(MODULE_PATH);
  // Must be fatal, because names.back() below is undefined on an empty vector.
  ASSERT_FALSE(names.empty()) << "no initialisers found in " << MODULE_PATH;
  std::string all;
  for (const std::string &name : names)
    all += name + " ";
  // Entries run in array order, so being last means that the module's other initialisers in
  // .init_array have finished when registration starts.
  EXPECT_NE(names.back().find("SunBurstPlugin"), std::string::npos) << all;
  // First and last occurrence coincide only if the text appears once. Two absent results would be
  // equal too, which is why the check above is needed as well.
  EXPECT_EQ(all.find("SunBurstPlugin"), all.rfind("SunBurstPlugin")) << all;
}

// The parameter list and constructor, on an instance built directly.
TEST(SunBurstDeclaration, ParameterRecords) {
  const SunBurst sunburst(nullptr);
  const kel::ParameterDescriptionList &list = sunburst.getParameters();
  ASSERT_EQ(list.size(), 2u);

  const kel::ParameterDescription &leafSize = list.parameters()[0];
  EXPECT_EQ(leafSize.name, "Leaf size");
  // The text of typeid().name() is up to the compiler, so the expectation is computed the same way
  // instead of being written out.
  EXPECT_EQ(leafSize.typeName, typeid(kel::DoubleProperty).name());
  EXPECT_EQ(leafSize.defaultValue, "none");
  EXPECT_FALSE(leafSize.mandatory);
  EXPECT_EQ(leafSize.direction, 0);
  // A complete HTML document: the host stores it as given.
  EXPECT_EQ(leafSize.help, sunburst::leafSizeHelp());

  const kel::ParameterDescription &realSurface = list.parameters()[1];
  EXPECT_EQ(realSurface.name, "Real surface");
  EXPECT_EQ(realSurface.typeName, typeid(bool).name());
  EXPECT_EQ(realSurface.defaultValue, "true");
  EXPECT_FALSE(realSurface.mandatory);
  EXPECT_EQ(realSurface.direction, 0);
  // The expected text comes from the list's own generator, so this pins the arguments used for the
  // declaration and not the HTML wording.
  EXPECT_EQ(realSurface.help,
            list.generateParameterHTMLDocumentation("Real surface", "", typeid(bool).name(), "true",
                                                    "", kel::IN_PARAM));
}

TEST(SunBurstDeclaration, LeafSizeHelpIsTheFixedDocument) {
  const std::string &help = sunburst::leafSizeHelp();
  EXPECT_EQ(help.size(), 610u);
  EXPECT_EQ(help.find('\n'), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(help.rfind("<!DOCTYPE html><html><head><style type=\"text/css\">.body { ", 0), 0u);
  EXPECT_NE(help.find("sans-serif; }    .paramtable { width: 100%;"), std::string::npos);
  EXPECT_NE(help.find("90%; }    .b { padding-left: 5px; }</style></head><body>"),
            std::string::npos);
  EXPECT_NE(help.find("<tr><td><b>type</b><td class=\"b\">DoubleProperty</td></tr>"),
            std::string::npos);
  EXPECT_NE(help.find("<tr><td><b>default</b><td class=\"b\">none</td></tr></table>"),
            std::string::npos);
  const std::string twice = "\"Bitstream Vera Sans\"";
  const std::size_t first = help.find(twice);
  ASSERT_NE(first, std::string::npos);
  // Searching again from one past the first hit proves a second occurrence.
  EXPECT_NE(help.find(twice, first + 1), std::string::npos);
  const std::string ending = "<p class=\"help\">Input size of tree leaves.</p></body></html>";
  // Guards the subtraction below: with a shorter text the unsigned difference would wrap round and
  // substr would throw.
  ASSERT_GE(help.size(), ending.size());
  EXPECT_EQ(help.substr(help.size() - ending.size()), ending);
}

// Exposes the parameter list so that a second declaration can be tried.
class RedeclaringSunBurst : public SunBurst {
public:
  using SunBurst::SunBurst;
  void declareLeafSizeAgain() {
    // Type, help, default and mandatory flag all differ from the first declaration, so a field
    // that was overwritten would show up in the test below.
    parameters.add<bool>("Leaf size", "other help", "false", true, kel::OUT_PARAM, "");
  }
};

TEST(SunBurstDeclaration, SecondLeafSizeDeclarationIsIgnored) {
  RedeclaringSunBurst sunburst(nullptr);
  sunburst.declareLeafSizeAgain();
  const auto &parameters = sunburst.getParameters().parameters();
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(parameters[0].name, "Leaf size");
  EXPECT_EQ(parameters[0].typeName, typeid(kel::DoubleProperty).name());
  EXPECT_EQ(parameters[0].defaultValue, "none");
  EXPECT_FALSE(parameters[0].mandatory);
  EXPECT_EQ(parameters[0].help, sunburst::leafSizeHelp());
}

TEST(SunBurstDeclaration, ContextPointersLandInTheirFields) {
  kel::Graph graph;
  kel::DataSet dataSet;
  kel::PluginProgress progress;
  const kel::AlgorithmContext context(&graph, &dataSet, &progress);
  const SunBurst sunburst(&context);
  EXPECT_EQ(sunburst.graph, &graph);
  EXPECT_EQ(sunburst.dataSet, &dataSet);
  EXPECT_EQ(sunburst.progress, &progress);
}

TEST(SunBurstCheck, WithoutAGraphNothingIsATree) {
  SunBurst sunburst(nullptr);
  std::string reason;
  EXPECT_FALSE(sunburst.check(reason));
  EXPECT_EQ(reason, "The graph is not a tree");
  // Capturing starts only now, so the expected output covers run() alone: the reason that check()
  // gave, followed by a newline.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(sunburst.run());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "The graph is not a tree\n");
}

// One case of the tree check: how to build the graph, and whether it is a tree.
struct CheckCase {
  const char *what;
  // A plain function pointer suffices because the lambdas in the table capture nothing; each
  // receives the graph to fill.
  void (*build)(kel::Graph &);
  bool isTree;
};

TEST(SunBurstCheck, TellsTreesFromOtherGraphs) {
  const CheckCase cases[] = {
      {"one node", [](kel::Graph &g) { g.addNode(); }, true},
      {"root with two leaves",
       [](kel::Graph &g) {
         const kel::node r = g.addNode();
         g.addEdge(r, g.addNode());
         g.addEdge(r, g.addNode());
       },
       true},
      {"empty graph", [](kel::Graph &) {}, false},
      {"two roots",
       [](kel::Graph &g) {
         g.addNode();
         g.addNode();
       },
       false},
      {"node with two parents",
       [](kel::Graph &g) {
         // Only a lacks a parent, so counting roots is not enough to reject this graph: d is
         // reached from both b and c, giving four edges for four nodes where a tree has three.
         const kel::node a = g.addNode(), b = g.addNode(), c = g.addNode(), d = g.addNode();
         g.addEdge(a, b);
         g.addEdge(a, c);
         g.addEdge(b, d);
         g.addEdge(c, d);
       },
       false},
      {"cycle below the root",
       [](kel::Graph &g) {
         // Again a is the single root and every node is reachable from it; the edge back from c
         // gives b a second parent and closes the loop.
         const kel::node a = g.addNode(), b = g.addNode(), c = g.addNode();
         g.addEdge(a, b);
         g.addEdge(b, c);
         g.addEdge(c, b);
       },
       false},
  };
  for (const CheckCase &c : cases) {
    // Adds the case's description to any failure in this iteration, since the assertions are
    // shared by all cases.
    SCOPED_TRACE(c.what);
    kel::Graph graph;
    c.build(graph);
    const kel::AlgorithmContext context(&graph);
    SunBurst sunburst(&context);
    // Non-empty on purpose: for a tree the text must come back empty, so check() has to clear it
    // and not just leave it alone.
    std::string reason = "left over from before";
    EXPECT_EQ(sunburst.check(reason), c.isTree);
    EXPECT_EQ(reason, c.isTree ? "" : "The graph is not a tree");
  }
}

} // namespace
