// The plug-in registry and the library loader, with its error reports.
#include "host/PluginLister.h"
#include "host/Algorithm.h"
#include "host/Graph.h"
#include "host/PluginContext.h"
#include "host/Streams.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <filesystem>
#include <sstream>

using namespace kel;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

namespace {

class Named : public Algorithm {
public:
  // The name comes from the constructor, so one class can be registered under many names.
  Named(const PluginContext *context, std::string name) : Algorithm(context), name_(name) {}
  std::string name() const override { return name_; }
  std::string group() const override { return "Test"; }
  std::string author() const override { return ""; }
  std::string date() const override { return ""; }
  std::string info() const override { return ""; }
  std::string release() const override { return "1.0"; }
  std::string kelvaneRelease() const override { return "5.3"; }
  bool run() override { return true; }

private:
  std::string name_;
};

class NamedFactory : public FactoryInterface {
public:
  explicit NamedFactory(std::string name) : name_(std::move(name)) {}
  Plugin *createPluginObject(PluginContext *context) override {
    // Counting the objects made lets a test see that registration itself creates one.
    ++created;
    return new Named(context, name_);
  }
  int created = 0;

private:
  std::string name_;
};

class NullFactory : public FactoryInterface {
public:
  // A factory without a product gives the registry no object to ask for a name.
  Plugin *createPluginObject(PluginContext *) override { return nullptr; }
};

// Gives null for an unknown name. The pointer refers to the registry's own entry, so look the name
// up again after registering something else.
const RegisteredPlugin *registered(const std::string &name) {
  for (const RegisteredPlugin &p : PluginLister::instance().registeredPlugins())
    if (p.name == name)
      return &p;
  return nullptr;
}

// Both host streams into one text for the life of the object.
class StreamCapture {
public:
  StreamCapture()
      : previousError_(setErrorStream(&text_)), previousWarning_(setWarningStream(&text_)) {}
  // Restoring in the destructor also covers a test that leaves early through a failed ASSERT. The
  // body runs before text_ is destroyed, so the host is not left with a dangling stream.
  ~StreamCapture() {
    setErrorStream(previousError_);
    setWarningStream(previousWarning_);
  }
  std::string text() const { return text_.str(); }

private:
  // text_ must stay declared before the two pointers: members are initialised in this order, and
  // the pointers' initialisers already hand text_ to the host.
  std::ostringstream text_;
  std::ostream *previousError_, *previousWarning_;
};

} // namespace

TEST(PluginLister, RegistersUnderThePluginNameAndCreatesByName) {
  // The registry keeps the pointer after the test ends, so the factory is static and outlives it.
  static NamedFactory factory("RegistryProbe");
  // The starting count is read rather than taken as 0, because the static factory keeps its count
  // when the test is repeated in the same process.
  const int created = factory.created;
  PluginLister::registerPlugin(&factory);
  EXPECT_EQ(factory.created, created + 1); // one probe object to learn the name
  const RegisteredPlugin *entry = registered("RegistryProbe");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->factory, &factory);
  EXPECT_EQ(entry->library, "");
  EXPECT_TRUE(PluginLister::instance().pluginExists("RegistryProbe"));

  Graph g;
  AlgorithmContext context(&g);
  std::unique_ptr<Plugin> plugin = PluginLister::instance().createPlugin("RegistryProbe", &context);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->name(), "RegistryProbe");
  // The context has travelled through the factory to the Algorithm constructor, which took the
  // graph from it.
  EXPECT_EQ(dynamic_cast<Algorithm &>(*plugin).graph, &g);
  // Names are case-sensitive, and an unknown name gives null.
  EXPECT_EQ(PluginLister::instance().createPlugin("registryprobe", nullptr), nullptr);
  EXPECT_FALSE(PluginLister::instance().pluginExists("registryprobe"));
}

