#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <string>

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The mode bits with the read-only attribute cleared: the owner may write again.
mode_t WritableMode(mode_t mode) {
  mode &= 07777;
  return (mode & kWriteBits) == 0 ? mode | S_IWUSR : mode;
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

}  // namespace

CFile::~CFile() { Close(); }

BOOL CFile::Open(LPCSTR name, UINT flags, CFileException*) {
  Close();
  int access = O_RDONLY;
  if (flags & modeWrite) access = O_WRONLY;
  if (flags & modeReadWrite) access = O_RDWR;
  // Non-blocking, so that a FIFO of this name cannot hold the open up; it is refused below.
  int mode = access | O_CLOEXEC | O_NONBLOCK;
  if (flags & modeCreate) mode |= O_CREAT;
  const int fd = RetryOpen(name, mode, 0666);
  if (fd < 0) return FALSE;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && (flags & shareDenyWrite)) ok = Lock(fd, access == O_RDONLY ? LOCK_SH : LOCK_EX);
  // Truncation waits for the lock, so that a file another program holds is never emptied.
  if (ok && (flags & modeCreate) && !(flags & modeNoTruncate) && access != O_RDONLY) ok = ::ftruncate(fd, 0) == 0;
  if (ok) ok = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (!ok) {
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

BOOL CFile::Write(const void* buffer, UINT count) { return m_hFile >= 0 && WriteAll(m_hFile, buffer, count); }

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
  if ((st.st_mode & kWriteBits) == 0) status.m_attribute |= readOnly;
  if (S_ISDIR(st.st_mode)) status.m_attribute |= directory;
  status.m_szFullName = name;
  return TRUE;
}

BOOL CFile::SetStatus(LPCSTR name, const CFileStatus& status) {
  struct stat st;
  if (!name || ::stat(name, &st) != 0) return FALSE;
  const mode_t current = st.st_mode & 07777;
  const mode_t mode = (status.m_attribute & readOnly) ? current & ~kWriteBits : WritableMode(current);
  if (mode == current) return TRUE;
  return ::chmod(name, mode) == 0;
}

namespace pom {

namespace {

ReplaceHook g_replaceHook;

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name a chain of symbolic links ends in; the last target need not exist yet.
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) return false;
    const std::string link(target, static_cast<std::size_t>(n));
    path = link[0] == '/' ? link : DirectoryOf(path) + link;
  }
  return false;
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

}  // namespace

Replaced ReplaceFileBytes(LPCSTR name, const void* bytes, UINT count) {
  if (!name || !*name) return Replaced::kFailed;
  std::string target = name;
  if (!FollowLinks(target)) return Replaced::kFailed;
  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) return Replaced::kFailed;
    // A new file would cut the other links off, or give the name this user's ownership.
    if (old.st_nlink > 1 || old.st_uid != ::geteuid()) return Replaced::kInPlace;
  }
  // Held until the new file is in place; a file that cannot even be read is replaced unlocked.
  FdCloser lock{exists ? RetryOpen(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0) : -1};
  if (lock.fd >= 0 && !Lock(lock.fd, LOCK_EX)) return Replaced::kFailed;

  RemoveLeftovers(target);
  const mode_t mode = (exists ? old.st_mode & 07777 : 0666 & ~CurrentUmask()) & ~kWriteBits;
  std::string temporary;
  const int fd = CreateBeside(target, mode, &temporary);
  if (fd < 0) return errno == EACCES || errno == EPERM || errno == EROFS ? Replaced::kInPlace : Replaced::kFailed;
  bool ok = WriteAll(fd, bytes, count) && ::fsync(fd) == 0;
  if (ok && g_replaceHook && !g_replaceHook(temporary.c_str(), target.c_str())) {
    ::close(fd);
    return Replaced::kFailed;
  }
  if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  ok = ::close(fd) == 0 && ok;
  if (!ok) return Replaced::kFailed;
  SyncDirectory(DirectoryOf(target));
  return Replaced::kDone;
}

void SetReplaceHook(ReplaceHook hook) { g_replaceHook = std::move(hook); }

}  // namespace pom
