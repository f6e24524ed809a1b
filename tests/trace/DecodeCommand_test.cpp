// koravel-decode on files: what it prints and how it ends, for good and bad traces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TraceTestSupport.h"
#include "trace/DecodeCommand.h"
#include "trace/DialFingerPlan.h"
#include "trace/TraceFormat.h"

namespace koravel::trace {
namespace {

namespace fs = std::filesystem;

// A folder of trace files for one test, removed after it.
class DecodeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder takes the running test's name, so two tests of this fixture do not write into
    // each other's files.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(::testing::TempDir()) / (std::string("koravel-decode-") + info->name());
    // Clears what a run that ended before TearDown may have left, so a test starts with an empty
    // folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the lines to a file of the folder and answers its path.
  std::string write(const std::string& name, const std::vector<std::string>& lines) {
    fs::path p = dir_ / name;
    std::ofstream out(p);
    for (const std::string& l : lines) out << l << "\n";
    // The stream closes as the function returns, so the contents are written out before the caller
    // can hand the path to the command.
    return p.string();
  }
  // A recording of the sequence planned on the dial, with or without its header.
  std::string recording(const std::string& name, const DialGeometry& g, const std::string& sequence,
                        bool header = true) {
    std::vector<std::string> lines;
    if (header) lines.push_back(formatDialHeader(g));
    const auto planned = planDialGestures(g, sequence, nullptr, 0.5);
    // An ASSERT cannot be used in a function that returns a value. A failed plan is recorded here,
    // and the empty fallback below lets the function still write a file.
    EXPECT_TRUE(planned) << sequence;
    for (const TouchSample& s : planned.value_or(std::vector<TouchSample>{}))
      lines.push_back(formatTraceLine(s));
    return write(name, lines);
  }

  struct Run {
    int status;
    std::string out, err;
  };
  // Calls the command inside the test process with string streams, so the status, standard output
  // and standard error can each be compared exactly.
  Run run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = decodeCommand(args, out, err);
    return {status, out.str(), err.str()};
  }

  fs::path dir_;
};

TEST_F(DecodeCommand, PrintsWhatTheDialTook) {
  const DialGeometry small = testing::lockScreenDial(), large = testing::largeDial();
  // Holds a header and no touches, which is all that --geometry-from needs.
  const std::string headerOnly = write("large-header.jsonl", {formatDialHeader(large)});
  // Touches planned on the large dial, headed with the small one.
  std::vector<std::string> lines = {formatDialHeader(small)};
  const auto planned = planDialGestures(large, "2580", nullptr, 0.5);
  ASSERT_TRUE(planned);
  for (const TouchSample& s : *planned) lines.push_back(formatTraceLine(s));
  // The header and the touches disagree on purpose: only a decoder that takes the dial from
  // elsewhere can read 2580 here.
  const std::string misheaded = write("misheaded.jsonl", lines);
  // The files are written while this table is being built, in row order. The row with the flag
  // joined to its value reuses headless.jsonl from the row before, so moving it ahead would leave
  // it without a file.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // The t that marks a tap belongs to the plan and does not come back, so t2t5t8t0 prints 2580.
    // The c of a clear does come back, as in 25c2580.
    std::string printed;
  } cases[] = {
      {"drags and a clear", {recording("drags.jsonl", small, "25c2580")}, "dialled: 25c2580\n"},
      {"taps", {recording("taps.jsonl", small, "t2t5t8t0")}, "dialled: 2580\n"},
      {"a larger dial", {recording("large.jsonl", large, "0917")}, "dialled: 0917\n"},
      {"no touches", {write("empty.jsonl", {formatDialHeader(small)})}, "dialled: (nothing)\n"},
      {"the dial from another file",
       {"--geometry-from", headerOnly, recording("headless.jsonl", large, "4c46", false)},
       "dialled: 4c46\n"},
      {"the dial from another file, joined to the flag",
       {"--geometry-from=" + headerOnly, dir_.string() + "/headless.jsonl"},
       "dialled: 4c46\n"},
      {"the dial named over the trace's own",
       {misheaded, "--geometry-from", headerOnly},
       "dialled: 2580\n"},
  };
  // Success means status 0 and a silent standard error, so a stray warning fails the row as surely
  // as wrong digits do.
  for (const Case& c : cases) {
    Run r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.printed) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
  // Without the flag the trace's own header counts: on the small dial the same touches
  // dial something else.
  EXPECT_NE(run({misheaded}).out, "dialled: 2580\n");
}

