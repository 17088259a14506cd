// The window-system backend: what the portable layer asks of a real or a headless display.
// The portable layer keeps every window's state (window_core.h) and decides what input means
// (input.h); a backend shows that state and reports what the user does.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/constants.h"
#include "platform/cstring.h"
#include "platform/dialog_units.h"
#include "platform/geometry.h"
#include "platform/resources.h"

struct HMENU__;
struct NOTIFYICONDATA;

namespace pom {

struct SessionBusService;

// One nested modal loop: a dialog's, a message box's, a file dialog's or a menu's.
struct ModalLoop {
  HWND window = nullptr;
  bool ended = false;
  void* token = nullptr;  // the backend's loop object while it runs
};

struct FileDialogRequest {
  bool open = true;
  CString defaultExt;
  CString fileName;
  DWORD flags = 0;
  std::vector<std::pair<CString, CString>> filters;  // description, patterns (";"-separated)
  CString title;
  CString initialDir;
  HWND owner = nullptr;
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual BaseUnits DialogBaseUnits(const DialogFont& font) = 0;

  // Realises a top-level window and its controls from the portable record, not yet shown.
  virtual bool CreatePeer(HWND top) = 0;
  virtual void DestroyPeer(HWND top) = 0;
  virtual void SyncGeometry(HWND w) = 0;
  virtual void SyncVisible(HWND w) = 0;
  virtual void SyncEnabled(HWND w) = 0;
  virtual void SyncText(HWND w) = 0;
  virtual void SyncCheck(HWND w) = 0;
  virtual void SyncRegion(HWND top) = 0;
  virtual void SyncFocus(HWND control) = 0;
  // The dialog manager gives an edit box the focus with its whole text selected.
  virtual void SelectAllText(HWND edit) = 0;
  // To the front of the stacking order; the keyboard focus stays where it is.
  virtual void Raise(HWND top) = 0;
  // To the front with the keyboard focus: only on the user's own click, at a window's start, or
  // back to a window when a dialog it owned, which took the keyboard from it, has closed.
  virtual void Activate(HWND top) = 0;
  // Whether the window has the keyboard focus.
  virtual bool HasKeyboard(HWND top) = 0;
  virtual bool IsIconic(HWND top) = 0;
  virtual void DrawIcon(HWND w, int x, int y, HICON icon) = 0;

  virtual POINT CursorPos() = 0;
  // Asked of the window system now, where a place remembered for a resting pointer could be one
  // it was warped away from.
  virtual POINT CursorPosNow() { return CursorPos(); }
  // The desktop window: the primary monitor.
  virtual RECT ScreenRect() = 0;
  // Every monitor, the primary among them.
  virtual std::vector<RECT> MonitorRects() = 0;

  virtual void StartTimer(HWND w, UINT_PTR id, UINT milliseconds) = 0;
  virtual void StopTimer(HWND w, UINT_PTR id) = 0;
  // A message other than a tick is about to reach a window: the ticks a backend holds back for a
  // hidden window (each period is still delivered, in order) come first.
  virtual void DeliverLateTicks() {}
  // Wall-clock milliseconds since 1970-01-01 UTC.
  virtual std::int64_t NowMilliseconds() = 0;

  // Posted messages are waiting; may be called from any thread.
  virtual void WakeQueue() = 0;
  // Runs until loop.ended; posted messages, timers and input keep being delivered inside.
  virtual void RunModalLoop(ModalLoop& loop) = 0;
  virtual void ExitModalLoop(ModalLoop& loop) = 0;

  // Ends every menu, message box and file dialog that runs, as if the user dismissed each.
  virtual void DismissMenusAndBoxes() = 0;
  // Shows the menu at the point and returns the chosen command, or 0.
  virtual UINT TrackPopupMenu(HMENU__* menu, POINT at, HWND owner) = 0;
  virtual int MessageBox(HWND owner, const CString& text, const CString& caption, UINT type) = 0;
  // Returns true with the chosen path, or false when cancelled.
  virtual bool FileDialog(const FileDialogRequest& request, CString* path) = 0;
  // The notification-area icon, whose record and rules are the shell's (notification_area.h), each
  // with the call that asked: shows it, false when no notification area takes it; changes what
  // the call flags; takes it away. Clicks on it go to TheNotificationArea().Clicked.
  virtual bool ShowTrayIcon(const NOTIFYICONDATA& add) = 0;
  virtual void UpdateTrayIcon(const NOTIFYICONDATA& modify) = 0;
  virtual void HideTrayIcon(const NOTIFYICONDATA& remove) = 0;
  // Answers the service's methods on the session bus (session_bus.h) until stopped for its
  // window; false when there is no session bus, as in a backend without one.
  virtual bool AnswerOnSessionBus(const SessionBusService&) { return false; }
  virtual void StopAnsweringOnSessionBus(HWND) {}
};

Backend& TheBackend();
void SetBackend(Backend* backend);
bool HasBackend();

}  // namespace pom
