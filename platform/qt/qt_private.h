// Every read of the toolkit's private state or behaviour, in one place, each behind a check at run
// time and with a fallback that works without it. A new toolkit release is checked here.
//
//  read                                    checked on    guard, at run time            fallback
//  --------------------------------------  ------------  ----------------------------  ---------------------------
//  the wait: the Unix dispatcher's data    6.4 6.8 6.11  the very version built        the toolkit's own loop runs
//  (wake-up pipe, notifier table, timer                  against; timerWait and        the modal loops
//  list) and the thread's (quit, posted                  windowSystemEventsQueued
//  events, loop and scope levels)                        found by name; the Unix
//                                                        dispatcher; POM_TOOLKIT_LOOP
//                                                        not set
//  the menu: the xcb window's native       6.4 6.8 6.11  a 6.x toolkit, and the        the menu keeps the
//  interface, to type it a popup menu                    toolkit's own check of the    toolkit's window type
//                                                        interface's revision
//  the tray: the xcb native interface's    6.4 6.8 6.11  a 6.x toolkit, and the        the icon is made at once,
//  signal systemTrayWindowChanged and                    signal found by name          an XEmbed icon that docks
//  its resource "traywindow"                                                           in a tray that comes later
//  the bus: QtDBus keeps one description   6.4           a toolkit from 6.0 to 6.7     nothing is told: the
//  of an interface per connection and                                                  toolkit decides itself
//  asks nobody once it has one, which
//  keeps the tray's question to a silent
//  watcher from blocking
//
// The fallbacks' tests: QtPrivate.GuardsFollowTheToolkitVersion runs each guard with the toolkit
// built against and with others; WaitChoice.* and the ToolkitLoop.* end-to-end runs run the
// program on the toolkit's own loop. "checked on" names the versions the whole suite has run
// with: 6.4 on Debian 12, 6.8 on Debian 13, 6.11 on testing and sid. From 6.8 on the toolkit no
// longer asks the watcher for its description before it decides: the bus's guard then tells it
// nothing, a silent watcher blocks it no more, and it makes a D-Bus item there.
#pragma once

#include <optional>
#include <utility>
#include <vector>

class QAbstractEventDispatcher;
class QDBusConnection;
class QEventDispatcherUNIXPrivate;
class QObject;
class QThreadData;
class QWindow;

namespace pom::qt {

// The toolkit version the guards compare: the running one, unless a test pretends another
// ("7.0.0", say; null for the running one again).
const char* ToolkitVersion();
void PretendToolkitVersion(const char* version);

struct ToolkitSymbols;

// The toolkit's dispatcher and this thread's loop data, as the layer's own wait shares them.
class ToolkitLoopData {
 public:
  // Nothing when they cannot be shared: the caller runs the toolkit's own loop.
  static std::optional<ToolkitLoopData> Attach();

  QAbstractEventDispatcher* Dispatcher() const { return m_dispatcher; }
  // The toolkit's quit ends every loop.
  bool QuitNow() const;
  struct Pending {
    bool toolkitDue;    // the toolkit has work now
    bool postsWaiting;  // events are posted, perhaps only deferred deletions
  };
  // `toolkitRan`: the toolkit had a pass since the last read, and may have queued window-system
  // events from it.
  Pending ReadPending(bool toolkitRan) const;
  // The descriptor the toolkit is woken up by.
  int WakeUpFd() const;
  // The toolkit's socket notifiers: how many descriptors, the events watched for one (-1 when it
  // has none), and every descriptor with its events.
  std::size_t NotifierCount() const;
  int NotifierEvents(int fd) const;
  void Notifiers(std::vector<std::pair<int, short>>& out) const;
  // Milliseconds to the toolkit's next timer, -1 when there is none.
  int UntilTimer() const;
  // Counted as the toolkit's own loops count themselves, so that objects deleted later from
  // inside a loop go when it returns.
  void EnterLoop() const;
  void LeaveLoop() const;
  // Runs a handler inside a scope, as the toolkit's own delivery does, for its deferred deletions.
  void InScope(void (*run)(void*), void* context) const;

 private:
  ToolkitLoopData() = default;
  const ToolkitSymbols* m_symbols = nullptr;
  QAbstractEventDispatcher* m_dispatcher = nullptr;
  QEventDispatcherUNIXPrivate* m_data = nullptr;
  QThreadData* m_thread = nullptr;
};

// Types the window as a popup menu, so that window managers and compositors draw it as one;
// false, leaving the type as it is, where the toolkit cannot be asked.
bool TypeAsPopupMenu(QWindow* window);

// Whether the toolkit's XEmbed tracker sees a tray on the primary screen.
enum class XEmbedTray { CannotTell, There, NotThere };
XEmbedTray XEmbedTrayNow();
// Calls the receiver's slot (SLOT(...)) at each change of the XEmbed tray; false when the
// toolkit cannot tell of it.
bool OnXEmbedTrayChange(QObject* receiver, const char* slot);

// Tells the bus's toolkit that the StatusNotifierItem watcher's interface has no property, so that
// the toolkit decides at once that there is no D-Bus host instead of asking a watcher that does
// not answer; false where this toolkit cannot be told.
bool TellTheToolkitTheWatcherIsSilent(QDBusConnection bus);

}  // namespace pom::qt
