#include "tests/support/promises.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/crt.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/menu.h"
#include "platform/message_queue.h"
#include "platform/wnd.h"
#include "res/resource.h"

namespace {

constexpr int kNestedTicks = 5;
// A message of the probe's own, posted to itself.
constexpr UINT kProbePost = WM_USER + 77;
// Ticks a window manager may take to hand a new dialog the keyboard on a busy machine.
constexpr int kFocusTicks = 300;

// A window like the creature (frameless, images only) with a 10 ms timer; each scenario says what
// its ticks do. Ticks that come while another of its ticks runs are counted as nested.
class Probe : public CDialog {
 public:
  Probe() : CDialog(IDD_CREATURE) {}
  std::function<void(Probe&, int depth)> onTick;
  int nested = 0;
  int hitTests = 0;
  bool timedOut = false;
  int commands = 0;           // WM_COMMAND messages of any identifier
  UINT_PTR timer = 1;         // the identifier of its timer
  int strayTicks = 0;         // WM_TIMER of another identifier
  HWND lastWindow = nullptr;  // its window, kept once it is gone
  bool postAtTheEnd = false;  // posts kProbePost to itself as it is destroyed

  // Runs the probe in the world; past the deadline everything the scenario opened is closed.
  void RunIn(PromiseWorld& world, const std::function<void()>& closeInner) {
    world.Run([this] { DoModal(); },
              [this, closeInner] {
                timedOut = true;
                if (closeInner) closeInner();
                EndDialog(IDCANCEL);
              });
  }

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetTimer(timer, 10, nullptr);
    return TRUE;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) ++commands;
    return CDialog::WindowProc(message, wParam, lParam);
  }
  void OnTimer(UINT_PTR id) {
    if (id != timer) {
      ++strayTicks;
      return;
    }
    if (m_depth > 0) ++nested;
    ++m_depth;
    if (onTick) onTick(*this, m_depth);
    --m_depth;
  }
  UINT OnNcHitTest(CPoint p) {
    ++hitTests;
    return CDialog::OnNcHitTest(p);
  }
  LRESULT OnPoke(WPARAM, LPARAM) {
    if (onPoke) onPoke(*this);
    return 0;
  }
  void OnDestroy() {
    lastWindow = m_hWnd;
    if (postAtTheEnd) PostMessage(kProbePost, timer);
    CDialog::OnDestroy();
  }
  DECLARE_MESSAGE_MAP()

 public:
  static constexpr UINT WM_POKE = WM_USER + 1;
  std::function<void(Probe&)> onPoke;

 private:
  int m_depth = 0;
};

BEGIN_MESSAGE_MAP(Probe, CDialog)
ON_WM_TIMER()
ON_WM_NCHITTEST()
ON_MESSAGE(WM_POKE, OnPoke)
ON_WM_DESTROY()
END_MESSAGE_MAP()

std::string TimedOut(const Probe& probe, const char* what) {
  return probe.timedOut ? std::string("no end: ") + what + ", " + std::to_string(probe.nested) + " nested ticks"
                        : std::string();
}

// Opens the nested loop from the first tick; nested ticks end it once enough have come.
std::string TicksInside(PromiseWorld& world, Nested what, const char* name) {
  Probe probe;
  bool opened = false;
  probe.onTick = [&](Probe& p, int depth) {
    if (depth > 1) {
      if (p.nested == kNestedTicks) world.Dismiss(what);
      return;
    }
    if (opened) return;
    opened = true;
    if (what == Nested::Menu) {
      CMenu menu;
      menu.LoadMenu(IDR_POPUP);
      menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 200, 200, &p);
    } else if (what == Nested::Box) {
      p.MessageBox("promise", "probe", MB_OK);
    } else {
      CFileDialog(TRUE, "wav", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "WAV (*.wav)|*.wav||", &p).DoModal();
    }
    p.EndDialog(IDOK);
  };
  probe.RunIn(world, [&] { world.Dismiss(what); });
  if (!probe.timedOut && probe.nested < kNestedTicks)
    return std::string("only ") + std::to_string(probe.nested) + " nested ticks in " + name;
  return TimedOut(probe, name);
}

