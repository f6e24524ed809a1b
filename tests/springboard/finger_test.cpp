// The scripted finger, the touch recordings and the command line.
#include <sstream>
#include <stdexcept>

#include "host_fixture.h"
#include "springboard/finger/ScriptedFinger.h"
#include "springboard/finger/TouchRecording.h"
#include "springboard/host/SBLockScreen.h"
#include "springboard/sim/SimOptions.h"

namespace {

using namespace springboard;

// A digit on its own enters itself, while 't' and 'a' are prefixes that take the digit after them.
// So the seven characters of "12ct5a0" give five steps, and 'c' carries 0 because it has no digit.
TEST(DialSequenceTest, ReadsDigitsClearsTapsAndAdjustments) {
  auto steps = parseDialSequence("12ct5a0", nullptr);
  ASSERT_TRUE(steps);
  EXPECT_EQ(*steps, (std::vector<DialStep>{{DialStep::Enter, '1'},
                                           {DialStep::Enter, '2'},
                                           {DialStep::Clear, 0},
                                           {DialStep::Tap, '5'},
                                           {DialStep::Adjust, '0'}}));
  // Empty text is a valid sequence of no steps, not an error. The result is dereferenced
  // unchecked, so a refusal here would be undefined behaviour, not a clean test failure.
  EXPECT_TRUE(parseDialSequence("", nullptr)->empty());
  struct Bad {
    const char* text;
    const char* says;
  };
  // Positions count from 1 and point at the character that could not be used. For a prefix with no
  // digit after it, that is the prefix itself: in "aa1" the first 'a' is followed by another 'a',
  // so position 1 is named although the second 'a' does have its digit. Letters are
  // case-sensitive, so 'C' is not a clear.
  for (const Bad& b : {Bad{"12x", "'x' at position 3"}, Bad{"t", "'t' at position 1"},
                       Bad{"tc", "'t' at position 1"}, Bad{"C", "'C' at position 1"},
                       Bad{"1a", "'a' at position 2"}, Bad{"aa1", "'a' at position 1"}}) {
    std::string error;
    EXPECT_FALSE(parseDialSequence(b.text, &error)) << b.text;
    EXPECT_NE(error.find(b.says), std::string::npos) << error;
  }
}

TEST(TouchRecordingTest, WritesAndReadsBackEverySample) {
  // One sample for each of the five phases, with fractional times, places and forces. The
  // comparison below is exact, so the text must carry enough digits for a value such as 0.1 to
  // come back as the same double.
  std::vector<TouchSample> samples = {{0, UITouchPhaseBegan, {10.5, 20.25}, 0},
                                      {0.1, UITouchPhaseMoved, {11, 22}, 0.5},
                                      {0.2, UITouchPhaseStationary, {11, 22}, 0.5},
                                      {0.3, UITouchPhaseEnded, {12, 23}, 0},
                                      {0.5, UITouchPhaseCancelled, {1, 2}, 0}};
  std::stringstream out;
  for (const auto& s : samples) writeTouchSample(out, s);
  std::string error;
  auto back = readTouchSamples(out, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, samples);
}

// The recording is the trace format: its reader's words, with the line they stand on.
TEST(TouchRecordingTest, RefusesABadLineNamingIt) {
  struct Bad {
    const char* text;
    const char* says;
  };
  // A valid line to stand before each bad one, so a refusal shows that reading went past it and
  // failed on the later line.
  const std::string good = R"({"time": 0, "phase": "began", "x": 1, "y": 2, "force": 0})";
  const Bad cases[] = {
      {"{\"time\": 0, \"phase\": \"began\", \"x\": 1, \"y\": 2}", "missing \"force\""},
      {"{\"time\": 0, \"phase\": \"push\", \"x\": 1, \"y\": 2, \"force\": 0}", "unknown phase"},
      {"{\"time\": 0, \"phase\": 1, \"x\": 1, \"y\": 2, \"force\": 0}", "\"phase\" is not text"},
      {"{\"time\": \"0\", \"phase\": \"began\", \"x\": 1, \"y\": 2, \"force\": 0}",
       "\"time\" is not a number"},
      {"{\"time\": 0, \"time\": 1, \"phase\": \"began\", \"x\": 1, \"y\": 2, \"force\": 0}",
       "\"time\" stands twice"},
      {"{\"time\": 0, \"phase\": \"began\", \"x\": 1, \"y\": 2, \"force\": 0, \"z\": 3}",
       "unknown key \"z\""},
      {"{\"time\": 0, \"phase\": \"began\", \"x\": 1e999, \"y\": 2, \"force\": 0}",
       "number overflow"},
      {"{\"time\": 0, \"phase\": \"began\", \"x\": NaN, \"y\": 2, \"force\": 0}", "not valid JSON"},
      {"{\"time\": 0, \"phase\": \"began\", \"x\": 1, \"y\": 2, \"force\": 0} x", "not valid JSON"},
      {"[1, 2]", "not a JSON object"},
      {"{\"time\": -1, \"phase\": \"began\", \"x\": 1, \"y\": 2, \"force\": 0}", "negative"},
      {"{\"dial\": 5}", "\"dial\" is not an object"},
  };
  for (const Bad& b : cases) {
    std::stringstream in(good + "\n\n" + b.text + "\n");
    std::string error;
    EXPECT_FALSE(readTouchSamples(in, &error)) << b.text;
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the error begins with the line number and doesn't merely contain it.
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
    EXPECT_NE(error.find(b.says), std::string::npos) << b.text << " → " << error;
  }
  // This second line has a time that is below zero and also earlier than the line before it, and
  // it ends without a newline. Only the refusal is checked, not its wording.
  std::stringstream back(good + "\n" +
                         R"({"time": -0.5, "phase": "ended", "x": 1, "y": 2, "force": 0})");
  std::string error;
  EXPECT_FALSE(readTouchSamples(back, &error));
}

// A recording that begins with the dial replays only its touches.
TEST(TouchRecordingTest, ReadsPastTheDialHeader) {
  // Only two fields are set; the others keep their defaults, and the reader must still accept the
  // header made from them.
  koravel::trace::DialGeometry g;
  g.centerX = 187.5;
  g.diameter = 280;
  const TouchSample s{0.5, UITouchPhaseStationary, {10, 20}, 0.25};
  std::stringstream in;
  in << koravel::trace::formatDialHeader(g) << "\n";
  writeTouchSample(in, s);
  std::string error;
  auto back = readTouchSamples(in, &error);
  ASSERT_TRUE(back) << error;
  // Exactly one sample comes back, so the header line neither becomes a touch nor stops the
  // reading.
  EXPECT_EQ(*back, std::vector<TouchSample>{s});
  // The phases run from 0 (began) to 4 (cancelled), so 5 and -1 lie just outside either end. The
  // writer throws for them, so no line is produced that the reader would refuse as an unknown
  // phase.
  EXPECT_THROW(formatTouchSample({0, 5, {1, 2}, 0}), std::invalid_argument);
  EXPECT_THROW(formatTouchSample({0, -1, {1, 2}, 0}), std::invalid_argument);
}

TEST(SimOptionsTest, ReadsEveryFlag) {
  std::string error;
  // A value may follow its option as the next argument or be joined to it with '=', as --dial is
  // here. Repeating --without-class adds to the list, whereas a repeated --dial replaces the
  // earlier one.
  auto o = parseSimOptions({"--passcode",
                            "135790",
                            "--dial=13c5",
                            "--png",
                            "a.png",
                            "--gif",
                            "b.gif",
                            "--record",
                            "r.jsonl",
                            "--plugins",
                            "dir",
                            "--without-class",
                            "TPRevealingRingView",
                            "--without-class",
                            "SBWallpaperController",
                            "--system-version",
                            "9.3",
                            "--size",
                            "320x568",
                            "--scale",
                            "2",
                            "--wallpaper",
                            "w.png",
                            "--screen-reader"},
                           &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->passcode, "135790");
  EXPECT_EQ(o->dial, "13c5");
  EXPECT_EQ(o->withoutClasses.size(), 2u);
  EXPECT_EQ(o->width, 320);
  EXPECT_EQ(o->height, 568);
  EXPECT_EQ(o->scale, 2);
  EXPECT_EQ(o->systemVersion, "9.3");
  EXPECT_TRUE(o->screenReader);
  // With no arguments the parse still succeeds. The dial stays unset, which differs from an empty
  // sequence.
  auto defaults = parseSimOptions({}, &error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->passcode, "1234");
  EXPECT_FALSE(defaults->dial);
  EXPECT_FALSE(defaults->screenReader);
  // Adjusting goes through the screen reader; the last --dial is the one that counts.
  EXPECT_TRUE(parseSimOptions({"--screen-reader", "--dial", "a2a5"}, &error)) << error;
  // The need for --screen-reader is judged on the dial that remains after parsing: "a2" would be
  // refused alone, but "25" has replaced it. The reverse order, "25" and then "a5", is among the
  // refused cases further down.
  EXPECT_TRUE(parseSimOptions({"--dial", "a2", "--dial", "25"}, &error)) << error;
}

TEST(SimOptionsTest, EachPngAtBelongsToThePngBeforeIt) {
  std::string error;
  // A --png-at applies to the latest --png before it. Here a.png has none and keeps the default,
  // the end of the run; b.png gets before-unlock, and c.png gets 2.5 seconds.
  auto o =
      parseSimOptions({"--png", "a.png", "--png", "b.png", "--png-at", "before-unlock",
                       "--png=c.png", "--png-at=2.5", "--time", "9:41", "--date", "2026-01-09"},
                      &error);
  ASSERT_TRUE(o) << error;
  ASSERT_EQ(o->pictures.size(), 3u);
  EXPECT_EQ(o->pictures[0].path, "a.png");
  EXPECT_EQ(o->pictures[0].when.kind, PictureMoment::End);
  EXPECT_EQ(o->pictures[1].when.kind, PictureMoment::BeforeUnlock);
  EXPECT_EQ(o->pictures[2].path, "c.png");
  EXPECT_EQ(o->pictures[2].when.kind, PictureMoment::At);
  EXPECT_EQ(o->pictures[2].when.seconds, 2.5);
  EXPECT_EQ(o->clock.hour, 9);
  EXPECT_EQ(o->clock.minute, 41);
  EXPECT_EQ(o->clock.year, 2026);
  // The leading zero must not make the number octal: "09" has to read as 9.
  EXPECT_EQ(o->clock.day, 9);
  // A second --png-at for the same picture is refused even when it repeats the same value.
  EXPECT_FALSE(parseSimOptions({"--png", "a.png", "--png-at", "end", "--png-at", "end"}, &error));
  EXPECT_EQ(error, "--png-at is given twice for a.png");
}

TEST(SimOptionsTest, RefusesBadArgumentsWithoutRepeatingThePasscode) {
  struct Bad {
    std::vector<std::string> args;
    const char* says;
  };
  // The two bad passcodes fail for different reasons: "12345" has the wrong length, while "98a7"
  // has the right length but holds a letter. Likewise "390" is not a size at all, while "100x100"
  // is well formed but out of range.
  const Bad cases[] = {
      {{"--passcode", "12345"}, "4 or 6 digits"},
      {{"--passcode", "98a7"}, "4 or 6 digits"},
      {{"--passcode"}, "needs a value"},
      {{"--dial", "12?"}, "--dial"},
      {{"--size", "390"}, "--size"},
      {{"--size", "100x100"}, "between"},
      {{"--scale", "0"}, "--scale"},
      {{"--scale", "two"}, "--scale"},
      {{"--system-version", "ten"}, "--system-version"},
      {{"--system-version", "9..3"}, "--system-version"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"stray"}, "unexpected argument (a value with no option before it)"},
      {{"--window=yes"}, "takes no value"},
      {{"--plugins", "x", "--no-plugins"}, "contradict"},
      {{"--replay", "r", "--dial", "1"}, "contradict"},
      {{"--replay", "r", "--window"}, "cannot be combined"},
      {{"--dial", "2a5"}, "'a' steps need --screen-reader"},
      {{"--dial", "25", "--dial", "a5"}, "'a' steps need --screen-reader"},
      {{"--screen-reader=yes"}, "takes no value"},
  };
  for (const Bad& b : cases) {
    std::string error;
    EXPECT_FALSE(parseSimOptions(b.args, &error)) << b.args[0];
    EXPECT_NE(error.find(b.says), std::string::npos) << error;
    // The case with --passcode and no value has nothing to look for, and reading args[1] there
    // would run past the end of the vector.
    if (b.args[0] == "--passcode" && b.args.size() > 1) {
      EXPECT_EQ(error.find(b.args[1]), std::string::npos) << error;
    }
  }
}

