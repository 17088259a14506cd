// The settings file "po.x": its exact bytes, the parse of damaged files, the read-only
// attribute, the whole-file replacement and the files that cannot be used.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "creature/creature_dlg.h"
#include "platform/file.h"
#include "tests/support/file_privileges.h"
#include "tests/support/system_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::string_literals;

// lstat reports a symbolic link itself and not its target, so the link test can see S_ISLNK. A
// name that cannot be examined gives 0, which is no file kind.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

mode_t NewFileMode() {
  // The mask can only be read by setting another one, so it is 0 for a moment and put back at
  // once. With a mask of 022 the result is 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The directory iterator promises no order, so the names are sorted by byte for comparison with a
// fixed list. Names that begin with a dot are included, which lets a leftover temporary file show
// up.
std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A file's kind, permissions and bytes, to show that nothing touched it.
struct Snapshot {
  // Taken with ModeOf, so 0 stands for a missing file, and two snapshots of a missing file compare
  // equal.
  mode_t mode;
  std::string bytes;
  bool operator==(const Snapshot&) const = default;
};

class SettingsFile : public SystemTest {
 protected:
  void SetUp() override { creature.m_startDir = dir.Path().c_str(); }
  // The hooks set below capture locals of their test by reference. Clearing the hook here, even
  // after a failed ASSERT, keeps a later save from calling into a finished test.
  void TearDown() override { pom::SetReplaceHook({}); }

  void Load() { creature.LoadSettings(); }
  // The two fields keep the saved values afterwards, so a later Load that expects other values
  // proves that they came from the file.
  void Save(int wait, const char* path) {
    creature.m_waitMinutes = wait;
    creature.m_wavPath = path;
    creature.SaveSettings();
  }
  std::string Po() const { return dir.Read("po.x"); }
  // Only a regular file is read: opening a FIFO that nobody writes would block, and a directory
  // has no bytes to give. A link also yields an empty string, because ModeOf does not follow it.
  Snapshot Take(const std::string& name) const {
    const mode_t mode = ModeOf(dir.File(name));
    return {mode, S_ISREG(mode) ? dir.Read(name) : std::string()};
  }
  // The load drops a path whose file does not exist, so a test that expects the path back must
  // create the file first.
  void Touch(const std::string& name) const { dir.Write(name, "RIFF"); }

  TempDir dir;
  CCreatureDlg creature;
};

// Five lines, each ended by CR LF: header, wait, blank, header, path. The sizes are 16 + 3 + 2 +
// 15 + 2 = 38 bytes.
const std::string kDefaults = "[ WaitTime ] =\r\n0\r\n\r\n[ WavFile ] =\r\n\r\n";

// An existing empty file must be treated like a missing one. The load fills it with the defaults,
// while any other content is left alone.
TEST_F(SettingsFile, FirstRunWritesTheDefaultsReadOnly) {
  for (const bool emptyFileExists : {false, true}) {
    SCOPED_TRACE(emptyFileExists ? "empty po.x" : "no po.x");
    // The first round left po.x read-only, so it needs its write bit back before it can be
    // emptied.
    if (emptyFileExists) {
      ::chmod(dir.File("po.x").c_str(), 0644);
      dir.Write("po.x", "");
    }
    // Values that differ from the defaults, so that the checks fail if the load leaves the fields
    // as they were.
    creature.m_waitMinutes = 9;
    creature.m_wavPath = "x";
    Load();
    EXPECT_EQ(creature.m_waitMinutes, 0);
    EXPECT_EQ(creature.m_wavPath, "");
    EXPECT_EQ(Po(), kDefaults);
    EXPECT_EQ(Po().size(), 38u);
    EXPECT_EQ(ModeOf(dir.File("po.x")), S_IFREG | (NewFileMode() & ~0222));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"po.x"});
  }
}

