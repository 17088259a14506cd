/*
 * Drives the program's desktop session as a user would, and measures a process through /proc. The
 * steps share one XSession, and those that need the menu go through OpenMenu, which either returns
 * with the menu open or throws. Drag and WaitGone do not throw when the creature is hidden or the
 * wait runs out.
 */
#include "stress/user.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

void StressUser::StartProgram(const std::vector<std::string>& environment) {
  m_s.XDoTool("mousemove 5 5");
  m_s.StartProgram(environment);
  if (!m_s.WaitForRole(kCreature, 10s)) throw std::runtime_error("the creature did not appear");
}

std::optional<XWindowInfo> StressUser::Creature() { return m_s.FindRole(kCreature); }

void StressUser::OpenMenu() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A pointer resting on the creature keeps it dodging; away from it, it holds its place.
    m_s.XDoTool("mousemove 5 5");
    // Looked up once per round, so the check below and the choice of what to click agree even if
    // the creature hides in between.
    const bool onCreature = Creature().has_value();
    if (!onCreature && !m_s.TrayIcon()) throw std::runtime_error("neither the creature nor its icon is there");
    // Each clicks again while no menu opens, and waits until the menu holds the keyboard.
    if (onCreature ? m_s.OpenMenuOf(kCreature) : m_s.OpenMenuOfIcon()) return;
    // Clicks that missed the swaying body opened the desktop's own menu, if anything.
    m_s.XDoTool("key Escape");
    // Counts the third failed round too, so a call that ends in the throw adds 3.
    ++m_misses;
  }
  throw std::runtime_error("the menu did not open in three rounds of right clicks");
}

void StressUser::CloseMenu() {
  m_s.XDoTool("key Escape");
  if (!m_s.WaitUntil([&] { return m_s.Popups().empty(); }, 5s)) throw std::runtime_error("the menu did not close");
}

// Without a role the key is sent to one opened menu. With a role, OpenMenu goes in as a callback
// that can only return true, since its failure is an exception that ends the choice.
void StressUser::Choose(const char* key, const char* role) {
  if (!role) {
    OpenMenu();
    if (!m_s.ChooseFromTheOpenMenu(key)) throw std::runtime_error(std::string("the menu stayed open after key ") + key);
    return;
  }
  const bool chosen = m_s.ChooseFromMenu(
      [this] {
        OpenMenu();
        return true;
      },
      key, role);
  if (!chosen) throw std::runtime_error(std::string("no window ") + role + " with the keyboard");
}

void StressUser::OpenSettings() {
  Choose("s", kSettings);
  m_s.XDoTool("mousemove 5 5");
}

void StressUser::Type(const std::string& text) { m_s.XDoTool("type '" + text + "'"); }
void StressUser::Key(const std::string& key) { m_s.XDoTool("key " + key); }
void StressUser::MovePointer(int x, int y) { m_s.XDoTool("mousemove " + std::to_string(x) + " " + std::to_string(y)); }

// Does nothing while the creature is hidden. The button stays down over two motions, the first to
// the halfway point: from x 528 to 300 it stops at 414.
void StressUser::Drag(int toX, int toY) {
  const auto c = Creature();
  if (!c) return;
  const int x = (c->rect.left + c->rect.right) / 2;
  const int y = (c->rect.top + c->rect.bottom) / 2;
  m_s.PressInWindow(c->id, XSession::CentreOf(*c), 1);
  m_s.XDoTool("mousemove " + std::to_string((x + toX) / 2) + " " + std::to_string((y + toY) / 2));
  m_s.XDoTool("mousemove " + std::to_string(toX) + " " + std::to_string(toY));
  m_s.XDoTool("mouseup 1");
}

bool StressUser::WaitGone(const char* role, std::chrono::milliseconds timeout) {
  return m_s.WaitUntil([&] { return !m_s.FindRole(role); }, timeout);
}

void StressUser::Pause(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

// A process that is gone leaves both opens failing and the zero defaults in place.
ProcessSample SampleProcess(pid_t pid) {
  ProcessSample sample;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    // Extraction skips the padding and stops before the unit, so "VmRSS: 5120 kB" gives 5120.
    if (key == "VmRSS:") fields >> sample.rssKb;
    if (key == "Threads:") fields >> sample.threads;
  }
  if (DIR* fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (const dirent* e = readdir(fds)) {
      // Skips "." and ".."; the other entries are named by descriptor number.
      if (e->d_name[0] != '.') ++sample.files;
    }
    closedir(fds);
  }
  return sample;
}
