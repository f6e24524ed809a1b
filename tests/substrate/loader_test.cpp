// The loader: a DynamicLibraries folder with two plug-ins, a file that is no library,
// a second name for one of the plug-ins, and files it must pass over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "objc/runtime.h"
#include "substrate/DynamicLibraries.h"

namespace fs = std::filesystem;

// The class the plug-ins hook at load.
class LoaderProbe : public NSObject {
  OBJC_INTERFACE(LoaderProbe)
 public:
  NSUInteger answer() const { return 0; }
};
OBJC_IMPLEMENTATION(LoaderProbe, NSObject) { cls.method<&LoaderProbe::answer>("answer"); }
OBJC_REGISTER(LoaderProbe);

namespace {

// The folder is staged and loaded once per process: the libraries stay loaded, so a
// second round (--gtest_repeat) must see the same first load, not make another.
struct StagedLoad {
  StagedLoad() {
    char pattern[] = "/tmp/koravel-loader-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root = pattern;
    folder = root / "DynamicLibraries";
    fs::create_directory(folder);
    fs::copy_file(LOADER_PLUGIN_ALPHA, folder / "Alpha.dylib");
    fs::copy_file(LOADER_PLUGIN_CHARLIE, folder / "Charlie.so");
    // Long enough to have a header for the dynamic linker to refuse.
    std::ofstream(folder / "Broken.dylib") << std::string(256, '#') << "\n";
    std::ofstream(folder / "Alpha.plist") << "{ Filter = { Bundles = ( ); }; }\n";
    fs::create_symlink(folder / "Alpha.dylib", folder / "Zulu.dylib");
    fs::create_directory(folder / "Bundle.dylib");

    testing::internal::CaptureStderr();
    first = loadDynamicLibraries(folder);
    firstStderr = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    second = loadDynamicLibraries(folder);
    testing::internal::GetCapturedStderr();
  }
  ~StagedLoad() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root, folder;
  DynamicLibrariesReport first, second;
  std::string firstStderr;
};

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    static StagedLoad staged;
    root = &staged.root;
    folder = &staged.folder;
    first = &staged.first;
    second = &staged.second;
    firstStderr = &staged.firstStderr;
  }
  static std::vector<std::string> names(const std::vector<fs::path>& paths) {
    std::vector<std::string> result;
    for (const auto& p : paths) result.push_back(p.filename().string());
    return result;
  }

  const fs::path* root = nullptr;
  const fs::path* folder = nullptr;
  const DynamicLibrariesReport* first = nullptr;
  const DynamicLibrariesReport* second = nullptr;
  const std::string* firstStderr = nullptr;
};

TEST_F(Loader, OpensLibrariesInNameOrderAndRunsTheirConstructors) {
  EXPECT_EQ(names(first->opened), (std::vector<std::string>{"Alpha.dylib", "Charlie.so"}));
  // Alpha's hook went in first, so Charlie's wraps it: 0 → 1 → 12.
  auto probe = LoaderProbe::alloc();
  EXPECT_EQ(send<NSUInteger>(probe, "answer"_sel), 12u);
}

TEST_F(Loader, ReportsALibraryThatCannotBeOpenedAndGoesOn) {
  ASSERT_EQ(first->failed.size(), 1u);
  EXPECT_EQ(first->failed[0].path, *folder / "Broken.dylib");
  EXPECT_NE(first->failed[0].reason.find("invalid ELF header"), std::string::npos)
      << first->failed[0].reason;
  EXPECT_EQ(first->failed[0].reason.find("Broken.dylib"), std::string::npos)
      << "the reason repeats the path";
  EXPECT_EQ(*firstStderr, "MS:Error: " + (*folder / "Broken.dylib").string() + ": " +
                              first->failed[0].reason + "\n");
}

TEST_F(Loader, OpensNoFileTwice) {
  // Zulu.dylib is Alpha.dylib under another name.
  EXPECT_EQ(names(first->alreadyOpen), (std::vector<std::string>{"Zulu.dylib"}));
  EXPECT_TRUE(second->opened.empty());
  EXPECT_EQ(names(second->alreadyOpen),
            (std::vector<std::string>{"Alpha.dylib", "Charlie.so", "Zulu.dylib"}));
  EXPECT_EQ(second->failed.size(), 1u);                                  // still not a library
  EXPECT_EQ(send<NSUInteger>(LoaderProbe::alloc(), "answer"_sel), 12u);  // no hook twice
}

TEST_F(Loader, AFolderThatCannotBeReadIsOneFailure) {
  testing::internal::CaptureStderr();
  auto report = loadDynamicLibraries(*root / "Missing");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(report.opened.empty());
  ASSERT_EQ(report.failed.size(), 1u);
  EXPECT_EQ(report.failed[0].path, *root / "Missing");
  EXPECT_EQ(err,
            "MS:Error: " + (*root / "Missing").string() + ": " + report.failed[0].reason + "\n");
}

// What only has a library's name is passed over with a word, never opened: opening a
// named pipe waits for a writer that never comes, and a device reads without end.
TEST_F(Loader, SkipsWhatIsNotARegularFile) {
  const fs::path odd = *root / "Odd";
  fs::create_directory(odd);
  ASSERT_EQ(mkfifo((odd / "Pipe.dylib").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", odd / "Zero.so");
  fs::create_symlink(odd / "Nowhere.dylib", odd / "Dangling.dylib");
  alarm(60);  // a hang ends the test program instead of stalling the run
  testing::internal::CaptureStderr();
  auto report = loadDynamicLibraries(odd);
  std::string err = testing::internal::GetCapturedStderr();
  alarm(0);
  EXPECT_TRUE(report.opened.empty());
  ASSERT_EQ(report.failed.size(), 3u) << err;
  const struct {
    const char* name;
    const char* reason;
  } expected[] = {{"Dangling.dylib", "No such file or directory"},
                  {"Pipe.dylib", "not a regular file"},
                  {"Zero.so", "not a regular file"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(report.failed[i].path, odd / expected[i].name);
    EXPECT_EQ(report.failed[i].reason, expected[i].reason) << expected[i].name;
    EXPECT_NE(err.find("MS:Error: " + (odd / expected[i].name).string() + ": " +
                       expected[i].reason + "\n"),
              std::string::npos)
        << err;
  }
}

}  // namespace
