// koravel-sim run as a program: its exit status, what it prints and what it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "render/Bitmap.h"

namespace {

namespace fs = std::filesystem;

// What one run left behind. The status stays -1 when the shell could not be started or did not
// exit normally, a value no exit status can have.
struct SimRun {
  int status = -1;
  std::string out;  // standard output and standard error together
};

// Makes one shell word of any text. Nothing is special between single quotes except the quote
// itself, which is written by closing, adding an escaped quote and opening again: it's becomes
// 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// `shell` goes before the command: settings of the shell it runs in ("umask 077;").
SimRun sim(const std::vector<std::string>& args, const std::string& shell = "") {
  // `shell` goes in unquoted because it is shell code, so a caller that puts a path into it has to
  // quote the path itself. The arguments are quoted one by one and reach the program unchanged,
  // spaces and all.
  std::string command = shell + quote(KORAVEL_SIM);
  for (const auto& a : args) command += " " + quote(a);
  // Joins standard error to the pipe, as popen by itself catches standard output alone and the
  // messages looked for may be on either.
  command += " 2>&1";
  SimRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
  // Called after the output has been read to its end: pclose waits for the command, and one still
  // writing to a full pipe would not finish. It answers a wait status, from which the exit status
  // has to be taken out.
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs koravel-sim with its output discarded; answers its peak resident size in MB, or a
// negative number when it could not run.
double peakMegabytes(const std::vector<std::string>& args) {
  // These strings own the characters that argv points to. The vector must not grow or change once
  // the pointers are taken, and argv has to end with a null pointer.
  std::vector<std::string> all{KORAVEL_SIM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Opens /dev/null as descriptors 1 and 2 in the child alone; the test's own output is not
  // affected.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Under AddressSanitizer freed memory waits in a quarantine of up to 256 MB, which
  // a long run fills however little it keeps: a small one leaves what the run keeps.
  std::vector<std::string> env;
  bool asanOptions = false;
  for (char** e = environ; *e; ++e) {
    env.emplace_back(*e);
    // A search from the end limited to position 0 means "starts with". The setting is added behind
    // the inherited options, which keeps those and lets the later value count.
    if (env.back().rfind("ASAN_OPTIONS=", 0) == 0) {
      env.back() += ":quarantine_size_mb=4";
      asanOptions = true;
    }
  }
  if (!asanOptions) env.emplace_back("ASAN_OPTIONS=quarantine_size_mb=4");
  // Taken after the last emplace_back, because a growing vector moves its strings and would leave
  // the pointers dangling.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // Started directly and not through a shell, so that the process waited for, and measured, is
  // koravel-sim itself. Failure is told by the returned error number, not by errno.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  // A non-zero exit status is accepted here: the runs measured end locked. A run ended by a signal
  // gives -1, as its peak would say nothing about a full run.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Gives each test an empty folder and removes it afterwards, also when an assertion failed. Tests
// of one process run one after another and may share the name.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps apart test programs that run at the same time.
    dir = fs::temp_directory_path() / ("koravel-sim-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Builds a path and creates nothing, so it also serves for files that are expected to be
  // missing.
  std::string file(const char* name) const { return (dir / name).string(); }
  fs::path dir;
};

// A file that is missing or cannot be opened reads as empty text. Binary mode keeps the bytes as
// they are, which matters for PNG files.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// How many pixels two PNG files differ in; every one when they cannot be compared.
std::size_t differingPixels(const std::string& a, const std::string& b) {
  auto pa = Bitmap::readPNG(a), pb = Bitmap::readPNG(b);
  // The largest number makes a missing picture or one of another size fail a "nearly the same"
  // check. A check that pictures differ has to rule this value out itself.
  if (!pa || !pb || pa->width() != pb->width() || pa->height() != pb->height())
    return std::numeric_limits<std::size_t>::max();
  std::size_t n = 0;
  for (int y = 0; y < pa->height(); ++y)
    for (int x = 0; x < pa->width(); ++x) n += pa->pixel(x, y) != pb->pixel(x, y);
  return n;
}

// The names in a folder, hidden ones too.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory is read in no particular order; sorting lets the result be compared with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SimTest, TheRightCodeUnlocksAndTheFinalScreenIsWritten) {
  // At scale 1 a point is a pixel, so the picture must measure 390x844, the default screen in
  // points. The entry is printed as four filled circles, one for each digit dialled.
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

// Exit status 1 means that the run itself went well but ended locked, as against 2 for a refused
// command line and 3 for a failed run.
TEST_F(SimTest, AWrongCodeLeavesItLocked) {
  SimRun r = sim({"--no-plugins", "--passcode", "2580", "--dial", "2581"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("wrong passcode (1 failure)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result: still locked"), std::string::npos);
}

TEST_F(SimTest, RepeatedFailuresShowTheLockout) {
  // With a four-digit code the 24 digits make six wrong entries, 0000 to 5555, and those are
  // enough for the one-minute lockout.
  SimRun r = sim({"--no-plugins", "--passcode", "1234", "--dial", "000011112222333344445555"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("locked out: iPhone is disabled, try again in 1 minute"), std::string::npos)
      << r.out;
}

TEST_F(SimTest, NoOutputHoldsThePasscode) {
  const std::string code = "739146";
  // Dials 7391, clears, then dials the six digits of the code. Without the clear the first entry
  // would fill up as 739173 and be wrong. Status 0 shows that the code really was entered, so its
  // absence from the output means something.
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
  // Five digits are neither four nor six, so the value is refused; the message must not repeat it,
  // as it may be a mistyped passcode.
  SimRun bad = sim({"--passcode", "73914"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out.find("73914"), std::string::npos) << bad.out;
}

// A recording holds touches and not an outcome: the same file unlocks with 4321 and ends locked
// with 1111.
TEST_F(SimTest, AReplayOfARecordingEndsTheSameWay) {
  SimRun first =
      sim({"--no-plugins", "--passcode", "4321", "--dial", "4321", "--record", file("run.jsonl")});
  ASSERT_EQ(first.status, 0) << first.out;
  SimRun again = sim({"--no-plugins", "--passcode", "4321", "--replay", file("run.jsonl")});
  EXPECT_EQ(again.status, 0) << again.out;
  SimRun other = sim({"--no-plugins", "--passcode", "1111", "--replay", file("run.jsonl")});
  EXPECT_EQ(other.status, 1) << other.out;
  // A touch without its "force" field. The replay is refused with the number of the line and the
  // name of the missing field.
  std::ofstream(file("bad.jsonl")) << R"({"time": 0, "phase": "began", "x": 1, "y": 2})"
                                   << "\n";
  SimRun bad = sim({"--no-plugins", "--replay", file("bad.jsonl")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("line 1: missing \"force\""), std::string::npos) << bad.out;
}

// The height follows from the screen's 390x844: a width of 320 gives 320 * 844 / 390 = 692.5,
// rounded to 693, and 200 gives 432.8, rounded to 433. No --dial is given, and the run still
// unlocks.
TEST_F(SimTest, WritesAGifOfTheRunAtItsWidth) {
  SimRun r = sim({"--no-plugins", "--passcode", "1234", "--gif", file("run.gif")});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("frames, 320x693)"), std::string::npos) << r.out;
  EXPECT_GT(fs::file_size(file("run.gif")), 1000u);
  SimRun narrow = sim(
      {"--no-plugins", "--passcode", "1234", "--gif", file("narrow.gif"), "--gif-width", "200"});
  EXPECT_EQ(narrow.status, 0) << narrow.out;
  EXPECT_NE(narrow.out.find("frames, 200x433)"), std::string::npos) << narrow.out;
  SimRun bad = sim({"--no-plugins", "--gif", file("x.gif"), "--gif-width", "12.5"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("--gif-width must be a whole number"), std::string::npos) << bad.out;
}

// A GIF is encoded as the run goes: the process's size does not grow with the run's
// length. Entering three digits and clearing them, 60 times over, is a run of about
// 50 s and over 700 frames (kept whole, that was 1.3 GB).
TEST_F(SimTest, ALongGifRunTakesNoMoreMemoryThanAShortOne) {
  // Three digits do not complete a code of four or six, and the clear starts again, so the run
  // neither unlocks nor locks out and its length follows `times` alone.
  auto run = [&](int times) {
    std::string dial;
    for (int i = 0; i < times; ++i) dial += "258c";
    return peakMegabytes({"--no-plugins", "--dial", dial, "--gif", file("run.gif")});
  };
  const double shortRun = run(2), longRun = run(60);
  // A run that could not be measured gives a negative number. Without these two checks a pair of
  // failures would differ by 0 and pass the comparison of growth.
  ASSERT_GT(shortRun, 0);
  ASSERT_GT(longRun, 0);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's shadow memory and bookkeeping come on top of the program's own:
  // there only the growth says something.
#else
  EXPECT_LT(longRun, 250) << "peak " << longRun << " MB";
#endif
  EXPECT_LT(longRun - shortRun, 40)
      << "peak " << shortRun << " MB short, " << longRun << " MB long";
}

TEST_F(SimTest, EachExitStatusSaysWhy) {
  std::ofstream(file("notafolder")) << "a file";
  std::ofstream(file("earlier.jsonl"))
      << R"({"time": 0, "phase": "began", "x": 1, "y": 2, "force": 0})"
      << "\n";
  Bitmap wallpaper(20, 40);
  wallpaper.fill(0xff204080);
  ASSERT_TRUE(wallpaper.writePNG(file("wall.png")));
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";
  struct Case {
    std::vector<std::string> args;  // after --no-plugins, unless they name --plugins
    int status;
    std::string says;
    std::string never = "";  // besides the passcode
    std::string shell = "";
  };
  const Case cases[] = {
      {{"--passcode", "12"}, 2, "--passcode must be 4 or 6 digits"},
      {{"--dial", "12x4"}, 2, "--dial: 'x' at position 3"},
      {{"--size", "wide"}, 2, "--size"},
      {{"--bogus"}, 2, "unknown option --bogus"},
      // An unknown option is named, never what is glued to it: it may be a passcode.
      {{"--passcode904718"},
       2,
       "unknown option --passcode… (did you mean --passcode VALUE?)",
       "904718"},
      {{"-passcode=904718"}, 2, "unknown option -passcode…", "904718"},
      {{"--bogus=2580"}, 2, "unknown option --bogus…", "2580"},
      {{"2580"}, 2, "unexpected argument (a value with no option before it)", "2580"},
      {{"--without-class", "NoSuchClass"}, 2, "no host class is named NoSuchClass"},
      {{"--without-class", "SBUIPasscodeLockViewBase"}, 2, "cannot be built without"},
      {{"--wallpaper", "/nonexistent.png"}, 2, "/nonexistent.png cannot be read"},
      {{"--wallpaper", "/"}, 2, "/ is a directory, not a PNG file"},
      {{"--png", "/nonexistent-folder/out.png"},
       2,
       "cannot write /nonexistent-folder/out.png: No such file or directory"},
      {{"--png", dir.string()}, 2, "cannot write " + dir.string() + ": it is a folder"},
      {{"--replay", "/nonexistent.jsonl"}, 2, "/nonexistent.jsonl cannot be read"},
      {{"--replay", "/"}, 2, "/ is a directory, not a trace file"},
      {{"--png-at", "end"}, 2, "--png-at needs a --png before it"},
      {{"--png", file("a.png"), "--png-at", "soon"}, 2, "--png-at must be end, before-unlock"},
      {{"--time", "9:60"}, 2, "--time must be HH:MM from 00:00 to 23:59"},
      {{"--date", "2026-02-30"}, 2, "--date: 2026-02-30 is not a day of the calendar"},
      {{"--window", "--time", "09:41"}, 2, "the window shows the real time"},
      // A time the clocks skip that day is refused, not shown as the hour after it.
      {{"--date", "2024-03-31", "--time", "02:30"},
       2,
       "koravel-sim: --time 02:30 does not exist on that day in the local time zone",
       "result",
       "TZ=Europe/Berlin "},
      // A fractional screen is announced as it was given.
      {{"--size", "390.5x844.25"}, 0, "screen 390.5x844.25 points"},
      // Inputs and outputs that are one file.
      {{"--replay", file("earlier.jsonl"), "--record", file("earlier.jsonl")},
       2,
       "--record: " + file("earlier.jsonl") + " is the file given to --replay"},
      {{"--wallpaper", file("wall.png"), "--png", file("wall.png")},
       2,
       "--png: " + file("wall.png") + " is the file given to --wallpaper"},
      {{"--png", file("a.png"), "--gif", file("a.png")},
       2,
       "--gif: " + file("a.png") + " is written by --png already"},
      {{"--plugins", "/nonexistent"}, 2, "koravel-sim: --plugins: there is no folder /nonexistent"},
      {{"--plugins", file("notafolder")},
       2,
       "koravel-sim: --plugins: " + file("notafolder") + " is not a folder"},
      {{"--window"},
       2,
       "koravel-sim: cannot open a window: no display (set DISPLAY, or run without --window)\n",
       "window open",
       noDisplay},
      // A display that is named but not there: SDL would fall back to showing nothing.
      {{"--window"},
       2,
       "koravel-sim: cannot open a window: no display (set DISPLAY, or run without --window)\n",
       "window open",
       "env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER DISPLAY=:199 timeout 60 "},
      // Outputs that cannot be written while running.
      {{"--record", "/dev/full"},
       3,
       "koravel-sim: cannot write /dev/full: No space left on device"},
      {{"--png", "/dev/full", "--scale", "0.25"}, 3, "koravel-sim: cannot write /dev/full: "},
      {{"--gif", "/dev/full"}, 3, "koravel-sim: cannot write /dev/full: "},
      {{"--version"}, 0, std::string("koravel-sim ") + KORAVEL_PROJECT_VERSION + "\n", "result"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    if (std::find(c.args.begin(), c.args.end(), "--plugins") == c.args.end())
      args.push_back("--no-plugins");
    args.insert(args.end(), c.args.begin(), c.args.end());
    SimRun r = sim(args, c.shell);
    EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args[0] << ": " << r.out;
    if (!c.never.empty()) {
      EXPECT_EQ(r.out.find(c.never), std::string::npos) << r.out;
    }
    if (c.status == 3) {
      EXPECT_NE(r.out.find("the run failed (exit status 3)"), std::string::npos) << r.out;
    }
  }
  // With a display that is not there, whatever the video library says of it comes after
  // our own word: every line before it is ours.
  SimRun badDisplay =
      sim({"--no-plugins", "--window"},
          "env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER DISPLAY=:199 timeout 60 ");
  const std::size_t ours = badDisplay.out.find("koravel-sim: cannot open a window");
  ASSERT_NE(ours, std::string::npos) << badDisplay.out;
  std::istringstream before(badDisplay.out.substr(0, ours));
  for (std::string line; std::getline(before, line);)
    EXPECT_TRUE(line.rfind("koravel-sim: ", 0) == 0 || line.rfind("plug-ins: ", 0) == 0) << line;
  SimRun help = sim({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--without-class NAME"), std::string::npos);
}

TEST_F(SimTest, ARefusedOrFailedRunLeavesTheFilesThereBeforeUntouched) {
  const std::string png = file("shot.png"), rec = file("run.jsonl");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string shell = "";
  };
  // The last row limits the size of files. Exceeding the limit normally ends a process by the XFSZ
  // signal; ignored in the shell, it stays ignored in koravel-sim, whose write then fails and can
  // be reported with status 3.
  const Case cases[] = {
      {"refused", {"--png", png, "--record", rec, "--size", "wide"}, 2},
      {"refused for the wallpaper", {"--png", png, "--record", rec, "--wallpaper", rec}, 2},
      // Files may not grow past 16 KiB: the picture fails part way through.
      {"failed",
       {"--png", png, "--record", rec, "--scale", "1"},
       3,
       "trap '' XFSZ; ulimit -f 16; "},
  };
  for (const Case& c : cases) {
    // Written anew for each case, so that one row's damage does not show up in the next. The
    // temporary streams close at the end of their statements, before the program starts.
    std::ofstream(png) << "earlier picture";
    std::ofstream(rec) << "earlier recording";
    std::vector<std::string> args = {"--no-plugins", "--passcode", "2580", "--dial", "2580"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SimRun r = sim(args, c.shell);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.out;
    EXPECT_EQ(contents(png), "earlier picture") << c.what;
    EXPECT_EQ(contents(rec), "earlier recording") << c.what;
    // The listing includes hidden names, so a temporary file left behind would fail here too.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"run.jsonl", "shot.png"})) << c.what;
  }
}

// Runs a shell script and answers what it wrote to standard output.
std::string shellSays(const std::string& script) {
  FILE* pipe = popen(script.c_str(), "r");
  if (!pipe) return "popen failed";
  std::array<char, 256> buffer{};
  std::string said;
  while (fgets(buffer.data(), buffer.size(), pipe)) said += buffer.data();
  pclose(pipe);
  return said;
}

TEST_F(SimTest, ARunEndedByASignalLeavesNoPartOfItsOutputs) {
  // More outputs than a fixed list of them would hold.
  std::string outputs = " --gif run.gif --record run.jsonl";
  for (int i = 0; i < 40; ++i) outputs += " --png shot" + std::to_string(i) + ".png";
  const struct {
    const char* signal;
    int status;  // as the shell reports a death by it
  } cases[] = {{"INT", 130}, {"TERM", 143}, {"HUP", 129}};
  for (const auto& [signal, status] : cases) {
    std::ofstream(file("shot0.png")) << "earlier picture";
    // Ended as soon as its outputs' temporary files are there, well before it is done.
    const std::string said = shellSays(
        "cd " + quote(dir.string()) + " || exit 1; " + quote(KORAVEL_SIM) +
        " --no-plugins --scale 0.25 --dial 000011112222333344445555" + outputs +
        " >/dev/null 2>&1 & pid=$!;"
        " for i in $(seq 600); do [ $(ls -A | grep -c '^[.]') -eq 42 ] && echo seen && break;"
        " sleep 0.05; done; kill -" +
        signal + " $pid; wait $pid; echo $?");
    EXPECT_EQ(said, "seen\n" + std::to_string(status) + "\n")
        << "ended by SIG" << signal << " once its outputs were begun";
    EXPECT_EQ(listing(dir), std::vector<std::string>{"shot0.png"}) << signal;
    EXPECT_EQ(contents(file("shot0.png")), "earlier picture") << signal;
  }
}

// An output that is a pipe whose reader goes away early fails the run with its name, as
// a full disk would, and leaves none of the other outputs.
TEST_F(SimTest, AnOutputPipeWithoutAReaderFailsTheRun) {
  for (const char* flag : {"--png", "--gif", "--record"}) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(mkfifo(file("pipe").c_str(), 0600), 0);
    std::vector<std::string> others = {"--png",   "shot.png", "--gif",
                                       "run.gif", "--record", "run.jsonl"};
    std::string args = std::string(" ") + flag + " pipe";
    for (std::size_t i = 0; i < others.size(); i += 2)
      if (others[i] != flag) args += " " + others[i] + " " + others[i + 1];
    // The reader takes a few bytes and goes. With the dial each output is far larger than
    // what the pipe holds, so the run meets the reader's end whatever the timing.
    const std::string said =
        shellSays("cd " + quote(dir.string()) + " || exit 1; head -c 10 pipe >/dev/null & " +
                  quote(KORAVEL_SIM) + " --dial 0000111122223333c2580" + args +
                  " >out.txt 2>&1; echo $?; grep -c '^koravel-sim: cannot write pipe: ' out.txt;"
                  " rm out.txt");
    EXPECT_EQ(said, "3\n1\n") << flag;
    EXPECT_EQ(listing(dir), std::vector<std::string>{"pipe"}) << flag;
  }
}

// Two spellings of one file that is still to be made are one output, as they are once
// it exists.
TEST_F(SimTest, TwoNamesOfOneNewFileAreRefused) {
  fs::create_directories(dir / "sub");
  fs::create_directory_symlink(dir, dir / "here");
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--png", "rec.jsonl", "--record", "./rec.jsonl"},
       "--record: ./rec.jsonl is written by --png already"},
      {{"--gif", "a.gif", "--png", file("a.gif")},
       "--gif: a.gif is written by --png already"},  // pictures are taken first
      {{"--png", "p.png", "--png", "sub/../p.png"},
       "--png: sub/../p.png is written by --png already"},
      {{"--png", "p.png", "--gif", "here/p.png"}, "--gif: here/p.png is written by --png already"},
  };
  for (const auto& c : cases) {
    std::string command;
    for (const auto& a : c.args) command += " " + quote(a);
    const std::string said =
        shellSays("cd " + quote(dir.string()) + " || exit 1; " + quote(KORAVEL_SIM) +
                  " --no-plugins" + command + " 2>&1; echo \"status $?\"");
    EXPECT_NE(said.find("koravel-sim: " + c.says + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find("status 2\n"), std::string::npos) << said;
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"here", "sub"})) << c.args[1];
  }
}

// A plug-in whose constructor ends the process: the run did not reach its end, so it
// fails, and leaves none of its outputs behind.
TEST_F(SimTest, APluginThatExitsFailsTheRun) {
  SimRun r = sim({"--plugins", KORAVEL_EXIT_PLUGINS, "--png", file("shot.png"), "--gif",
                  file("run.gif"), "--record", file("run.jsonl")});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("koravel-sim: the run failed (exit status 3): the process was made to exit "
                       "before the run was over"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("result:"), std::string::npos) << r.out;
  EXPECT_EQ(listing(dir), std::vector<std::string>{});
}

TEST_F(SimTest, OutputsReplaceEarlierFilesAndARecordingIsForItsOwnerOnly) {
  const std::string png = file("shot.png"), rec = file("run.jsonl");
  std::ofstream(png) << "earlier picture";
  std::ofstream(rec) << "earlier recording";
  // Makes the earlier recording readable by others, so that the 0600 found below shows that its
  // mode is not carried over to the new one.
  ASSERT_EQ(chmod(rec.c_str(), 0644), 0);
  SimRun r = sim({"--no-plugins", "--passcode", "2580", "--dial", "2580", "--png", png, "--scale",
                  "0.25", "--record", rec},
                 "umask 022; ");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Bitmap::readPNG(png));
  EXPECT_NE(contents(rec).find("\"phase\": \"ended\""), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(rec.c_str(), &st), 0);
  // The umask of 022 alone would give 0666 less 022, which is 0644, as the picture gets. The
  // recording has to be narrower than that.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(png.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Counts how often the warning appears, going on one character after each find; it has to be
  // printed exactly once.
  std::size_t warnings = 0;
  for (auto at = r.out.find("the recording reveals what was dialled"); at != std::string::npos;
       at = r.out.find("the recording reveals what was dialled", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << r.out;
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"run.jsonl", "shot.png"}));
}

TEST_F(SimTest, PicturesAreTakenWhenAsked) {
  // A fixed time and date keep the clock on the lock screen the same between runs, without which
  // the pictures could not be compared.
  const std::vector<std::string> base = {"--no-plugins", "--passcode", "2580",    "--time", "09:41",
                                         "--date",       "2026-01-09", "--scale", "0.25"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = base;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // A --png-at belongs to the --png before it; end.png has none and shows the final screen. The
  // moment 1000 lies beyond the end of the run, which is reported, and late.png then gets the
  // final screen as well.
  SimRun r = sim(with({"--dial", "2580", "--png", file("before.png"), "--png-at", "before-unlock",
                       "--png", file("end.png"), "--png", file("start.png"), "--png-at", "0",
                       "--png", file("late.png"), "--png-at", "1000"}));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("--png-at 1000: the run ended at "), std::string::npos) << r.out;
  // A picture drawn again from the same screen may differ in a pixel where text is
  // drawn from a kept raster; another moment differs in far more.
  auto same = [&](const char* x, const char* y) { return differingPixels(file(x), file(y)) < 8; };
  auto differ = [&](const char* x, const char* y) {
    std::size_t n = differingPixels(file(x), file(y));
    // The largest number means that a picture is missing or has another size. It must not pass for
    // a difference between two moments.
    return n > 100 && n != std::numeric_limits<std::size_t>::max();
  };
  EXPECT_TRUE(differ("before.png", "end.png"));
  EXPECT_TRUE(differ("before.png", "start.png"));
  EXPECT_TRUE(differ("start.png", "end.png"));
  EXPECT_TRUE(same("late.png", "end.png"));

  // The same run gives the same pictures; another time of day, another.
  SimRun again = sim(with({"--dial", "2580", "--png", file("before2.png"), "--png-at",
                           "before-unlock", "--png", file("start2.png"), "--png-at", "0"}));
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_TRUE(same("before2.png", "before.png"));
  EXPECT_TRUE(same("start2.png", "start.png"));
  // The time of day is the one setting changed from the first run, so a difference between the two
  // start pictures comes from the clock shown.
  SimRun later =
      sim({"--no-plugins", "--passcode", "2580", "--time", "10:52", "--date", "2026-01-09",
           "--scale", "0.25", "--png", file("later.png"), "--png-at", "0", "--dial", "2580"});
  ASSERT_EQ(later.status, 0) << later.out;
  EXPECT_TRUE(differ("later.png", "start.png"));

  // Never unlocked: there is no moment before the unlock to show.
  SimRun locked =
      sim(with({"--dial", "2581", "--png", file("never.png"), "--png-at", "before-unlock"}));
  EXPECT_EQ(locked.status, 1) << locked.out;
  EXPECT_NE(
      locked.out.find("the lock screen never unlocked; " + file("never.png") + " is not written"),
      std::string::npos)
      << locked.out;
  // A picture whose moment did not come is left out and reported, but this is no failure: the
  // status is 1, as for any run that ends locked.
  EXPECT_FALSE(fs::exists(file("never.png")));
}

TEST_F(SimTest, OpensPluginsBeforeBuildingTheLockScreen) {
  // The probe plug-in prints a line at the points checked below, and positions in the output stand
  // for order in time. Its constructor must see 0 number pads: a hook set after the first pad was
  // built would miss it.
  SimRun r = sim({"--plugins", KORAVEL_PROBE_PLUGINS, "--passcode", "1234"});
  EXPECT_EQ(r.status, 0) << r.out;
  auto opened = r.out.find("plug-in opened: KoravelProbe.dylib");
  auto ctor = r.out.find("probe: constructor ran, 0 number pads built so far");
  auto hooked = r.out.find("probe: number pad 1 built through the hook");
  ASSERT_NE(opened, std::string::npos) << r.out;
  ASSERT_NE(ctor, std::string::npos) << r.out;
  ASSERT_NE(hooked, std::string::npos) << r.out;
  EXPECT_LT(ctor, hooked);
  // The counterpart of the next test: with no class left out, the probe reports none missing.
  EXPECT_EQ(r.out.find("probe: no class"), std::string::npos) << r.out;
}

TEST_F(SimTest, LeavesOutClassesAndStillWorks) {
  struct Case {
    const char* without;
    int status;  // with the stock keypad every one of these still unlocks
  };
  // The probe's line proves that the class was really gone from a plug-in's view; status 0 proves
  // that the lock screen does without it. A picture is asked for as well, so drawing is covered
  // too.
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
  // One digit is too short for a code, so the run ends locked with status 1 and the picture still
  // shows the lock screen. At scale 2 the 320x568 points become 640x1136 pixels.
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
  // Pixels are 0xAARRGGBB, so shifting by 8 gives green and by 16 red. The wallpaper has green
  // 0xc0 = 192 and red 0x20 = 32: darkened, green must stay above 100, and red below 40.
  EXPECT_GT((corner >> 8) & 0xff, 100u);
  EXPECT_LT((corner >> 16) & 0xff, 40u);
}

TEST_F(SimTest, AFolderThatCannotBeOpenedIsReported) {
  fs::create_directories(dir / "plugins");
  std::ofstream(dir / "plugins" / "Broken.dylib") << "not a library";
  // Named relative to the folder it runs in, reported with its full path.
  SimRun r = sim({"--plugins", "plugins"}, "cd " + quote(dir.string()) + " && ");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("koravel-sim: plug-in failed: " +
                       (dir / "plugins" / "Broken.dylib").string() + ": "),
            std::string::npos)
      << r.out;
  // Once: not again by the loader, with the path as it was given.
  std::size_t reports = 0;
  for (std::size_t at = r.out.find("Broken.dylib"); at != std::string::npos;
       at = r.out.find("Broken.dylib", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << r.out;
  EXPECT_NE(r.out.find("result: unlocked"), std::string::npos) << r.out;
}

// The README's table of flags and --help name the same flags, each with its value as the
// usage text writes it.
TEST_F(SimTest, TheReadmeTableNamesEveryFlagHelpLists) {
  SimRun help = sim({"--help"});
  ASSERT_EQ(help.status, 0) << help.out;
  std::set<std::string> listed;  // "--size WxH", as --help writes it
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  --", 0) != 0) continue;
    // The flag and its value, then two spaces or more before the help.
    listed.insert(line.substr(2, line.find("  ", 2) - 2));
  }
  ASSERT_GT(listed.size(), 10u) << help.out;
  std::set<std::string> table;  // every `--flag VALUE` in the first column of a row
  std::ifstream readme(KORAVEL_README);
  ASSERT_TRUE(readme) << KORAVEL_README;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("| `--", 0) != 0) continue;
    const std::string cell = line.substr(2, line.find(" |", 2) - 2);
    for (std::size_t at = cell.find('`'); at != std::string::npos;) {
      const std::size_t end = cell.find('`', at + 1);
      if (end == std::string::npos) break;
      table.insert(cell.substr(at + 1, end - at - 1));
      at = cell.find('`', end + 1);
    }
  }
  for (const std::string& flag : listed)
    EXPECT_TRUE(table.count(flag)) << flag << " is in --help but not in the README's table";
  for (const std::string& flag : table)
    EXPECT_TRUE(listed.count(flag)) << flag << " is in the README's table but not in --help";
}

// --- How well the dial stands out: WCAG contrast measured on the pictures written -------

// Relative luminance of a pixel the screen shows (opaque, sRGB).
double luminanceOf(std::uint32_t argb) {
  auto linear = [](double c) {
    c /= 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear((argb >> 16) & 0xff) + 0.7152 * linear((argb >> 8) & 0xff) +
         0.0722 * linear(argb & 0xff);
}

double contrastOf(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

double medianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// A number of the dial header line a recording starts with.
double headerNumber(const std::string& header, const std::string& name) {
  const std::string key = "\"" + name + "\": ";
  const std::size_t at = header.find(key);
  return at == std::string::npos ? NAN : std::strtod(header.c_str() + at + key.size(), nullptr);
}

struct DialContrast {
  double outer = 0, inner = 0;           // medians over the gaps between digits
  double notchLeft = 0, notchRight = 0;  // the V against the ring beside it
  double digits = 0;                     // the weakest digit against the ring around it
};

// Measures a picture of the lock screen at `scale` with the dial of `header` at rest.
DialContrast measureDial(const Bitmap& png, double scale, const std::string& header) {
  const double cx = headerNumber(header, "centerX"), cy = headerNumber(header, "centerY");
  const double outerR = headerNumber(header, "diameter") / 2;
  const double innerR = headerNumber(header, "innerDiameter") / 2;
  const double needleW = headerNumber(header, "needleWidth");
  const double needleH = headerNumber(header, "needleHeight");
  // The luminance of the mean colour of a disc of 1 point about (x, y) points.
  auto at = [&](double x, double y) {
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (double dy = -1; dy <= 1; dy += 1 / scale)
      for (double dx = -1; dx <= 1; dx += 1 / scale) {
        if (dx * dx + dy * dy > 1) continue;
        const int px = static_cast<int>(std::floor((x + dx) * scale));
        const int py = static_cast<int>(std::floor((y + dy) * scale));
        if (px < 0 || py < 0 || px >= png.width() || py >= png.height()) continue;
        const std::uint32_t p = png.pixel(px, py);
        r += (p >> 16) & 0xff, g += (p >> 8) & 0xff, b += p & 0xff;
        ++n;
      }
    if (n == 0) return 0.0;
    return luminanceOf(0xff000000u | (static_cast<std::uint32_t>(r / n) << 16) |
                       (static_cast<std::uint32_t>(g / n) << 8) |
                       static_cast<std::uint32_t>(b / n));
  };
  auto point = [&](double radius, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return std::pair{cx + radius * std::cos(a), cy + radius * std::sin(a)};
  };
  auto pixelAt = [&](double radius, double degrees) {
    auto [x, y] = point(radius, degrees);
    const int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
    if (px < 0 || py < 0 || px >= png.width() || py >= png.height()) return 0.0;
    return luminanceOf(png.pixel(px, py));
  };
  // Where the digits stand: the turn of the ten evenly spaced angles whose band across
  // the ring differs most from the ring's usual luminance.
  const double width = outerR - innerR;
  std::vector<double> band;
  for (double deg = 0; deg < 360; deg += 0.5)
    for (double r = innerR + 0.3 * width; r <= outerR - 0.3 * width; r += 1 / scale)
      band.push_back(pixelAt(r, deg));
  const double usual = medianOf(band);
  auto differs = [&](double deg) {
    double sum = 0;
    for (double r = innerR + 0.3 * width; r <= outerR - 0.3 * width; r += 1 / scale)
      sum += std::log(contrastOf(pixelAt(r, deg), usual));
    return sum;
  };
  double digitTurn = 0, most = -1;
  for (double phase = 0; phase < 36; phase += 0.5) {
    double sum = 0;
    for (int k = 0; k < 10; ++k) sum += differs(phase + 36 * k);
    if (sum > most) most = sum, digitTurn = phase;
  }
  DialContrast c;
  std::vector<double> outer, inner;
  const double needleHalf = std::atan2(needleW / 2, outerR) * 180 / std::numbers::pi;
  for (int k = 0; k < 10; ++k) {
    const double gap = digitTurn + 18 + 36 * k;
    // The notch at the top (-90 degrees on the screen) is no gap between digits.
    const double fromTop = std::fabs(std::remainder(gap + 90, 360));
    if (fromTop < needleHalf + 4) continue;
    auto [ox, oy] = point(outerR - 3, gap);
    auto [wx, wy] = point(outerR + 3, gap);
    outer.push_back(contrastOf(at(ox, oy), at(wx, wy)));
    auto [ix, iy] = point(innerR + 3, gap);
    auto [hx, hy] = point(innerR - 3, gap);
    inner.push_back(contrastOf(at(ix, iy), at(hx, hy)));
  }
  c.outer = medianOf(outer);
  c.inner = medianOf(inner);
  // Inside the V, 0.4 of its depth down from the rim, and the ring beside it.
  const double vy = cy - outerR + 0.4 * needleH, vHalf = 0.6 * needleW / 2;
  const double v = at(cx, vy);
  c.notchLeft = contrastOf(v, at(cx - vHalf - 3, vy));
  c.notchRight = contrastOf(v, at(cx + vHalf + 3, vy));
  // Each digit's strokes: the band's pixels round its angle that differ most from the
  // ring at the gaps beside it.
  c.digits = 1e9;
  for (int k = 0; k < 10; ++k) {
    const double deg = digitTurn + 36 * k;
    const double ring = medianOf(
        {pixelAt((innerR + outerR) / 2, deg - 18), pixelAt((innerR + outerR) / 2, deg + 18),
         pixelAt(innerR + 0.5 * width, deg - 14), pixelAt(innerR + 0.5 * width, deg + 14)});
    std::vector<double> strokes;
    for (double d = deg - 8; d <= deg + 8; d += 0.25)
      for (double r = innerR + 0.2 * width; r <= outerR - 0.2 * width; r += 1 / scale)
        strokes.push_back(contrastOf(pixelAt(r, d), ring));
    std::sort(strokes.begin(), strokes.end());
    // The stroke's core, not its anti-aliased edge.
    c.digits = std::min(c.digits, strokes[strokes.size() * 98 / 100]);
  }
  return c;
}

// A bright wallpaper: a pale sky over a sunlit haze.
Bitmap brightWallpaper() {
  Bitmap w(390, 844);
  for (int y = 0; y < w.height(); ++y)
    for (int x = 0; x < w.width(); ++x) {
      const double t = static_cast<double>(y) / w.height(), u = static_cast<double>(x) / w.width();
      auto level = [](double v) {
        return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255);
      };
      w.data()[y * w.width() + x] = 0xff000000u | level(0.80 + 0.18 * t) << 16 |
                                    level(0.88 + 0.08 * t - 0.04 * u) << 8 | level(0.98 - 0.16 * t);
    }
  return w;
}

// A busy wallpaper with the statistics of a photograph: detail at every scale (summed
// octaves of smooth noise), deep shadows next to bright highlights, leaves and sky colours.
Bitmap busyWallpaper() {
  Bitmap w(390, 844);
  auto hash = [](int x, int y, int octave) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                      static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(octave) * 83492791u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>(h >> 8) / 16777216.0;
  };
  auto noise = [&](double x, double y, int octave) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    double fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx), fy = fy * fy * (3 - 2 * fy);
    const double a = hash(ix, iy, octave), b = hash(ix + 1, iy, octave);
    const double c = hash(ix, iy + 1, octave), d = hash(ix + 1, iy + 1, octave);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
  };
  for (int y = 0; y < w.height(); ++y)
    for (int x = 0; x < w.width(); ++x) {
      double v = 0, hue = 0, amplitude = 0.5;
      for (int o = 0; o < 6; ++o) {
        const double f = (1 << o) / 48.0;
        v += amplitude * noise(x * f, y * f, o);
        hue += amplitude * noise(x * f + 17, y * f + 5, o + 8);
        amplitude /= 2;
      }
      v = std::clamp((v - 0.5) * 2.2 + 0.5, 0.0, 1.0);
      auto level = [](double c) {
        return static_cast<std::uint32_t>(std::clamp(c, 0.0, 1.0) * 255);
      };
      // Shadowed leaves to sunlit sky.
      const double r = v * (0.35 + 0.6 * hue), g = v * (0.75 + 0.2 * (1 - hue)),
                   b = v * (0.3 + 0.7 * hue);
      w.data()[y * w.width() + x] = 0xff000000u | level(r) << 16 | level(g) << 8 | level(b);
    }
  return w;
}