TEST(PluginLister, RefusesNullFactoriesNamelessFactoriesAndTakenNames) {
  static NamedFactory first("TakenName"), second("TakenName");
  static NullFactory empty;
  StreamCapture messages;
  PluginLister::registerPlugin(&first);
  // The count is taken after the first registration, so the three calls that follow must all leave
  // it unchanged.
  const std::size_t count = PluginLister::instance().registeredPlugins().size();
  PluginLister::registerPlugin(&second);
  PluginLister::registerPlugin(&empty);
  PluginLister::registerPlugin(nullptr);
  EXPECT_EQ(PluginLister::instance().registeredPlugins().size(), count);
  // On a name clash the earlier factory stays in place; the later one does not replace it.
  EXPECT_EQ(registered("TakenName")->factory, &first);
  EXPECT_THAT(messages.text(), HasSubstr("TakenName"));
  EXPECT_THAT(messages.text(), HasSubstr("made no plug-in"));
  EXPECT_THAT(messages.text(), HasSubstr("null factory"));
}

TEST(PluginLoader, AMissingFileIsReportedOnOneLine) {
  std::string error;
  EXPECT_FALSE(loadPluginLibrary("/nonexistent/libnothing.so", error));
  EXPECT_THAT(error, StartsWith("cannot load plug-in /nonexistent/libnothing.so: "));
  // The message has to be longer than its fixed beginning, so a reason must follow the colon.
  EXPECT_GT(error.size(), std::string("cannot load plug-in /nonexistent/libnothing.so: ").size());
  EXPECT_THAT(error, Not(HasSubstr("\n")));
  EXPECT_FALSE(loadPluginLibrary("", error));
  EXPECT_THAT(error, HasSubstr("empty path"));
}

TEST(PluginLoader, AFileThatIsNotALibraryIsReported) {
  sunburst_test::ScratchFolder folder;
  const std::string path = folder.write("libtext.so", "not a shared object\n");
  std::string error;
  EXPECT_FALSE(loadPluginLibrary(path, error));
  EXPECT_THAT(error, StartsWith("cannot load plug-in " + path + ": "));
  EXPECT_THAT(error, Not(HasSubstr("\n")));
}

// The dynamic loader maps a library's segments into memory, and touching a mapped page beyond the
// end of a cut file kills the process with a bus error. The file is therefore checked first, and
// these cases show that a damaged one ends in a message.
TEST(PluginLoader, IncompleteOrForeignObjectsAreRefusedBeforeLoading) {
  // The cases start from a working plug-in and change one thing, so a refusal can be traced to
  // that change.
  const std::string whole = sunburst_test::fileText(HOST_TEST_PLUGIN_PATH);
  // The fixed cuts and patches below need a file at least this long to stay inside it.
  ASSERT_GT(whole.size(), 4096u);
  Elf64_Ehdr header;
  // Copying the bytes avoids reading the header through a pointer into a char buffer, which would
  // break aliasing and perhaps alignment rules.
  std::memcpy(&header, whole.data(), sizeof header);
  // The program header table ends at its offset plus its entries: a table at 64 with 11 entries of
  // 56 bytes ends at 680.
  const std::size_t headersEnd = header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr);
  std::size_t segmentsEnd = 0;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, whole.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    // The segment that reaches furthest into the file decides, whatever the order of the table.
    // p_filesz is used because the extra memory in p_memsz is zero-filled at load time and takes
    // no room in the file.
    segmentsEnd = std::max<std::size_t>(segmentsEnd, segment.p_offset + segment.p_filesz);
  }
  // Changes one byte in a fresh copy. In a little-endian file the low byte of e_machine and e_type
  // comes first, so one byte is enough for these small values: e_type goes from 3, a shared
  // object, to 2, an executable.
  auto patched = [&](std::size_t offset, unsigned char byte) {
    std::string copy = whole;
    copy[offset] = static_cast<char>(byte);
    return copy;
  };
  struct Case {
    const char *what;
    std::string content;
    const char *says;
  };
  // The cuts move forward through the file: 10 bytes is less than the 16 of the identification, 40
  // lies between those and the full 64-byte header, and headersEnd - 8 breaks the last program
  // header. At headersEnd the table is complete but the segments it describes are missing.
  const Case cases[] = {
      {"cut inside the identification", whole.substr(0, 10), "no ELF header"},
      {"cut inside the ELF header", whole.substr(0, 40), "truncated"},
      {"cut inside the program headers", whole.substr(0, headersEnd - 8), "truncated"},
      {"cut after the program headers", whole.substr(0, headersEnd), "truncated"},
      {"cut inside the last segment", whole.substr(0, segmentsEnd - 100), "truncated"},
      {"32-bit class", patched(EI_CLASS, ELFCLASS32), "32-bit"},
      {"other byte order", patched(EI_DATA, ELFDATA2MSB), "byte order"},
      {"another machine", patched(offsetof(Elf64_Ehdr, e_machine), EM_AARCH64 & 0xff),
       "architecture"},
      {"an executable, not a shared object", patched(offsetof(Elf64_Ehdr, e_type), ET_EXEC),
       "not a shared object"},
  };
  sunburst_test::ScratchFolder folder;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder.write("libcut.so", c.content);
    std::string error;
    EXPECT_FALSE(loadPluginLibrary(path, error)); // and the process is still alive
    EXPECT_THAT(error, StartsWith("cannot load plug-in " + path + ": "));
    // Matching the reason shows that the intended check refused the file, not an earlier one.
    EXPECT_THAT(error, HasSubstr(c.says));
    EXPECT_THAT(error, Not(HasSubstr("\n")));
  }
}

