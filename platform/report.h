// Failures the user should know of, told on the standard error as command-line programs tell
// them: one line, the program's name first. Leaves out logging: what the user is shown in a box
// is not told here too.
#pragma once

#include <string>

namespace pom {

// The name the program was started by, without its folder; "pom" until it is set.
void SetProgramName(const char* name);
const char* ProgramName();

// Writes "<program>: <text>" and a line end, the text formatted as printf does, in one write.
void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, followed by ": " and the system's text for errno as it was when called.
void ReportSystemError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True the first time it is asked with this kind of failure, false after: a failure that would
// be told again on every tick or every try is told once. Leaves errno as it was.
bool FirstTold(const std::string& kind);

}  // namespace pom
