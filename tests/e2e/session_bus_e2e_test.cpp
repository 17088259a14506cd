// The menu's commands on the session bus, on a session with no notification area: the desktop
// entry's actions, run as a launcher runs them, open Settings, show the creature that a countdown
// hid, and end the program. A second copy started beside it leaves the name with the first and
// answers once the first has ended.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kName = "org.pom.Pom";

// The Exec line of each action of the desktop entry the install puts in place.
std::map<std::string, std::string> DesktopActions() {
  std::ifstream entry(POM_SOURCE_DIR "/res/pom.desktop.in");
  std::map<std::string, std::string> actions;
  std::string line;
  std::string group;
  while (std::getline(entry, line)) {
    if (line.rfind("[Desktop Action ", 0) == 0) {
      group = line.substr(16, line.size() - 17);
    } else if (line.rfind("[", 0) == 0) {
      group.clear();
    } else if (!group.empty() && line.rfind("Exec=", 0) == 0) {
      actions[group] = line.substr(5);
    }
  }
  return actions;
}

// Runs a command line of plain words on the session's bus; what it wrote, and its status.
std::pair<int, std::string> OnBus(const XSession& s, const std::string& command) {
  const std::string line = "DBUS_SESSION_BUS_ADDRESS='" + s.BusAddress() + "' " + command + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pipe ? pclose(pipe) : -1;
  return {status, output};
}

std::string BusDaemon(const XSession& s, const std::string& method) {
  return OnBus(s, std::string("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                              "org.freedesktop.DBus.") +
                      method + " string:" + kName)
      .second;
}

// The unique names holding the name, the owner first.
std::vector<std::string> Holders(const XSession& s) {
  std::istringstream reply(BusDaemon(s, "ListQueuedOwners"));
  std::vector<std::string> names;
  std::string word;
  while (reply >> word) {
    if (word.size() > 3 && word.rfind("\":", 0) == 0) names.push_back(word.substr(1, word.size() - 2));
  }
  return names;
}

class SessionBusCommands : public ::testing::Test {
 protected:
  SessionBusCommands() : session(XSession::Options{.sessionBus = true}) {}
  void RunAction(const std::string& name) {
    ASSERT_TRUE(actions.count(name)) << "the desktop entry has no action " << name;
    const auto [status, output] = OnBus(session, actions[name]);
    ASSERT_EQ(status, 0) << actions[name] << ": " << output;
  }

  XSession session;
  std::map<std::string, std::string> actions = DesktopActions();
};

TEST_F(SessionBusCommands, TheEntrysActionsOpenSettingsShowTheHiddenCreatureAndExitWithoutATray) {
  EXPECT_EQ(actions.size(), 3u);
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  ASSERT_TRUE(session.WaitUntil([&] { return Holders(session).size() == 1; }, 10s)) << "nobody holds " << kName;

  RunAction("Settings");
  const auto settings = session.WaitForRole(kSettings, 5s);
  ASSERT_TRUE(settings.has_value()) << "Settings opened no dialog";
  ASSERT_TRUE(session.WaitForKeyboardIn(settings->id, 5s));
  // A one-minute countdown hides the creature; no notification area offers its menu now.
  session.XDoTool("type 1");
  session.XDoTool("key Return");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kSettings) && !session.FindRole(kCreature); }, 5s));
  EXPECT_FALSE(session.TrayIcon().has_value());

  RunAction("Show");
  ASSERT_TRUE(session.WaitForRole(kCreature, 5s)) << "Show did not bring the creature back";

  RunAction("Exit");
  const auto status = session.WaitForExit(10s);
  ASSERT_TRUE(status.has_value()) << "Exit did not end the program";
  EXPECT_EQ(*status, 0);
}

TEST_F(SessionBusCommands, ASecondCopyLeavesTheNameWithTheFirstAndAnswersAfterIt) {
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  ASSERT_TRUE(session.WaitUntil([&] { return Holders(session).size() == 1; }, 10s));
  const std::string first = Holders(session).front();

  pid_t second = session.StartCommand({ProgramPath()});
  // Ended with the test however it ends; -1 once it has ended by itself.
  struct Ender {
    pid_t& pid;
    ~Ender() { StopProcess(pid); }
  } ender{second};
  ASSERT_TRUE(session.WaitUntil([&] { return Holders(session).size() == 2; }, 10s)) << "the second copy is not queued";
  EXPECT_EQ(Holders(session).front(), first) << "the second copy took the name";

  RunAction("Exit");
  ASSERT_TRUE(session.WaitForExit(10s).has_value()) << "Exit did not end the first copy";
  int waitStatus = 0;
  EXPECT_FALSE(Exited(second, &waitStatus)) << "the second copy ended with the first";
  ASSERT_TRUE(session.WaitUntil([&] { return Holders(session).size() == 1 && Holders(session).front() != first; }, 10s))
      << "the name did not pass to the second copy";

  RunAction("Exit");
  ASSERT_TRUE(session.WaitUntil([&] { return Exited(second, &waitStatus); }, 10s))
      << "Exit did not end the second copy";
  EXPECT_EQ(ExitStatus(waitStatus), 0);
  second = -1;
}

}  // namespace
