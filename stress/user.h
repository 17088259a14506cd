// A user at the program's desktop, for the long runs: finds the creature, its menu, dialogs and
// icon and does what a user does with them, through xdotool. Every step that does not come
// about in time throws, saying which.
#pragma once

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/roles.h"
#include "tests/support/x_session.h"

class StressUser {
 public:
  explicit StressUser(XSession& session) : m_s(session) {}

  void StartProgram(const std::vector<std::string>& environment = {});
  std::optional<XWindowInfo> Creature();
  // Right click on the creature (or on the icon while it is hidden) and waits for the menu.
  void OpenMenu();
  void CloseMenu();
  // Opens the menu and chooses an item by its mnemonic until the window of that role has the
  // keyboard, or without a role until the menu closes.
  void Choose(const char* key, const char* role = nullptr);
  // Opens the settings dialog, types the wait over the selected text; Return confirms.
  void OpenSettings();
  void Type(const std::string& text);
  void Key(const std::string& key);
  void MovePointer(int x, int y);
  void Drag(int toX, int toY);
  bool WaitGone(const char* role, std::chrono::milliseconds timeout);
  void Pause(std::chrono::milliseconds ms);

  XSession& Session() { return m_s; }
  // Rounds of right clicks that opened no menu and were made again.
  int Misses() const { return m_misses; }

 private:
  XSession& m_s;
  int m_misses = 0;
};

// The resident set of a process in kilobytes, its open files and threads; 0 when it is gone.
struct ProcessSample {
  long rssKb = 0;
  int files = 0;
  int threads = 0;
};
ProcessSample SampleProcess(pid_t pid);
