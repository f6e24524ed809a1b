// Runs a piece of a test in a child process and hands back what it wrote.
//
// The class table is process-wide and a class cannot be defined twice, so a test that
// needs its own set of host classes (one missing, one without a method…) registers them
// in a child of its own; the parent, which registers none, checks the report.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ScenarioReport {
  bool exitedCleanly = false;  // the child returned from the body and exited with 0
  std::vector<std::string> lines;
};

// `body` runs in a forked child and appends lines to the report; an exception it lets
// escape becomes the line "exception: <what>".
ScenarioReport runScenario(const std::function<void(std::vector<std::string>&)>& body);
