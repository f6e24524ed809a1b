/*
 * Formats each message once, writes it to standard error, then keeps the text and level in a
 * bounded in-process queue that readers copy.
 */
#include "foundation/CFLog.h"

#include <cstdarg>
#include <cstdio>
#include <deque>

#include "foundation/NSString.h"

namespace {
std::deque<CFLogSink::Entry>& sink() {
  static auto* lines = new std::deque<CFLogSink::Entry>;  // logging works during exit too
  return *lines;
}
}  // namespace

void CFLog(int level, const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  std::string text = NSString::formatted(format, args);
  va_end(args);
  // The newline goes on a copy, so the sink's text stays exactly as formatted.
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  auto& lines = sink();
  // Appended before trimming: a 1001st entry pushes out the oldest.
  lines.push_back(CFLogSink::Entry{level, std::move(text)});
  while (lines.size() > CFLogSink::kCapacity) lines.pop_front();
}

std::vector<std::string> CFLogSink::lines() {
  std::vector<std::string> out;
  for (const auto& e : sink()) out.push_back(e.text);
  return out;
}

// A copy, so later logging or clearing leaves it unchanged.
std::vector<CFLogSink::Entry> CFLogSink::entries() { return {sink().begin(), sink().end()}; }

void CFLogSink::clear() { sink().clear(); }
