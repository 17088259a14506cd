#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/file_links.h"

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The mode bits with the read-only attribute cleared: the owner may read and write again.
mode_t WritableMode(mode_t mode) {
  mode &= 07777;
  return (mode & kWriteBits) == 0 ? mode | S_IRUSR | S_IWUSR : mode;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

int RetryOpen(const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool Lock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool WriteAll(int fd, const void* buffer, UINT count) {
  const auto* in = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<UINT>(n);
  }
  return true;
}

int SystemAllocate(int fd, long long offset, long long length) { return ::posix_fallocate(fd, offset, length); }
long long SystemWriteAt(int fd, const void* buffer, std::size_t count, long long offset) {
  return ::pwrite(fd, buffer, count, offset);
}
int SystemSync(int fd) { return ::fsync(fd); }
int SystemTruncate(int fd, long long length) { return ::ftruncate(fd, length); }
int SystemClose(int fd) { return ::close(fd); }

pom::FileCalls g_calls{&SystemAllocate, &SystemWriteAt, &SystemSync, &SystemTruncate, &SystemClose};

// Fills the caller's record, when there is one; the name where it is known.
void Tell(CFileException* error, LPCSTR name, int osError, int cause = -1) {
  if (!error) return;
  error->m_cause = cause < 0 ? CFileException::CauseOf(osError) : cause;
  error->m_lOsError = osError;
  if (name) error->m_strFileName = name;
}

}  // namespace

CFile::~CFile() { Close(); }

