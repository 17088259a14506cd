// CFile over POSIX files. The read-only attribute is the absence of every write permission bit;
// clearing it gives the owner read and write permission back. Other mode bits are kept. Share
// modes are advisory locks: shareDenyWrite takes a shared lock for reading and an exclusive one
// for writing, and the open fails at once while another open of the file holds a conflicting
// one. Open, SetStatus and the careful writes below follow a symbolic link only where the
// kernel's protected_symlinks rule lets this user follow it (file_links.h); GetStatus only reads.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>

#include "platform/cmd_target.h"
#include "platform/cstring.h"

struct CFileStatus {
  std::time_t m_ctime = 0;
  std::time_t m_mtime = 0;
  std::time_t m_atime = 0;
  long long m_size = 0;
  BYTE m_attribute = 0;
  CString m_szFullName;
};

// What an open that failed met, for a caller that passes one; an open never throws it.
class CFileException : public CObject {
 public:
  enum Cause {
    none = 0,
    generic = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    hardIO = 10,
    sharingViolation = 11,
    diskFull = 13,
  };
  // The cause of a system error number.
  static int CauseOf(int osError);

  int m_cause = none;
  LONG m_lOsError = 0;  // the system's error number, 0 where the system reported none
  CString m_strFileName;
};

class CFile : public CObject {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareDenyWrite = 0x0020,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeBinary = 0x8000,
  };
  enum Attribute : BYTE {
    normal = 0x00,
    readOnly = 0x01,
    hidden = 0x02,
    system = 0x04,
    directory = 0x10,
    archive = 0x20,
  };

  CFile() = default;
  ~CFile() override;

  // FALSE when the name names no regular file that can be opened (or, with modeCreate, created);
  // the record, when given, then says why, and none after a success.
  BOOL Open(LPCSTR name, UINT flags, CFileException* error = nullptr);
  long long GetLength() const;
  UINT Read(void* buffer, UINT count);
  // FALSE when not every byte reached the file.
  BOOL Write(const void* buffer, UINT count);
  // Pushes what was written down to the disk.
  BOOL Flush();
  // FALSE when the system reported an error as the file closed (a network file system's
  // write-back); TRUE also when none was open.
  BOOL Close();

  // TRUE and the status when the name names an existing file or directory.
  static BOOL GetStatus(LPCSTR name, CFileStatus& status);
  // Gives the file the status's read-only attribute; its times stay as they are.
  static BOOL SetStatus(LPCSTR name, const CFileStatus& status);

  int m_hFile = -1;
};

namespace pom {

// How a replacement went. kInPlace: a new file under the name would change what the name is (a
// second hard link, another owner, a group or extended attributes it cannot be given) or the
// directory takes no new file; the old one is untouched and the caller rewrites it in place
// instead.
enum class Replaced { kDone, kInPlace, kFailed };

// Gives a file new content whole and read-only: the bytes go to a flushed and closed file beside
// it, made without write permission, that is then renamed over the name, so the name holds the
// old content or the new at every moment, and kFailed means the old. The new file takes the old
// one's group, mode bits less the write bits but with the owner's read bit (one its owner made
// unreadable would read as no settings next time), access control list and extended attributes; a
// symbolic link's target is replaced, the link stays. A new file left beside it by an earlier
// save that was cut short is removed first. kFailed, with the old file untouched and the record
// (when given) saying why, when the name is no regular file, is a link the kernel's rule would
// not follow, is locked, or when the new file cannot be written or renamed.
Replaced ReplaceFileBytes(LPCSTR name, const void* bytes, UINT count, CFileException* error = nullptr);

// Gives an open file new content where it is, for a file ReplaceFileBytes leaves in place; the
// caller opens it for reading and writing without truncating it. Room for the new length is made
// first, the bytes go over the old from the start in one write and are flushed, and only then is
// the file cut to their length. TRUE when the file holds the new content. FALSE, the record (when
// given) saying why, when a step failed: the old bytes are put back. A disk that takes nothing
// more once a write stopped partway (a failing disk, a file server gone) cannot be given them
// back: unless the old content or the new is still whole, the file is then cut to nothing rather
// than left with the new bytes' beginning over the old ones' end. Cut short between its steps (a
// kill), the file holds the old content, perhaps followed by zeros, or the new, perhaps followed
// by the old content's tail; a kill does not cut the one write within a page.
BOOL RewriteFileBytes(CFile& file, const void* bytes, UINT count, CFileException* error = nullptr);

// Tests look in when the new bytes are on disk and not yet renamed; false stops it there, as a crash would.
using ReplaceHook = std::function<bool(LPCSTR temporary, LPCSTR target)>;
void SetReplaceHook(ReplaceHook hook);

// The system calls that the two writes above and CFile::Close make; a test puts a failing one in
// the place of one.
struct FileCalls {
  int (*allocate)(int fd, long long offset, long long length);  // 0 or an error number
  long long (*writeAt)(int fd, const void* buffer, std::size_t count, long long offset);
  int (*sync)(int fd);
  int (*truncate)(int fd, long long length);
  int (*close)(int fd);
};
FileCalls& CarefulFileCalls();
// The calls as the system makes them.
FileCalls SystemFileCalls();

}  // namespace pom