std::string TickInsideDialogFromTick(PromiseWorld& world) {
  Probe probe;
  CDialog* inner = nullptr;
  bool ownerDisabled = true;
  probe.onTick = [&](Probe& p, int depth) {
    if (depth > 1) {
      ownerDisabled = ownerDisabled && !p.IsWindowEnabled();
      if (p.nested == kNestedTicks && inner) inner->EndDialog(IDOK);
      return;
    }
    if (inner) return;
    CDialog version(IDD_VERSION, &p);
    inner = &version;
    version.DoModal();
    inner = nullptr;
    p.EndDialog(IDOK);
  };
  probe.RunIn(world, [&] {
    if (inner) inner->EndDialog(IDCANCEL);
  });
  if (!ownerDisabled) return "the owner took input under its modal dialog";
  return TimedOut(probe, "a dialog opened from a tick");
}

// Two levels: a dialog from a tick, and from a tick nested in it a dialog owned by the first.
std::string TicksAtAnyDepth(PromiseWorld& world) {
  Probe probe;
  CDialog* first = nullptr;
  CDialog* second = nullptr;
  bool secondOpened = false;
  int deepTicks = 0;
  probe.onTick = [&](Probe& p, int depth) {
    if (depth == 1 && !first) {
      CDialog version(IDD_VERSION, &p);
      first = &version;
      version.DoModal();
      first = nullptr;
      p.EndDialog(IDOK);
    } else if (depth == 2 && first && !secondOpened) {
      secondOpened = true;
      CDialog settings(IDD_SETTINGS, first);
      second = &settings;
      settings.DoModal();
      second = nullptr;
      if (first) first->EndDialog(IDOK);
    } else if (depth == 3 && ++deepTicks == kNestedTicks && second) {
      second->EndDialog(IDOK);
    }
  };
  probe.RunIn(world, [&] {
    if (second) second->EndDialog(IDCANCEL);
    if (first) first->EndDialog(IDCANCEL);
  });
  if (!probe.timedOut && deepTicks < kNestedTicks) return "no ticks inside the second dialog";
  return TimedOut(probe, "a dialog opened from a tick inside a dialog opened from a tick");
}

// The probe ends from a tick inside a menu, box or file dialog inside a dialog it opened from a
// tick: every loop inside it ends at once, as a quit message ends them.
std::string MainEndEndsTheLoopsInside(PromiseWorld& world, Nested what, const char* name) {
  Probe probe;
  CDialog* inner = nullptr;
  bool innerOpened = false;
  bool innerEnded = false;
  bool dialogEnded = false;
  int deepTicks = 0;
  probe.onTick = [&](Probe& p, int depth) {
    if (depth == 1 && !inner && !dialogEnded) {
      CDialog version(IDD_VERSION, &p);
      inner = &version;
      version.DoModal();
      inner = nullptr;
      dialogEnded = true;
    } else if (depth == 2 && inner && !innerOpened) {
      innerOpened = true;
      if (what == Nested::Menu) {
        CMenu menu;
        menu.LoadMenu(IDR_POPUP);
        menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 200, 200, inner);
      } else if (what == Nested::Box) {
        inner->MessageBox("promise", "probe", MB_OK);
      } else {
        CFileDialog(TRUE, "wav", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, "WAV (*.wav)|*.wav||", inner).DoModal();
      }
      innerEnded = true;
    } else if (depth == 3 && ++deepTicks == kNestedTicks) {
      p.EndDialog(IDOK);
    }
  };
  probe.RunIn(world, [&] {
    world.Dismiss(what);
    if (inner) inner->EndDialog(IDCANCEL);
  });
  if (!probe.timedOut && !(innerEnded && dialogEnded)) return std::string("the probe ended before ") + name + " did";
  return TimedOut(probe, name);
}