TEST(PluginLoader, ANameWithoutASlashIsAFileInTheWorkingFolder) {
  // The core library can be found on the library search path, but not in this folder.
  const std::string name = "libkelvane-core.so.0";
  // A file of this name in the working folder would make the load below succeed or fail for
  // another reason.
  ASSERT_FALSE(std::filesystem::exists(name));
  std::string error;
  EXPECT_FALSE(loadPluginLibrary(name, error));
  EXPECT_THAT(error, StartsWith("cannot load plug-in " + name + ": "));
  // A bare name given to dlopen is looked up on the library search path. That would open the core
  // library and end in this message, so its absence shows that the search was not used.
  EXPECT_THAT(error, Not(HasSubstr("registered no new plug-in")));
}

TEST(PluginLoader, ALibraryThatRegistersNothingIsReported) {
  // The core library itself is a valid shared object without a plug-in in it.
  Dl_info info{};
  // dladdr reports which loaded object contains the given address, and so yields the path of the
  // library that holds loadPluginLibrary. It returns 0 on failure.
  ASSERT_NE(dladdr(reinterpret_cast<void *>(&loadPluginLibrary), &info), 0);
  const std::string path = info.dli_fname;
  const std::size_t count = PluginLister::instance().registeredPlugins().size();
  std::string error;
  // Opening the file works here, yet the load counts as failed because the registry gained no
  // entry.
  EXPECT_FALSE(loadPluginLibrary(path, error));
  EXPECT_EQ(error, "cannot load plug-in " + path + ": it registered no new plug-in");
  EXPECT_EQ(PluginLister::instance().registeredPlugins().size(), count);
}

TEST(PluginLoader, ALoadedLibraryRegistersOnceWithItsPath) {
  std::string error;
  ASSERT_TRUE(loadPluginLibrary(HOST_TEST_PLUGIN_PATH, error)) << error;
  const RegisteredPlugin *entry = registered("HostTestPlugin");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->library, HOST_TEST_PLUGIN_PATH);
  const std::size_t count = PluginLister::instance().registeredPlugins().size();
  // Loading the same library again succeeds although it adds nothing, unlike a first load that
  // registers no plug-in.
  EXPECT_TRUE(loadPluginLibrary(HOST_TEST_PLUGIN_PATH, error)) << error;
  EXPECT_EQ(PluginLister::instance().registeredPlugins().size(), count);

  std::unique_ptr<Plugin> plugin = PluginLister::instance().createPlugin("HostTestPlugin", nullptr);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->major(), "2");
  EXPECT_EQ(plugin->minor(), "7");

  // Factories registered outside a load carry no library.
  static NamedFactory builtIn("AfterLoad");
  PluginLister::registerPlugin(&builtIn);
  // The path of the earlier load must not stick to a factory registered later.
  EXPECT_EQ(registered("AfterLoad")->library, "");
}