TEST_F(DecodeCommand, RefusesWithAClearMessage) {
  const DialGeometry g = testing::lockScreenDial();
  // Two recordings of the same digits, one with its header and one without, so that a refusal of
  // the second comes from the missing header alone.
  const std::string good = recording("good.jsonl", g, "25");
  const std::string headless = recording("headless.jsonl", g, "25", false);
  std::vector<std::string> lines = {formatDialHeader(g),
                                    formatTraceLine({0, TouchPhase::Began, 1, 2, 0}),
                                    R"({"time": 1, "phase": "hover", "x": 1, "y": 2, "force": 0})"};
  const std::string bad = write("bad.jsonl", lines);
  const std::string missing = (dir_ / "missing.jsonl").string();
  const std::string fifo = (dir_ / "fifo.jsonl").string();
  // An ordinary open of a pipe for reading waits for a writer, and none ever comes here. The
  // command must notice the file type first, or this test would hang instead of failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string header = formatDialHeader(g);
  const std::string tenItems = "\"items\": 10";
  // The count is changed in the written text, leaving the rest of the header valid. If the
  // header's spelling of the field changed, find would answer npos and replace would throw, so the
  // row could not quietly test the wrong thing.
  header.replace(header.find(tenItems), tenItems.size(), "\"items\": 0");
  const std::string noItems = write("no-items.jsonl", {header});
  // Mistakes in the arguments end with a pointer to --help, while trouble with a file names the
  // file and, where there is one, the line. Trouble in the geometry file also carries the flag's
  // name, to tell it from the trace.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string says;  // all of standard error
  } cases[] = {
      {"no trace", {}, "koravel-decode: no trace given\n(see koravel-decode --help)\n"},
      {"two traces",
       {good, good},
       "koravel-decode: one trace at a time\n(see koravel-decode --help)\n"},
      {"an unknown option",
       {"--geometry", good, good},
       "koravel-decode: unknown option --geometry\n(see koravel-decode --help)\n"},
      {"an unknown option with a value glued to it",
       {"--key=2580", good},
       "koravel-decode: unknown option --key\n(see koravel-decode --help)\n"},
      {"a flag without its file",
       {good, "--geometry-from"},
       "koravel-decode: --geometry-from needs a file\n(see koravel-decode --help)\n"},
      {"a file that is not there",
       {missing},
       "koravel-decode: " + missing + " cannot be read: No such file or directory\n"},
      {"a folder",
       {dir_.string()},
       "koravel-decode: " + dir_.string() + " is a directory, not a trace file\n"},
      {"a named pipe", {fifo}, "koravel-decode: " + fifo + " is a named pipe, not a trace file\n"},
      {"a header no dial can have",
       {noItems},
       "koravel-decode: " + noItems +
           ": line 1: a dial header no dial can have: the dial has no items\n"},
      {"geometry from a header no dial can have",
       {"--geometry-from", noItems, headless},
       "koravel-decode: --geometry-from: " + noItems +
           ": line 1: a dial header no dial can have: the dial has no items\n"},
      {"a bad line",
       {bad},
       "koravel-decode: " + bad +
           ": line 3: unknown phase \"hover\" (began, moved, stationary, ended, cancelled)\n"},
      {"no header",
       {headless},
       "koravel-decode: " + headless +
           ": no dial header line; give the dial with --geometry-from FILE\n"},
      {"a geometry file without a header",
       {"--geometry-from", headless, headless},
       "koravel-decode: --geometry-from: " + headless + ": no dial header line\n"},
      {"a bad geometry file",
       {"--geometry-from", bad, headless},
       "koravel-decode: --geometry-from: " + bad +
           ": line 3: unknown phase \"hover\" (began, moved, stationary, ended, cancelled)\n"},
      {"standard input twice",
       {"--geometry-from", "-", "-"},
       "koravel-decode: standard input cannot be both the trace and the geometry\n"},
  };
  for (const Case& c : cases) {
    Run r = run(c.args);
    // Wrong arguments and unreadable or malformed files share status 2, and none of them may print
    // a partial result.
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.says) << c.what;
  }
}

TEST_F(DecodeCommand, HelpTellsTheUsageAndVersionTheProjectsVersion) {
  Run r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  // Searching backwards from position 0 can match only at the start, so this checks the first line
  // of the help and leaves the rest free to change.
  EXPECT_EQ(r.out.rfind("usage: koravel-decode [--geometry-from FILE] TRACE\n", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  Run v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  // The version comes from the build's macro, so the test need not change when the project's
  // version does.
  EXPECT_EQ(v.out, std::string("koravel-decode ") + KORAVEL_PROJECT_VERSION + "\n");
  EXPECT_EQ(v.err, "");
}

}  // namespace
}  // namespace koravel::trace