std::string HitTestAfterMoveUnderRestingPointer(PromiseWorld& world) {
  Probe probe;
  int ticks = 0;
  int before = 0;
  probe.onTick = [&](Probe& p, int) {
    CRect r;
    p.GetWindowRect(&r);
    if (++ticks == 1) {
      world.RestPointer(POINT{r.left + r.Width() / 2, r.top + r.Height() / 2});
      return;
    }
    if (ticks == 10) before = p.hitTests;
    POINT cursor;
    GetCursorPos(&cursor);
    // One pixel to and fro: the body stays under the pointer.
    const int dx = ticks % 2 ? 1 : -1;
    p.MoveWindow(r.left + dx, r.top, r.Width(), r.Height(), TRUE);
    if (ticks == 30) p.EndDialog(IDOK);
  };
  probe.RunIn(world, {});
  if (probe.timedOut) return TimedOut(probe, "moves under a resting pointer");
  if (probe.hitTests - before < 10) {
    return "only " + std::to_string(probe.hitTests - before) + " hit tests in 20 moves under a resting pointer";
  }
  return {};
}

// The pointer rests beside the window until the layer keeps its place, then is warped far away;
// the window moves onto the place it rested at: no hit test comes, the pointer is not there.
std::string NoHitTestWhereThePointerWasWarpedFrom(PromiseWorld& world) {
  Probe probe;
  int ticks = 0;
  int before = 0;
  POINT rested{};
  std::string fault;
  probe.onTick = [&](Probe& p, int) {
    CRect r;
    p.GetWindowRect(&r);
    POINT cursor;
    GetCursorPos(&cursor);
    ++ticks;
    if (ticks == 1) {
      rested = POINT{r.right + 20, r.top + r.Height() / 2};
      world.RestPointer(rested);
    } else if (ticks == 20) {
      // Read at rest on every tick since: the place is kept, not asked for.
      world.RestPointer(POINT{r.right + 300, r.bottom + 200});
      before = p.hitTests;
    } else if (ticks == 21) {
      p.MoveWindow(rested.x - r.Width() / 2, r.top, r.Width(), r.Height(), TRUE);
    } else if (ticks == 25) {
      if (p.hitTests != before) fault = "a hit test came for a pointer warped away from the window's new place";
      p.EndDialog(IDOK);
    }
  };
  probe.RunIn(world, {});
  if (!fault.empty()) return fault;
  return TimedOut(probe, "a move onto the place a pointer was warped from");
}

// The pointer a tick reads follows every way the pointer moves: a device's motion anywhere and a
// warp onto the window or off it well within the second that other warps may take (ticks come
// late and merged on a busy machine, hence the margins), a warp between two places off the window
// within about a second. Each step starts once the one before was seen.
std::string TickReadsThePointerWhereverItGoes(PromiseWorld& world) {
  enum Way { kWarp, kDevice };
  enum Place { kOff, kOn, kOffAgain, kOffThird };
  struct Step {
    const char* what;
    Way way;
    Place place;
    int withinTicks;
  };
  static constexpr Step kSteps[] = {
      {"a first warp off the window", kWarp, kOff, 400},
      {"a device's motion off the window", kDevice, kOffAgain, 40},
      {"a warp onto the window", kWarp, kOn, 40},
      {"a warp off the window", kWarp, kOff, 40},
      {"a warp between two places off the window", kWarp, kOffThird, 400},
  };
  Probe probe;
  std::size_t step = 0;
  int sent = -1;  // the tick the step's move was made on
  int ticks = 0;
  POINT target{};
  std::string fault;
  probe.onTick = [&](Probe& p, int) {
    ++ticks;
    CRect r;
    p.GetWindowRect(&r);
    if (sent < 0) {
      const Step& s = kSteps[step];
      const POINT places[] = {{r.right + 20, r.bottom + 20},
                              {r.left + r.Width() / 2, r.top + r.Height() / 2},
                              {r.right + 40, r.bottom + 10},
                              {r.right + 10, r.bottom + 45}};
      target = places[s.place];
      if (s.way == kWarp) world.RestPointer(target);
      if (s.way == kDevice) world.MovePointer(target);
      sent = ticks;
      return;
    }
    POINT cursor;
    GetCursorPos(&cursor);
    if (cursor.x == target.x && cursor.y == target.y) {
      sent = -1;
      if (++step == std::size(kSteps)) p.EndDialog(IDOK);
    } else if (ticks - sent > kSteps[step].withinTicks) {
      fault = std::string("after ") + kSteps[step].what + " the tick still read (" + std::to_string(cursor.x) + ", " +
              std::to_string(cursor.y) + ") instead of (" + std::to_string(target.x) + ", " + std::to_string(target.y) +
              ")";
      p.EndDialog(IDCANCEL);
    }
  };
  probe.RunIn(world, {});
  if (!fault.empty()) return fault;
  return TimedOut(probe, "the pointer read after its moves");
}

