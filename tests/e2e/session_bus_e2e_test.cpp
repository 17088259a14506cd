// The menu's commands on the session bus, on a session with no notification area: the desktop
// entry's actions, run as a launcher runs them, open Settings, show the creature that a countdown
// hid, and end the program. With the program stopped, Show and Settings start it in its settings
// folder and then do what they say, and Exit starts nothing. A second copy started beside it
// leaves the name with the first and answers once the first has ended.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/x/x_atoms.h"
#include "tests/support/roles.h"
#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kName = "org.pom.Pom";

// The words of the Exec line of each action of the desktop entry the install puts in place, with
// this build's launcher.
std::map<std::string, std::vector<std::string>> DesktopActions() {
  std::ifstream entry(POM_SOURCE_DIR "/res/org.pom.Pom.desktop.in");
  std::map<std::string, std::vector<std::string>> actions;
  std::string line;
  std::string group;
  while (std::getline(entry, line)) {
    if (line.rfind("[Desktop Action ", 0) == 0) {
      group = line.substr(16, line.size() - 17);
    } else if (line.rfind("[", 0) == 0) {
      group.clear();
    } else if (!group.empty() && line.rfind("Exec=", 0) == 0) {
      std::istringstream words(line.substr(5));
      std::string word;
      while (words >> word) actions[group].push_back(word == "@POM_LAUNCHER@" ? POM_LAUNCHER : word);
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

// The process that holds the name, or -1.
pid_t HolderProcess(const XSession& s) {
  std::istringstream reply(BusDaemon(s, "GetConnectionUnixProcessID"));
  std::string word;
  pid_t pid = -1;
  while (reply >> word) {
    if (word == "uint32" && reply >> pid) return pid;
  }
  return -1;
}

// Runs an action of the desktop entry on the session, as a launcher does, with the settings folders
// under config; its exit status, or nothing when it did not end in time.
std::optional<int> RunAction(XSession& s, const std::vector<std::string>& exec, const std::string& config) {
  std::vector<std::string> argv{"env", "XDG_CONFIG_HOME=" + config};
  argv.insert(argv.end(), exec.begin(), exec.end());
  pid_t pid = s.StartCommand(argv);
  int status = 0;
  const bool ended = s.WaitUntil([&] { return Exited(pid, &status); }, 20s);
  if (!ended) {
    StopProcess(pid);
    return std::nullopt;
  }
  return ExitStatus(status);
}

// Whether the process runs the built program (a process that ended is reaped by another, and its
// number may be taken again).
bool RunsTheProgram(pid_t pid) {
  std::error_code ec;
  if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != ProgramPath()) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(") ");
  return close != std::string::npos && text.compare(close + 2, 1, "Z") != 0;
}

// The built program's processes on the session's display.
std::vector<pid_t> ProgramsOn(const XSession& s) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (!RunsTheProgram(pid)) continue;
    std::ifstream environ(entry.path() / "environ");
    std::string variable;
    while (std::getline(environ, variable, '\0')) {
      if (variable == "DISPLAY=" + s.Display()) found.push_back(pid);
    }
  }
  return found;
}

class SessionBusCommands : public ::testing::Test {
 protected:
  SessionBusCommands() : session(XSession::Options{.sessionBus = true}) {}
  void RunAction(const std::string& name) {
    ASSERT_TRUE(actions.count(name)) << "the desktop entry has no action " << name;
    const auto status = ::RunAction(session, actions[name], session.Dir().File("config"));
    ASSERT_EQ(status, 0) << name << ": " << session.Dir().Read("env.log");
  }