// Connects a scripted finger to a real lock screen. A dial string is parsed into steps, the finger
// turns them into touch samples, and the callback given in build() plays those into the window on
// the test clock while keeping a copy for the tests to count. Call build() before perform(), since
// both host and finger are null until then.
class FingerTest : public HostTest {
 protected:
  // The code must be one that PasscodeVerifier accepts, because the result of make() is
  // dereferenced unchecked. The host has to exist first, as the finger is given its window.
  void build(const char* code) {
    HostOptions options;
    options.scale = 1;
    host = std::make_unique<LockScreenHost>(options, *PasscodeVerifier::make(code));
    finger = std::make_unique<ScriptedFinger>(
        host->window(),
        [this](const std::vector<TouchSample>& samples) {
          // Sample times count from the start of their batch, so they are added to the clock as it
          // stood then: a sample at 0.1 in a batch begun at 50 is sent at 50.1. The run loop turns
          // before each touch, so work already due is done before the touch arrives.
          double start = Clock::now();
          for (const auto& s : samples) {
            Clock::advanceTo(start + s.time);
            runLoop();
            played.push_back(s);
            host->window()->sendTouch(s.phase, s.location, Clock::now());
          }
        },
        [](double seconds) { runLoop(seconds); });
    finger->addPlanner(std::make_unique<KeypadPlanner>());
  }
  void TearDown() override {
    // The finger goes first because it was built on the host's window and its callback uses the
    // host. Both are gone before the base fixture tears down.
    finger.reset();
    host.reset();
    HostTest::TearDown();
  }
  // True means the steps were carried out, not that the code was right. The dial text must parse,
  // since the result is dereferenced unchecked. lastError is overwritten on each call, so it
  // speaks only of the latest one.
  bool perform(const char* dial) {
    std::string error;
    bool ok = finger->perform(*parseDialSequence(dial, nullptr), &error);
    lastError = error;
    return ok;
  }
  std::unique_ptr<LockScreenHost> host;
  std::unique_ptr<ScriptedFinger> finger;
  // Grows over all perform() calls in a test and is never cleared, so the counts expected of it
  // are running totals. The times kept are those within each batch, not clock times.
  std::vector<TouchSample> played;
  std::string lastError;
};

