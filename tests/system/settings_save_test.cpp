// The save of po.x when the disk refuses it, and what the replacement keeps of the old file. A
// po.x with a second hard link is rewritten where it is; a write, flush or cut that fails there,
// a full file system or the file-size limit must leave the old bytes (both links), read-only. A
// replacement must give the new file the old one's group, access list and extended attributes,
// and report a failure only while the name still holds the old bytes.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "settings/settings_file.h"
#include "tests/support/file_privileges.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Text(int wait, const std::string& path) {
  return "[ WaitTime ] =\r\n" + std::to_string(wait) + "\r\n\r\n[ WavFile ] =\r\n" + path + "\r\n";
}

// A path that makes the text longer than one page of the file system.
const std::string kLongPath = "/" + std::string(4200, 'w') + ".wav";

struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// A file's bytes as a failure shows them: the long path would fill the screen.
std::string Shown(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes \"" + bytes.substr(0, 48) + (bytes.size() > 48 ? "...\"" : "\"");
}

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

const char* SavedName(SettingsSaved saved) {
  switch (saved) {
    case SettingsSaved::kReplaced:
      return "replaced";
    case SettingsSaved::kRewritten:
      return "rewritten";
    case SettingsSaved::kKept:
      return "old file kept";
  }
  return "?";
}

// One system call of the careful writes fails once, as a failing disk makes it; the calls after
// it (those that put the old bytes back among them) work.
namespace once {

int g_state = 0;

long long WriteHalfThenEio(int fd, const void* buffer, std::size_t count, long long offset) {
  if (g_state == 0 && count > 1) {
    g_state = 1;
    return ::pwrite(fd, buffer, count / 2, offset);
  }
  if (g_state == 1) {
    g_state = 2;
    errno = EIO;
    return -1;
  }
  return ::pwrite(fd, buffer, count, offset);
}

int SyncEio(int fd) {
  if (g_state++ == 0) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}

int TruncateEio(int fd, long long length) {
  if (g_state++ == 0) {
    errno = EIO;
    return -1;
  }
  return ::ftruncate(fd, length);
}

int AllocateNoSpace(int fd, long long offset, long long length) {
  if (g_state++ == 0) return ENOSPC;
  return ::posix_fallocate(fd, offset, length);
}

// The descriptor goes as a real close makes it go, with the error a network file system reports.
int CloseEio(int fd) {
  ::close(fd);
  errno = EIO;
  return -1;
}

}  // namespace once

// A disk that takes the first N bytes written and nothing after, as a failing disk or a file
// server that went away does: the write that goes past them stops there, every later write
// fails, and so does every flush; cutting a file to a length still works.
namespace cut {

std::size_t g_budget = 0;
bool g_cut = false;

long long WriteUpTo(int fd, const void* buffer, std::size_t count, long long offset) {
  if (g_cut || g_budget == 0) {
    g_cut = true;
    errno = EIO;
    return -1;
  }
  const std::size_t n = std::min(count, g_budget);
  const ssize_t written = ::pwrite(fd, buffer, n, offset);
  if (written > 0) g_budget -= static_cast<std::size_t>(written);
  return written;
}

int Sync(int fd) {
  if (g_cut) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}

}  // namespace cut

class SettingsSave : public ::testing::Test {
 protected:
  void TearDown() override {
    pom::CarefulFileCalls() = pom::SystemFileCalls();
    if (!m_mounted.empty()) ::umount2(m_mounted.c_str(), MNT_DETACH);
  }

  SettingsSaved Save(const std::string& folder, int wait, const std::string& path) {
    return SaveSettingsFile(folder.c_str(), {wait, path.c_str()});
  }

  // po.x with the text and a second hard link, read-only, in the folder.
  static void LinkedPoX(const std::string& folder, const std::string& text) {
    const std::string po = folder + "/po.x";
    ::unlink(po.c_str());
    ::unlink((folder + "/po-link").c_str());
    const int fd = ::open(po.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    ASSERT_EQ(::chmod(po.c_str(), 0444), 0);
    ASSERT_EQ(::link(po.c_str(), (folder + "/po-link").c_str()), 0);
  }

  // A small file system of its own at dir/name, seen by this process alone; nothing when the
  // test may not mount one.
  std::optional<std::string> MountSmallFileSystem(const std::string& name, const char* size) {
    const std::string at = dir.File(name);
    fs::create_directory(at);
    if (::unshare(CLONE_NEWNS) != 0) return std::nullopt;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::nullopt;
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) return std::nullopt;
    m_mounted = at;
    return at;
  }

