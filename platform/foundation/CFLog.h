// The system log: one formatted line to standard error and to an in-process sink.
#pragma once

#include <string>
#include <vector>

inline constexpr int kCFLogLevelEmergency = 0;
inline constexpr int kCFLogLevelAlert = 1;
inline constexpr int kCFLogLevelCritical = 2;
inline constexpr int kCFLogLevelError = 3;
inline constexpr int kCFLogLevelWarning = 4;
inline constexpr int kCFLogLevelNotice = 5;
inline constexpr int kCFLogLevelInfo = 6;
inline constexpr int kCFLogLevelDebug = 7;

// The line is exactly the formatted text (NSString::stringWithFormat rules, %@ included).
// Nothing is written for a null format.
void CFLog(int level, const char* format, ...);

// What CFLog wrote, oldest first; keeps the last kCapacity lines.
class CFLogSink {
 public:
  struct Entry {
    int level;
    std::string text;
  };
  static constexpr std::size_t kCapacity = 1000;
  static std::vector<std::string> lines();
  static std::vector<Entry> entries();
  static void clear();
};
