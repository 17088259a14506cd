#include "platform/report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace pom {

namespace {

std::string g_programName = "pom";

void Tell(const char* format, va_list args, const char* systemText) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  std::string line = g_programName + ": " + text;
  if (systemText) line += std::string(": ") + systemText;
  line += '\n';
  // One write, so that lines of other threads and processes sharing the stream never interleave.
  // Nothing can be told of a standard error that refuses the line.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

void SetProgramName(const char* name) {
  std::string n = name ? name : "";
  const auto slash = n.find_last_of('/');
  if (slash != std::string::npos) n = n.substr(slash + 1);
  if (!n.empty()) g_programName = n;
}

const char* ProgramName() { return g_programName.c_str(); }

void Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Tell(format, args, nullptr);
  va_end(args);
}

void ReportSystemError(const char* format, ...) {
  const int error = errno;
  va_list args;
  va_start(args, format);
  Tell(format, args, std::strerror(error));
  va_end(args);
}

bool FirstTold(const std::string& kind) {
  const int error = errno;
  static auto* told = new std::set<std::string>;  // never destroyed: told to the program's end
  const bool first = told->insert(kind).second;
  errno = error;
  return first;
}

}  // namespace pom