  TempDir dir;

 private:
  std::string m_mounted;
};

// The careful writes' calls with one of them changed.
pom::FileCalls With(void (*change)(pom::FileCalls&)) {
  pom::FileCalls calls = pom::SystemFileCalls();
  change(calls);
  return calls;
}

// A save in place that cannot complete: each row arranges the fault once po.x is there (false:
// it cannot be made here) and undoes it.
struct InPlaceFault {
  const char* name;
  std::string oldPath, newPath;  // the settings before and the ones the save is given
  std::function<bool(const std::string& folder)> arrange;
  std::function<void(const std::string& folder)> undo = [](const std::string&) {};
  bool smallFileSystem = false;  // po.x on a file system of 64 KiB mounted for the test
};

void PrintTo(const InPlaceFault& r, std::ostream* os) { *os << r.name; }

// A fault in one of the careful writes' calls: the fixture puts the system's calls back.
std::function<bool(const std::string&)> Failing(void (*change)(pom::FileCalls&)) {
  return [change](const std::string&) {
    pom::CarefulFileCalls() = With(change);
    return true;
  };
}

struct rlimit g_savedLimit;
int g_heldOpen = -1;

const InPlaceFault kInPlaceFaults[] = {
    {"FileSizeLimitBelowTheNewText", "", "a-path-long-enough-to-pass-the-limit.wav",
     [](const std::string&) {
       // The program ignores the signal the limit raises, so that the write fails instead.
       std::signal(SIGXFSZ, SIG_IGN);
       ::getrlimit(RLIMIT_FSIZE, &g_savedLimit);
       struct rlimit tight = g_savedLimit;
       tight.rlim_cur = 40;
       return ::setrlimit(RLIMIT_FSIZE, &tight) == 0;
     },
     [](const std::string&) {
       ::setrlimit(RLIMIT_FSIZE, &g_savedLimit);
       std::signal(SIGXFSZ, SIG_DFL);
     }},
    // The new text needs a second page, which the full file system does not have.
    {"FullFileSystem", "", kLongPath,
     [](const std::string& folder) {
       const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
       const std::string block(4096, 'f');
       while (fd >= 0 && ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
       }
       return fd >= 0 && ::close(fd) == 0;
     },
     [](const std::string& folder) { ::unlink((folder + "/filler").c_str()); }, true},
    {"WriteFailsHalfwayWithEio", "old.wav", "a-longer-path-than-the-old-one.wav",
     Failing([](pom::FileCalls& c) { c.writeAt = &once::WriteHalfThenEio; })},
    {"WriteOfAShorterTextFailsHalfwayWithEio", "a-longer-path-than-the-new-one.wav", "new.wav",
     Failing([](pom::FileCalls& c) { c.writeAt = &once::WriteHalfThenEio; })},
    {"FlushFailsWithEio", "old.wav", "a-longer-path-than-the-old-one.wav",
     Failing([](pom::FileCalls& c) { c.sync = &once::SyncEio; })},
    {"CutToTheShorterTextFails", "a-longer-path-than-the-new-one.wav", "new.wav",
     Failing([](pom::FileCalls& c) { c.truncate = &once::TruncateEio; })},
    {"NoRoomForTheNewLength", "old.wav", "a-longer-path-than-the-old-one.wav",
     Failing([](pom::FileCalls& c) { c.allocate = &once::AllocateNoSpace; })},
    // A reader that denies writing: the open after the attribute was lifted is refused.
    {"HeldByAnotherProgram", "old.wav", "new.wav",
     [](const std::string& folder) {
       g_heldOpen = ::open((folder + "/po.x").c_str(), O_RDONLY);
       return g_heldOpen >= 0 && ::flock(g_heldOpen, LOCK_SH) == 0;
     },
     [](const std::string&) {
       ::close(g_heldOpen);
       g_heldOpen = -1;
     }},
};

class InPlaceSaveFault : public SettingsSave, public ::testing::WithParamInterface<InPlaceFault> {};

