// The program on the headless backend when the start directory, po.x or the desktop do not
// behave: each row arranges the fault, runs the program from its start through a confirmed
// settings dialog (a wait of 5 minutes), and checks what the user sees (no box, the wait the
// dialog opens with, the countdown armed and the creature hidden) and what is kept on disk.
// The faults of the load and the save alone are in settings_file_test.cpp.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "creature/creature_dlg.h"
#include "platform/file.h"
#include "platform/report.h"
#include "tests/support/fake_media.h"
#include "tests/support/file_privileges.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kFifteen = "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\n\r\n";
const std::string kFive = "[ WaitTime ] =\r\n5\r\n\r\n[ WavFile ] =\r\n\r\n";
constexpr std::size_t kHundredMegabytes = 100u << 20;

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Bytes no settings text has: no zero byte, no line end; a fixed megabyte over and over.
std::string Binary(std::size_t size) {
  std::string block(1u << 20, '\0');
  std::minstd_rand next(7);
  for (char& c : block) c = static_cast<char>(0x80 | (next() & 0x7F));
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) bytes += block.substr(0, size - bytes.size());
  return bytes;
}

// Sets or clears the file's immutable flag; false where the file system or the rights allow none.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

struct FaultRow {
  const char* name;
  std::function<bool(const TempDir&)>
      before;  // the start directory as the program finds it; false: cannot be made here
  std::function<void(const TempDir&)> between;  // while the settings dialog is up
  const char* shownWait;                        // in the dialog's edit box when it opens
  std::function<void(const TempDir&)> kept;     // checks the directory after the confirmed dialog
  const char* told;                             // the cause the box after the dialog gives; none: the values were saved
  bool asUser = false;                          // subject to file permissions, also as root
  bool trayAvailable = true;
  std::function<void(const TempDir&)> after = [](const TempDir&) {};
};

void PrintTo(const FaultRow& r, std::ostream* os) { *os << r.name; }

bool Nothing(const TempDir&) { return true; }

auto PoXIs(const std::string& bytes) {
  return [bytes](const TempDir& d) {
    EXPECT_EQ(d.Read("po.x"), bytes);
    EXPECT_EQ(ModeOf(d.File("po.x")) & 0222, 0u) << "read-only";
  };
}

auto LinkStays(const std::string& target) {
  return [target](const TempDir& d) {
    EXPECT_TRUE(S_ISLNK(ModeOf(d.File("po.x"))));
    EXPECT_EQ(fs::read_symlink(d.File("po.x")).string(), target);
  };
}

// The disk refuses every write of the save's new file with the error.
template <int kError>
long long Refused(int, const void*, std::size_t, long long) {
  errno = kError;
  return -1;
}

auto DiskRefuses(long long (*writeAt)(int, const void*, std::size_t, long long)) {
  return [writeAt](const TempDir& d) {
    d.Write("po.x", kFifteen);
    pom::CarefulFileCalls().writeAt = writeAt;
    return ::chmod(d.File("po.x").c_str(), 0444) == 0;
  };
}

void DiskWorks(const TempDir&) { pom::CarefulFileCalls() = pom::SystemFileCalls(); }

int g_holder = -1;

