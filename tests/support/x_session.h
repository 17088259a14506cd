// A private X server for one end-to-end test or stress run, with an optional window manager,
// notification area and Wayland compositor beside it, and the built program run on it: start it,
// find its windows, drive it with xdotool, look at it. Its parts: x_session.cpp (server and window
// manager), _program (the program), _windows (windows and waiting), _input (xdotool, menus and the
// keyboard), _tray (notification areas and the session bus).
#pragma once

#include <sys/types.h>

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/x/x_atoms.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"

struct XWindowInfo {
  xcb_window_t id;
  RECT rect;  // root coordinates
  std::string role;
  std::string name;
  bool overrideRedirect;
};

// A monitor of the session's screen, made by RandR on it.
struct XMonitor {
  std::string name;
  RECT rect;
  bool primary = false;
};

class XSession {
 public:
  struct Options {
    bool windowManager = false;
    bool tray = false;
    int width = 1024;
    int height = 768;
    // A headless Wayland compositor whose socket the program is told about, as on a Wayland session.
    bool wayland = false;
    // The X server is XWayland under this headless compositor, "sway" or "kwin_wayland"
    // (x_session_xwayland.cpp), instead of Xvfb.
    std::string xwayland = {};
    // The window manager started when windowManager is set: "icewm", "xfwm4", "openbox", "metacity",
    // "marco", "muffin", "mutter" (on X11), "kwin_x11", "fluxbox".
    std::string windowManagerName = "icewm";
    // The notification area started when tray is set: "wmsystemtray", "lxpanel" (XEmbed, needs a window
    // manager), "xfce4-panel" (its notification area, a D-Bus host; needs xfwm4 and the session
    // bus) or "xfce4-sntray" (the panel with the other D-Bus host plugin).
    std::string trayHost = "wmsystemtray";
    // A private D-Bus session bus for the session's programs; without it they have none.
    bool sessionBus = false;
    // Monitors on the screen (x_session_monitors.cpp) before any other program starts; without
    // any, one spans the screen.
    std::vector<XMonitor> monitors = {};
  };
  explicit XSession(Options options);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& Display() const { return m_display; }
  xcb_connection_t* Connection() const { return m_connection; }
  const TempDir& Dir() const { return m_dir; }
  // The compositor's socket name, for WAYLAND_DISPLAY.
  std::string WaylandDisplay() const { return m_waylandSocket.empty() ? "wayland-pom" : m_waylandSocket; }
  // What the compositor shows (sway's own screenshot, only under sway), as 0xRRGGBB pixels row
  // by row.
  struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  };
  Picture CompositorPicture();
  // The colour of sway's desktop: one no face of the creature has, so that every face stands out
  // from it.
  static constexpr uint32_t kSwayDesktop = 0xc08040;

  // Starts the program in the session's directory; extra environment as NAME=value, and
  // command-line words after the program's name.
  void StartProgram(const std::vector<std::string>& environment = {}, const std::vector<std::string>& arguments = {});
  bool ProgramRunning();
  // Waits for the program to end; its exit status, or nothing when it did not end in time.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // The running program's process id, or -1.
  pid_t ProgramId() const { return m_program; }
  // The X server's process id.
  pid_t ServerId() const { return m_server; }
  // Another program on the session (a second copy of this one, say), with the environment the
  // program gets; the caller ends it (StopProcess). Its output goes to a log in Dir().
  pid_t StartCommand(const std::vector<std::string>& argv);
  // Ends the program with a signal at once and waits for it.
  void KillProgram(int signal);
  // Ends the X server (and the window manager and tray with it) while the program runs on.
  void StopServer();
  // The session bus's address, empty without one.
  const std::string& BusAddress() const { return m_busAddress; }
  // Starts a notification-area host on the running server, or ends it.
  void StartTray();
  void StopTray();

  // Mapped windows of the program (top-level, reparented or not).
  std::vector<XWindowInfo> Windows();
  std::optional<XWindowInfo> FindRole(const std::string& role);
  std::optional<XWindowInfo> WaitForRole(const std::string& role, std::chrono::milliseconds timeout);
  // The creature once the server shows it where the program puts it: seen at three places, so
  // that the program's moves reach the server (a window manager may map it elsewhere first); or
  // as it is after two seconds of standing still (a manager that refuses its moves). None while
  // it is hidden.
  std::optional<XWindowInfo> CreatureInPlace();
  // Mapped override-redirect windows, such as popup menus.
  std::vector<XWindowInfo> Popups();
  std::vector<RECT> ShapeRectangles(xcb_window_t window);
  // The windows the window manager lists, as a taskbar does.
  std::vector<xcb_window_t> ClientList();
  std::optional<XWindowInfo> FindName(const std::string& name);
  // The program's icon embedded in a notification area: its small window without a dialog role.
  std::optional<XWindowInfo> TrayIcon();
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

  // The part of the screen the window manager keeps free of panels (_NET_WORKAREA's first), if
  // it says.
  std::optional<RECT> WorkArea();
  // The panel's window (a top-level window whose class names the host), if mapped.
  std::optional<RECT> PanelRect();
  // Where the icon shows in the panel, found by its green (a D-Bus host draws it in its own
  // window): the bounding box of those pixels.
  std::optional<RECT> GreenIconIn(const RECT& area);
  // Mapped override-redirect windows of other programs of some size, such as a panel's menus.
  std::vector<RECT> OtherPopups();

  // A plain window of another program at r (root coordinates), mapped; the session owns it.
  xcb_window_t OpenOtherWindow(const RECT& r);
  xcb_window_t InputFocus();
  // The window manager's active window, or none.
  xcb_window_t ActiveWindow();
  // Whether the upper window is stacked above the lower one among the root's children (their
  // frames under a window manager).
  bool StackedAbove(xcb_window_t upper, xcb_window_t lower);
  // Whether the window's _NET_WM_STATE holds the state (an atom's name).
  bool HasState(xcb_window_t window, const char* state);
  // The window's _NET_WM_WINDOW_TYPE, as the first type's name.
  std::string WindowType(xcb_window_t window);
  // Whether the window carries an icon for title bars and taskbars (_NET_WM_ICON).
  bool HasIcon(xcb_window_t window);
  // Top-level windows from bottom to top: as the window manager lists its clients, else the root's children.
  std::vector<xcb_window_t> Stacking();

  // The monitors change while programs run: one is added, one taken away, the screen takes a
  // new size (and its one monitor with it, where none was set).
  void SetMonitor(const XMonitor& monitor);
  void RemoveMonitor(const std::string& name);
  void ResizeScreen(int width, int height);
  // Runs xrandr with the arguments on this display.
  void XRandr(const std::string& arguments);

  // Sets the X resources that desktops keep on the root window (Xft.dpi among them).
  void SetResources(const std::string& text);
  // The keyboard as a user's next key finds it. A popup menu takes it by a grab a moment after it
  // maps, a dialog by the input focus a moment after it maps; a key sent before is lost.
  // Watches from now on for a grab: focus events on the root, the focused window and the
  // program's windows.
  void WatchKeyboardGrab();
  // Whether a grab seen since WatchKeyboardGrab holds the keyboard, waiting for it up to timeout.
  bool WaitForKeyboardGrab(std::chrono::milliseconds timeout);
  // Waits until the input focus is the window or inside it.
  bool WaitForKeyboardIn(xcb_window_t window, std::chrono::milliseconds timeout);
  // The window's pixels in r (window coordinates): a change on the screen that leaves no other trace.
  std::string Pixels(xcb_window_t window, const RECT& r);
  // A click that cannot miss a moving window. The program is held still (SIGSTOP) until a window
  // manager has done the moves it asked for, as it hit-tests against the place it asked for last;
  // then, under a grab of the server, the pointer is put at `at` in the window (its own
  // coordinates, where the server has the window at that moment) and the button pressed and
  // released, so that no other client's request comes in between; the program goes on once a
  // manager that takes the button first (for its click to focus) has handed it on, so that it
  // finds the pointer's move, the press and the release together, not a tick apart: a hit test
  // on the move sets the creature's resting place, and the next tick may take it 30 pixels away.
  // Waits first until no other window lies over the point, and returns once it is done.
  void ClickInWindow(xcb_window_t window, POINT at, int button);
  // The press alone, the button left held (a drag goes on with xdotool's mousemove and mouseup).
  void PressInWindow(xcb_window_t window, POINT at, int button);
  // The pointer alone, put there the same way.
  void PointInWindow(xcb_window_t window, POINT at);
  // The same at a place on the screen (root coordinates): what another program draws.
  void ClickAt(POINT at, int button);
  // A click on the middle of the program's icon in an XEmbed tray, never sooner than the
  // toolkits' double-click time after the click on an icon before: two presses within it are a
  // double click, which the toolkit's tray icon reports as nothing for the right button.
  void ClickTrayIcon(const XWindowInfo& icon, int button);
  // The same at the place on the screen where a D-Bus host draws the icon.
  void ClickTrayIconAt(POINT at, int button);
  // The middle of a window, in its own coordinates.
  static POINT CentreOf(const XWindowInfo& w);
  // The steps below that try again count their attempts and misses (retries.h).
  // Right-clicks the middle of the window with the role (the creature once it is in place) by
  // ClickInWindow, then waits until the menu opens and holds the keyboard; whether it opened. A
  // click that opens no menu is made again, and counted as a miss.
  bool OpenMenuOf(const std::string& role);
  // The same on the program's icon in the notification area.
  bool OpenMenuOfIcon();
  // Opens a menu by openMenu (whether it opened) and chooses an item by its mnemonic until the
  // dialog with dialogRole shows and has the keyboard.
  bool ChooseFromMenu(const std::function<bool()>& openMenu, const std::string& key, const std::string& dialogRole);
  // The same with the menu of the window with the role.
  bool ChooseFromMenuOf(const std::string& role, const std::string& key, const std::string& dialogRole);
  // With the menu open, chooses an item by its mnemonic, again while the menu stays open (a key
  // sent before the menu holds the keyboard is lost); whether the menu closed or the program ended.
  bool ChooseFromTheOpenMenu(const std::string& key);
  // Chooses Exit from the open menu and waits for the program to end: its exit status, or none if
  // it is still running after 10 s.
  std::optional<int> ChooseExitFromTheOpenMenu();
  // xdotool words that put the pointer on the middle of the window (dy pixels lower) as it is when
  // xdotool runs, not as it was when w was read: a swaying window has moved on by the time a new
  // process starts. It may still move before the words after them: PointInWindow and
  // ClickInWindow cannot miss.
  static std::string MouseMoveToCentreOf(const XWindowInfo& w, int dy = 0);
  // Runs xdotool with the arguments on this display.
  void XDoTool(const std::string& arguments);
  // Saves a screenshot of the whole screen; returns its path.
  std::string Screenshot(const std::string& name);

 private:
  void StartXvfb(int width, int height);
  void StartSway(int width, int height);
  void StartKWinWayland(int width, int height);
  std::vector<std::string> Env() const;
  void StartBus();
  void StartPanel();
  std::vector<std::string> BaseEnvironmentForDesktop() const;
  bool BusNameOwned(const std::string& name);
  pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              const std::string& directory, int keepFd = -1);
  std::string Property(xcb_window_t window, const char* name);
  void Walk(xcb_window_t window, int dx, int dy, std::vector<XWindowInfo>* out, bool wantPopups);
  bool OpenMenuBy(const std::function<std::optional<XWindowInfo>()>& target, const std::string& what, bool icon);
  void PutPointerAndSend(xcb_window_t window, POINT at, int button, bool press, bool release);
  void CatchUpWithTheWindowManager();
  // Stops the program (SIGSTOP) while it waits in its loop, and waits until it is stopped;
  // whether it was (none ended).
  bool HoldTheProgram();
  // Whether a click at `at` in the window reaches it: no other window takes input over it there.
  bool OnTopAt(xcb_window_t window, POINT at);
  // Whether the screen shows the window's own pixels around `at`.
  bool ShownAsDrawn(xcb_window_t window, POINT at);
  xcb_window_t Marker();
  bool KeyboardGrabbedByAnother();
  void ApartFromTheLastIconClick();
  void ReadEvents();

  TempDir m_dir;
  std::string m_display;
  std::string m_runtimeDir;
  xcb_connection_t* m_connection = nullptr;
  xcb_window_t m_root = 0;
  pid_t m_server = -1;
  pid_t m_windowManager = -1;
  pid_t m_tray = -1;
  pid_t m_bus = -1;
  std::string m_busAddress;
  std::string m_trayHost;
  pid_t m_compositor = -1;
  std::string m_waylandSocket;  // sway's, a path
  pid_t m_program = -1;
  std::optional<int> m_programStatus;
  bool m_keyboardGrabbed = false;
  bool m_xwayland = false;  // the X server is XWayland
  std::chrono::steady_clock::time_point m_lastIconClick{};
  // An unmapped window of the test's own: its moves go through the window manager, as the
  // program's do, and the place its last move reported; the manager may not answer them.
  xcb_window_t m_marker = XCB_NONE;
  int m_markerX = 0;
  bool m_markerAnswered = true;
  pom::x::XAtoms m_atoms;
};

// The build's program, screenshot folder and the share of test sessions.
std::string ProgramPath();
std::string ShotsDirectory();
// Whether the window manager (a name as in Options) is installed and can manage an X server.
bool WindowManagerRunsOnX11(const std::string& name);

// The program run on no session at all: the display, toolkit platform and runtime folder are
// only those in the environment given. Its exit status (nothing if it was still running at the
// timeout and was ended) and what it wrote to stdout and stderr.
struct LoneRun {
  std::optional<int> status;
  std::string output;
};
LoneRun RunProgramAlone(const std::vector<std::string>& environment, std::chrono::milliseconds timeout);
