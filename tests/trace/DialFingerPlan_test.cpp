/*
 * Plans finger gestures for dial sequences and checks them in three ways. Plans are written as
 * trace text, parsed and decoded, to see that the sequence comes back; their samples are measured
 * for timing, position and turning speed; and impossible sequences, paces and dials must be
 * refused with a message that names the trouble. The dials in one table are shared by the round
 * trip and the motion checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "TraceTestSupport.h"
#include "trace/DialFingerPlan.h"

namespace koravel::trace {
namespace {

using testing::kPi;
using testing::largeDial;
using testing::lockScreenDial;

struct Dial {
  const char* name;
  DialGeometry geometry;
};

// Takes the geometry by value, so the change stays in the copy that is returned.
DialGeometry turnedBy(DialGeometry g, double rotation) {
  g.wheelRotation = rotation;
  return g;
}

// The two angles are set together because they must cancel: a needle at 6.0 needs a wheel at −6.0.
// Setting the needle alone would start the dial with another item under it.
DialGeometry needleAt(DialGeometry g, double needle) {
  g.needleAngle = needle;
  g.wheelRotation = -needle;  // item 0 under the needle, as after a reload
  return g;
}

// A dial added here is covered by both the round trip and the motion checks, and its name appears
// in their failure messages.
const Dial kDials[] = {
    {"280", lockScreenDial()},
    {"300", largeDial()},
    {"280, wheel left between items 3 and 4", turnedBy(lockScreenDial(), 2.1)},
    // Above π the needle is compared one turn lower, as the dial compares it.
    {"280, needle at the bottom", needleAt(lockScreenDial(), 4.71238898038469)},
    {"280, needle just short of a full turn", needleAt(lockScreenDial(), 6.0)},
};

// Self-consistency only: the plan, written out and read back as a trace, decodes to
// the sequence it was made for. That the decoder reads gestures right is shown by the
// hand-made traces.
class PlannedSequence : public ::testing::TestWithParam<const char*> {};

TEST_P(PlannedSequence, DecodesBackToTheSequence) {
  std::string sequence = GetParam();
  std::string expected;
  // A tap and a drag of the same digit decode alike, so only the t is dropped: t7c7t7 should come
  // back as 7c77.
  for (std::size_t i = 0; i < sequence.size(); ++i)
    if (sequence[i] != 't') expected += sequence[i];
  for (const Dial& dial : kDials) {
    std::string error;
    const auto planned = planDialGestures(dial.geometry, sequence, &error, 2.0);
    ASSERT_TRUE(planned) << dial.name << ", sequence " << sequence << ": " << error;
    const std::vector<TouchSample>& samples = *planned;
    // The geometry and the samples both pass through their text form, so digits lost in writing
    // them would count against the result too.
    TraceLine header = parseTraceLine(formatDialHeader(dial.geometry));
    DialTraceDecoder decoder(*header.dial);
    for (const TouchSample& s : samples) decoder.feed(*parseTraceLine(formatTraceLine(s)).sample);
    EXPECT_EQ(decoder.text(), expected) << dial.name << ", sequence " << sequence;
  }
}

// Covers an empty plan, which must succeed and decode to nothing, repeated digits, clears that
// come first or twice in a row, and taps mixed with drags.
INSTANTIATE_TEST_SUITE_P(Sequences, PlannedSequence,
                         ::testing::Values("", "2580", "0", "00", "5555", "9090", "25c2580", "c",
                                           "cc", "c0", "t2t5t8t0", "t0t0", "t3", "123456", "987654",
                                           "1t1c1", "t7c7t7"));

// What a person can do: samples at 120 Hz in time order, each gesture one touch that
// goes down on the ring, turns round the centre no faster than planned, and lifts.
TEST(PlannedGestures, AreHumanAndOnTheRing) {
  for (const Dial& dial : kDials) {
    const DialGeometry& g = dial.geometry;
    const auto planned = planDialGestures(g, "25c2t80", nullptr, 0.5);
    ASSERT_TRUE(planned) << dial.name;
    const std::vector<TouchSample>& samples = *planned;
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.front().time, 0.5);
    // No sample is fed to this decoder; it only answers whether a point lies where a touch may
    // begin.
    DialTraceDecoder ring(g);
    bool down = false;
    int touches = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const TouchSample& s = samples[i];
      double half = g.diameter * 0.5;
      if (s.phase == TouchPhase::Began) {
        EXPECT_FALSE(down) << dial.name << " sample " << i;
        // isTouchable takes points measured from the dial's top left corner, so the corner is
        // subtracted first. With a centre of 200 and a diameter of 300 the corner is at 50, and a
        // touch at 60 becomes 10.
        EXPECT_TRUE(ring.isTouchable(s.x - (g.centerX - half), s.y - (g.centerY - half)))
            << dial.name << " sample " << i;
        down = true;
        ++touches;
        continue;
      }
      // Also guards the next line: a finger that is down had an earlier Began, so i is at least 1.
      ASSERT_TRUE(down) << dial.name << " sample " << i;
      const TouchSample& p = samples[i - 1];
      if (s.phase == TouchPhase::Moved)
        EXPECT_NEAR(s.time - p.time, 1.0 / 120, 1e-9) << dial.name << " sample " << i;
      else
        EXPECT_GT(s.time, p.time) << dial.name << " sample " << i;
      // Screen y grows downwards, hence the swapped subtraction. The remainder folds the
      // difference into half a turn either way: going from 3.1 to −3.1 gives −6.2, which becomes
      // about 0.083 instead of nearly a full turn.
      double turned = std::remainder(std::atan2(g.centerY - s.y, s.x - g.centerX) -
                                         std::atan2(g.centerY - p.y, p.x - g.centerX),
                                     2 * kPi);
      // At 3 radians a second and 120 samples a second, one step may turn 0.025 radians. No pace
      // is passed to the planner, so these two figures must follow its default pace.
      EXPECT_LE(std::fabs(turned), 3.0 / 120 + 1e-9) << dial.name << " sample " << i;
      if (s.phase == TouchPhase::Ended) down = false;
      EXPECT_NE(s.phase, TouchPhase::Cancelled);
    }
    EXPECT_FALSE(down);
    // Seven characters make six touches, because t and 8 are one tap.
    EXPECT_EQ(touches, 6) << dial.name;
  }
}

TEST(PlannedGestures, PaceSetsTheTiming) {
  FingerPace slow;
  slow.sampleRate = 60;
  slow.turnSpeed = 1.5;
  const auto planned = planDialGestures(lockScreenDial(), "3", nullptr, 0, slow);
  ASSERT_TRUE(planned);
  const std::vector<TouchSample>& samples = *planned;
  ASSERT_GE(samples.size(), 2u);
  // Half the usual sample rate doubles the gap to 1/60 of a second, and the decoding below shows
  // that the slower drag still dials its digit.
  EXPECT_NEAR(samples[1].time - samples[0].time, 1.0 / 60, 1e-12);
  DialTraceDecoder decoder(lockScreenDial());
  for (const auto& s : samples) decoder.feed(s);
  EXPECT_EQ(decoder.text(), "3");
}

// The message is a fragment to look for, so the rest of the wording may change freely.
struct BadPlan {
  const char* what;
  DialGeometry dial;
  std::string sequence;
  FingerPace pace;
  std::string message;
};
// GoogleTest finds this by its name and namespace, and prints the case's label instead of the raw
// bytes of the struct.
void PrintTo(const BadPlan& c, std::ostream* os) { *os << c.what; }

// Changes one field and leaves the others at their defaults, so a refusal can only come from that
// field. NAN is worth a case because every ordered comparison with it is false, and a plain "not
// above zero" test written as <= would let it through.
FingerPace paceWith(double FingerPace::*field, double value) {
  FingerPace p;
  p.*field = value;
  return p;
}

// Digits start at 0, so four items reach only to 3: that is why both 5 and 4 are refused.
DialGeometry withItems(unsigned n) {
  DialGeometry g = lockScreenDial();
  g.items = n;
  return g;
}

DialGeometry noRing() {
  DialGeometry g = lockScreenDial();
  g.innerDiameter = 300;
  return g;
}

DialGeometry narrowItems() {
  DialGeometry g = lockScreenDial();
  g.itemWidth = 0;
  return g;
}

class PlanErrors : public ::testing::TestWithParam<BadPlan> {};

TEST_P(PlanErrors, Refused) {
  const BadPlan& c = GetParam();
  std::string error;
  // An EXPECT, so that the message is still compared when a plan was wrongly accepted.
  EXPECT_FALSE(planDialGestures(c.dial, c.sequence, &error, 0, c.pace).has_value()) << c.what;
  EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
}

// Positions count from 1. A lone t is reported at position 2, just past its end, where its digit
// was expected, and tc at position 2, where the c stands in the digit's place.
INSTANTIATE_TEST_SUITE_P(
    Plans, PlanErrors,
    ::testing::Values(
        BadPlan{"a letter", lockScreenDial(), "x", {}, "position 1"},
        BadPlan{"a letter after digits", lockScreenDial(), "25a", {}, "position 3"},
        BadPlan{"a space", lockScreenDial(), "2 5", {}, "position 2"},
        BadPlan{"a tap without a digit", lockScreenDial(), "t", {}, "position 2"},
        BadPlan{"a tap on a clear", lockScreenDial(), "tc", {}, "position 2"},
        BadPlan{"upper-case clear", lockScreenDial(), "C", {}, "position 1"},
        BadPlan{"a digit the dial lacks", withItems(4), "5", {}, "no digit 5"},
        BadPlan{"a tap the dial lacks", withItems(4), "t4", {}, "no digit 4"},
        BadPlan{"no items at all", withItems(0), "0", {}, "no digit 0"},
        BadPlan{"no sample rate", lockScreenDial(), "1", paceWith(&FingerPace::sampleRate, 0),
                "sample rate"},
        BadPlan{"no turning", lockScreenDial(), "c", paceWith(&FingerPace::turnSpeed, NAN),
                "turning speed"},
        BadPlan{"a turn back the wrong way", lockScreenDial(), "1",
                paceWith(&FingerPace::reverseBy, -0.1), "turn back"},
        BadPlan{"a negative pause", lockScreenDial(), "1", paceWith(&FingerPace::pauseBetween, -1),
                "pause"},
        BadPlan{"a tap held too long to be one", lockScreenDial(), "t1",
                paceWith(&FingerPace::tapDuration, 2), "tapping"},
        BadPlan{"a dial with no ring", noRing(), "c", {}, "no ring"},
        BadPlan{
            "items too narrow to reach the threshold", narrowItems(), "4", {}, "turning a digit"}));

}  // namespace
}  // namespace koravel::trace