const FaultRow kRows[] = {
    {"StartDirectoryNotWritableWithoutPoX",
     [](const TempDir& d) { return ::chmod(d.Path().c_str(), 0555) == 0; },
     {},
     "0",
     [](const TempDir& d) { EXPECT_FALSE(fs::exists(d.File("po.x"))); },
     "書き込みが許可されていません。",
     true},
    {"StartDirectoryNotWritableWithPoX",
     [](const TempDir& d) {
       d.Write("po.x", kFifteen);
       return ::chmod(d.Path().c_str(), 0555) == 0;
     },
     // The file is rewritten where it is, as no new file can take its place.
     {},
     "15",
     PoXIs(kFive),
     nullptr,
     true},
    {"StartDirectoryRemovedWhileRunning", Nothing, [](const TempDir& d) { fs::remove_all(d.Path()); }, "0",
     [](const TempDir& d) { EXPECT_FALSE(fs::exists(d.Path())); }, "フォルダーが見つかりません。"},
    {"HundredMegabytesOfBinary",
     [](const TempDir& d) {
       d.Write("po.x", Binary(kHundredMegabytes));
       return true;
     },
     // Until the confirmed save, the file is only read, never rewritten.
     [](const TempDir& d) { EXPECT_EQ(fs::file_size(d.File("po.x")), kHundredMegabytes); }, "0", PoXIs(kFive), nullptr},
    {"SettingsFollowedByHundredMegabytesOfBinary",
     [](const TempDir& d) {
       d.Write("po.x", kFifteen + Binary(kHundredMegabytes));
       return true;
     },
     {},
     "15",
     PoXIs(kFive),
     nullptr},
    {"RemovedBetweenLoadAndSave",
     [](const TempDir& d) {
       d.Write("po.x", kFifteen);
       return true;
     },
     [](const TempDir& d) { fs::remove(d.File("po.x")); }, "15", PoXIs(kFive), nullptr},
    {"ReplacedByADirectoryBetweenLoadAndSave",
     [](const TempDir& d) {
       d.Write("po.x", kFifteen);
       return true;
     },
     [](const TempDir& d) {
       fs::remove(d.File("po.x"));
       fs::create_directory(d.File("po.x"));
     },
     "15", [](const TempDir& d) { EXPECT_TRUE(fs::is_directory(d.File("po.x"))); },
     "po.x が、フォルダーなど、ファイルでないものになっています。"},
    {"MadeImmutableByTheUser",
     [](const TempDir& d) {
       d.Write("po.x", kFifteen);
       return SetImmutable(d.File("po.x"), true);
     },
     {},
     "15",
     [](const TempDir& d) {
       EXPECT_EQ(d.Read("po.x"), kFifteen);
       EXPECT_EQ(std::distance(fs::directory_iterator(d.Path()), fs::directory_iterator()), 1)
           << "a file left beside it";
     },
     "書き込みが許可されていません。",
     false,
     true,
     [](const TempDir& d) { SetImmutable(d.File("po.x"), false); }},
    {"HeldByAnotherProgram",
     [](const TempDir& d) {
       d.Write("po.x", kFifteen);
       g_holder = ::open(d.File("po.x").c_str(), O_RDONLY);
       return g_holder >= 0 && ::flock(g_holder, LOCK_SH) == 0 && ::chmod(d.File("po.x").c_str(), 0444) == 0;
     },
     {},
     "15",
     PoXIs(kFifteen),
     "ほかのプログラムが po.x を使っています。",
     false,
     true,
     [](const TempDir&) {
       ::close(g_holder);
       g_holder = -1;
     }},
    {"DiskFull",
     DiskRefuses(&Refused<ENOSPC>),
     {},
     "15",
     PoXIs(kFifteen),
     "ディスクに空きがありません。",
     false,
     true,
     DiskWorks},
    {"FileSizeLimitBelowTheNewText",
     DiskRefuses(&Refused<EFBIG>),
     {},
     "15",
     PoXIs(kFifteen),
     "ファイルの大きさの上限を超えます。",
     false,
     true,
     DiskWorks},
    {"DiskFailsAWrite",
     DiskRefuses(&Refused<EIO>),
     {},
     "15",
     PoXIs(kFifteen),
     "ディスクの読み書きに失敗しました。",
     false,
     true,
     DiskWorks},
    {"DanglingLinkIntoAMissingDirectory",
     [](const TempDir& d) {
       fs::create_symlink("gone/po.x", d.File("po.x"));
       return true;
     },
     {},
     "0",
     LinkStays("gone/po.x"),
     "フォルダーが見つかりません。"},
    {"LinkLoop",
     [](const TempDir& d) {
       fs::create_symlink("po.x", d.File("po.x"));
       return true;
     },
     {},
     "0",
     LinkStays("po.x"),
     "リンクをたどりきれません。"},
    {"LinkToADirectory",
     [](const TempDir& d) {
       fs::create_directory(d.File("store"));
       fs::create_symlink("store", d.File("po.x"));
       return true;
     },
     {},
     "0",
     [](const TempDir& d) {
       LinkStays("store")(d);
       EXPECT_EQ(fs::directory_iterator(d.File("store")), fs::directory_iterator());
     },
     "po.x が、フォルダーなど、ファイルでないものになっています。"},
    {"NoNotificationArea", Nothing, {}, "0", PoXIs(kFive), nullptr, false, false},
};

class Fault : public SystemTest, public ::testing::WithParamInterface<FaultRow> {
 protected:
  // Also when a row stopped before its own undoing.
  void TearDown() override {
    pom::CarefulFileCalls() = pom::SystemFileCalls();
    if (g_holder >= 0) ::close(g_holder);
    g_holder = -1;
  }

  TempDir dir;
  FakeMedia media;
};

TEST_P(Fault, ProgramGoesOnAndTellsASaveThatKeptTheOldFile) {
  const FaultRow& row = GetParam();
  if (!row.before(dir)) GTEST_SKIP() << "the fault cannot be made here";
  ui.trayAvailable = row.trayAvailable;
  std::optional<WithoutFilePrivileges> asUser;
  if (row.asUser) asUser.emplace();

  CCreatureDlg creature;
  app.m_pMainWnd = &creature;
  HWND window = nullptr;
  ui.Then([&] {
    window = creature.m_hWnd;
    creature.SendMessage(WM_COMMAND, IDM_SETTINGS, 0);
  });
  ui.Tick();
  ui.Then([&] {
    ASSERT_EQ(ui.dialogsOpened.back(), static_cast<UINT>(IDD_SETTINGS));
    EXPECT_EQ(pom::FindChild(ui.InnermostDialog(), IDC_WAIT_MINUTES)->text, row.shownWait);
    if (row.between) row.between(dir);
  });
  ui.Type(IDC_WAIT_MINUTES, "5").Click(IDOK);
  const auto goesOn = [&] {
    EXPECT_EQ(creature.m_waitMinutes, 5) << "the program goes on with the confirmed settings";
    EXPECT_EQ(creature.m_alarmTime, ui.now / 1000 + 300);
    EXPECT_FALSE(creature.IsWindowVisible());
  };
  if (row.told) {
    // After the dialog, with the countdown already running.
    ui.Then([&] {
      EXPECT_EQ(ui.Innermost(), pom::headless::LoopKind::MessageBox);
      EXPECT_EQ(ui.LoopDepth(), 2) << "the settings dialog is still open";
      goesOn();
    });
    ui.AnswerBox();
  }
  ui.Then([&] {
    goesOn();
    creature.PostMessage(WM_COMMAND, IDM_EXIT, 0);
  });
  creature.DoModal();
  asUser.reset();
  row.after(dir);

  if (row.told) {
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, std::string("設定を po.x に保存できませんでした。\r\n( ") + row.told +
                                    " )\r\n設定は、Pom を終了するまで有効です。");
    EXPECT_EQ(ui.boxes[0].caption, pom::ProgramName());
    EXPECT_EQ(ui.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(ui.boxes[0].owner, window) << "owned by the creature";
  } else {
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front().text;
  }
  EXPECT_EQ(ui.PendingSteps(), 0u);
  row.kept(dir);
}

INSTANTIATE_TEST_SUITE_P(Rows, Fault, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
