// The notification-area record: the icon goes out only when it differs from the one sent last.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/constants.h"
#include "platform/gdi.h"
#include "tray/tray_record.h"

namespace {

struct IconCall {
  const char* name;
  // Indexes into the test's array of handles.
  int icons[3];  // 0 null, 1 or 2 one of two icons; the calls in order
  bool iconSent[3];
};

// In the third case the last call sends nothing: the null in between has not replaced the
// remembered icon. In the fourth, the leading null leaves nothing remembered, so the first real
// icon goes out.
const IconCall kCalls[] = {
    {"SameIconTwice", {1, 1, 1}, {true, false, false}},
    {"AnotherIconThenTheFirstAgain", {1, 2, 1}, {true, true, true}},
    {"NullNeverSentNorRemembered", {1, 0, 1}, {true, false, false}},
    {"NullFirst", {0, 1, 1}, {false, true, false}},
};

void PrintTo(const IconCall& c, std::ostream* os) { *os << c.name; }

class TrayRecord : public ::testing::TestWithParam<IconCall> {};

TEST_P(TrayRecord, SendsTheIconOnlyWhenItDiffersFromTheLastSent) {
  HICON__ a{}, b{};
  HICON icons[] = {nullptr, &a, &b};
  // BuildTrayRecord reads and updates this through the pointer. It is declared outside the loop
  // because it carries the last icon sent from one call to the next.
  HICON last = nullptr;
  for (int i = 0; i < 3; ++i) {
    const HICON icon = icons[GetParam().icons[i]];
    const NOTIFYICONDATA data = BuildTrayRecord(nullptr, icon, nullptr, &last);
    EXPECT_EQ((data.uFlags & NIF_ICON) != 0, GetParam().iconSent[i]) << "call " << i + 1;
    // When the flag is off the handle must be null too, even though an icon was passed in.
    EXPECT_EQ(data.hIcon, GetParam().iconSent[i] ? icon : nullptr) << "call " << i + 1;
    // The message flag does not depend on the icon and is set on every call.
    EXPECT_EQ(data.uFlags & NIF_MESSAGE, static_cast<UINT>(NIF_MESSAGE)) << "call " << i + 1;
  }
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Calls, TrayRecord, ::testing::ValuesIn(kCalls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