TEST_F(FingerTest, FindsEveryKeyByClassNameAndCharacter) {
  build("1234");
  for (char d = '0'; d <= '9'; ++d) {
    UIView* key = KeypadPlanner::keyForDigit(host->window(), d);
    ASSERT_TRUE(key) << d;
    EXPECT_EQ(screen::stringCharacter(key), std::string(1, d));
  }
  // An unknown class name gives an empty list, not an error. The count of ten after it shows that
  // Delete is not found under the digit keys' class.
  EXPECT_EQ(screen::viewsOfClass(host->window(), "NoSuchClass").size(), 0u);
  EXPECT_EQ(screen::viewsOfClass(host->window(), "SBPasscodeNumberPadButton").size(), 10u);
}

TEST_F(FingerTest, TapsTheCodeAndUnlocks) {
  build("2580");
  // Read before dialling, while the screen is still locked, to compare with the first press.
  const CGPoint two = screen::centerInWindow(KeypadPlanner::keyForDigit(host->window(), '2'));
  ASSERT_TRUE(perform("2580")) << lastError;
  EXPECT_TRUE(host->isUnlocked());
  ASSERT_EQ(played.size(), 8u);  // a press and a lift per digit
  EXPECT_EQ(played[0].location, two);
}

TEST_F(FingerTest, AClearPressesDeleteUntilTheDotsAreEmpty) {
  build("1234");
  // Three digits stay one short of the four-digit code, so no attempt is made and there is still
  // an entry to clear. Each tap is two samples, so six for the digits and six for Delete make 12.
  ASSERT_TRUE(perform("987c")) << lastError;
  EXPECT_EQ(host->lockView()->numberOfEnteredCharacters(), 0u);
  EXPECT_EQ(played.size(), 12u);               // three digits and three presses of Delete
  ASSERT_TRUE(perform("c1234")) << lastError;  // a clear with nothing entered taps nothing
  // The leading clear adds nothing and the four digits add eight samples to the earlier 12.
  EXPECT_EQ(played.size(), 20u);
  EXPECT_TRUE(host->isUnlocked());
}

TEST_F(FingerTest, SaysSoWhenTheKeypadCannotBeTouched) {
  build("1234");
  // Each wrong code still counts as performed, because the keys could be touched. Only the next
  // attempt, made during the lockout, fails.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(perform("0000"));  // locked out after the sixth
  EXPECT_FALSE(perform("1"));
  EXPECT_NE(lastError.find("no control"), std::string::npos) << lastError;
}

}  // namespace
