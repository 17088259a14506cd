// The notification-area icon's rules, kept once in the portable shell: add, modify and delete of
// the one icon, what a failed add leaves, and where its clicks go.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/message_queue.h"
#include "platform/notification_area.h"
#include "tests/support/system_fixture.h"

namespace {

// Bare records, not created windows or loaded icons: the tests compare only their addresses.
HWND__ g_window;
HWND__ g_other;
HICON__ g_first{1, nullptr};
HICON__ g_second{2, nullptr};

// One Shell_NotifyIcon call, with the state of the area before it and the return value expected
// from it.
struct Call {
  DWORD message;
  HWND window;
  UINT id;
  UINT flags;
  HICON icon;
  const char* tip;
  bool areaThere;  // whether the notification area takes an icon at this call
  BOOL result;
};

// The calls run in order, and the other fields say what Icon() must show after the last one. The
// identifier, icon and tip are compared only where iconThere is true.
struct Row {
  const char* what;
  std::vector<Call> calls;
  bool iconThere;
  UINT id;
  HICON icon;
  const char* tip;
};

constexpr UINT kAll = NIF_MESSAGE | NIF_ICON | NIF_TIP;

// Each row opens with an add that counts on an area without an icon. Calls that must be refused
// carry values unlike the first add's, so one wrongly taken would show in the final icon.
const Row kRows[] = {
    {"an add puts the icon there",
     {{NIM_ADD, &g_window, 100, kAll, &g_first, "a", true, TRUE}},
     true,
     100,
     &g_first,
     "a"},
    {"a failed add leaves no icon, and nothing tries again when the area comes",
     {{NIM_ADD, &g_window, 100, kAll, &g_first, "a", false, FALSE},
      {NIM_MODIFY, &g_window, 100, NIF_TIP, nullptr, "b", true, FALSE},
      {NIM_DELETE, &g_window, 100, NIF_MESSAGE, nullptr, nullptr, true, FALSE}},
     false,
     0,
     nullptr,
     nullptr},
    {"a second add is refused and the first icon stays",
     {{NIM_ADD, &g_window, 100, kAll, &g_first, "a", true, TRUE},
      {NIM_ADD, &g_other, 101, kAll, &g_second, "b", true, FALSE}},
     true,
     100,
     &g_first,
     "a"},
    {"a modify of another window or identifier changes nothing",
     {{NIM_ADD, &g_window, 100, kAll, &g_first, "a", true, TRUE},
      {NIM_MODIFY, &g_other, 100, kAll, &g_second, "b", true, FALSE},
      {NIM_MODIFY, &g_window, 101, kAll, &g_second, "b", true, FALSE}},
     true,
     100,
     &g_first,
     "a"},
    {"a modify without the icon flag keeps the picture and takes the tip",
     {{NIM_ADD, &g_window, 100, kAll, &g_first, "a", true, TRUE},
      {NIM_MODIFY, &g_window, 100, NIF_MESSAGE | NIF_TIP, &g_second, "b", true, TRUE}},
     true,
     100,
     &g_first,
     "b"},
    {"a modify with the icon flag takes the picture and keeps the tip",
     {{NIM_ADD, &g_window, 100, kAll, &g_first, "a", true, TRUE},
      {NIM_MODIFY, &g_window, 100, NIF_MESSAGE | NIF_ICON, &g_second, "b", true, TRUE}},
     true,
     100,
     &g_second,
     "a"},
    {"a delete of another identifier leaves the icon; its own removes it",
     {{NIM_ADD, &g_window, 100, kAll, &g_first, "a", true, TRUE},
      {NIM_DELETE, &g_window, 101, NIF_MESSAGE, nullptr, nullptr, true, FALSE},
      {NIM_DELETE, &g_window, 100, NIF_MESSAGE, nullptr, nullptr, true, TRUE}},
     false,
     0,
     nullptr,
     nullptr},
    {"after a delete a new add is taken",
     {{NIM_ADD, &g_window, 100, kAll, &g_first, "a", true, TRUE},
      {NIM_DELETE, &g_window, 100, NIF_MESSAGE, nullptr, nullptr, true, TRUE},
      {NIM_ADD, &g_window, 100, kAll, &g_second, "c", true, TRUE}},
     true,
     100,
     &g_second,
     "c"},
};

// Fills in the window, identifier and icon whatever the flags say, so the flags alone must decide
// what a call changes. A modify with NIF_MESSAGE | NIF_TIP still carries &g_second, yet the
// picture must stay &g_first.
NOTIFYICONDATA Record(const Call& c) {
  NOTIFYICONDATA data{};
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = c.window;
  data.uID = c.id;
  data.uFlags = c.flags;
  data.uCallbackMessage = WM_USER + 500;
  data.hIcon = c.icon;
  // strcpy cannot take null; a call without a tip keeps the empty one from the zeroed record.
  if (c.tip) std::strcpy(data.szTip, c.tip);
  return data;
}

class NotificationAreaRules : public SystemTest, public ::testing::WithParamInterface<Row> {};

TEST_P(NotificationAreaRules, KeepTheOneIconByItsWindowAndIdentifier) {
  const Row& row = GetParam();
  SCOPED_TRACE(row.what);
  for (std::size_t i = 0; i < row.calls.size(); ++i) {
    const Call& c = row.calls[i];
    // Set anew before each call, as the area may come or go within a row: in the failed add's row
    // it is missing for the add and there for the modify and delete.
    ui.trayAvailable = c.areaThere;
    NOTIFYICONDATA data = Record(c);
    EXPECT_EQ(Shell_NotifyIcon(c.message, &data), c.result) << "call " << i;
  }
  const NOTIFYICONDATA* icon = pom::TheNotificationArea().Icon();
  // Stops the test on a mismatch, so past this point a null icon is the expected end of a row that
  // leaves none.
  ASSERT_EQ(icon != nullptr, row.iconThere);
  if (!icon) return;
  EXPECT_EQ(icon->uID, row.id);
  EXPECT_EQ(icon->hIcon, row.icon);
  EXPECT_STREQ(icon->szTip, row.tip);
}

// Test names cannot hold the spaces of the row's sentence, so the name is the index and
// SCOPED_TRACE shows the sentence on a failure.
INSTANTIATE_TEST_SUITE_P(Calls, NotificationAreaRules, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

class NotificationAreaClicks : public SystemTest {
 protected:
  // Takes what was posted since the last look.
  std::vector<pom::PostedMessage> Posted() {
    std::vector<pom::PostedMessage> all;
    // TakePosted removes what it returns and the loop ends when it finds nothing more, so a second
    // look sees only newer messages.
    for (pom::PostedMessage m; pom::TakePosted(&m);) all.push_back(m);
    return all;
  }
};

TEST_F(NotificationAreaClicks, GoToTheIconsWindowAsItsCallbackOnlyWhileTheIconIsThere) {
  // Record reads neither of the last two values; here the area's state is whatever the fixture
  // starts with.
  NOTIFYICONDATA data = Record(Call{NIM_ADD, &g_window, 100, kAll, &g_first, "", true, TRUE});
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
  // Empties the queue, so that the one message counted below can only come from the click.
  Posted();
  pom::TheNotificationArea().Clicked(WM_RBUTTONUP);
  const auto posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].window, &g_window);
  EXPECT_EQ(posted[0].message, static_cast<UINT>(WM_USER + 500));
  // The callback carries the icon's identifier in wParam and the mouse message in lParam.
  EXPECT_EQ(posted[0].wParam, 100u);
  EXPECT_EQ(posted[0].lParam, static_cast<LPARAM>(WM_RBUTTONUP));

  // Window and identifier stay as they were added, which the delete needs to find the icon.
  data.uFlags = NIF_MESSAGE;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &data));
  // The same click as before: with the icon gone there is no window to post to, so the queue must
  // stay empty.
  pom::TheNotificationArea().Clicked(WM_RBUTTONUP);
  EXPECT_TRUE(Posted().empty());
}

}  // namespace