struct SaveRow {
  int wait;
  std::string path;
  std::string bytes;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside
// SaveRow. Without it a trace would show the struct's raw bytes.
void PrintTo(const SaveRow& r, std::ostream* os) { *os << "wait " << r.wait << ", path \"" << r.path << "\""; }

TEST_F(SettingsFile, SaveWritesTheExactBytesAndLoadReadsThemBack) {
  const std::string kana = "\xe9\x90\x98.wav";      // 鐘.wav in UTF-8
  // Code that took every 0x5c byte for a path separator and changed it would damage this name, and
  // the row would fail.
  const std::string shiftJis = "\x8f\xe0\x5c.wav";  // 鐘 in code page 932, its trail byte a backslash
  const SaveRow rows[] = {
      {0, "", kDefaults},
      {5, "snd/bell01.wav", "[ WaitTime ] =\r\n5\r\n\r\n[ WavFile ] =\r\nsnd/bell01.wav\r\n"},
      {86399, "bell.wav", "[ WaitTime ] =\r\n86399\r\n\r\n[ WavFile ] =\r\nbell.wav\r\n"},
      {-7, "bell.wav", "[ WaitTime ] =\r\n-7\r\n\r\n[ WavFile ] =\r\nbell.wav\r\n"},
      {INT_MIN, "", "[ WaitTime ] =\r\n-2147483648\r\n\r\n[ WavFile ] =\r\n\r\n"},
      {INT_MAX, "", "[ WaitTime ] =\r\n2147483647\r\n\r\n[ WavFile ] =\r\n\r\n"},
      {15, kana, "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\n" + kana + "\r\n"},
      {15, shiftJis, "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\n" + shiftJis + "\r\n"},
  };
  std::filesystem::create_directory(dir.File("snd"));
  for (const SaveRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row));
    if (!row.path.empty()) Touch(row.path);
    Save(row.wait, row.path.c_str());
    EXPECT_EQ(Po(), row.bytes);
    // The sign counts as a digit here. The fixed text takes 37 bytes, so INT_MIN with its 11
    // characters and an empty path gives 48.
    const std::size_t digits = std::to_string(row.wait).size();
    EXPECT_EQ(Po().size(), 37 + digits + row.path.size());
    EXPECT_EQ(ModeOf(dir.File("po.x")) & 0222, 0u) << "read-only after the save";

    // A second dialog has none of the values just saved, so what it shows can only come from the
    // file.
    CCreatureDlg fresh;
    fresh.m_startDir = dir.Path().c_str();
    fresh.LoadSettings();
    EXPECT_EQ(fresh.m_waitMinutes, row.wait);
    EXPECT_EQ(fresh.m_wavPath, row.path.c_str());
  }
  EXPECT_EQ(creature.m_waitMinutes, 15) << "a save changes no field";
}

struct LoadRow {
  const char* name;
  std::string bytes;
  int wait;
  const char* path;
  // Rows that name no files get bell.wav. The row about the header used as a path adds a file of
  // that name, since a path without a file would come back empty.
  std::vector<std::string> files = {"bell.wav"};
};

void PrintTo(const LoadRow& r, std::ostream* os) { *os << r.name; }