// The probe raises itself on every tick while a dialog it owns is up, then while its menu is up:
// both stay above it, and the dialog keeps the keyboard.
std::string RaiseKeepsOwnedWindowsAboveAndTheFocus(PromiseWorld& world) {
  Probe probe;
  CDialog* inner = nullptr;
  bool dialogDone = false;
  bool menuOpen = false;
  int raisesUnder = 0;
  bool dialogFocused = false;
  int waitedForFocus = 0;
  std::string fault;
  probe.onTick = [&](Probe& p, int depth) {
    // As the creature's tick: the raise, then the pointer read.
    p.SetForegroundWindow();
    POINT cursor;
    GetCursorPos(&cursor);
    if (depth > 1) {
      // A window manager hands the new dialog the keyboard in its own time: from then on, the
      // raises of a few ticks must leave it there.
      if (inner && !dialogFocused) {
        dialogFocused = world.HasFocus(inner->m_hWnd);
        if (!dialogFocused && ++waitedForFocus == kFocusTicks) {
          fault = "the owned dialog never got the keyboard";
          inner->EndDialog(IDOK);
        }
        return;
      }
      // The raises of the ticks before have gone out; look after a few.
      if (++raisesUnder != kNestedTicks) return;
      if (inner) {
        if (!world.Above(inner->m_hWnd, p.m_hWnd)) fault = "the raise covered the owned dialog";
        if (fault.empty() && !world.HasFocus(inner->m_hWnd)) fault = "the raise took the focus from the owned dialog";
        inner->EndDialog(IDOK);
      } else if (menuOpen) {
        if (fault.empty() && !world.Above(nullptr, p.m_hWnd)) fault = "the raise covered the owned menu";
        world.Dismiss(Nested::Menu);
      }
      return;
    }
    if (!dialogDone) {
      CDialog version(IDD_VERSION, &p);
      inner = &version;
      version.DoModal();
      inner = nullptr;
      dialogDone = true;
      raisesUnder = 0;
      return;
    }
    if (menuOpen) return;
    menuOpen = true;
    CMenu menu;
    menu.LoadMenu(IDR_POPUP);
    menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 200, 200, &p);
    menuOpen = false;
    p.EndDialog(IDOK);
  };
  probe.RunIn(world, [&] {
    if (inner) inner->EndDialog(IDCANCEL);
    if (menuOpen) world.Dismiss(Nested::Menu);
  });
  if (!fault.empty()) return fault;
  return TimedOut(probe, "raises under owned windows");
}

std::int64_t ClockMs() {
  _timeb now;
  _ftime(&now);
  return static_cast<std::int64_t>(now.time) * 1000 + now.millitm;
}