TEST(PluginLoader, AFolderLoadTriesOnlyLibFilesAndReportsEachFailure) {
  sunburst_test::ScratchFolder folder;
  const std::string bad = folder.write("libbroken.so", "garbage");
  folder.write("notes.txt", "not looked at");
  folder.write("broken.so", "not looked at either: no lib prefix");
  // The name fits the pattern, but this is a folder, so it must be passed over without an error.
  // That leaves libbroken.so as the one candidate and the one report.
  std::filesystem::create_directory(std::filesystem::path(folder.path()) / "libfolder.so");
  std::vector<std::string> errors;
  EXPECT_EQ(loadPluginsFrom(folder.path(), errors), 0u);
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_THAT(errors[0], StartsWith("cannot load plug-in " + bad + ": "));
}

TEST(PluginLoader, AFolderLoadCountsTheLibrariesThatLoaded) {
  std::string error;
  // Loading the plug-in first makes the result independent of which tests ran before: the library
  // is open and its name is taken.
  ASSERT_TRUE(loadPluginLibrary(HOST_TEST_PLUGIN_PATH, error)) << error;
  sunburst_test::ScratchFolder folder;
  // A link to a loaded library is that library: it counts as loaded. A copy is another
  // library whose plug-in name is taken, so it brings nothing new.
  std::filesystem::create_symlink(HOST_TEST_PLUGIN_PATH,
                                  std::filesystem::path(folder.path()) / "liblinked.so");
  std::filesystem::copy_file(HOST_TEST_PLUGIN_PATH,
                             std::filesystem::path(folder.path()) / "libcopy.so");
  std::vector<std::string> errors;
  // The capture starts after the first load, so the text comes from the folder load alone.
  StreamCapture messages;
  // Two files are tried and one counts. The copy is a different file, so the dynamic loader opens
  // it as a new library, and its plug-in is refused because the name exists. That shows up twice:
  // as the loader's error and as the registry's message.
  EXPECT_EQ(loadPluginsFrom(folder.path(), errors), 1u);
  ASSERT_THAT(errors, SizeIs(1));
  EXPECT_THAT(errors[0], HasSubstr("libcopy.so: it registered no new plug-in"));
  EXPECT_THAT(messages.text(), HasSubstr("HostTestPlugin is already registered"));
}

TEST(PluginLoader, AMissingFolderIsReported) {
  // The list starts with an entry to show that errors are appended: "earlier" stays at index 0 and
  // the new report follows at index 1.
  std::vector<std::string> errors{"earlier"};
  EXPECT_EQ(loadPluginsFrom("/nonexistent/plugins", errors), 0u);
  ASSERT_THAT(errors, SizeIs(2));
  EXPECT_THAT(errors[1], StartsWith("cannot read plug-in folder /nonexistent/plugins: "));
}

TEST(PluginLoader, TheEnvironmentOverridesTheDefaultFolder) {
  const char *before = std::getenv("KELVANE_PLUGIN_PATH");
  // The text is copied because later setenv and unsetenv calls may invalidate what getenv
  // returned. From then on, before is used just as a flag.
  const std::string saved = before ? before : "";
  unsetenv("KELVANE_PLUGIN_PATH");
  const std::string builtIn = defaultPluginFolder();
  EXPECT_FALSE(builtIn.empty());
  setenv("KELVANE_PLUGIN_PATH", "/somewhere/else", 1);
  EXPECT_EQ(defaultPluginFolder(), "/somewhere/else");
  setenv("KELVANE_PLUGIN_PATH", "", 1); // set but empty: not an override
  EXPECT_EQ(defaultPluginFolder(), builtIn);
  // saved is empty both for an unset and for an empty variable, so before decides which of the two
  // states is restored.
  if (before)
    setenv("KELVANE_PLUGIN_PATH", saved.c_str(), 1);
  else
    unsetenv("KELVANE_PLUGIN_PATH");
}