// The second line gives the wait and the last expected line the path, whatever the headers say. A
// value counts only if CR LF ends its line, and the wait is clamped to the int range: 4294967297
// gives INT_MAX, not 1.
TEST_F(SettingsFile, LoadTakesTheValuesByLineShapeAndLeavesTheFileAlone) {
  // The rows fit a third line that is passed over as exactly two bytes. With "x" CR LF, the bytes
  // "x" and CR go, and the LF joins the header. With "xy" CR LF, only "xy" goes, the remaining CR
  // LF counts as the header line, and "[ WavFile ] =" becomes the path. With no third line, "[ "
  // is lost from the header, which does no harm.
  const LoadRow rows[] = {
      {"well-formed", "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\nbell.wav\r\n", 15, "bell.wav"},
      {"LF only", "[ WaitTime ] =\n15\n\n[ WavFile ] =\nbell.wav\n", 0, ""},
      {"line 1 without CR LF", "[ WaitTime ] =15\r\n\r\n[ WavFile ] =\r\nbell.wav\r\n", 0, "bell.wav"},
      {"line 2 without CR LF, nothing after", "[ WaitTime ] =\r\n15", 0, ""},
      {"line 2 ended by LF", "[ WaitTime ] =\r\n15\n\r\n[ WavFile ] =\r\nbell.wav\r\n", 15, "bell.wav"},
      {"no line 3", "[ WaitTime ] =\r\n15\r\n[ WavFile ] =\r\nbell.wav\r\n", 15, "bell.wav"},
      {"line 4 without CR LF", "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =bell.wav\r\n", 15, ""},
      {"line 5 without CR LF", "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\nbell.wav", 15, ""},
      {"line 3 of one byte", "[ WaitTime ] =\r\n15\r\nx\r\n[ WavFile ] =\r\nbell.wav\r\n", 15, "bell.wav"},
      {"line 3 of two bytes", "[ WaitTime ] =\r\n15\r\nxy\r\n[ WavFile ] =\r\nbell.wav\r\n", 15, ""},
      {"line 3 of two bytes, header named like a file",
       "[ WaitTime ] =\r\n15\r\nxy\r\n[ WavFile ] =\r\nbell.wav\r\n",
       15,
       "[ WavFile ] =",
       {"bell.wav", "[ WavFile ] ="}},
      {"zero byte in the path", "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\nbe\0ll.wav\r\n"s, 15, ""},
      {"zero byte in the wait", "[ WaitTime ] =\r\n1\0005\r\n\r\n[ WavFile ] =\r\nbell.wav\r\n"s, 0, ""},
      {"extra lines", "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\nbell.wav\r\nmore\r\n\r\n", 15, "bell.wav"},
      {"blanks, digits and text", "[ WaitTime ] =\r\n  12abc\r\n\r\n[ WavFile ] =\r\nbell.wav\r\n", 12, "bell.wav"},
      {"no digits", "[ WaitTime ] =\r\nabc\r\n\r\n[ WavFile ] =\r\nbell.wav\r\n", 0, "bell.wav"},
      {"-7", "[ WaitTime ] =\r\n-7\r\n\r\n[ WavFile ] =\r\n\r\n", -7, ""},
      {"86399", "[ WaitTime ] =\r\n86399\r\n\r\n[ WavFile ] =\r\n\r\n", 86399, ""},
      {"beyond 32 bits", "[ WaitTime ] =\r\n99999999999\r\n\r\n[ WavFile ] =\r\n\r\n", INT_MAX, ""},
      {"beyond 32 bits, negative", "[ WaitTime ] =\r\n-99999999999\r\n\r\n[ WavFile ] =\r\n\r\n", INT_MIN, ""},
      {"2^32 + 1 does not wrap to 1", "[ WaitTime ] =\r\n4294967297\r\n\r\n[ WavFile ] =\r\n\r\n", INT_MAX, ""},
      {"path no longer exists", "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\ngone.wav\r\n", 15, ""},
      {"headers ignored", "x\r\n15\r\n\r\ny\r\nbell.wav\r\n", 15, "bell.wav"},
  };
  for (const LoadRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row));
    // A new directory for each row, so a file made for one row cannot make a path valid in
    // another.
    TempDir here;
    for (const auto& f : row.files) here.Write(f, "RIFF");
    here.Write("po.x", row.bytes);
    ::chmod(here.File("po.x").c_str(), 0444);
    creature.m_startDir = here.Path().c_str();
    Load();
    // The dialog is shared by the rows, so a row that expects 0 or an empty path also shows that
    // the load clears what the row before it left.
    EXPECT_EQ(creature.m_waitMinutes, row.wait);
    EXPECT_EQ(creature.m_wavPath, row.path);
    EXPECT_EQ(here.Read("po.x"), row.bytes) << "the load never rewrites a file that is not empty";
  }
}

