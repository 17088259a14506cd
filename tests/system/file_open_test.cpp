// An open that fails says why in the record its caller passes: the cause, the system's error
// number and the name; a caller that passes none goes by the result alone.
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace {

struct OpenRow {
  const char* name;
  std::function<void(const TempDir&)> prepare;
  const char* file;
  UINT flags;
  BOOL result;
  int cause;
  int osError;
};

void PrintTo(const OpenRow& r, std::ostream* os) { *os << r.name; }

// Another open of the file, which holds its lock while the row's open is tried.
CFile g_holder;

class FileOpen : public ::testing::TestWithParam<OpenRow> {
 protected:
  void TearDown() override { g_holder.Close(); }
};

TEST_P(FileOpen, TheRecordSaysWhyAnOpenFailed) {
  const OpenRow& row = GetParam();
  TempDir dir;
  if (row.prepare) row.prepare(dir);
  CFileException error;
  error.m_cause = -1;
  CFile file;
  EXPECT_EQ(file.Open(row.file, row.flags, &error), row.result);
  EXPECT_EQ(error.m_cause, row.cause);
  EXPECT_EQ(error.m_lOsError, row.osError);
  EXPECT_STREQ(error.m_strFileName.GetString(), row.file);
  // Without a record the result is the same.
  CFile again;
  EXPECT_EQ(again.Open(row.file, row.flags), row.result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileOpen,
    ::testing::Values(
        OpenRow{"AFileThatIsThere", [](const TempDir& d) { d.Write("po.x", "x"); }, "po.x", CFile::modeRead, TRUE,
                CFileException::none, 0},
        OpenRow{"NoFileOfThatName", nullptr, "po.x", CFile::modeRead, FALSE, CFileException::fileNotFound, ENOENT},
        OpenRow{"AFolderOnTheWayIsAFile", [](const TempDir& d) { d.Write("po.x", "x"); }, "po.x/po.x", CFile::modeRead,
                FALSE, CFileException::badPath, ENOTDIR},
        OpenRow{"AFolderOfThatName", [](const TempDir& d) { mkdir(d.File("po.x").c_str(), 0755); }, "po.x",
                CFile::modeRead, FALSE, CFileException::invalidFile, 0},
        OpenRow{"APipeOfThatName", [](const TempDir& d) { mkfifo(d.File("po.x").c_str(), 0644); }, "po.x",
                CFile::modeRead, FALSE, CFileException::invalidFile, 0},
        OpenRow{"LockedByAnotherOpen",
                [](const TempDir& d) {
                  d.Write("po.x", "x");
                  g_holder.Open("po.x", CFile::modeWrite | CFile::shareDenyWrite);
                },
                "po.x", CFile::modeRead | CFile::shareDenyWrite, FALSE, CFileException::sharingViolation, EWOULDBLOCK}),
    [](const ::testing::TestParamInfo<OpenRow>& info) { return std::string(info.param.name); });

}  // namespace