// A hidden window's timer may hold its ticks back, but every period still comes as a tick, in
// order, before any other message to a window, each tick reading the clock as it was at the end
// of its period: the probe hides itself, and a message posted to it in the middle of a second
// finds a tick for every period since, with no reading more than a period and some lateness
// after the one before.
std::string HiddenTicksComeBeforeMessagesAndReadTheirPeriodsClock(PromiseWorld& world) {
  constexpr int kSlackMs = 250;
  Probe probe;
  std::vector<std::int64_t> readings;
  std::string fault;
  bool poked = false;
  probe.onTick = [&](Probe& p, int) {
    readings.push_back(ClockMs());
    if (readings.size() == 1) {
      p.ShowWindow(SW_HIDE);
      // Half a second into a second: a timer that wakes only at whole seconds holds back the ticks
      // of half a second by then.
      const int delay = static_cast<int>(1000 - readings.front() % 1000) + 500;
      world.Later(delay, [&p] { p.PostMessage(Probe::WM_POKE, 0, 0); });
    } else if (poked && readings.size() > 3) {
      p.EndDialog(IDOK);
    }
  };
  probe.onPoke = [&](Probe& p) {
    const std::int64_t now = ClockMs();
    const std::int64_t periods = (now - readings.front()) / 10;
    const auto ticks = static_cast<std::int64_t>(readings.size()) - 1;
    if (ticks < periods - kSlackMs / 10) {
      fault = "a message to the hidden window found " + std::to_string(ticks) + " ticks for " +
              std::to_string(periods) + " periods";
    }
    for (std::size_t i = 1; fault.empty() && i < readings.size(); ++i) {
      const std::int64_t step = readings[i] - readings[i - 1];
      if (step < 0 || step > 10 + kSlackMs) {
        fault =
            "hidden tick " + std::to_string(i) + " read the clock " + std::to_string(step) + " ms after the one before";
      }
    }
    poked = true;
    readings.clear();
    readings.push_back(now);
    p.ShowWindow(SW_SHOW);
  };
  probe.RunIn(world, {});
  if (!fault.empty()) return fault;
  return TimedOut(probe, "a message to a hidden window");
}

// A menu opened from a tick and dismissed: no command comes to its owner.
std::string DismissedMenuPostsNoCommand(PromiseWorld& world) {
  Probe probe;
  bool opened = false;
  int after = 0;
  probe.onTick = [&](Probe& p, int depth) {
    if (depth > 1) {
      if (p.nested == kNestedTicks) world.Dismiss(Nested::Menu);
      return;
    }
    if (!opened) {
      opened = true;
      CMenu menu;
      menu.LoadMenu(IDR_POPUP);
      menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 200, 200, &p);
      return;
    }
    // What the menu posted has come well before a few more ticks.
    if (++after == kNestedTicks) p.EndDialog(IDOK);
  };
  probe.RunIn(world, [&] { world.Dismiss(Nested::Menu); });
  if (probe.commands > 0) return std::to_string(probe.commands) + " commands came from a dismissed menu";
  return TimedOut(probe, "a dismissed menu");
}

// What is queued for a window that is gone: taken off the queue and counted, the rest put back
// in order.
int QueuedFor(HWND gone) {
  std::vector<pom::PostedMessage> kept;
  int found = 0;
  for (pom::PostedMessage item; pom::TakePosted(&item);) {
    if (item.window == gone) {
      ++found;
    } else {
      kept.push_back(item);
    }
  }
  for (const pom::PostedMessage& item : kept) {
    if (item.hoverCheck) {
      pom::PostHoverCheck(item.window);
    } else {
      pom::Post(item.window, item.message, item.wParam, item.lParam);
    }
  }
  return found;
}