TEST_F(SettingsFile, ReadOnlyAttributeIsLiftedOnlyByTheUserAndSetByEverySave) {
  struct Row {
    // Permission bits only. The rule is after = (before & ~0222) | 0400: 0751 loses its write bits
    // and gives 0551, and 0044 gains the owner's read bit and gives 0444.
    mode_t before, after;
  };
  // The write bits go; every other bit stays as the user left it, but the owner may read it: a
  // file its owner made unreadable would come back as no settings at the next start.
  const Row rows[] = {{0444, 0444}, {0644, 0444}, {0600, 0400}, {0664, 0444}, {0640, 0440},
                      {0751, 0551}, {0000, 0400}, {0200, 0400}, {0044, 0444}};
  Touch("bell.wav");
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::oct << "mode " << row.before);
    // The round before left a wait of 30, so the content is set back to 15 before the mode under
    // test is applied.
    Save(15, "bell.wav");
    ::chmod(dir.File("po.x").c_str(), row.before);
    {
      // As the user runs it: a file its owner may not read gives no settings, also to root.
      WithoutFilePrivileges asUser;
      Load();
    }
    EXPECT_EQ(ModeOf(dir.File("po.x")) & 07777, row.before) << "the load keeps the file's attribute";
    // The owner's read bit alone decides. With 0044 the group and others may read, but the system
    // checks an owner against the owner bits only, so the load gets nothing.
    EXPECT_EQ(creature.m_waitMinutes, (row.before & 0400) ? 15 : 0);
    Save(30, "bell.wav");
    EXPECT_EQ(ModeOf(dir.File("po.x")) & 07777, row.after);
    EXPECT_EQ(Po(), "[ WaitTime ] =\r\n30\r\n\r\n[ WavFile ] =\r\nbell.wav\r\n");
  }
}

TEST_F(SettingsFile, InterruptedSaveLeavesTheOldFileWhole) {
  Touch("bell.wav");
  Save(15, "bell.wav");
  const Snapshot old = Take("po.x");
  std::string temporary;
  // The hook runs when the new file is complete but has not yet taken the old one's name.
  // Returning false ends the save there and leaves the temporary file, whose name is copied into a
  // string for use after the call.
  pom::SetReplaceHook([&](LPCSTR written, LPCSTR) {
    temporary = written;
    return false;
  });
  Save(30, "");
  EXPECT_EQ(Take("po.x"), old);
  // What a crash at this moment leaves beside it: the new settings, whole, under another name.
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(dir.Read(temporary), "[ WaitTime ] =\r\n30\r\n\r\n[ WavFile ] =\r\n\r\n");
  pom::SetReplaceHook({});
  // The dialog still holds 30 and an empty path from the failed save, so 15 and bell.wav must be
  // read from the old file.
  Load();
  EXPECT_EQ(creature.m_waitMinutes, 15);
  EXPECT_EQ(creature.m_wavPath, "bell.wav");
}

TEST_F(SettingsFile, WhileTheNewBytesAreWrittenTheFileHoldsTheOldSettings) {
  Touch("bell.wav");
  Save(15, "bell.wav");
  const Snapshot old = Take("po.x");
  int looks = 0;
  // Returning true lets the save go on, so the same run checks the old content before the
  // replacement and the new content after it.
  pom::SetReplaceHook([&](LPCSTR, LPCSTR target) {
    ++looks;
    EXPECT_STREQ(target, "po.x");
    EXPECT_EQ(Take("po.x"), old);
    return true;
  });
  Save(30, "");
  // Without this count the checks inside the hook could be skipped unnoticed if it were never
  // called.
  EXPECT_EQ(looks, 1);
  EXPECT_EQ(Po(), "[ WaitTime ] =\r\n30\r\n\r\n[ WavFile ] =\r\n\r\n");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"bell.wav", "po.x"})) << "no temporary file stays";
}

