// Output files that appear whole or not at all.
#include "springboard/sim/SimOutputs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace springboard {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder that it empties at the end. The process id in the name keeps test
// programs running side by side out of each other's files.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("koravel-outputs-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
  // A file that cannot be opened reads as an empty string, so a missing file shows up as a
  // mismatch and not as an error.
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Sorted because a directory is listed in no set order. Comparing the whole list also catches a
  // temporary file left behind.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir;
};

TEST_F(OutputFileTest, ReplacesThePathOnlyOnCommit) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path is used again.
  std::ofstream(path("out.txt")) << "earlier";
  auto file = OutputFile::create(path("out.txt"), 0600, nullptr);
  ASSERT_TRUE(file);
  EXPECT_NE(file->writePath(), path("out.txt"));
  EXPECT_EQ(fs::path(file->writePath()).parent_path(), dir) << "beside it, for the rename";
  file->append("new ");
  file->append("text");
  EXPECT_EQ(read(path("out.txt")), "earlier") << "untouched while it is written";
  std::string why;
  ASSERT_TRUE(file->commit(&why)) << why;
  EXPECT_EQ(read(path("out.txt")), "new text");
  struct stat st {};
  ASSERT_EQ(stat(path("out.txt").c_str(), &st), 0);
  // The mask drops the file type bits. 0600 is the mode passed to create, so the new file does not
  // take on the mode of the one it replaced.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
}

TEST_F(OutputFileTest, WhatIsNotCommittedLeavesNothing) {
  std::ofstream(path("out.txt")) << "earlier";
  {
    // Destroyed at the closing brace without a commit, which must leave the earlier text in place
    // and remove what was written beside it.
    auto dropped = OutputFile::create(path("out.txt"), 0666, nullptr);
    ASSERT_TRUE(dropped);
    dropped->append("half");
  }
  auto discarded = OutputFile::create(path("new.txt"), 0666, nullptr);
  ASSERT_TRUE(discarded);
  discarded->append("half");
  // Here the object is still alive when the folder is listed, so the clean-up has to happen in
  // discard and not wait for the destructor.
  discarded->discard();
  EXPECT_EQ(read(path("out.txt")), "earlier");
  EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
}

TEST_F(OutputFileTest, ALinkIsFollowedAndKept) {
  std::ofstream(path("target.txt")) << "earlier";
  fs::create_symlink(path("target.txt"), path("link.txt"));
  // Renaming over the link itself would turn it into a plain file. The link has to be resolved
  // first, so that its target is what gets replaced.
  auto file = OutputFile::create(path("link.txt"), 0600, nullptr);
  ASSERT_TRUE(file);
  file->append("through the link");
  ASSERT_TRUE(file->commit(nullptr));
  EXPECT_TRUE(fs::is_symlink(path("link.txt")));
  EXPECT_EQ(read(path("target.txt")), "through the link");
}

TEST_F(OutputFileTest, RefusesOrFailsWithTheSystemsReason) {
  struct Case {
    std::string path;
    const char* createSays;  // nullptr: created, and the writing fails instead
    const char* commitSays;
  };
  const Case cases[] = {
      {path("missing/out.txt"), "No such file or directory", nullptr},
      {dir.string(), "it is a folder", nullptr},
      // A device is written in place: it cannot be renamed over.
      {"/dev/full", nullptr, "No space left on device"},
  };
  for (const Case& c : cases) {
    std::string why;
    auto file = OutputFile::create(c.path, 0600, &why);
    if (c.createSays) {
      EXPECT_FALSE(file) << c.path;
      EXPECT_EQ(why, c.createSays) << c.path;
      continue;
    }
    ASSERT_TRUE(file) << c.path << ": " << why;
    EXPECT_EQ(file->writePath(), c.path);
    // On Linux each write to /dev/full fails for lack of space. The failure must show right after
    // the append, and commit must still report the reason.
    file->append("bytes");
    EXPECT_TRUE(file->failed());
    EXPECT_FALSE(file->commit(&why));
    EXPECT_EQ(why, c.commitSays) << c.path;
  }
  // Giving up on a device must not delete it, as it would a temporary file, and a successful
  // commit must leave /dev/null a device.
  EXPECT_TRUE(fs::exists("/dev/full"));
  auto sink = OutputFile::create("/dev/null", 0600, nullptr);
  ASSERT_TRUE(sink);
  sink->append("gone");
  EXPECT_TRUE(sink->commit(nullptr));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(SameFileTest, NamesOfOneFile) {
  const fs::path dir =
      fs::temp_directory_path() / ("koravel-same-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a") << "a";
  std::ofstream(dir / "b") << "b";
  fs::create_hard_link(dir / "a", dir / "hard");
  fs::create_symlink(dir / "a", dir / "soft");
  // Sameness is that of the file and not of the name or the contents: a hard link, a symbolic link
  // and a path with an extra "." all match. A missing file matches nothing and gives false.
  EXPECT_TRUE(sameFile((dir / "a").string(), (dir / "hard").string()));
  EXPECT_TRUE(sameFile((dir / "soft").string(), (dir / "a").string()));
  EXPECT_TRUE(sameFile((dir / "a").string(), (dir / "." / "a").string()));
  EXPECT_FALSE(sameFile((dir / "a").string(), (dir / "b").string()));
  EXPECT_FALSE(sameFile((dir / "a").string(), (dir / "missing").string()));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace springboard
