/*
 * Plays a script of user actions against the window layer and records what the program asks of its
 * display. The script methods merely queue steps; Run, entered for each modal loop, takes them one
 * by one once the posted messages are handled. A step may open a further loop, which goes on with
 * the same queue, so the innermost loop is the last entry in m_frames. Time is virtual and moves
 * on as timer steps run. A step checks the state when its turn comes, not when it is queued.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>

#include "platform/dispatch.h"
#include "platform/mbcs.h"
#include "platform/menu.h"
#include "platform/monitors.h"
#include "platform/notification_area.h"
#include "platform/window_core.h"

namespace pom::headless {

namespace {

const char* KindName(LoopKind kind) {
  switch (kind) {
    case LoopKind::Dialog:
      return "a dialog";
    case LoopKind::Menu:
      return "a popup menu";
    case LoopKind::MessageBox:
      return "a message box";
    case LoopKind::FileDialog:
      return "a file dialog";
  }
  return "a loop";
}

}  // namespace

// Each backend comes with a notification area of its own, empty at first.
HeadlessBackend::HeadlessBackend() {
  SetBackend(this);
  _setmbcp(CP_UTF8);
  TheNotificationArea().Forget();
}

HeadlessBackend::~HeadlessBackend() {
  TheNotificationArea().Forget();
  // Another backend may have been installed since; that one must stay.
  if (HasBackend() && &TheBackend() == this) SetBackend(nullptr);
}

HeadlessBackend& HeadlessBackend::Then(Step step) {
  m_steps.push_back(std::move(step));
  return *this;
}

HeadlessBackend& HeadlessBackend::Tick(int count) {
  for (int i = 0; i < count; ++i) {
    // Each tick is a step of its own, so if the first one opens a dialog, the next can run inside
    // it. With no limit given, the clock jumps to whatever timer is due first.
    Then([this] {
      if (!FireNextTimer(INT64_MAX)) throw ScriptError("Tick: no timer is running");
    });
  }
  return *this;
}

HeadlessBackend& HeadlessBackend::Advance(std::int64_t milliseconds) {
  // The target is fixed when the step first runs; each firing re-queues the rest at the front,
  // so that time goes on passing inside whatever loop a tick opens.
  return Then([this, milliseconds] { AdvanceTo(now + milliseconds); });
}

// The rest is queued before the timer fires, because its handler may open a loop that needs it. If
// no timer is due, nothing has run, so the front step is still this one and is taken off again.
// From 0 to 1000 with a 400 ms timer, it fires at 400 and 800, then the clock is set to 1000.
void HeadlessBackend::AdvanceTo(std::int64_t target) {
  m_steps.push_front([this, target] { AdvanceTo(target); });
  if (!FireNextTimer(target)) {
    m_steps.pop_front();
    now = std::max(now, target);
  }
}

bool HeadlessBackend::FireNextTimer(std::int64_t limit) {
  // The earliest due time wins; among equals, the one queued longest.
  auto next = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  if (next == m_timers.end() || next->due > limit) return false;
  // The clock never runs backwards here, even if a test has set it past the due time.
  now = std::max(now, next->due);
  // The next due time counts from the last one, not from the clock, so ticks do not drift. A
  // period of 0 counts as 1, or Advance would never get past this timer.
  next->due += std::max<UINT>(next->period, 1);
  // A new order number puts it behind other timers due at the same moment.
  next->order = m_timerOrder++;
  // Copied, and the timer already re-armed, because the handler may start or stop timers and so
  // invalidate the iterator.
  const HWND w = next->window;
  const UINT_PTR id = next->id;
  input::TimerFired(w, id);
  return true;
}

HeadlessBackend& HeadlessBackend::ChooseMenu(UINT command) {
  return Then([this, command] {
    Frame& f = Expect(LoopKind::Menu, "ChooseMenu");
    const MenuRecord& m = menus.back();
    const bool present =
        std::any_of(m.items.begin(), m.items.end(), [command](const auto& item) { return item.first == command; });
    if (!present) throw ScriptError("ChooseMenu: the menu has no command " + std::to_string(command));
    f.result = static_cast<int>(command);
    f.done = true;
  });
}

// The step only marks the frame; Run sees the mark and leaves the loop after the step returns.
HeadlessBackend& HeadlessBackend::End(LoopKind kind, const char* step, int result) {
  return Then([this, kind, step, result] {
    Frame& f = Expect(kind, step);
    f.result = result;
    f.done = true;
  });
}

HeadlessBackend& HeadlessBackend::DismissMenu() { return End(LoopKind::Menu, "DismissMenu", 0); }

HeadlessBackend& HeadlessBackend::AnswerBox(int result) { return End(LoopKind::MessageBox, "AnswerBox", result); }

HeadlessBackend& HeadlessBackend::ChooseFile(const std::string& path) {
  return Then([this, path] {
    Frame& f = Expect(LoopKind::FileDialog, "ChooseFile");
    // FileDialog takes 1 as a choice made and anything else as a cancel.
    f.result = 1;
    f.path = path;
    f.done = true;
  });
}

HeadlessBackend& HeadlessBackend::CancelFile() { return End(LoopKind::FileDialog, "CancelFile", 0); }

HeadlessBackend& HeadlessBackend::Type(int controlId, const std::string& text) {
  return Then([this, controlId, text] {
    HWND c = ControlOf(controlId, "Type");
    if (c->kind != ControlKind::Edit)
      throw ScriptError("Type: control " + std::to_string(controlId) + " is no edit box");
    TopLevelOf(c)->focus = c;
    // The text replaces what the box held; it is not appended.
    input::TextEdited(c, CString(text.c_str()));
  });
}

HeadlessBackend& HeadlessBackend::Click(int controlId) {
  return Then([this, controlId] {
    HWND c = ControlOf(controlId, "Click");
    // ControlClicked expects a check box to have changed its state already.
    if (c->kind == ControlKind::CheckBox) c->checked = !c->checked;
    TopLevelOf(c)->focus = c;
    input::ControlClicked(c);
  });
}

HeadlessBackend& HeadlessBackend::Key(int virtualKey) {
  return Then([this, virtualKey] {
    HWND top = ActiveTop();
    if (!top) throw ScriptError("Key: no window is active");
    input::KeyPressed(top, virtualKey);
  });
}

HeadlessBackend& HeadlessBackend::AltKey(char key) {
  return Then([this, key] {
    HWND top = ActiveTop();
    if (!top) throw ScriptError("AltKey: no window is active");
    input::MnemonicPressed(top, key);
  });
}

HeadlessBackend& HeadlessBackend::CloseBox() {
  return Then([this] {
    // Unlike Key, this also reaches a dialog that lies under an open menu or box.
    HWND top = InnermostDialog();
    if (!top) throw ScriptError("CloseBox: no dialog is open");
    input::CloseRequested(top);
  });
}

HeadlessBackend& HeadlessBackend::MovePointer(POINT at) {
  return Then([this, at] {
    // Set before the input is reported, so handlers that ask for the cursor see the new place.
    cursor = at;
    // While a button is held, the window it went down on keeps the pointer.
    HWND w = m_pressed && IsLiveWindow(m_pressed) ? m_pressed : WindowAt(at);
    if (w) {
      input::PointerMoved(w, at);
    } else {
      input::NoteCursor(at);
    }
  });
}

HeadlessBackend& HeadlessBackend::Press(input::Button button, POINT at) {
  return Then([this, button, at] {
    cursor = at;
    HWND w = WindowAt(at);
    // Remembered before the press is reported, since its handler may open a loop in which the
    // pointer moves.
    m_pressed = w;
    if (w) {
      input::ButtonPressed(w, button, at);
    } else {
      input::NoteCursor(at);
    }
  });
}

HeadlessBackend& HeadlessBackend::Release(input::Button button, POINT at) {
  return Then([this, button, at] {
    cursor = at;
    HWND w = m_pressed;
    // Cleared first, because the release may open a loop whose steps press again.
    m_pressed = nullptr;
    if (w && IsLiveWindow(w)) {
      input::ButtonReleased(w, button, at);
    } else {
      input::NoteCursor(at);
    }
  });
}

HeadlessBackend& HeadlessBackend::ClickAt(input::Button button, POINT at) {
  // Two steps, so a loop opened by the press takes the release as its next step.
  Press(button, at);
  return Release(button, at);
}

HeadlessBackend& HeadlessBackend::TrayClick(UINT mouseMessage) {
  return Then([mouseMessage] {
    if (!TheNotificationArea().Icon()) throw ScriptError("TrayClick: there is no notification-area icon");
    TheNotificationArea().Clicked(mouseMessage);
  });
}

HeadlessBackend& HeadlessBackend::ChangeMonitors(RECT primary, std::vector<RECT> all) {
  return Then([this, primary, all = std::move(all)] {
    // The new layout must be in place before the program is told of it.
    screen = primary;
    monitors = all;
    DisplayChanged();
  });
}

std::vector<RECT> HeadlessBackend::MonitorRects() { return monitors.empty() ? std::vector<RECT>{screen} : monitors; }

LoopKind HeadlessBackend::Innermost() const {
  if (m_frames.empty()) throw ScriptError("no modal loop is running");
  return m_frames.back()->kind;
}

HWND HeadlessBackend::InnermostDialog() const {
  // Searches from the innermost loop outwards, passing over menus, boxes and dialogs whose window
  // is gone.
  for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
    if ((*it)->kind == LoopKind::Dialog && IsLiveWindow((*it)->window)) return (*it)->window;
  }
  return nullptr;
}

const NOTIFYICONDATA* HeadlessBackend::TrayIcon() const { return TheNotificationArea().Icon(); }

// The frame lives on the stack of the call that runs the loop, so the reference is good only while
// that loop runs.
HeadlessBackend::Frame& HeadlessBackend::Expect(LoopKind kind, const char* step) {
  if (m_frames.empty() || m_frames.back()->kind != kind) {
    throw ScriptError(std::string(step) + ": expected " + KindName(kind) + ", but the innermost loop is " +
                      (m_frames.empty() ? "none" : KindName(m_frames.back()->kind)));
  }
  return *m_frames.back();
}

HWND HeadlessBackend::ActiveTop() const {
  // A menu or box on top leaves no active window, so keys and control steps do not reach the
  // dialog below.
  if (!m_frames.empty() && m_frames.back()->kind == LoopKind::Dialog) return m_frames.back()->window;
  return nullptr;
}

HWND HeadlessBackend::WindowAt(POINT at) const {
  // The last window in m_tops is the topmost, so the search runs backwards.
  for (auto it = m_tops.rbegin(); it != m_tops.rend(); ++it) {
    if ((*it)->visible && PointOnBody(*it, at)) return *it;
  }
  return nullptr;
}

HWND HeadlessBackend::ControlOf(int id, const char* step) const {
  HWND top = ActiveTop();
  if (!top) throw ScriptError(std::string(step) + ": no dialog is the innermost loop");
  HWND c = FindChild(top, id);
  if (!c) throw ScriptError(std::string(step) + ": the dialog has no control " + std::to_string(id));
  if (!c->visible || !c->enabled)
    throw ScriptError(std::string(step) + ": control " + std::to_string(id) + " is hidden or disabled");
  return c;
}

void HeadlessBackend::Run(Frame& frame) {
  m_frames.push_back(&frame);
  // The frame is popped by a destructor, so a ScriptError passing through leaves no pointer to a
  // dead frame.
  struct Pop {
    std::vector<Frame*>& frames;
    ~Pop() { frames.pop_back(); }
  } pop{m_frames};
  // A dialog ends by the flag its ModalLoop owns, the other kinds by their own done mark.
  while (!(frame.ended ? *frame.ended : frame.done)) {
    // One message at a time, as any of them may end the loop.
    if (DispatchOnePosted()) continue;
    if (m_steps.empty()) throw ScriptError(std::string("the script ran out inside ") + KindName(frame.kind));
    // Taken off the queue before it runs, because the step may enter a nested Run or put new steps
    // at the front.
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    step();
  }
}

BaseUnits HeadlessBackend::DialogBaseUnits(const DialogFont&) { return units; }

bool HeadlessBackend::CreatePeer(HWND top) {
  if (failCreate) return false;
  m_tops.push_back(top);
  if (top->templateId) dialogsOpened.push_back(top->templateId);
  return true;
}

void HeadlessBackend::DestroyPeer(HWND top) {
  // Everything that still names the window is dropped, so no later timer or release is sent to it.
  std::erase(m_tops, top);
  std::erase_if(m_timers, [top](const Timer& t) { return t.window == top; });
  if (m_pressed == top) m_pressed = nullptr;
  if (focused == top) focused = nullptr;
}

void HeadlessBackend::Raise(HWND top) {
  ++raises;
  auto it = std::find(m_tops.begin(), m_tops.end(), top);
  if (it == m_tops.end()) return;
  // Moves the window to the top and keeps the others in order. If A owns B, raising A in A, B, C
  // gives B, C, A, and the partition below then gives C, A, B.
  std::rotate(it, it + 1, m_tops.end());
  // The windows it owns, directly or through their owners, stay above it in their own order.
  auto owned = [top](HWND w) {
    for (HWND o = w->owner; o; o = o->owner) {
      if (o == top) return true;
    }
    return false;
  };
  std::stable_partition(m_tops.begin(), m_tops.end(), [&](HWND w) { return !owned(w); });
}

void HeadlessBackend::Activate(HWND top) {
  ++activations;
  focused = top;
  Raise(top);
  // Raise has counted itself; taking that back keeps raises to the direct calls.
  --raises;
}

bool HeadlessBackend::StacksAbove(HWND upper, HWND lower) const {
  const auto u = std::find(m_tops.begin(), m_tops.end(), upper);
  const auto l = std::find(m_tops.begin(), m_tops.end(), lower);
  // A window that is not realised is neither above nor below another.
  return u != m_tops.end() && l != m_tops.end() && u > l;
}

void HeadlessBackend::DrawIcon(HWND w, int x, int y, HICON icon) { iconsDrawn.push_back({w, x, y, icon}); }

void HeadlessBackend::StartTimer(HWND w, UINT_PTR id, UINT milliseconds) {
  // Starting a running timer again replaces it, with a full period before its first tick.
  StopTimer(w, id);
  m_timers.push_back(Timer{w, id, milliseconds, now + milliseconds, m_timerOrder++});
}

void HeadlessBackend::StopTimer(HWND w, UINT_PTR id) {
  std::erase_if(m_timers, [w, id](const Timer& t) { return t.window == w && t.id == id; });
}

void HeadlessBackend::RunModalLoop(ModalLoop& loop) {
  // The frame points at the loop's own flag, so ending the dialog needs no work in ExitModalLoop.
  Frame frame{LoopKind::Dialog, loop.window, &loop.ended, 0, false, {}};
  Run(frame);
}

void HeadlessBackend::DismissMenusAndBoxes() {
  for (Frame* f : m_frames) {
    // Dialogs stay open, and an answer already given is kept. The marked loops end from the inside
    // out, as control returns to each.
    if (f->kind == LoopKind::Dialog || f->done) continue;
    f->result = f->kind == LoopKind::MessageBox ? IDCANCEL : 0;
    f->done = true;
  }
}

UINT HeadlessBackend::TrackPopupMenu(HMENU__* menu, POINT at, HWND owner) {
  MenuRecord record{{}, at, owner};
  for (const auto& item : menu->items) {
    record.items.emplace_back(item.id,
                              (item.flags & MF_SEPARATOR) ? std::string() : MultiByteToUtf8(item.text.Bytes()));
  }
  // Recorded before the loop runs, as ChooseMenu looks the command up here.
  menus.push_back(std::move(record));
  Frame frame{LoopKind::Menu, owner, nullptr, 0, false, {}};
  Run(frame);
  return static_cast<UINT>(frame.result);
}

int HeadlessBackend::MessageBox(HWND owner, const CString& text, const CString& caption, UINT type) {
  boxes.push_back(BoxRecord{owner, MultiByteToUtf8(text.Bytes()), MultiByteToUtf8(caption.Bytes()), type});
  Frame frame{LoopKind::MessageBox, owner, nullptr, 0, false, {}};
  Run(frame);
  return frame.result;
}

bool HeadlessBackend::FileDialog(const FileDialogRequest& request, CString* path) {
  fileDialogs.push_back(request);
  Frame frame{LoopKind::FileDialog, request.owner, nullptr, 0, false, {}};
  Run(frame);
  // On a cancel the caller's path is left untouched.
  if (frame.result != 1) return false;
  *path = CString(frame.path.c_str());
  return true;
}

bool HeadlessBackend::ShowTrayIcon(const NOTIFYICONDATA& add) {
  // A refused icon is recorded too, with its failure as the result.
  tray.push_back(TrayRecord{NIM_ADD, add, trayAvailable});
  return trayAvailable;
}

void HeadlessBackend::UpdateTrayIcon(const NOTIFYICONDATA& modify) {
  tray.push_back(TrayRecord{NIM_MODIFY, modify, TRUE});
}

void HeadlessBackend::HideTrayIcon(const NOTIFYICONDATA& remove) {
  tray.push_back(TrayRecord{NIM_DELETE, remove, TRUE});
}

}  // namespace pom::headless