TEST_F(SettingsFile, FullDiskDuringTheSaveLeavesTheOldFileWhole) {
  Touch("bell.wav");
  Save(15, "bell.wav");
  const Snapshot old = Take("po.x");
  // A file size limit below the new text makes its write fail as a full disk would.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process. When it is ignored, the write past the limit
  // fails with an error that the save can handle.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = saved;
  // The new text needs 37 + 2 + 40 = 79 bytes, so it cannot fit. Only the soft limit is lowered,
  // because an ordinary process could not raise a lowered hard limit again.
  tight.rlim_cur = 40;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  Save(30, "a-path-long-enough-to-pass-the-limit.wav");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // Limit and signal go back before the checks, since both apply to the whole process, including
  // test output sent to a file.
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(Take("po.x"), old);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"bell.wav", "po.x"}));
}

// The save must replace the file that the link leads to. A rename onto the link's own name would
// put a regular file there and leave store/po.x with the old settings.
TEST_F(SettingsFile, SymbolicLinkKeepsPointingAtTheReplacedTarget) {
  std::filesystem::create_directory(dir.File("store"));
  std::filesystem::create_symlink("store/po.x", dir.File("po.x"));
  Load();  // a dangling link: the target is created through it
  EXPECT_EQ(dir.Read("store/po.x"), kDefaults);
  Touch("bell.wav");
  Save(15, "bell.wav");
  EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("po.x"))));
  EXPECT_EQ(std::filesystem::read_symlink(dir.File("po.x")), "store/po.x");
  EXPECT_EQ(dir.Read("store/po.x"), "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\nbell.wav\r\n");
  EXPECT_EQ(ModeOf(dir.File("store/po.x")) & 0222, 0u);
  // Both folders are listed, so a temporary file left beside the link or beside its target would
  // be found.
  EXPECT_EQ(Names(dir.File("store")), std::vector<std::string>{"po.x"});
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"bell.wav", "po.x", "store"}));
}

// Files that cannot be used: the load gives the defaults and writes nothing, the save changes
// nothing, and neither shows anything or fails.
class UnusableSettingsFile : public SettingsFile {
 protected:
  // The fields get values that are not the defaults, so the load has to reset them. The snapshot
  // is compared after each step, which tells a load that wrote from a save that did.
  void Check(const char* what) {
    SCOPED_TRACE(what);
    const Snapshot before = Take("po.x");
    creature.m_waitMinutes = 9;
    creature.m_wavPath = "x";
    Load();
    EXPECT_EQ(creature.m_waitMinutes, 0);
    EXPECT_EQ(creature.m_wavPath, "");
    EXPECT_EQ(Take("po.x"), before) << "the load wrote over it";
    Save(30, "");
    EXPECT_EQ(Take("po.x"), before) << "the save changed it";
    EXPECT_EQ(ui.boxes.size(), 0u);
  }
};

TEST_F(UnusableSettingsFile, Directory) {
  std::filesystem::create_directory(dir.File("po.x"));
  ::chmod(dir.File("po.x").c_str(), 0755);
  Check("po.x is a directory");
}

// A plain open for reading waits until some program opens the FIFO for writing, so a load that did
// this would hang here.
TEST_F(UnusableSettingsFile, Fifo) {
  ASSERT_EQ(::mkfifo(dir.File("po.x").c_str(), 0644), 0);
  Check("po.x is a FIFO that nobody writes");
}

TEST_F(UnusableSettingsFile, HeldByAnotherProgram) {
  dir.Write("po.x", "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\n\r\n");
  // A flock lock belongs to the open file description, so a descriptor opened by this same process
  // conflicts with the dialog's own and can play the other program. The shared round relies on the
  // exclusive one having left the wait at 15.
  for (const int lock : {LOCK_EX, LOCK_SH}) {
    const int other = ::open(dir.File("po.x").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(other, lock), 0);
    if (lock == LOCK_EX) {
      Check("another program writes it");
    } else {
      // A reader that denies writing does not keep the load out, only the save.
      const Snapshot before = Take("po.x");
      Load();
      EXPECT_EQ(creature.m_waitMinutes, 15);
      Save(30, "");
      EXPECT_EQ(Take("po.x"), before) << "saved while another program reads it";
    }
    ::close(other);
  }
  Save(30, "");
  EXPECT_EQ(Po(), "[ WaitTime ] =\r\n30\r\n\r\n[ WavFile ] =\r\n\r\n") << "saved once the other program let go";
}