BOOL CFile::Open(LPCSTR name, UINT flags, CFileException* error) {
  Close();
  if (error) {
    error->m_cause = CFileException::none;
    error->m_lOsError = 0;
    error->m_strFileName = name;
  }
  // The record is filled only for a caller that passes one; the others go by the result alone.
  auto failed = [error](int cause, int osError) {
    if (error) {
      error->m_cause = cause;
      error->m_lOsError = osError;
    }
    return FALSE;
  };
  int access = O_RDONLY;
  if (flags & modeWrite) access = O_WRONLY;
  if (flags & modeReadWrite) access = O_RDWR;
  std::string path;
  if (!pom::FollowLinksAsTheKernelAllows(name ? name : "", &path)) return failed(CFileException::CauseOf(errno), errno);
  // Non-blocking, so that a FIFO of this name cannot hold the open up; it is refused below. What
  // the links led to must be what is opened: a link put there since is refused.
  int mode = access | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
  if (flags & modeCreate) mode |= O_CREAT;
  const int fd = RetryOpen(path.c_str(), mode, 0666);
  if (fd < 0) return failed(CFileException::CauseOf(errno), errno);
  // Closed on every failure below, with the error number of the step that failed.
  auto refused = [&failed, fd](int cause, int osError) {
    ::close(fd);
    return failed(cause, osError);
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return refused(CFileException::CauseOf(errno), errno);
  if (!S_ISREG(st.st_mode)) return refused(CFileException::invalidFile, 0);
  if ((flags & shareDenyWrite) && !Lock(fd, access == O_RDONLY ? LOCK_SH : LOCK_EX)) {
    return refused(CFileException::sharingViolation, errno);
  }
  // Truncation waits for the lock, so that a file another program holds is never emptied.
  if ((flags & modeCreate) && !(flags & modeNoTruncate) && access != O_RDONLY && ::ftruncate(fd, 0) != 0) {
    return refused(CFileException::CauseOf(errno), errno);
  }
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return refused(CFileException::generic, errno);
  m_hFile = fd;
  return TRUE;
}

int CFileException::CauseOf(int osError) {
  switch (osError) {
    case ENOENT:
      return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return badPath;
    case EMFILE:
    case ENFILE:
      return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return accessDenied;
    case EISDIR:
      return invalidFile;
    case EIO:
      return hardIO;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return diskFull;
    default:
      return generic;
  }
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

BOOL CFile::Write(const void* buffer, UINT count) { return m_hFile >= 0 && WriteAll(m_hFile, buffer, count); }

BOOL CFile::Flush() { return m_hFile >= 0 && ::fsync(m_hFile) == 0; }

BOOL CFile::Close() {
  if (m_hFile < 0) return TRUE;
  const int result = g_calls.close(m_hFile);
  m_hFile = -1;
  return result == 0;
}

BOOL CFile::GetStatus(LPCSTR name, CFileStatus& status) {
  struct stat st;
  if (!name || !*name || ::stat(name, &st) != 0) return FALSE;
  status.m_ctime = st.st_ctime;
  status.m_mtime = st.st_mtime;
  status.m_atime = st.st_atime;
  status.m_size = static_cast<long long>(st.st_size);
  status.m_attribute = 0;
  if ((st.st_mode & kWriteBits) == 0) status.m_attribute |= readOnly;
  if (S_ISDIR(st.st_mode)) status.m_attribute |= directory;
  status.m_szFullName = name;
  return TRUE;
}

BOOL CFile::SetStatus(LPCSTR name, const CFileStatus& status) {
  std::string path;
  struct stat st;
  if (!name || !pom::FollowLinksAsTheKernelAllows(name, &path) || ::lstat(path.c_str(), &st) != 0) return FALSE;
  const mode_t current = st.st_mode & 07777;
  const mode_t mode = (status.m_attribute & readOnly) ? current & ~kWriteBits : WritableMode(current);
  if (mode == current) return TRUE;
  return ::chmod(path.c_str(), mode) == 0;
}

namespace pom {

namespace {

ReplaceHook g_replaceHook;

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name of a new file beside the target: "." the target's name "." and digits.
std::string TemporaryStem(const std::string& target) {
  const std::string directory = DirectoryOf(target);
  return directory + "." + target.substr(directory.size()) + ".";
}

bool IsTemporaryOf(const std::string& name, const std::string& base) {
  const std::string stem = "." + base + ".";
  return name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
         name.find_first_not_of("0123456789", stem.size()) == std::string::npos;
}

// Removes new files that an earlier save left beside the target when it was cut short. One that
// a save running now holds is locked by it, and stays.
void RemoveLeftovers(const std::string& target) {
  const std::string directory = DirectoryOf(target);
  const std::string base = target.substr(directory.size());
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, base)) continue;
    const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (Lock(fd, LOCK_EX) && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// A new file beside the target, locked and without write permission from the start; its name
// goes into *name. -1 with errno when the directory takes no new file.
int CreateBeside(const std::string& target, mode_t mode, std::string* name) {
  const std::string stem = TemporaryStem(target);
  auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
              (static_cast<unsigned long long>(::getpid()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    *name = stem + std::to_string(seed >> 40);
    const int fd = RetryOpen(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    // Locked before anything else can look, so that no other save takes it for a leftover.
    if (!Lock(fd, LOCK_EX) || ::fchmod(fd, mode) != 0) {
      const int error = errno;
      ::unlink(name->c_str());
      ::close(fd);
      errno = error;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

void SyncDirectory(const std::string& directory) {
  const int fd = RetryOpen(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The file's extended attributes (its access control list among them), by their names.
bool ListAttributes(int fd, const std::string& path, std::vector<std::string>* names) {
  names->clear();
  for (int attempt = 0; attempt < 5; ++attempt) {
    ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::string list(static_cast<std::size_t>(size), '\0');
    size = fd >= 0 ? ::flistxattr(fd, list.data(), list.size()) : ::listxattr(path.c_str(), list.data(), list.size());
    if (size < 0 && errno == ERANGE) continue;  // it grew meanwhile
    if (size < 0) return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
      const std::size_t end = list.find('\0', at);
      if (end == std::string::npos) break;
      names->push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return true;
  }
  return false;
}

bool GetAttribute(int fd, const std::string& path, const std::string& name, std::string* value) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    ssize_t size =
        fd >= 0 ? ::fgetxattr(fd, name.c_str(), nullptr, 0) : ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value->assign(static_cast<std::size_t>(size), '\0');
    size = fd >= 0 ? ::fgetxattr(fd, name.c_str(), value->data(), value->size())
                   : ::getxattr(path.c_str(), name.c_str(), value->data(), value->size());
    if (size < 0 && errno == ERANGE) continue;
    if (size < 0) return false;
    value->resize(static_cast<std::size_t>(size));
    return true;
  }
  return false;
}

// Gives the new file the old one's group and extended attributes (its access control list among
// them), and then its mode; false when one of them cannot be given.
bool TakeAttributes(int fd, const struct stat& old, int oldFd, const std::string& oldPath, mode_t mode) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) return false;
  std::vector<std::string> wanted, present;
  if (!ListAttributes(oldFd, oldPath, &wanted) || !ListAttributes(fd, std::string(), &present)) return false;
  for (const std::string& name : wanted) {
    std::string value, current;
    if (!GetAttribute(oldFd, oldPath, name, &value)) return false;
    // A label the system gave the new file already may be one this user cannot set.
    if (GetAttribute(fd, std::string(), name, &current) && current == value) continue;
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  // One the directory handed down, such as an access list by default, that the old file lacks.
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(fd, name.c_str()) != 0) {
      return false;
    }
  }
  // After the access list, which brings its own permission bits; a change of group clears set-id bits.
  return ::fchmod(fd, mode) == 0;
}

// errno, and EIO for a write that took nothing without saying why.
bool WriteAllAt(int fd, const void* buffer, std::size_t count, long long offset) {
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const long long n = g_calls.writeAt(fd, in + done, count - done, offset + static_cast<long long>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadAllAt(int fd, char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The file begins with these bytes, read back as they are now.
bool BeginsWith(int fd, const char* bytes, std::size_t count) {
  std::string now(count, '\0');
  return ReadAllAt(fd, now.data(), count) && now.compare(0, count, bytes, count) == 0;
}

}  // namespace

FileCalls SystemFileCalls() { return {&SystemAllocate, &SystemWriteAt, &SystemSync, &SystemTruncate, &SystemClose}; }

FileCalls& CarefulFileCalls() { return g_calls; }

Replaced ReplaceFileBytes(LPCSTR name, const void* bytes, UINT count, CFileException* error) {
  if (!name || !*name) {
    Tell(error, "", ENOENT);
    return Replaced::kFailed;
  }
  std::string target;
  if (!FollowLinksAsTheKernelAllows(name, &target)) {
    Tell(error, name, errno);
    return Replaced::kFailed;
  }
  struct stat old;
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) {
      Tell(error, name, 0, CFileException::invalidFile);
      return Replaced::kFailed;
    }
    // A new file would cut the other links off, or give the name this user's ownership.
    if (old.st_nlink > 1 || old.st_uid != ::geteuid()) return Replaced::kInPlace;
  }
  // Held until the new file is in place; a file that cannot even be read is replaced unlocked.
  FdCloser lock{exists ? RetryOpen(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0) : -1};
  if (lock.fd >= 0 && !Lock(lock.fd, LOCK_EX)) {
    Tell(error, name, errno, CFileException::sharingViolation);
    return Replaced::kFailed;
  }

  RemoveLeftovers(target);
  // Read-only, and still readable by its owner, who may have taken that away too.
  const mode_t mode = ((exists ? old.st_mode & 07777 : 0666 & ~CurrentUmask()) & ~kWriteBits) | S_IRUSR;
  std::string temporary;
  const int fd = CreateBeside(target, mode, &temporary);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM || errno == EROFS) return Replaced::kInPlace;
    Tell(error, name, errno);
    return Replaced::kFailed;
  }
  // What the old file is, the new one must be too; where it cannot, the old one is rewritten.
  if (exists && !TakeAttributes(fd, old, lock.fd, target, mode)) {
    ::unlink(temporary.c_str());
    ::close(fd);
    return Replaced::kInPlace;
  }
  int failure = 0;
  bool ok = WriteAllAt(fd, bytes, count, 0) && g_calls.sync(fd) == 0;
  if (!ok) failure = errno;
  // Closed and checked before the rename: once the name holds the new bytes, nothing can fail.
  if (g_calls.close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && g_replaceHook && !g_replaceHook(temporary.c_str(), target.c_str())) {
    Tell(error, name, 0, CFileException::generic);
    return Replaced::kFailed;
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    Tell(error, name, failure);
    return Replaced::kFailed;
  }
  SyncDirectory(DirectoryOf(target));
  return Replaced::kDone;
}

BOOL RewriteFileBytes(CFile& file, const void* bytes, UINT count, CFileException* error) {
  const int fd = file.m_hFile;
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Tell(error, nullptr, fd < 0 ? EBADF : errno, CFileException::invalidFile);
    return FALSE;
  }
  const long long oldLength = st.st_size;
  // Only the bytes the new ones cover can be lost: beyond them the old file is cut, not written.
  std::string old(static_cast<std::size_t>(std::min<long long>(oldLength, count)), '\0');
  if (!ReadAllAt(fd, old.data(), old.size())) {
    Tell(error, nullptr, errno);
    return FALSE;
  }
  // Room first: on a full disk or over the file-size limit nothing has been written yet.
  if (count > 0) {
    if (const int refused = g_calls.allocate(fd, 0, count); refused != 0) {
      Tell(error, nullptr, refused);
      return FALSE;
    }
  }
  // One write: a kill cannot cut it within a page, nor a disk that writes whole blocks.
  bool ok = WriteAllAt(fd, bytes, count, 0);
  // On the disk before the cut, so that a crash never leaves the old bytes cut short.
  ok = ok && g_calls.sync(fd) == 0;
  ok = ok && (count >= oldLength || g_calls.truncate(fd, count) == 0);
  if (ok) {
    // Only the cut may be lost here, which leaves the old tail after the new bytes: they stay.
    g_calls.sync(fd);
    return TRUE;
  }
  Tell(error, nullptr, errno);
  // The old bytes go back where writing began, and the room made for the new ones goes again.
  bool restored = WriteAllAt(fd, old.data(), old.size(), 0);
  if (::fstat(fd, &st) != 0 || st.st_size != oldLength) restored = g_calls.truncate(fd, oldLength) == 0 && restored;
  restored = g_calls.sync(fd) == 0 && restored;
  if (restored) return FALSE;
  // A disk that took part of the write and nothing since may have left the new bytes' beginning
  // over the old ones' end, a value nobody typed: unless one text is still whole, none is better.
  const bool oldWhole = ::fstat(fd, &st) == 0 && st.st_size == oldLength && BeginsWith(fd, old.data(), old.size());
  const bool newWhole = count > 0 && BeginsWith(fd, static_cast<const char*>(bytes), count);
  if (!oldWhole && !newWhole) {
    g_calls.truncate(fd, 0);
    g_calls.sync(fd);
  }
  return FALSE;
}

void SetReplaceHook(ReplaceHook hook) { g_replaceHook = std::move(hook); }

}  // namespace pom
