// The notification area of a session: its hosts (wmsystemtray; lxpanel; xfce4-panel with either of its
// D-Bus hosts, on the session's private D-Bus bus), and how a test finds the icon and the menus
// those panels show.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "tests/support/x_session.h"

namespace {

using namespace std::chrono_literals;

// One panel at the top holding only the notification area, so that the icon is the one green
// thing in it; written where xfconf looks, which also skips the panel's first-run question.
std::string XfcePanelChannel(const std::string& plugin) {
  // The plugin name goes in as it stands, so it must need no XML escaping. The 1 in plugin-ids
  // refers to the property plugin-1 further down, so the two have to change together.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value=")" +
         plugin + R"("/>
  </property>
</channel>
)";
}

// Both ends are strict about the other channels: (0, 128, 0) counts, while (60, 200, 0) does not,
// and white or grey fails on red and blue however bright its green is.
bool IsGreen(uint8_t r, uint8_t g, uint8_t b) { return g >= 100 && r < 60 && b < 60; }

// A mapped child of a window, with its place relative to that window.
struct ViewableChild {
  xcb_window_t id;
  // Right and bottom lie one past the last pixel, and the window's border is left out: a child at
  // (5, 3) sized 20 by 10 gives {5, 3, 25, 13}.
  RECT rect;
  bool overrideRedirect;
};

// Children come in the server's order, bottom of the stack first. A window that cannot be queried
// gives an empty list, the same as one without mapped children.
std::vector<ViewableChild> ViewableChildren(xcb_connection_t* connection, xcb_window_t window) {
  std::vector<ViewableChild> out;
  auto tree = pom::x::Take(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
  if (!tree) return out;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    auto attributes = pom::x::Take(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr));
    auto g = pom::x::Take(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr));
    // Another client may destroy a child between the tree query and these two, so a missing reply
    // skips that child instead of ending the list.
    if (!attributes || !g || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    out.push_back(
        {children[i], RECT{g->x, g->y, g->x + g->width, g->y + g->height}, attributes->override_redirect != 0});
  }
  return out;
}

}  // namespace

// Any host but wmsystemtray goes through StartPanel, which does its own waiting and throws when
// the panel fails to appear.
void XSession::StartTray() {
  if (m_trayHost != "wmsystemtray") {
    StartPanel();
    return;
  }
  // A plain XEmbed tray in every Debian release, in a window of its own at the top right; it needs
  // no window manager.
  m_tray = Spawn({"wmsystemtray", "--non-wmaker", "--bgcolor", "black", "--geometry", "-0+0"}, Env(), m_dir.Path());
  // A running process is not yet a tray. Clients find the tray through the owner of this
  // selection, whose S0 stands for screen 0, so an icon could dock only once somebody owns it.
  WaitUntil(
      [this] {
        auto owner = pom::x::Take(xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, m_atoms("_NET_SYSTEM_TRAY_S0")), nullptr));
        return owner && owner->owner != XCB_NONE;
      },
      10s);
}

// Every host is kept in m_tray, so this stops a panel as well as wmsystemtray; the session bus
// keeps running.
void XSession::StopTray() { StopProcess(m_tray); }

// An embedded icon is not a child of the root, so Walk lists it under Windows() and not under
// Popups(). It is told from the program's other windows by its empty role and by a size of at most
// 64 each way: 24 by 24 fits, 65 by 24 does not.
std::optional<XWindowInfo> XSession::TrayIcon() {
  for (const XWindowInfo& w : Windows()) {
    if (w.role.empty() && w.rect.right - w.rect.left <= 64 && w.rect.bottom - w.rect.top <= 64) return w;
  }
  return std::nullopt;
}

// Has to run before StartPanel for the Xfce hosts, which throw while m_busAddress is empty. The
// address is stored only after the socket exists, so a failed start leaves it as it was.
void XSession::StartBus() {
  const std::string socket = m_dir.File("bus");
  std::vector<std::string> env = BaseEnvironmentForDesktop();
  // Services inherit the daemon's environment when it starts them, so it gets the same home as the
  // panel. With --nofork the daemon stays the very process that m_bus stands for.
  m_bus = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket}, env,
                m_dir.Path());
  if (!WaitUntil([&] { return std::filesystem::exists(socket); }, 10s)) {
    throw std::runtime_error("the session bus did not start");
  }
  m_busAddress = "unix:path=" + socket;
}

std::vector<std::string> XSession::BaseEnvironmentForDesktop() const {
  // The panels and the services the bus starts for them (xfconfd) read their settings from here.
  const std::string home = m_dir.File("home");
  std::vector<std::string> env = Env();
  // The old entries go first, since a lookup in an environment with duplicates usually finds the
  // earlier one. The test matches only at position 0, so "HOME=" does not catch
  // "XDG_CONFIG_HOME=". XDG_CONFIG_DIRS gets no new value, which leaves its default in force.
  std::erase_if(env, [](const std::string& e) {
    return e.rfind("HOME=", 0) == 0 || e.rfind("XDG_CONFIG_HOME=", 0) == 0 || e.rfind("XDG_CONFIG_DIRS=", 0) == 0;
  });
  env.push_back("HOME=" + home);
  env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
  env.push_back("XDG_RUNTIME_DIR=" + m_runtimeDir);
  return env;
}