// A file that cannot be read must not be taken for an empty one, or the load would replace real
// settings with the defaults.
TEST_F(UnusableSettingsFile, Unreadable) {
  dir.Write("po.x", "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\n\r\n");
  ::chmod(dir.File("po.x").c_str(), 0200);
  const WithoutFilePrivileges asUser;
  const Snapshot before = Take("po.x");
  Load();
  EXPECT_EQ(creature.m_waitMinutes, 0);
  EXPECT_EQ(Take("po.x"), before) << "settings that could not be read were written over";
}

TEST_F(UnusableSettingsFile, CannotBeCreated) {
  ::chmod(dir.Path().c_str(), 0555);
  // Root passes over permission bits, so without this guard the file could be created in the 0555
  // directory when the tests run as root.
  const WithoutFilePrivileges asUser;
  Load();
  EXPECT_EQ(creature.m_waitMinutes, 0);
  EXPECT_EQ(creature.m_wavPath, "");
  EXPECT_TRUE(Names(dir.Path()).empty());
}

TEST_F(UnusableSettingsFile, ReadOnlyFileOfAnotherUser) {
  dir.Write("po.x", "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\n\r\n");
  ::chmod(dir.File("po.x").c_str(), 0444);
  // Any id other than the runner's own will do: a runner with id 65534 gets 65533, all others get
  // 65534.
  const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
  if (::chown(dir.File("po.x").c_str(), other, other) != 0) GTEST_SKIP() << "needs to give a file to another user";
  const WithoutFilePrivileges asUser;
  const Snapshot before = Take("po.x");
  creature.m_waitMinutes = 30;
  CFileException error;
  // A rename asks for write permission on the directory and not on the file it replaces, so the
  // save has to refuse on account of the file itself and report accessDenied.
  EXPECT_FALSE(creature.SaveSettings(&error));
  EXPECT_EQ(error.m_cause, CFileException::accessDenied);
  EXPECT_EQ(Take("po.x"), before) << "a file this user could not have written in place was replaced";
}

// Saves where a new file cannot take the old one's place, made by an ordinary user (also when the
// tests run as root): the file is rewritten where it is, keeps its links and its owner, and holds
// the new bytes.
class SettingsSavedInPlace : public SettingsFile {
 protected:
  struct Row {
    const char* what;
    mode_t directoryMode;
    bool directoryOurs;  // else it stays the test runner's
    mode_t fileMode;
    bool fileOurs;
    // A rename would give po.x a new file and leave the second name with the old bytes, so such a
    // file has to be rewritten in place.
    bool secondLink;
    mode_t modeAfter;
  };

  // Handed over as a plain function pointer, which can capture nothing, so the dialog comes in
  // through the context pointer.
  static void SaveAsUser(void* context) {
    auto* creature = static_cast<CCreatureDlg*>(context);
    creature->m_waitMinutes = 30;
    creature->m_wavPath = "";
    creature->SaveSettings();
  }
};