TEST_F(SimTest, TheDialStandsOutOnEveryWallpaperAndScreen) {
  ASSERT_TRUE(brightWallpaper().writePNG(file("bright.png")));
  ASSERT_TRUE(busyWallpaper().writePNG(file("busy.png")));
  const std::pair<const char*, std::string> wallpapers[] = {
      {"default", ""}, {"bright", file("bright.png")}, {"busy", file("busy.png")}};
  for (const char* size : {"320x568", "390x844", "430x932"}) {
    for (const auto& [name, wallpaper] : wallpapers) {
      const std::string what = std::string(name) + " at " + size;
      std::vector<std::string> args{"--size",   size, "--passcode", "1234",
                                    "--dial",   "1",  "--png",      file("dial.png"),
                                    "--png-at", "0",  "--record",   file("dial.jsonl")};
      if (!wallpaper.empty()) args.insert(args.end(), {"--wallpaper", wallpaper});
      SimRun r = sim(args);
      ASSERT_EQ(r.status, 1) << what << ": " << r.out;
      std::ifstream record(file("dial.jsonl"));
      std::string header;
      std::getline(record, header);
      auto png = Bitmap::readPNG(file("dial.png"));
      ASSERT_TRUE(png) << what;
      const DialContrast c = measureDial(*png, 3, header);
      std::printf("%s: outer %.2f inner %.2f notch %.2f / %.2f digits %.2f\n", what.c_str(),
                  c.outer, c.inner, c.notchLeft, c.notchRight, c.digits);
      EXPECT_GE(c.outer, 3) << what;
      EXPECT_GE(c.inner, 3) << what;
      EXPECT_GE(c.notchLeft, 3) << what;
      EXPECT_GE(c.notchRight, 3) << what;
      EXPECT_GE(c.digits, 4.5) << what;
    }
  }
}

}  // namespace
