/*
 * Checks that a log call formats its message once and delivers it both to standard error and to an
 * in-process sink that can be read back. The sink is shared static state, so the expected counts
 * rely on it being empty when a test starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "foundation/CFLog.h"
#include "foundation/NSString.h"

namespace {

using CFLogTest = FoundationTest;

TEST_F(CFLogTest, WritesTheFormattedLineToStandardErrorAndTheSink) {
  testing::internal::CaptureStderr();
  CFLog(kCFLogLevelError, "[%s: %s:%d] %s: %@", "Koravel", "RVKoravel", 367, "ERROR",
        NSString::stringWithFormat("logos: nil class %s", "TPRevealingRingView"));
  std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "[Koravel: RVKoravel:367] ERROR: logos: nil class TPRevealingRingView";
  EXPECT_EQ(err, line + "\n");
  EXPECT_EQ(CFLogSink::lines(), std::vector<std::string>{line});
  // The size is asserted first because a failed ASSERT ends the test before the index below.
  ASSERT_EQ(CFLogSink::entries().size(), 1u);
  EXPECT_EQ(CFLogSink::entries()[0].level, 3);
}

TEST_F(CFLogTest, KeepsOrderClearsAndStaysBounded) {
  testing::internal::CaptureStderr();
  CFLog(kCFLogLevelWarning, "one %d", 1);
  // A null format logs nothing, while a null object for %@ is written as (null).
  CFLog(kCFLogLevelError, nullptr);  // nothing
  CFLog(kCFLogLevelNotice, "%@", nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(CFLogSink::lines(), (std::vector<std::string>{"one 1", "(null)"}));
  CFLogSink::clear();
  EXPECT_TRUE(CFLogSink::lines().empty());

  testing::internal::CaptureStderr();
  // Five lines too many push out the oldest five, 0 to 4, so the first one left is 5.
  for (std::size_t i = 0; i < CFLogSink::kCapacity + 5; ++i) CFLog(kCFLogLevelDebug, "%zu", i);
  testing::internal::GetCapturedStderr();
  auto lines = CFLogSink::lines();
  ASSERT_EQ(lines.size(), CFLogSink::kCapacity);
  EXPECT_EQ(lines.front(), "5");
  EXPECT_EQ(lines.back(), std::to_string(CFLogSink::kCapacity + 4));
}

}  // namespace
