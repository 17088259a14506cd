// --help and --version are answered, by the first of them on the command line; every other word,
// the toolkit's options among them, leaves the program to run.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"
#include "res/resources.h"

namespace {

// Passes argument lists straight to the command-line answer, without starting a process. The first
// test builds an argv from each row of words and compares just the first line of the reply, with a
// placeholder where no reply is expected. The other two check the whole version reply, including
// one built from replaced version strings, and look for key phrases in the help text.
constexpr const char* kRuns = "(runs)";

TEST(CommandLine, AnswersHelpAndVersionAndIgnoresEveryOtherWord) {
  struct Row {
    std::vector<const char*> words;
    const char* first;  // the answer's first line, or kRuns
  };
  const Row rows[] = {
      {{}, kRuns},
      {{"--version"}, "pom 2.13"},
      {{"--help"}, "Usage: pom [--help | --version]"},
      {{"-reverse", "-platform", "offscreen", "--version"}, "pom 2.13"},
      {{"--version", "--help"}, "pom 2.13"},
      {{"--help", "--version"}, "Usage: pom [--help | --version]"},
      {{"--", "--version"}, kRuns},
      {{"-version"}, kRuns},
      {{"--versions"}, kRuns},
      {{"--help=all"}, kRuns},
      {{"-h"}, kRuns},
      {{"po.x"}, kRuns},
  };
  for (const Row& row : rows) {
    std::vector<const char*> argv{"pom"};
    argv.insert(argv.end(), row.words.begin(), row.words.end());
    std::string line;
    for (const char* w : row.words) line += std::string(" ") + w;
    const auto answer = pom::CommandLineAnswer(static_cast<int>(argv.size()), argv.data(), pom::res::kVersionBlock);
    // No answer becomes kRuns, so one comparison serves both outcomes. In "pom 2.13\n(C) 2001 ..."
    // the newline is at index 8, which leaves "pom 2.13"; a reply without a newline would be
    // compared whole.
    const std::string first = answer ? answer->substr(0, answer->find('\n')) : kRuns;
    EXPECT_EQ(first, row.first) << "pom" << line;
  }
}

TEST(CommandLine, VersionComesFromTheVersionBlockWithItsCopyright) {
  const char* argv[] = {"pom", "--version"};
  EXPECT_EQ(pom::CommandLineAnswer(2, argv, pom::res::kVersionBlock), "pom 2.13\n(C) 2001 The Pom authors\n");
  const pom::VersionString strings[] = {{"Comments", "Versiion 3.5"}, {"LegalCopyright", "(C) 2030 Others"}};
  // Only the strings differ from the program's block, so 3.5 must be read from Comments and the
  // second line from LegalCopyright.
  pom::VersionBlock other = pom::res::kVersionBlock;
  other.strings = strings;
  EXPECT_EQ(pom::CommandLineAnswer(2, argv, other), "pom 3.5\n(C) 2030 Others\n");
}

TEST(CommandLine, HelpSaysWhereTheSettingsAreAndThatOtherWordsAreIgnored) {
  const char* argv[] = {"pom", "--help"};
  const std::string help = pom::CommandLineAnswer(2, argv, pom::res::kVersionBlock).value_or("");
  EXPECT_NE(help.find("po.x"), std::string::npos) << help;
  EXPECT_NE(help.find("ignored"), std::string::npos) << help;
  EXPECT_EQ(help.back(), '\n');
}

}  // namespace
