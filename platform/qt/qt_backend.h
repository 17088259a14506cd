// The real backend over Qt Widgets on X11.
// Provides:
// - windows and controls (qt_peer_window), and the creature's window straight on X
//   (x_image_window), chosen in CreatePeer;
// - timers that keep firing inside every nested loop, those opened from a tick too, and sleep
//   while their window is hidden, delivering every period late before any other message
//   (qt_window_timer);
// - posted messages delivered from any loop;
// - nested modal loops that leave other windows' input alone (the portable layer disables
//   owners);
// - the popup menu, message boxes and the file dialog;
// - the notification-area icon (qt_status_icon) and the commands answered on the session bus
//   (qt_session_bus).
// Leaves out:
// - painting beyond icons;
// - the toolkit's own modality (it would also block the notification-area icon while a dialog is
//   open).
#pragma once

#include <QObject>
#include <vector>

#include "platform/backend.h"

namespace pom::qt {

class QtSessionBus;
class QtStatusIcon;
class QtWindowTimer;

class QtBackend : public QObject, public Backend {
 public:
  QtBackend();
  ~QtBackend() override;

  BaseUnits DialogBaseUnits(const DialogFont& font) override;
  bool CreatePeer(HWND top) override;
  void DestroyPeer(HWND top) override;
  void SyncGeometry(HWND w) override;
  void SyncVisible(HWND w) override;
  void SyncEnabled(HWND w) override;
  void SyncText(HWND w) override;
  void SyncCheck(HWND w) override;
  void SyncRegion(HWND top) override;
  void SyncFocus(HWND control) override;
  void SelectAllText(HWND edit) override;
  void Raise(HWND top) override;
  void Activate(HWND top) override;
  bool HasKeyboard(HWND top) override;
  bool IsIconic(HWND top) override;
  void DrawIcon(HWND w, int x, int y, HICON icon) override;
  POINT CursorPos() override;
  POINT CursorPosNow() override;
  RECT ScreenRect() override;
  std::vector<RECT> MonitorRects() override;
  void StartTimer(HWND w, UINT_PTR id, UINT milliseconds) override;
  void StopTimer(HWND w, UINT_PTR id) override;
  void DeliverLateTicks() override;
  std::int64_t NowMilliseconds() override;
  void WakeQueue() override;
  void RunModalLoop(ModalLoop& loop) override;
  void ExitModalLoop(ModalLoop& loop) override;
  void DismissMenusAndBoxes() override;
  UINT TrackPopupMenu(HMENU__* menu, POINT at, HWND owner) override;
  int MessageBox(HWND owner, const CString& text, const CString& caption, UINT type) override;
  bool FileDialog(const FileDialogRequest& request, CString* path) override;
  bool ShowTrayIcon(const NOTIFYICONDATA& add) override;
  void UpdateTrayIcon(const NOTIFYICONDATA& modify) override;
  void HideTrayIcon(const NOTIFYICONDATA& remove) override;
  bool AnswerOnSessionBus(const SessionBusService& service) override;
  void StopAnsweringOnSessionBus(HWND window) override;

 protected:
  bool event(QEvent* e) override;

 private:
  std::vector<QtWindowTimer*> m_timers;  // each deletes itself once retired
  QtStatusIcon* m_statusIcon;
  QtSessionBus* m_sessionBus;
};

// Places a box or dialog over the middle of its owner, or of the screen when the owner is hidden.
void PlaceOver(QWidget* widget, HWND owner);

}  // namespace pom::qt