// Each row builds its own folder as the runner, sets owners and modes, saves as the ordinary user,
// and then compares inode, owner, mode and names.
TEST_F(SettingsSavedInPlace, KeepsTheNewBytesLinksAndOwner) {
  const std::string saved = "[ WaitTime ] =\r\n30\r\n\r\n[ WavFile ] =\r\n\r\n";
  const Row rows[] = {
      {"own read-only file in a read-only directory", 0555, true, 0444, true, false, 0444},
      {"own writable file in a read-only directory", 0555, true, 0640, true, false, 0440},
      // Only its owner may take another user's write permission away.
      {"another user's world-writable file in a sticky directory", 01777, false, 0666, false, false, 0666},
      {"own file with a second hard link", 0755, true, 0444, true, true, 0444},
      // Rewritten, it can be read again at the next start.
      {"own unreadable file in a read-only directory", 0555, true, 0000, true, false, 0400},
  };
  const bool root = ::geteuid() == 0;
  ::chmod(dir.Path().c_str(), 0755);  // the ordinary user must reach the folders inside
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (!root && !row.fileOurs) continue;  // only root can give a file to another user
    const std::string folder = dir.File("case" + std::to_string(++n));
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string po = folder + "/po.x";
    dir.Write("case" + std::to_string(n) + "/po.x", "[ WaitTime ] =\r\n15\r\n\r\n[ WavFile ] =\r\n\r\n");
    if (row.secondLink) {
      ASSERT_EQ(::link(po.c_str(), (folder + "/po-link").c_str()), 0);
    }
    // Without root no chown is made, so the owner checks below hold only if the ordinary user's
    // ids are the runner's own.
    const unsigned owner = row.fileOurs ? OrdinaryUserId() : ::geteuid();
    const unsigned group = row.fileOurs ? OrdinaryGroupId() : ::getegid();
    if (root) {
      ASSERT_EQ(::chown(po.c_str(), owner, group), 0);
      // In the sticky row the folder stays the runner's. Only the owner of the file or of the
      // folder may rename over a file there, and the ordinary user is neither, yet 0666 lets that
      // user write into it.
      if (row.directoryOurs) {
        ASSERT_EQ(::chown(folder.c_str(), OrdinaryUserId(), OrdinaryGroupId()), 0);
      }
    }
    ::chmod(po.c_str(), row.fileMode);
    ::chmod(folder.c_str(), row.directoryMode);
    struct stat before;
    ASSERT_EQ(::stat(po.c_str(), &before), 0);

    creature.m_startDir = folder.c_str();
    ASSERT_TRUE(RunAsOrdinaryUser(&SaveAsUser, &creature));

    EXPECT_EQ(dir.Read("case" + std::to_string(n) + "/po.x"), saved);
    struct stat after;
    ASSERT_EQ(::stat(po.c_str(), &after), 0);
    // Writing in place keeps the inode number, while a rename would bring in that of the new file.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the name now holds another file";
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 07777, row.modeAfter) << std::oct << (after.st_mode & 07777);
    if (row.secondLink) {
      EXPECT_EQ(dir.Read("case" + std::to_string(n) + "/po-link"), saved);
    }
    std::vector<std::string> expected{"po.x"};
    // Names sorts by byte and '-' (0x2d) comes before '.' (0x2e), so po-link belongs in front of
    // po.x.
    if (row.secondLink) expected.insert(expected.begin(), "po-link");
    EXPECT_EQ(Names(folder), expected) << "something was left beside it";
  }
}

TEST_F(SettingsFile, TheNewFileIsReadOnlyFromItsCreation) {
  Save(15, "");
  // Starts with the write bits set, so the check below fails if the hook is never called.
  mode_t written = 0777;
  pom::SetReplaceHook([&](LPCSTR temporary, LPCSTR) {
    written = ModeOf(temporary) & 07777;
    return true;
  });
  Save(30, "");
  EXPECT_EQ(written & 0222, 0u) << std::oct << written;
  EXPECT_EQ(ModeOf(dir.File("po.x")) & 0222, 0u);
}

// Three neighbours share the prefix, and only .po.x.123456 may go: .po.x.notes is somebody's own
// file, and the lock on .po.x.654321 marks a save that may still be running.
TEST_F(SettingsFile, ALeftoverOfACutShortSaveGoesAtTheNextSaveButOneHeldNowStays) {
  Save(15, "");
  dir.Write(".po.x.123456", "half");
  dir.Write(".po.x.notes", "not ours");
  dir.Write(".po.x.654321", "held");
  // The descriptor stays open across the save because closing it would release the lock.
  const int held = ::open(dir.File(".po.x.654321").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  Save(30, "");
  ::close(held);
  EXPECT_EQ(Po(), "[ WaitTime ] =\r\n30\r\n\r\n[ WavFile ] =\r\n\r\n");
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{".po.x.654321", ".po.x.notes", "po.x"}));
}

}  // namespace
