/*
 * Forks, runs the body in the child and sends its lines through a pipe, which the parent splits
 * back into a report.
 */
#include "Scenario.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

ScenarioReport runScenario(const std::function<void(std::vector<std::string>&)>& body) {
  ScenarioReport report;
  int fds[2];
  if (pipe(fds) != 0) return report;
  // Text still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return report;
  }
  if (child == 0) {
    close(fds[0]);
    std::vector<std::string> lines;
    try {
      body(lines);
    } catch (const std::exception& e) {
      lines.push_back(std::string("exception: ") + e.what());
    }
    std::string text;
    // A line that itself holds a newline comes back as two.
    for (const auto& line : lines) text += line + "\n";
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      ssize_t n = write(fds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    close(fds[1]);
    std::fflush(stderr);
    // No exit handlers: the child must not run the parent's test-framework teardown.
    _exit(0);
  }
  // While the parent held a write end of its own, read() would never report end of file.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waits only after the pipe is drained: a child blocked on a full pipe would never exit.
  waitpid(child, &status, 0);
  report.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    report.lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return report;
}
