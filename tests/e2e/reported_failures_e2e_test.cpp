// What the user sees when the system refuses the real backend something, in this process on a
// private X server: a line on the standard error with the program's name, and a program that
// goes on. The window timer without a timerfd, the modal loops' wait when its poll fails, the
// X server refusing requests on the program's own connection; and the window's name as title
// bars read it.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dialog.h"
#include "platform/mbcs.h"
#include "platform/qt/qt_wait.h"
#include "platform/x/x_atoms.h"
#include "platform/x/x_display.h"
#include "platform/x/x_window_hints.h"
#include "platform/report.h"
#include "res/resource.h"
#include "tests/support/fresh_process.h"
#include "tests/support/real_backend.h"

namespace {

enum class TimerFault { kNone, kCreate, kSettime };
TimerFault g_timerFault = TimerFault::kNone;
// The poll of every wait that watches this descriptor fails.
int g_pollFailsWith = -1;

}  // namespace

// The system's calls, with a fault put in where a test asks for one. Defined in the test itself,
// so that the layer's calls, and the libraries', come here first.
extern "C" int timerfd_create(clockid_t clock, int flags) __THROW {
  if (g_timerFault == TimerFault::kCreate) {
    errno = EMFILE;
    return -1;
  }
  return static_cast<int>(syscall(SYS_timerfd_create, clock, flags));
}

extern "C" int timerfd_settime(int fd, int flags, const itimerspec* value, itimerspec* old) __THROW {
  if (g_timerFault == TimerFault::kSettime) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(syscall(SYS_timerfd_settime, fd, flags, value, old));
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  const int failing = g_pollFailsWith;
  if (failing >= 0 && std::any_of(fds, fds + count, [failing](const pollfd& p) { return p.fd == failing; })) {
    errno = ENOMEM;
    return -1;
  }
  // The system call writes the time left back: the caller's stays as it was.
  timespec left{};
  if (timeout) left = *timeout;
  return static_cast<int>(syscall(SYS_ppoll, fds, count, timeout ? &left : nullptr, mask, _NSIG / 8));
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  timespec t{timeout / 1000, (timeout % 1000) * 1000000L};
  return ppoll(fds, count, timeout < 0 ? nullptr : &t, nullptr);
}

namespace {

using namespace std::chrono_literals;

constexpr int kTicks = 20;

// A window like the creature whose 10 ms timer ends it after kTicks ticks.
class Ticker : public CDialog {
 public:
  Ticker() : CDialog(IDD_CREATURE) {}
  int ticks = 0;