  XSession session;
  std::map<std::string, std::vector<std::string>> actions = DesktopActions();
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

// What a window manager sends when the user clicks a window's close box.
void CloseBox(XSession& session, xcb_window_t window) {
  xcb_connection_t* c = session.Connection();
  pom::x::XAtoms atom(c);
  xcb_client_message_event_t close{};
  close.response_type = XCB_CLIENT_MESSAGE;
  close.format = 32;
  close.window = window;
  close.type = atom("WM_PROTOCOLS");
  close.data.data32[0] = atom("WM_DELETE_WINDOW");
  close.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
  xcb_flush(c);
}

// The window manager's name, empty for none.
class ShownUnderItsDialog : public ::testing::TestWithParam<std::string> {};

TEST_P(ShownUnderItsDialog, TheCreatureShownAgainWhileItsDialogIsOpenStaysUnderIt) {
  XSession::Options options{.sessionBus = true};
  options.windowManager = !GetParam().empty();
  if (options.windowManager) options.windowManagerName = GetParam();
  XSession session(options);
  // The running program's methods, as the entry's actions call them.
  auto run = [&](const std::string& method) {
    const auto [status, output] = OnBus(session, std::string("dbus-send --session --type=method_call --dest=") + kName +
                                                     " /org/pom/Pom org.pom.Pom." + method);
    ASSERT_EQ(status, 0) << method << ": " << output;
  };
  session.XDoTool("mousemove 5 5");
  session.StartProgram();
  ASSERT_TRUE(session.WaitForRole(kCreature, 10s));
  ASSERT_TRUE(session.WaitUntil([&] { return Holders(session).size() == 1; }, 10s)) << "nobody holds " << kName;
  // A one-minute countdown hides the creature. (A dialog opened from the bus may not get the
  // keyboard from fluxbox: this one is opened by the user.)
  ASSERT_TRUE(session.ChooseFromMenuOf(kCreature, "s", kSettings));
  auto settings = session.FindRole(kSettings);
  ASSERT_TRUE(settings.has_value());
  session.XDoTool("type 1");
  session.XDoTool("key Return");
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kSettings) && !session.FindRole(kCreature); }, 5s));
  // Settings chosen twice while the countdown runs opens the dialog at once; Show then brings the
  // creature back while it is open.
  run("Settings");
  run("Settings");
  settings = session.WaitForRole(kSettings, 5s);
  ASSERT_TRUE(settings.has_value()) << "the second Settings opened no dialog";
  run("Show");
  const auto creature = session.WaitForRole(kCreature, 5s);
  ASSERT_TRUE(creature.has_value()) << "Show did not bring the creature back";
  // A manager may map it on top and put it under the dialog when asked, a moment later.
  ASSERT_TRUE(session.WaitUntil([&] { return session.StackedAbove(settings->id, creature->id); }, 2s))
      << "the creature is above its dialog";
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(session.StackedAbove(settings->id, creature->id)) << "after " << i * 20 << " ms";
  }
  // Once the dialog has gone (closed by its close box), the manager keeps the creature above
  // other windows again.
  CloseBox(session, settings->id);
  ASSERT_TRUE(session.WaitUntil([&] { return !session.FindRole(kSettings); }, 5s));
  if (options.windowManager) {
    EXPECT_TRUE(session.WaitUntil([&] { return session.HasState(creature->id, "_NET_WM_STATE_ABOVE"); }, 5s));
  }
}

INSTANTIATE_TEST_SUITE_P(Desktop, ShownUnderItsDialog,
                         ::testing::Values("", "icewm", "xfwm4", "openbox", "metacity", "marco", "mutter", "kwin_x11",
                                           "fluxbox", "muffin"),
                         [](const auto& info) { return info.param.empty() ? std::string("BareServer") : info.param; });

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

// The program started by an action is no child of the test: ended by its number at the end of each
// case, if it still runs.
TEST(SessionBusActions, WithTheProgramStoppedShowAndSettingsStartItInItsSettingsFolderAndExitDoesNot) {
  struct Row {
    const char* action;
    const char* role;  // the window that must show, or null for none
  };
  const Row rows[] = {{"Show", kCreature}, {"Settings", kSettings}, {"Exit", nullptr}};
  const auto actions = DesktopActions();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.action);
    XSession session(XSession::Options{.sessionBus = true});
    const std::string config = session.Dir().File("config");
    const std::string folder = config + "/pom";
    ASSERT_TRUE(actions.count(row.action)) << "the desktop entry has no action " << row.action;
    EXPECT_EQ(RunAction(session, actions.at(row.action), config), 0) << session.Dir().Read("env.log");
    if (!row.role) {
      EXPECT_FALSE(std::filesystem::exists(folder)) << "the settings folder was made";
      EXPECT_TRUE(Holders(session).empty()) << "the name is held";
      EXPECT_TRUE(ProgramsOn(session).empty()) << "the program was started";
      continue;
    }
    pid_t program = -1;
    struct Ender {
      pid_t& pid;
      ~Ender() {
        if (pid > 0 && RunsTheProgram(pid)) kill(pid, SIGTERM);
      }
    } ender{program};
    ASSERT_TRUE(session.WaitUntil([&] { return Holders(session).size() == 1; }, 10s)) << "nobody holds " << kName;
    program = HolderProcess(session);
    ASSERT_TRUE(RunsTheProgram(program)) << "the name is held by " << program;
    EXPECT_TRUE(session.WaitForRole(row.role, 10s).has_value()) << "no window " << row.role;
    std::error_code ec;
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(program) + "/cwd", ec), folder);
    EXPECT_TRUE(std::filesystem::exists(folder + "/po.x"));
    EXPECT_EQ(ProgramsOn(session), std::vector<pid_t>{program});
  }
}

}  // namespace
