/*
 * Scans the arguments in order and builds the complete reply as a string, printing nothing itself.
 * The version reply is assembled from entries looked up by key in the version block.
 */
#include "app/command_line.h"

#include <string_view>

namespace pom {

namespace {

constexpr const char* kUsage =
    "Usage: pom [--help | --version]\n"
    "A round creature sways on the X11 desktop, dodges the pointer and doubles as a countdown\n"
    "alarm; a right click on it opens its menu, in Japanese. Its settings are kept in po.x in\n"
    "the directory it is started from; the desktop's menu starts it in $XDG_CONFIG_HOME/pom\n"
    "(~/.config/pom). Any other word on the command line is ignored.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "See pom(6).\n";

// The first entry with exactly this key wins; a missing key gives an empty view, so its part of
// the text is left blank.
std::string_view VersionValue(const VersionBlock& version, std::string_view key) {
  for (const VersionString& s : version.strings) {
    if (key == s.key) return s.value;
  }
  return {};
}

// The block's comment ends in the version that the version dialog shows; its copyright follows.
std::string VersionText(const VersionBlock& version) {
  const std::string_view comment = VersionValue(version, "Comments");
  // With "Pom 1.2" the last space is at 3, so the text from 4, "1.2", is kept. Without a space,
  // npos + 1 wraps to 0 and the whole comment is kept.
  const std::string_view number = comment.substr(comment.find_last_of(' ') + 1);
  return "pom " + std::string(number) + "\n" + std::string(VersionValue(version, "LegalCopyright")) + "\n";
}

}  // namespace

std::optional<std::string> CommandLineAnswer(int argc, const char* const* argv, const VersionBlock& version) {
  for (int i = 1; i < argc && argv[i]; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") break;
    if (word == "--help") return kUsage;
    if (word == "--version") return VersionText(version);
  }
  return std::nullopt;
}

}  // namespace pom