TEST_P(InPlaceSaveFault, KeepsTheOldBytesInBothLinksReadOnly) {
  const InPlaceFault& row = GetParam();
  std::string folder = dir.Path();
  if (row.smallFileSystem) {
    const auto mounted = MountSmallFileSystem("small", "64k");
    if (!mounted) GTEST_SKIP() << "needs to mount a small tmpfs (root, or CAP_SYS_ADMIN)";
    folder = *mounted;
  }
  once::g_state = 0;
  const std::string old = Text(15, row.oldPath);
  ASSERT_NO_FATAL_FAILURE(LinkedPoX(folder, old));
  const ino_t inode = StatOf(folder + "/po.x").st_ino;
  if (!row.arrange(folder)) GTEST_SKIP() << "the fault cannot be made here";

  const SettingsSaved saved = Save(folder, 30, row.newPath);
  row.undo(folder);
  pom::CarefulFileCalls() = pom::SystemFileCalls();

  EXPECT_STREQ(SavedName(saved), SavedName(SettingsSaved::kKept));
  const std::string now = ReadFile(folder + "/po.x"), linked = ReadFile(folder + "/po-link");
  EXPECT_TRUE(now == old) << "po.x holds " << Shown(now);
  EXPECT_TRUE(linked == old) << "the other link holds " << Shown(linked);
  const struct stat after = StatOf(folder + "/po.x");
  EXPECT_EQ(after.st_ino, inode);
  EXPECT_EQ(after.st_mode & 07777, 0444u) << std::oct << (after.st_mode & 07777);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"po-link", "po.x"})) << "something was left beside it";

  // Once the fault is gone, the next save rewrites it.
  EXPECT_STREQ(SavedName(Save(folder, 30, row.newPath)), SavedName(SettingsSaved::kRewritten));
  EXPECT_TRUE(ReadFile(folder + "/po-link") == Text(30, row.newPath)) << Shown(ReadFile(folder + "/po-link"));
  EXPECT_EQ(StatOf(folder + "/po.x").st_mode & 07777, 0444u);
}

INSTANTIATE_TEST_SUITE_P(Rows, InPlaceSaveFault, ::testing::ValuesIn(kInPlaceFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Cut after every number of bytes the new text has: both links hold the old settings where the
// cut came before the first byte that differs, the new ones where it came after the last, and
// otherwise nothing, which reads as the defaults; never the new text's beginning over the old
// one's end (old 12345, new 86000: "86345").
TEST_F(SettingsSave, InPlaceACutWriteLeavesTheOldSettingsOrNoneNeverAMix) {
  struct Row {
    const char* what;
    int oldWait;
    std::string oldPath;
    int newWait;
    std::string newPath;
  };
  const Row rows[] = {
      {"as long", 12345, "bell.wav", 86000, "bell.wav"},
      {"longer", 5, "old.wav", 10, "a-longer-path-than-the-old-one.wav"},
      {"shorter", 15, "a-longer-path-than-the-new-one.wav", 7, "new.wav"},
      {"longer than a page", 15, "old.wav", 30, kLongPath},
  };
  for (const Row& row : rows) {
    const std::string old = Text(row.oldWait, row.oldPath), fresh = Text(row.newWait, row.newPath);
    // Every cut in the first bytes, and from there on in steps that still meet both lines.
    for (std::size_t n = 0; n < fresh.size(); n += n < 64 ? 1 : 97) {
      SCOPED_TRACE(::testing::Message() << row.what << ", the disk takes " << n << " bytes");
      ASSERT_NO_FATAL_FAILURE(LinkedPoX(dir.Path(), old));
      const ino_t inode = StatOf(dir.File("po.x")).st_ino;
      cut::g_budget = n;
      cut::g_cut = false;
      pom::CarefulFileCalls() = With([](pom::FileCalls& c) {
        c.writeAt = &cut::WriteUpTo;
        c.sync = &cut::Sync;
      });
      CFileException error;
      const SettingsSaved saved = SaveSettingsFile(dir.Path().c_str(), {row.newWait, row.newPath.c_str()}, &error);
      pom::CarefulFileCalls() = pom::SystemFileCalls();

      EXPECT_STREQ(SavedName(saved), SavedName(SettingsSaved::kKept));
      EXPECT_EQ(error.m_cause, CFileException::hardIO);
      const std::string now = ReadFile(dir.File("po.x")), linked = ReadFile(dir.File("po-link"));
      // What the disk took over the old bytes, the file cut back to their length.
      std::string taken = old;
      taken.replace(0, std::min(n, old.size()), fresh, 0, std::min(n, old.size()));
      const bool newWhole = taken.compare(0, fresh.size(), fresh) == 0;
      const std::string expected = taken == old ? old : newWhole ? taken : "";
      EXPECT_TRUE(now == expected) << "po.x holds " << Shown(now);
      EXPECT_TRUE(linked == now) << "the other link holds " << Shown(linked);
      EXPECT_EQ(StatOf(dir.File("po.x")).st_ino, inode);
      EXPECT_EQ(StatOf(dir.File("po.x")).st_mode & 07777, 0444u)
          << std::oct << (StatOf(dir.File("po.x")).st_mode & 07777);
      EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"po-link", "po.x"}));
    }
  }
}

