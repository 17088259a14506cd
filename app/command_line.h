// The two options every Linux program answers, read before anything starts: the program itself
// reads no command line, so every other word is ignored.
#pragma once

#include <optional>
#include <string>

#include "platform/resources.h"

namespace pom {

// What to print for --help or --version (the first of them wins; nothing after "--" is read), or
// nothing when the program is to run.
std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv, const VersionBlock& version);

}  // namespace pom
