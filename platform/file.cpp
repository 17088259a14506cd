#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

CFile::~CFile() { Close(); }

BOOL CFile::Open(LPCSTR name, UINT flags, CFileException*) {
  Close();
  int access = O_RDONLY;
  if (flags & modeWrite) access = O_WRONLY;
  if (flags & modeReadWrite) access = O_RDWR;
  int mode = access | O_CLOEXEC;
  if (flags & modeCreate) {
    mode |= O_CREAT;
    if (!(flags & modeNoTruncate)) mode |= O_TRUNC;
  }
  int fd;
  do {
    fd = ::open(name, mode, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FALSE;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return FALSE;
  }
  m_hFile = fd;
  return TRUE;
}

long long CFile::GetLength() const {
  struct stat st;
  if (m_hFile < 0 || ::fstat(m_hFile, &st) != 0) return 0;
  return static_cast<long long>(st.st_size);
}

UINT CFile::Read(void* buffer, UINT count) {
  if (m_hFile < 0) return 0;
  auto* out = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t n = ::read(m_hFile, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

BOOL CFile::Write(const void* buffer, UINT count) {
  if (m_hFile < 0) return FALSE;
  const auto* in = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t n = ::write(m_hFile, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FALSE;
    done += static_cast<UINT>(n);
  }
  return TRUE;
}

BOOL CFile::Flush() { return m_hFile >= 0 && ::fsync(m_hFile) == 0; }

void CFile::Close() {
  if (m_hFile >= 0) ::close(m_hFile);
  m_hFile = -1;
}

BOOL CFile::GetStatus(LPCSTR name, CFileStatus& status) {
  struct stat st;
  if (!name || !*name || ::stat(name, &st) != 0) return FALSE;
  status.m_ctime = st.st_ctime;
  status.m_mtime = st.st_mtime;
  status.m_atime = st.st_atime;
  status.m_size = static_cast<long long>(st.st_size);
  status.m_attribute = 0;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) status.m_attribute |= readOnly;
  if (S_ISDIR(st.st_mode)) status.m_attribute |= directory;
  status.m_szFullName = name;
  return TRUE;
}

BOOL CFile::SetStatus(LPCSTR name, const CFileStatus& status) {
  struct stat st;
  if (!name || ::stat(name, &st) != 0) return FALSE;
  mode_t mode = st.st_mode & 07777;
  if (status.m_attribute & readOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    mode |= S_IWUSR;
  }
  if (mode == (st.st_mode & 07777)) return TRUE;
  return ::chmod(name, mode) == 0;
}
