// The person model: entries from a seed, in behaviour classes, replayed through the dial
// model with its exact rules and with forgiving ones; the exactly-right rate per class.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "TraceTestSupport.h"
#include "trace/DialTraceDecoder.h"
#include "trace/PersonFinger.h"

namespace {

using namespace koravel::trace;

// The lock screen's dial as it stands on a 390 × 844 point screen.
DialGeometry lockScreenDial(DialTolerances tolerances = {}) {
  DialGeometry g = koravel::trace::testing::lockScreenDial();
  g.centerX = 195;
  g.centerY = 555;
  g.tolerances = tolerances;
  return g;
}

double rightRate(const DialGeometry& dial, PersonBehaviour behaviour, int entries) {
  int right = 0;
  for (int i = 0; i < entries; ++i) {
    std::mt19937_64 pick(static_cast<std::uint64_t>(i) * 7919 + 13);
    std::string code;
    for (int k = 0; k < 4; ++k) code += static_cast<char>('0' + pick() % 10);
    std::string error;
    auto entry = personEntry(dial, code, behaviour, 1000 + static_cast<std::uint64_t>(i), &error);
    if (!entry) ADD_FAILURE() << error;
    if (!entry) return 0;
    DialTraceDecoder decoder(dial);
    for (const TouchSample& s : entry->samples) decoder.feed(s);
    right += decoder.text() == entry->intended;
  }
  return 100.0 * right / entries;
}

TEST(PersonFinger, SameSeedSameTouchesAndWhatItMeans) {
  const DialGeometry dial = lockScreenDial();
  auto a = personEntry(dial, "2580", PersonBehaviour::WrongCleared, 7, nullptr);
  auto b = personEntry(dial, "2580", PersonBehaviour::WrongCleared, 7, nullptr);
  auto c = personEntry(dial, "2580", PersonBehaviour::WrongCleared, 8, nullptr);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->samples, b->samples);
  EXPECT_NE(a->samples, c->samples);
  EXPECT_EQ(a->intended.substr(1), "c2580");
  EXPECT_NE(a->intended[0], '2');
  for (std::size_t i = 1; i < a->samples.size(); ++i)
    EXPECT_GE(a->samples[i].time, a->samples[i - 1].time);
  std::string error;
  EXPECT_FALSE(personEntry(dial, "25x0", PersonBehaviour::Smooth, 1, &error));
  EXPECT_NE(error.find("no digit"), std::string::npos);
}

TEST(PersonFinger, ForgivingRulesTakeWhatAPersonMeant) {
  const DialGeometry exact = lockScreenDial();
  const DialGeometry forgiving = lockScreenDial({0.025, 1.5, 0.5, 4, 0.7});
  constexpr int kEntries = 100;
  std::printf("%-14s %8s %10s\n", "behaviour", "exact", "forgiving");
  for (PersonBehaviour b : kPersonBehaviours) {
    const double e = rightRate(exact, b, kEntries), f = rightRate(forgiving, b, kEntries);
    std::printf("%-14s %7.0f%% %9.0f%%\n", personBehaviourName(b), e, f);
    if (b == PersonBehaviour::Smooth) {
      EXPECT_EQ(e, 100);
    }
    // The classes a real hand breaks under the exact rules.
    if (b == PersonBehaviour::Pause || b == PersonBehaviour::Overshoot ||
        b == PersonBehaviour::Regrab) {
      EXPECT_LT(e, 50) << personBehaviourName(b);
    }
    EXPECT_GE(f, b == PersonBehaviour::Smooth ? 100 : 99) << personBehaviourName(b);
  }
}

}  // namespace