TEST_F(SettingsSave, InPlaceTheFileTakesTheNewLengthExactly) {
  struct Row {
    const char *what, *oldPath, *newPath;
  };
  const Row rows[] = {
      {"shorter", "a-longer-path-than-the-new-one.wav", "new.wav"},
      {"longer", "old.wav", "a-longer-path-than-the-old-one.wav"},
      {"as long", "old.wav", "new.wav"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_NO_FATAL_FAILURE(LinkedPoX(dir.Path(), Text(15, row.oldPath)));
    const ino_t inode = StatOf(dir.File("po.x")).st_ino;
    EXPECT_STREQ(SavedName(Save(dir.Path(), 30, row.newPath)), SavedName(SettingsSaved::kRewritten));
    EXPECT_EQ(dir.Read("po.x"), Text(30, row.newPath));
    EXPECT_EQ(dir.Read("po-link"), Text(30, row.newPath));
    EXPECT_EQ(StatOf(dir.File("po.x")).st_ino, inode);
    EXPECT_EQ(StatOf(dir.File("po.x")).st_mode & 07777, 0444u);
  }
}

// A network file system may tell only as the file closes that the bytes did not reach it.
TEST_F(SettingsSave, InPlaceACloseThatFailsCountsAsAFailure) {
  ASSERT_NO_FATAL_FAILURE(LinkedPoX(dir.Path(), Text(15, "old.wav")));
  pom::CarefulFileCalls() = With([](pom::FileCalls& c) { c.close = &once::CloseEio; });
  CFileException error;
  const SettingsSaved saved = SaveSettingsFile(dir.Path().c_str(), {30, "new.wav"}, &error);
  pom::CarefulFileCalls() = pom::SystemFileCalls();
  EXPECT_STREQ(SavedName(saved), SavedName(SettingsSaved::kKept));
  EXPECT_EQ(error.m_cause, CFileException::hardIO);
  EXPECT_EQ(StatOf(dir.File("po.x")).st_mode & 07777, 0444u);
}

// A failure of the replacement's own writes: the name still holds the old file, and nothing of
// the new one stays beside it.
struct ReplaceFault {
  const char* name;
  pom::FileCalls calls;
};

void PrintTo(const ReplaceFault& r, std::ostream* os) { *os << r.name; }

const ReplaceFault kReplaceFaults[] = {
    {"WriteFailsHalfwayWithEio", With([](pom::FileCalls& c) { c.writeAt = &once::WriteHalfThenEio; })},
    {"FlushFailsWithEio", With([](pom::FileCalls& c) { c.sync = &once::SyncEio; })},
    // A network file system reports a failed write-back at the close.
    {"CloseFailsWithEio", With([](pom::FileCalls& c) { c.close = &once::CloseEio; })},
};

class ReplacementFault : public SettingsSave, public ::testing::WithParamInterface<ReplaceFault> {};

TEST_P(ReplacementFault, ReportsTheOldFileKeptOnlyWhileTheNameHoldsIt) {
  dir.Write("po.x", Text(15, "old.wav"));
  ::chmod(dir.File("po.x").c_str(), 0444);
  const ino_t inode = StatOf(dir.File("po.x")).st_ino;
  once::g_state = 0;
  pom::CarefulFileCalls() = GetParam().calls;
  const SettingsSaved saved = Save(dir.Path(), 30, "new.wav");
  pom::CarefulFileCalls() = pom::SystemFileCalls();
  EXPECT_STREQ(SavedName(saved), SavedName(SettingsSaved::kKept));
  EXPECT_EQ(dir.Read("po.x"), Text(15, "old.wav"));
  EXPECT_EQ(StatOf(dir.File("po.x")).st_ino, inode);
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"po.x"}) << "the new file stayed beside it";
}

