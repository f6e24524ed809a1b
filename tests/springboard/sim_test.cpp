// koravel-sim run as a program: its exit status, what it prints and what it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/Bitmap.h"

namespace {

namespace fs = std::filesystem;

struct SimRun {
  int status = -1;
  std::string out;  // standard output and standard error together
};

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

SimRun sim(const std::vector<std::string>& args) {
  std::string command = quote(KORAVEL_SIM);
  for (const auto& a : args) command += " " + quote(a);
  command += " 2>&1";
  SimRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("koravel-sim-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string file(const char* name) const { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(SimTest, TheRightCodeUnlocksAndTheFinalScreenIsWritten) {
  SimRun r = sim({"--no-plugins", "--passcode", "2580", "--dial", "2580", "--png", file("out.png"),
                  "--scale", "1"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("entry \u25cf\u25cf\u25cf\u25cf"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("unlocked"), std::string::npos);
  auto png = Bitmap::readPNG(file("out.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width(), 390);
  EXPECT_EQ(png->height(), 844);
}

TEST_F(SimTest, AWrongCodeLeavesItLocked) {
  SimRun r = sim({"--no-plugins", "--passcode", "2580", "--dial", "2581"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("wrong passcode (1 failure)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result: still locked"), std::string::npos);
}

TEST_F(SimTest, RepeatedFailuresShowTheLockout) {
  SimRun r = sim({"--no-plugins", "--passcode", "1234", "--dial", "000011112222333344445555"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("locked out: iPhone is disabled, try again in 1 minute"), std::string::npos)
      << r.out;
}

TEST_F(SimTest, NoOutputHoldsThePasscode) {
  const std::string code = "739146";
  SimRun r = sim({"--no-plugins", "--passcode", code, "--dial", "7391c" + code, "--record",
                  file("touches.jsonl"), "--png", file("end.png"), "--scale", "0.5"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find(code), std::string::npos) << r.out;
  for (const char* name : {"touches.jsonl", "end.png"}) {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str().find(code), std::string::npos) << name;
  }
  SimRun bad = sim({"--passcode", "73914"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out.find("73914"), std::string::npos) << bad.out;
}

TEST_F(SimTest, AReplayOfARecordingEndsTheSameWay) {
  SimRun first =
      sim({"--no-plugins", "--passcode", "4321", "--dial", "4321", "--record", file("run.jsonl")});
  ASSERT_EQ(first.status, 0) << first.out;
  SimRun again = sim({"--no-plugins", "--passcode", "4321", "--replay", file("run.jsonl")});
  EXPECT_EQ(again.status, 0) << again.out;
  SimRun other = sim({"--no-plugins", "--passcode", "1111", "--replay", file("run.jsonl")});
  EXPECT_EQ(other.status, 1) << other.out;
  std::ofstream(file("bad.jsonl")) << R"({"time": 0, "phase": "began", "x": 1, "y": 2})"
                                   << "\n";
  SimRun bad = sim({"--no-plugins", "--replay", file("bad.jsonl")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("line 1: missing \"force\""), std::string::npos) << bad.out;
}

TEST_F(SimTest, WritesAGifOfTheRunWithProgress) {
  SimRun r = sim({"--no-plugins", "--passcode", "1234", "--gif", file("run.gif")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("encoding "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frames, 320x"), std::string::npos) << r.out;
  EXPECT_GT(fs::file_size(file("run.gif")), 1000u);
}

TEST_F(SimTest, BadArgumentsExitWithTwoAndSayWhy) {
  struct Bad {
    std::vector<std::string> args;
    const char* says;
  };
  const Bad cases[] = {
      {{"--passcode", "12"}, "--passcode must be 4 or 6 digits"},
      {{"--dial", "12x4"}, "--dial: 'x' at position 3"},
      {{"--size", "wide"}, "--size"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--without-class", "NoSuchClass"}, "no host class is named NoSuchClass"},
      {{"--without-class", "SBUIPasscodeLockViewBase"}, "cannot be built without"},
      {{"--wallpaper", "/nonexistent.png"}, "/nonexistent.png cannot be read"},
      {{"--wallpaper", "/"}, "/ is a directory, not a PNG file"},
      {{"--png", "/nonexistent-folder/out.png"}, "cannot write"},
      {{"--replay", "/nonexistent.jsonl"}, "/nonexistent.jsonl cannot be read"},
      {{"--replay", "/"}, "/ is a directory, not a trace file"},
  };
  for (const Bad& b : cases) {
    std::vector<std::string> args = {"--no-plugins"};
    args.insert(args.end(), b.args.begin(), b.args.end());
    SimRun r = sim(args);
    EXPECT_EQ(r.status, 2) << b.args[0] << ": " << r.out;
    EXPECT_NE(r.out.find(b.says), std::string::npos) << r.out;
  }
  SimRun help = sim({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--without-class NAME"), std::string::npos);
}

TEST_F(SimTest, OpensPluginsBeforeBuildingTheLockScreen) {
  SimRun r = sim({"--plugins", KORAVEL_PROBE_PLUGINS, "--passcode", "1234"});
  EXPECT_EQ(r.status, 0) << r.out;
  auto opened = r.out.find("plug-in opened: KoravelProbe.dylib");
  auto ctor = r.out.find("probe: constructor ran, 0 number pads built so far");
  auto hooked = r.out.find("probe: number pad 1 built through the hook");
  ASSERT_NE(opened, std::string::npos) << r.out;
  ASSERT_NE(ctor, std::string::npos) << r.out;
  ASSERT_NE(hooked, std::string::npos) << r.out;
  EXPECT_LT(ctor, hooked);
  EXPECT_EQ(r.out.find("probe: no class"), std::string::npos) << r.out;
}

TEST_F(SimTest, LeavesOutClassesAndStillWorks) {
  struct Case {
    const char* without;
    int status;  // with the stock keypad every one of these still unlocks
  };
  for (const Case& c : {Case{"TPRevealingRingView", 0}, Case{"SBWallpaperController", 0},
                        Case{"SBNumberPadWithDelegate", 0}, Case{"SBPasscodeNumberPadButton", 0}}) {
    SimRun r = sim({"--plugins", KORAVEL_PROBE_PLUGINS, "--without-class", c.without, "--png",
                    file("without.png"), "--scale", "0.5"});
    EXPECT_EQ(r.status, c.status) << c.without << ": " << r.out;
    EXPECT_NE(r.out.find(std::string("probe: no class ") + c.without), std::string::npos) << r.out;
  }
}

TEST_F(SimTest, TakesTheScreenSystemAndWallpaperItIsGiven) {
  Bitmap wallpaper(60, 120);
  wallpaper.fill(0xff20c040);  // green
  ASSERT_TRUE(wallpaper.writePNG(file("wall.png")));
  SimRun r = sim({"--no-plugins", "--system-version", "9.3", "--size", "320x568", "--scale", "2",
                  "--wallpaper", file("wall.png"), "--dial", "1", "--png", file("shot.png")});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("system 9.3, screen 320x568 points"), std::string::npos) << r.out;
  auto shot = Bitmap::readPNG(file("shot.png"));
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->width(), 640);
  EXPECT_EQ(shot->height(), 1136);
  // The corner shows the wallpaper under the lock screen's veil: green, darkened.
  std::uint32_t corner = shot->pixel(2, 2);
  EXPECT_GT((corner >> 8) & 0xff, 100u);
  EXPECT_LT((corner >> 16) & 0xff, 40u);
}

TEST_F(SimTest, AFolderThatCannotBeOpenedIsReported) {
  fs::create_directories(dir / "plugins");
  std::ofstream(dir / "plugins" / "Broken.dylib") << "not a library";
  SimRun r = sim({"--plugins", (dir / "plugins").string()});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("plug-in failed: Broken.dylib"), std::string::npos) << r.out;
}

}  // namespace
