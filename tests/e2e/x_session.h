// A private X server for one test, with an optional window manager and notification area, and
// the built program run on it: start it, find its windows, drive it with xdotool, look at it.
#pragma once

#include <sys/types.h>

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "tests/support/temp_dir.h"

struct XWindowInfo {
  xcb_window_t id;
  RECT rect;  // root coordinates
  std::string role;
  std::string name;
  bool overrideRedirect;
};

class XSession {
 public:
  struct Options {
    bool windowManager = false;
    bool tray = false;
    int width = 1024;
    int height = 768;
  };
  explicit XSession(Options options);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& Display() const { return m_display; }
  xcb_connection_t* Connection() const { return m_connection; }
  const TempDir& Dir() const { return m_dir; }

  // Starts the program in the session's directory; extra environment as NAME=value.
  void StartProgram(const std::vector<std::string>& environment = {});
  bool ProgramRunning();
  // Waits for the program to end; its exit status, or nothing when it did not end in time.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // The running program's process id, or -1.
  pid_t ProgramId() const { return m_program; }
  // Ends the program with a signal at once and waits for it.
  void KillProgram(int signal);
  // Ends the X server (and the window manager and tray with it) while the program runs on.
  void StopServer();
  // Starts a notification-area host on the running server, or ends it.
  void StartTray();
  void StopTray();

  // Mapped windows of the program (top-level, reparented or not).
  std::vector<XWindowInfo> Windows();
  std::optional<XWindowInfo> FindRole(const std::string& role);
  std::optional<XWindowInfo> WaitForRole(const std::string& role, std::chrono::milliseconds timeout);
  // Mapped override-redirect windows, such as popup menus.
  std::vector<XWindowInfo> Popups();
  std::vector<RECT> ShapeRectangles(xcb_window_t window);
  // The windows the window manager lists, as a taskbar does.
  std::vector<xcb_window_t> ClientList();
  std::optional<XWindowInfo> FindName(const std::string& name);
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

  // Sets the X resources that desktops keep on the root window (Xft.dpi among them).
  void SetResources(const std::string& text);
  // Runs xdotool with the arguments on this display.
  void XDoTool(const std::string& arguments);
  // Saves a screenshot of the whole screen; returns its path.
  std::string Screenshot(const std::string& name);

 private:
  std::vector<std::string> Env() const;
  pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              const std::string& directory, int keepFd = -1);
  std::string Property(xcb_window_t window, const char* name);
  void Walk(xcb_window_t window, int dx, int dy, std::vector<XWindowInfo>* out, bool wantPopups);

  TempDir m_dir;
  std::string m_display;
  std::string m_runtimeDir;
  xcb_connection_t* m_connection = nullptr;
  xcb_window_t m_root = 0;
  pid_t m_server = -1;
  pid_t m_windowManager = -1;
  pid_t m_tray = -1;
  pid_t m_program = -1;
  std::optional<int> m_programStatus;
  std::map<std::string, xcb_atom_t> m_atoms;
};

// The build's program, screenshot folder and the share of test sessions.
std::string ProgramPath();
std::string ShotsDirectory();