// Asks the bus daemon itself through dbus-send and looks for the printed answer. A bus that does
// not respond prints nothing to stdout and so reads as not owned, which lets StartPanel simply
// poll.
bool XSession::BusNameOwned(const std::string& name) {
  const std::string command = "DBUS_SESSION_BUS_ADDRESS='" + m_busAddress +
                              "' dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                              "org.freedesktop.DBus.NameHasOwner string:" +
                              name + " 2>/dev/null";
  // A lambda rather than pclose itself, whose attributes a template argument would drop.
  const auto close = [](FILE* f) { pclose(f); };
  // Closing waits for the child process to end, on every way out of the method. The deleter is not
  // run for a null pointer.
  std::unique_ptr<FILE, decltype(close)> pipe(popen(command.c_str(), "r"), close);
  if (!pipe) return false;
  std::string out;
  // A longer line arrives in pieces, which are joined before the search, so the answer cannot be
  // missed by being cut in two.
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out.find("boolean true") != std::string::npos;
}

void XSession::StartPanel() {
  const std::string home = m_dir.File("home");
  std::filesystem::create_directories(home + "/.config");
  if (m_trayHost == "lxpanel") {
    m_tray = Spawn({"lxpanel", "--profile", "default"}, BaseEnvironmentForDesktop(), m_dir.Path());
  } else {
    if (m_busAddress.empty()) throw std::runtime_error(m_trayHost + " needs the session bus");
    const std::string channels = home + "/.config/xfce4/xfconf/xfce-perchannel-xml";
    std::filesystem::create_directories(channels);
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the panel is spawned and its settings are read.
    std::ofstream(channels + "/xfce4-panel.xml")
        << XfcePanelChannel(m_trayHost == "xfce4-sntray" ? "sntray" : "systray");
    m_tray = Spawn({"xfce4-panel"}, BaseEnvironmentForDesktop(), m_dir.Path());
    // The bus name shows that the notification area is up, and the wait for PanelRect below that
    // the window is mapped; neither implies the other.
    if (!WaitUntil([this] { return BusNameOwned("org.kde.StatusNotifierWatcher"); }, 20s)) {
      throw std::runtime_error(m_trayHost + " has no notification area on the bus");
    }
  }
  if (!WaitUntil([this] { return PanelRect().has_value(); }, 20s))
    throw std::runtime_error(m_trayHost + " did not map");
}

// Searches the root's children and their children, no deeper, adding up origins so that the result
// is in root coordinates. A frame at (10, 20) holding the panel at (5, 5) gives a left of 15 and a
// top of 25.
std::optional<RECT> XSession::PanelRect() {
  const std::string wanted = m_trayHost == "lxpanel" ? "lxpanel" : "xfce4-panel";
  std::vector<std::pair<xcb_window_t, RECT>> pending{{m_root, RECT{0, 0, 0, 0}}};
  while (!pending.empty()) {
    const auto [window, origin] = pending.back();
    pending.pop_back();
    for (const ViewableChild& child : ViewableChildren(m_connection, window)) {
      const RECT r{origin.left + child.rect.left, origin.top + child.rect.top, origin.left + child.rect.right,
                   origin.top + child.rect.bottom};
      // WM_CLASS holds two strings parted by a zero byte, and the search runs across both. A
      // window of that class 200 pixels wide or less is passed over.
      if (Property(child.id, "WM_CLASS").find(wanted) != std::string::npos && r.right - r.left > 200) return r;
      // A window manager's frame holds the panel one level down.
      if (window == m_root) pending.push_back({child.id, r});
    }
  }
  return std::nullopt;
}

// Reads the root, so it sees what is on screen there, whichever window drew it. Empty means either
// that no pixel was green or that the image could not be read, as with an area reaching off the
// screen.
std::optional<RECT> XSession::GreenIconIn(const RECT& area) {
  const auto w = static_cast<uint16_t>(area.right - area.left);
  const auto h = static_cast<uint16_t>(area.bottom - area.top);
  auto image = pom::x::Take(
      xcb_get_image_reply(m_connection,
                          xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                        static_cast<int16_t>(area.left), static_cast<int16_t>(area.top), w, h, ~0u),
                          nullptr));
  // Four bytes a pixel with no padding between rows: an area of 100 by 30 needs 12000 bytes. A
  // shorter image would send the loop past its end.
  if (!image || xcb_get_image_data_length(image.get()) < w * h * 4) return std::nullopt;
  const uint8_t* data = xcb_get_image_data(image.get());
  std::optional<RECT> box;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = data + (y * w + x) * 4;  // B G R x on a 24-bit screen
      if (!IsGreen(p[2], p[1], p[0])) continue;
      const int sx = area.left + x;
      const int sy = area.top + y;
      // The first green pixel makes a box of one pixel, which later ones widen. With the area at
      // (10, 0), green at x 3 to 5 and y 2 to 4 ends as {13, 2, 16, 5}, in root coordinates.
      if (!box) box = RECT{sx, sy, sx + 1, sy + 1};
      box->left = std::min<LONG>(box->left, sx);
      box->top = std::min<LONG>(box->top, sy);
      box->right = std::max<LONG>(box->right, sx + 1);
      box->bottom = std::max<LONG>(box->bottom, sy + 1);
    }
  }
  return box;
}

// The counterpart of Popups() for other programs: unmanaged windows directly on the root whose
// class does not begin with "pom". Both sides must reach 40, so 200 by 39 is left out.
std::vector<RECT> XSession::OtherPopups() {
  std::vector<RECT> out;
  for (const ViewableChild& child : ViewableChildren(m_connection, m_root)) {
    const LONG w = child.rect.right - child.rect.left;
    const LONG h = child.rect.bottom - child.rect.top;
    if (!child.overrideRedirect || w < 40 || h < 40 || Property(child.id, "WM_CLASS").rfind("pom", 0) == 0) continue;
    out.push_back(child.rect);
  }
  return out;
}