INSTANTIATE_TEST_SUITE_P(Rows, ReplacementFault, ::testing::ValuesIn(kReplaceFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Extended attributes by name, the access control list (system.posix_acl_access) among them.
std::vector<std::pair<std::string, std::string>> AttributesOf(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string list(65536, '\0');
  const ssize_t size = ::listxattr(path.c_str(), list.data(), list.size());
  for (std::size_t at = 0; size > 0 && at < static_cast<std::size_t>(size); at = list.find('\0', at) + 1) {
    const std::string name = list.c_str() + at;
    std::string value(65536, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    attributes.emplace_back(name, value);
  }
  std::sort(attributes.begin(), attributes.end());
  return attributes;
}

// An access list in the kernel's form: the owner, one named user and the group may read; the
// others nothing.
std::string AccessList(unsigned user) {
  std::string bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);  // the version
  const std::uint32_t kAny = 0xFFFFFFFF;
  const struct {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  } entries[] = {{0x01, 4, kAny}, {0x02, 4, user}, {0x04, 4, kAny}, {0x10, 4, kAny}, {0x20, 0, kAny}};
  for (const auto& e : entries) {
    put(e.tag, 2);
    put(e.permissions, 2);
    put(e.id, 4);
  }
  return bytes;
}

// What the old file is besides its bytes, the new file must be too: each row gives the old po.x
// (or its folder) something (false: not here); the save as the ordinary user where asUser.
struct KeptRow {
  const char* name;
  std::function<bool(const std::string& folder)> give;
  bool asUser = false;
  SettingsSaved saved = SettingsSaved::kReplaced;
};

void PrintTo(const KeptRow& r, std::ostream* os) { *os << r.name; }

constexpr unsigned kStaff = 50;  // Debian's group "staff"

const KeptRow kKeptRows[] = {
    {"GroupTheUserBelongsTo",
     [](const std::string& folder) {
       return ::geteuid() == 0 && ::chown((folder + "/po.x").c_str(), 0, kStaff) == 0 &&
              ::chmod((folder + "/po.x").c_str(), 0440) == 0;
     }},
    {"AccessList",
     [](const std::string& folder) {
       const std::string list = AccessList(65534);
       return ::setxattr((folder + "/po.x").c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
     }},
    {"ExtendedAttribute",
     [](const std::string& folder) {
       return ::setxattr((folder + "/po.x").c_str(), "user.pom.note", "kept", 4, 0) == 0;
     }},
    {"NoAccessListWhereTheFolderHandsOneDown",
     [](const std::string& folder) {
       const std::string list = AccessList(65534);
       return ::setxattr(folder.c_str(), "system.posix_acl_default", list.data(), list.size(), 0) == 0;
     }},
    // A group the user cannot give a new file: the old one is rewritten where it is.
    {"GroupTheUserIsNotIn",
     [](const std::string& folder) {
       return ::geteuid() == 0 && ::chown(folder.c_str(), OrdinaryUserId(), OrdinaryGroupId()) == 0 &&
              ::chown((folder + "/po.x").c_str(), OrdinaryUserId(), kStaff) == 0 &&
              ::chmod((folder + "/po.x").c_str(), 0440) == 0;
     },
     true, SettingsSaved::kRewritten},
};

class ReplacementKeeps : public SettingsSave, public ::testing::WithParamInterface<KeptRow> {
 protected:
  static void SaveAsUser(void* folder) { SaveSettingsFile(static_cast<std::string*>(folder)->c_str(), {30, ""}); }
};

TEST_P(ReplacementKeeps, TheOldFilesGroupModeAccessListAndAttributes) {
  const KeptRow& row = GetParam();
  std::string folder = dir.File("home");
  fs::create_directory(folder);
  ::chmod(dir.Path().c_str(), 0755);
  dir.Write("home/po.x", Text(15, ""));
  ::chmod((folder + "/po.x").c_str(), 0444);
  if (!row.give(folder)) GTEST_SKIP() << "cannot be made here (as root on a file system with extended attributes)";
  const std::string po = folder + "/po.x";
  const struct stat before = StatOf(po);
  const auto attributes = AttributesOf(po);

  if (row.asUser) {
    ASSERT_TRUE(RunAsOrdinaryUser(&ReplacementKeeps::SaveAsUser, &folder));
  } else {
    EXPECT_STREQ(SavedName(Save(folder, 30, "")), SavedName(row.saved));
  }

  EXPECT_EQ(dir.Read("home/po.x"), Text(30, ""));
  const struct stat after = StatOf(po);
  EXPECT_EQ(after.st_ino != before.st_ino, row.saved == SettingsSaved::kReplaced);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << std::oct << (after.st_mode & 07777);
  EXPECT_EQ(AttributesOf(po), attributes);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"po.x"});
}

INSTANTIATE_TEST_SUITE_P(Rows, ReplacementKeeps, ::testing::ValuesIn(kKeptRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