 protected:
  BOOL OnInitDialog() override {
    SetTimer(1, 10, nullptr);
    return CDialog::OnInitDialog();
  }
  void OnTimer(UINT_PTR) {
    if (++ticks == kTicks) EndDialog(IDOK);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Ticker, CDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

// Runs a ticker; past a deadline it is ended with IDCANCEL.
INT_PTR RunTicker(Ticker& ticker) {
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&ticker] { ticker.EndDialog(IDCANCEL); });
  deadline.start(5000);
  return ticker.DoModal();
}

// The lines the program wrote on the standard error, its name first.
std::vector<std::string> ReportedLines(const std::string& captured) {
  std::vector<std::string> lines;
  std::istringstream in(captured);
  const std::string prefix = std::string(pom::ProgramName()) + ": ";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// Two windows with a timer, one after the other, the second after the fault was told: whether
// each ran to its last tick, and the lines told meanwhile.
struct TwoRuns {
  std::string failed;  // empty when both ended by their ticks
  std::vector<std::string> lines;
};

TwoRuns RunTwoTickers() {
  ::testing::internal::CaptureStderr();
  TwoRuns runs;
  for (int i = 0; i < 2; ++i) {
    Ticker ticker;
    if (RunTicker(ticker) == IDOK) continue;
    runs.failed += "run " + std::to_string(i + 1) + " ended after " + std::to_string(ticker.ticks) + " ticks; ";
  }
  runs.lines = ReportedLines(::testing::internal::GetCapturedStderr());
  return runs;
}

// A descriptor of the layer's own that makes the wait's poll fail while it is watched.
struct PollBreaker {
  int fds[2] = {-1, -1};
  PollBreaker() {
    if (pipe(fds) != 0) std::abort();
    pom::qt::QtWait::Watch(
        fds[0], [](void*) {}, nullptr);
    g_pollFailsWith = fds[0];
  }
  ~PollBreaker() {
    g_pollFailsWith = -1;
    pom::qt::QtWait::Unwatch(fds[0]);
    close(fds[0]);
    close(fds[1]);
  }
};

struct FaultRow {
  const char* name;
  TimerFault timer;
  bool poll;  // the wait's poll fails
  const char* said;
};

void PrintTo(const FaultRow& r, std::ostream* os) { *os << r.name; }

class SystemFault : public ::testing::TestWithParam<FaultRow> {
 protected:
  void TearDown() override { g_timerFault = TimerFault::kNone; }
};

TEST_P(SystemFault, IsToldOnceAndTheWindowsTicksGoOnToTheirEnd) {
  if (RanInAFreshProcess()) return;
  const FaultRow& row = GetParam();
  RealBackend real({XSession::Options{}, "reported_failures", true});
  g_timerFault = row.timer;
  std::optional<PollBreaker> breaker;
  if (row.poll) breaker.emplace();
  const TwoRuns runs = RunTwoTickers();
  EXPECT_EQ(runs.failed, "");
  ASSERT_EQ(runs.lines.size(), 1u) << Joined(runs.lines);
  EXPECT_NE(runs.lines[0].find(row.said), std::string::npos) << runs.lines[0];
}

// Without a timerfd the toolkit's timer stands in; when the wait's poll fails, the toolkit's own
// loop runs the dialog.
INSTANTIATE_TEST_SUITE_P(Table, SystemFault,
                         ::testing::Values(FaultRow{"NoTimerfd", TimerFault::kCreate, false, "timerfd_create failed"},
                                           FaultRow{"TimerfdNotSet", TimerFault::kSettime, false,
                                                    "timerfd_settime failed"},
                                           FaultRow{"PollFails", TimerFault::kNone, true, "poll failed"}),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });

TEST(XErrors, EachKindTheServerRefusesIsToldOnceWithItsRequestAndAWindowGoneIsNot) {
  if (RanInAFreshProcess()) return;
  RealBackend real({XSession::Options{}, "reported_failures", true});
  pom::x::XDisplay* display = pom::x::XDisplay::Get();
  ASSERT_NE(display, nullptr);
  xcb_connection_t* c = display->Connection();
  ::testing::internal::CaptureStderr();
  // Resources that were never made: twice a graphics context, once a pixmap, once a window.
  for (int i = 0; i < 2; ++i) xcb_free_gc(c, xcb_generate_id(c));
  xcb_free_pixmap(c, xcb_generate_id(c));
  xcb_map_window(c, xcb_generate_id(c));
  // A question answered after the errors: they are read on the way.
  POINT at;
  ASSERT_TRUE(display->WindowOrigin(display->Screen()->root, &at));
  const std::vector<std::string> lines = ReportedLines(::testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 2u) << Joined(lines);
  EXPECT_NE(lines[0].find("error 13 (GContext) on request 60.0"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("error 4 (Pixmap) on request 54.0"), std::string::npos) << lines[1];
}

struct NameRow {
  const char* name;
  const char* text;   // in the program's code page, UTF-8
  const char* type;   // of WM_NAME
  std::string bytes;  // of WM_NAME
};

void PrintTo(const NameRow& r, std::ostream* os) { *os << r.name; }

class WindowName : public ::testing::TestWithParam<NameRow> {};

// The property's type's name and its bytes.
std::pair<std::string, std::string> PropertyOf(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
  auto reply = pom::x::Take(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
  if (!reply || reply->type == XCB_NONE) return {};
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return {pom::x::AtomName(c, reply->type),
          std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())))};
}

TEST_P(WindowName, TheOlderNameIsLatin1WhereItCanBeAndTheNewerIsUtf8) {
  if (RanInAFreshProcess()) return;
  const NameRow& row = GetParam();
  RealBackend real({XSession::Options{}, "reported_failures", true});
  _setmbcp(_MB_CP_ANSI);
  pom::x::XDisplay* display = pom::x::XDisplay::Get();
  ASSERT_NE(display, nullptr);
  // Read on the session's own connection, as a window manager would.
  xcb_connection_t* c = real.Session().Connection();
  const xcb_window_t id = xcb_generate_id(display->Connection());
  xcb_create_window(display->Connection(), XCB_COPY_FROM_PARENT, id, display->Screen()->root, 0, 0, 10, 10, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  pom::x::SetWindowName(*display, id, CString(row.text));
  // A round trip: the server has then done the requests before, whoever asks next.
  POINT at;
  ASSERT_TRUE(display->WindowOrigin(id, &at));
  const auto old = PropertyOf(c, id, XCB_ATOM_WM_NAME);
  EXPECT_EQ(old.first, row.type);
  EXPECT_EQ(old.second, row.bytes);
  const auto newer = PropertyOf(c, id, pom::x::InternAtom(c, "_NET_WM_NAME"));
  EXPECT_EQ(newer.first, "UTF8_STRING");
  EXPECT_EQ(newer.second, row.text);
  xcb_destroy_window(display->Connection(), id);
  display->Flush();
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowName,
    ::testing::Values(NameRow{"Ascii", "Pom", "STRING", "Pom"}, NameRow{"Latin1", "Caf\xc3\xa9", "STRING", "Caf\xe9"},
                      NameRow{"Japanese", "\xe3\x83\x9d\xe3\x83\xa0", "UTF8_STRING", "\xe3\x83\x9d\xe3\x83\xa0"}),
    [](const ::testing::TestParamInfo<NameRow>& info) { return std::string(info.param.name); });

}  // namespace
