// A po.x that is a symbolic link, put in a shared sticky folder (mode 1777, like /tmp) by another
// user, pointing at a file of the user who starts the program there: the program must follow it
// only as the kernel's protected_symlinks rule would, whatever the system's own setting. Refused,
// the link and its target stay as they are, the load gives the defaults and the save says why.
// Run as root: the test gives the link to a second user and the program runs as an ordinary one.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "settings/settings_file.h"
#include "tests/support/file_privileges.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The second user, who owns the link; no account of that number is needed.
constexpr unsigned kSecondUser = 36036;

std::string Text(int wait) { return "[ WaitTime ] =\r\n" + std::to_string(wait) + "\r\n\r\n[ WavFile ] =\r\n\r\n"; }

// What the ordinary user's run saw, shared with the forked child it runs in.
struct Seen {
  int loadedWait;
  bool saved;
  int cause;
};

struct Setting {
  std::string folder;
  Seen* seen;
};

void LoadAndSave(void* context) {
  auto* s = static_cast<Setting*>(context);
  s->seen->loadedWait = LoadSettingsFile(s->folder.c_str()).waitMinutes;
  CFileException error;
  s->seen->saved = SaveSettingsFile(s->folder.c_str(), {30, ""}, &error) != SettingsSaved::kKept;
  s->seen->cause = error.m_cause;
}

enum class Owner { kSecondUser, kUser, kFoldersOwner };

struct LinkRow {
  const char* name;
  mode_t folderMode;
  Owner linkOwner;
  std::optional<std::string> target;  // the user's file the link points at; none: missing
  bool followed;
  bool secondHop = false;  // po.x is the user's own link to the second user's link in the folder
};

void PrintTo(const LinkRow& r, std::ostream* os) { *os << r.name; }

const LinkRow kRows[] = {
    {"AnotherUsersLinkToAFileWithSettings", 01777, Owner::kSecondUser, Text(15), false},
    {"AnotherUsersLinkToAShellStartFile", 01777, Owner::kSecondUser, std::string("PATH=$HOME/bin:$PATH\n"), false},
    {"AnotherUsersLinkToAnEmptyFile", 01777, Owner::kSecondUser, std::string(), false},
    {"AnotherUsersLinkToAMissingFile", 01777, Owner::kSecondUser, std::nullopt, false},
    {"AnotherUsersLinkFurtherOn", 01777, Owner::kSecondUser, Text(15), false, true},
    {"TheUsersOwnLink", 01777, Owner::kUser, Text(15), true},
    {"ALinkOfTheFoldersOwner", 01777, Owner::kFoldersOwner, Text(15), true},
    {"AnotherUsersLinkInAFolderThatIsNotSticky", 0777, Owner::kSecondUser, Text(15), true},
    {"AnotherUsersLinkInAStickyFolderOnlyItsOwnerWrites", 01755, Owner::kSecondUser, Text(15), true},
};

class SettingsLink : public ::testing::TestWithParam<LinkRow> {
 protected:
  TempDir dir;
};

TEST_P(SettingsLink, IsFollowedOnlyAsTheKernelsRuleWould) {
  const LinkRow& row = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the link to a second user";
  ::chmod(dir.Path().c_str(), 0755);
  const std::string home = dir.File("home"), shared = dir.File("shared"), target = dir.File("home/.profile");
  fs::create_directory(home);
  fs::create_directory(shared);
  ASSERT_EQ(::chown(home.c_str(), OrdinaryUserId(), OrdinaryGroupId()), 0);
  if (row.target) {
    dir.Write("home/.profile", *row.target);
    ASSERT_EQ(::chown(target.c_str(), OrdinaryUserId(), OrdinaryGroupId()), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  }
  const unsigned owner = row.linkOwner == Owner::kUser           ? OrdinaryUserId()
                         : row.linkOwner == Owner::kFoldersOwner ? ::geteuid()
                                                                 : kSecondUser;
  const std::string link = shared + (row.secondHop ? "/planted" : "/po.x");
  fs::create_symlink(target, link);
  ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
  std::string start = shared;
  if (row.secondHop) {
    // The user starts the program at home, where po.x is the user's own link into the folder.
    start = home;
    fs::create_symlink(link, home + "/po.x");
    ASSERT_EQ(::lchown((home + "/po.x").c_str(), OrdinaryUserId(), OrdinaryGroupId()), 0);
  }
  ASSERT_EQ(::chmod(shared.c_str(), row.folderMode), 0);
  const auto listing = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto sharedBefore = listing(shared), homeBefore = listing(home);

  auto* seen =
      static_cast<Seen*>(::mmap(nullptr, sizeof(Seen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(seen, MAP_FAILED);
  *seen = {-1, false, -1};
  Setting setting{start, seen};
  ASSERT_TRUE(RunAsOrdinaryUser(&LoadAndSave, &setting));
  const Seen got = *seen;
  ::munmap(seen, sizeof(Seen));

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), target) << "the link stays";
  if (row.followed) {
    EXPECT_EQ(got.loadedWait, 15);
    EXPECT_TRUE(got.saved);
    EXPECT_EQ(dir.Read("home/.profile"), Text(30));
  } else {
    EXPECT_EQ(got.loadedWait, 0) << "the settings came through another user's link";
    EXPECT_FALSE(got.saved);
    EXPECT_EQ(got.cause, CFileException::accessDenied);
    EXPECT_EQ(fs::exists(target), row.target.has_value()) << "made through another user's link";
    if (row.target) {
      EXPECT_EQ(dir.Read("home/.profile"), *row.target) << "written through another user's link";
      struct stat st;
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0644u) << std::oct << (st.st_mode & 07777);
    }
    EXPECT_EQ(listing(shared), sharedBefore);
    EXPECT_EQ(listing(home), homeBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingsLink, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
