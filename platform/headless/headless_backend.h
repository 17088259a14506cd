// A backend without a display, for deterministic tests. It keeps the real window state of the
// portable layer (positions, visibility, texts, checks, regions), runs timers on a virtual
// clock, and lets a test script the user: each nested modal loop (dialog, menu, message box,
// file dialog) takes the script's next step whenever no posted message is waiting. A script
// that runs out inside a loop, or a step that does not fit the loop it meets, throws.
// It leaves out painting and fonts: dialog units convert with fixed base units.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/input.h"
#include "platform/shell.h"
#include "platform/window_core.h"

namespace pom::headless {

class ScriptError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

enum class LoopKind { Dialog, Menu, MessageBox, FileDialog };

struct MenuRecord {
  std::vector<std::pair<UINT, std::string>> items;  // separators have id 0 and no text
  POINT at;
  HWND owner;
};

struct BoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

struct TrayRecord {
  DWORD message;
  NOTIFYICONDATA data;
  BOOL result;
};

struct IconDrawing {
  HWND window;
  int x, y;
  HICON icon;
};

class HeadlessBackend : public Backend {
 public:
  // Installs itself as the backend, and a fresh code page (UTF-8); uninstalls when destroyed.
  HeadlessBackend();
  ~HeadlessBackend() override;

  // The world. The screen is the primary monitor; the others, when there are any, are listed with
  // it in monitors.
  RECT screen{0, 0, 1024, 768};
  std::vector<RECT> monitors;
  POINT cursor{0, 0};
  std::int64_t now = 1797768000000;  // 2026-12-20 12:00:00 UTC
  BaseUnits units{7, 13};
  bool trayAvailable = true;
  bool failCreate = false;
  bool iconic = false;

  // What the program did.
  std::vector<MenuRecord> menus;
  std::vector<BoxRecord> boxes;
  std::vector<FileDialogRequest> fileDialogs;
  std::vector<TrayRecord> tray;  // what reached the notification area
  std::vector<IconDrawing> iconsDrawn;
  int raises = 0;
  int activations = 0;
  HWND focused = nullptr;           // the top-level window that took the keyboard last
  std::vector<UINT> dialogsOpened;  // template ids, in order

  // The script. Steps run in order, each inside whatever modal loop is innermost when its turn
  // comes.
  using Step = std::function<void()>;
  HeadlessBackend& Then(Step step);
  HeadlessBackend& Tick(int count = 1);
  HeadlessBackend& Advance(std::int64_t milliseconds);
  HeadlessBackend& ChooseMenu(UINT command);
  HeadlessBackend& DismissMenu();
  HeadlessBackend& AnswerBox(int result = IDOK);
  HeadlessBackend& ChooseFile(const std::string& path);
  HeadlessBackend& CancelFile();
  HeadlessBackend& Type(int controlId, const std::string& text);
  HeadlessBackend& Click(int controlId);
  HeadlessBackend& Key(int virtualKey);
  // Alt with a letter or digit in the active window.
  HeadlessBackend& AltKey(char key);
  HeadlessBackend& CloseBox();
  HeadlessBackend& MovePointer(POINT at);
  HeadlessBackend& Press(input::Button button, POINT at);
  HeadlessBackend& Release(input::Button button, POINT at);
  HeadlessBackend& ClickAt(input::Button button, POINT at);
  HeadlessBackend& TrayClick(UINT mouseMessage);
  // The monitors change (one docked, one unplugged, a new resolution): the primary one, and all.
  HeadlessBackend& ChangeMonitors(RECT primary, std::vector<RECT> all);
  std::size_t PendingSteps() const { return m_steps.size(); }

  // Looking at the state.
  LoopKind Innermost() const;
  int LoopDepth() const { return static_cast<int>(m_frames.size()); }
  HWND InnermostDialog() const;
  // Stacking of realised top-level windows; a raise keeps the windows a window owns above it.
  bool StacksAbove(HWND upper, HWND lower) const;
  const NOTIFYICONDATA* TrayIcon() const;
  int TimerCount() const { return static_cast<int>(m_timers.size()); }

  // Backend.
  BaseUnits DialogBaseUnits(const DialogFont& font) override;
  bool CreatePeer(HWND top) override;
  void DestroyPeer(HWND top) override;
  void SyncGeometry(HWND) override {}
  void SyncVisible(HWND) override {}
  void SyncEnabled(HWND) override {}
  void SyncText(HWND) override {}
  void SyncCheck(HWND) override {}
  void SyncRegion(HWND) override {}
  void SyncFocus(HWND) override {}
  void SelectAllText(HWND) override {}
  void Raise(HWND top) override;
  void Activate(HWND top) override;
  bool HasKeyboard(HWND top) override { return focused == top; }
  bool IsIconic(HWND) override { return iconic; }
  void DrawIcon(HWND w, int x, int y, HICON icon) override;
  POINT CursorPos() override { return cursor; }
  RECT ScreenRect() override { return screen; }
  std::vector<RECT> MonitorRects() override;
  void StartTimer(HWND w, UINT_PTR id, UINT milliseconds) override;
  void StopTimer(HWND w, UINT_PTR id) override;
  std::int64_t NowMilliseconds() override { return now; }
  void WakeQueue() override {}
  void RunModalLoop(ModalLoop& loop) override;
  void ExitModalLoop(ModalLoop&) override {}
  void DismissMenusAndBoxes() override;
  UINT TrackPopupMenu(HMENU__* menu, POINT at, HWND owner) override;
  int MessageBox(HWND owner, const CString& text, const CString& caption, UINT type) override;
  bool FileDialog(const FileDialogRequest& request, CString* path) override;
  bool ShowTrayIcon(const NOTIFYICONDATA& add) override;
  void UpdateTrayIcon(const NOTIFYICONDATA& modify) override;
  void HideTrayIcon(const NOTIFYICONDATA& remove) override;

 private:
  struct Frame {
    LoopKind kind;
    HWND window;
    const bool* ended;
    int result = 0;
    bool done = false;
    std::string path;
  };
  struct Timer {
    HWND window;
    UINT_PTR id;
    UINT period;
    std::int64_t due;
    std::uint64_t order;
  };

  void Run(Frame& frame);
  Frame& Expect(LoopKind kind, const char* step);
  // The step that ends the innermost loop, which must be of the kind, with the result.
  HeadlessBackend& End(LoopKind kind, const char* step, int result);
  HWND ActiveTop() const;
  HWND WindowAt(POINT at) const;
  HWND ControlOf(int id, const char* step) const;
  bool FireNextTimer(std::int64_t limit);
  void AdvanceTo(std::int64_t target);

  std::deque<Step> m_steps;
  std::vector<Frame*> m_frames;
  std::vector<Timer> m_timers;
  std::vector<HWND> m_tops;  // realised top-level windows, oldest first
  std::uint64_t m_timerOrder = 0;
  HWND m_pressed = nullptr;
};

}  // namespace pom::headless
