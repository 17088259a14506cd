// CFile over POSIX files. The read-only attribute is the absence of every write permission bit;
// clearing it gives the owner write permission back. Other mode bits are kept. Share modes are
// advisory locks: shareDenyWrite takes a shared lock for reading and an exclusive one for
// writing, and the open fails at once while another open of the file holds a conflicting one.
#pragma once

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

class CFileException;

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

  // FALSE when the name names no regular file that can be opened (or, with modeCreate, created).
  BOOL Open(LPCSTR name, UINT flags, CFileException* error = nullptr);
  long long GetLength() const;
  UINT Read(void* buffer, UINT count);
  // FALSE when not every byte reached the file.
  BOOL Write(const void* buffer, UINT count);
  // Pushes what was written down to the disk.
  BOOL Flush();
  void Close();

  // TRUE and the status when the name names an existing file or directory.
  static BOOL GetStatus(LPCSTR name, CFileStatus& status);
  // Gives the file the status's read-only attribute; its times stay as they are.
  static BOOL SetStatus(LPCSTR name, const CFileStatus& status);

  int m_hFile = -1;
};

namespace pom {

// How a replacement went. kInPlace: a new file under the name would change what the name is (a
// second hard link, another owner) or the directory takes no new file; the old one is untouched
// and the caller rewrites it in place instead.
enum class Replaced { kDone, kInPlace, kFailed };

// Gives a file new content whole and read-only: the bytes go to a flushed file beside it, made
// without write permission, that is then renamed over the name, so the name holds the old content
// or the new at every moment. The new file takes the old one's mode bits less the write bits; a
// symbolic link's target is replaced, the link stays. A new file left beside it by an earlier
// save that was cut short is removed first. kFailed, with the old file untouched, when the name
// is no regular file, is locked, or when the new file cannot be written or renamed.
Replaced ReplaceFileBytes(LPCSTR name, const void* bytes, UINT count);

// Tests look in when the new bytes are on disk and not yet renamed; false stops it there, as a crash would.
using ReplaceHook = std::function<bool(LPCSTR temporary, LPCSTR target)>;
void SetReplaceHook(ReplaceHook hook);

}  // namespace pom