// Windows one after the other, each ending with its timer running and a message posted to
// itself as it is destroyed: nothing stays queued for it, and no later one gets a tick of an
// earlier one's timer, though some take an earlier one's place in memory.
std::string WhatIsQueuedForAWindowEndsWithIt(PromiseWorld& world) {
  constexpr int kWindows = 12;
  std::vector<std::unique_ptr<Probe>> probes;
  for (int i = 0; i < kWindows; ++i) {
    probes.push_back(std::make_unique<Probe>());
    Probe& probe = *probes.back();
    probe.timer = static_cast<UINT_PTR>(i + 1);
    probe.postAtTheEnd = true;
    int ticks = 0;
    probe.onTick = [ticks](Probe& p, int) mutable {
      if (++ticks == kNestedTicks) p.EndDialog(IDOK);
    };
  }
  Probe* running = nullptr;
  int queued = 0;
  world.Run(
      [&] {
        for (auto& probe : probes) {
          running = probe.get();
          probe->DoModal();
          queued += QueuedFor(probe->lastWindow);
          if (probe->timedOut) return;
        }
      },
      [&] {
        running->timedOut = true;
        running->EndDialog(IDCANCEL);
      });
  int ticks = 0;
  for (const auto& probe : probes) {
    if (probe->timedOut) return "no end: windows one after the other";
    ticks += probe->strayTicks;
  }
  std::string fault;
  if (queued > 0) fault += std::to_string(queued) + " messages stayed queued for ended windows; ";
  if (ticks > 0) fault += std::to_string(ticks) + " ticks of ended windows' timers came to later ones; ";
  return fault;
}

}  // namespace

const std::vector<Promise>& Promises() {
  static const std::vector<Promise> promises{
      {"TickInsideADialogOpenedFromATickWithTheOwnerDisabled", &TickInsideDialogFromTick},
      {"TicksAtAnyDepthOfDialogsOpenedFromTicks", &TicksAtAnyDepth},
      {"TicksInsideAPopupMenuOpenedFromATick",
       [](PromiseWorld& w) { return TicksInside(w, Nested::Menu, "a popup menu"); }},
      {"TicksInsideAMessageBoxOpenedFromATick",
       [](PromiseWorld& w) { return TicksInside(w, Nested::Box, "a message box"); }},
      {"TicksInsideTheFileDialogOpenedFromATick",
       [](PromiseWorld& w) { return TicksInside(w, Nested::FileDialog, "the file dialog"); }},
      {"TheMainWindowsEndEndsAMenuInsideADialogInsideIt",
       [](PromiseWorld& w) { return MainEndEndsTheLoopsInside(w, Nested::Menu, "a menu in a dialog"); }},
      {"TheMainWindowsEndEndsABoxInsideADialogInsideIt",
       [](PromiseWorld& w) { return MainEndEndsTheLoopsInside(w, Nested::Box, "a box in a dialog"); }},
      {"TheMainWindowsEndEndsTheFileDialogInsideADialogInsideIt",
       [](PromiseWorld& w) { return MainEndEndsTheLoopsInside(w, Nested::FileDialog, "the file dialog in a dialog"); }},
      {"HitTestAfterAMoveUnderARestingPointer", &HitTestAfterMoveUnderRestingPointer},
      {"ARaiseNeitherCoversOwnedWindowsNorTakesTheFocus", &RaiseKeepsOwnedWindowsAboveAndTheFocus},
      {"ATickReadsThePointerWhereverItGoes", &TickReadsThePointerWhereverItGoes},
      {"AHiddenWindowsTicksComeBeforeItsMessagesReadingTheirPeriodsClock",
       &HiddenTicksComeBeforeMessagesAndReadTheirPeriodsClock},
      {"NoHitTestWhereThePointerWasWarpedFrom", &NoHitTestWhereThePointerWasWarpedFrom},
      {"ADismissedMenuPostsNoCommand", &DismissedMenuPostsNoCommand},
      {"WhatIsQueuedForAWindowEndsWithIt", &WhatIsQueuedForAWindowEndsWithIt},
  };
  return promises;
}
