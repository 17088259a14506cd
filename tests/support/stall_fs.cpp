// A file system whose reads stall, as a network share's do: it serves one file, bell.wav, with
// the bytes of a file on the disk; a read that starts at or past a byte offset waits until the
// process gets SIGUSR1. When the first read stalls, an empty marker file is made. A stalled read
// that the kernel interrupts (the reading process is being killed or ends) fails, as the kernel's
// own network file systems let a fatal signal end their waits.
//   pom_stall_fs SOURCE GATE MARKER MOUNTPOINT    (runs in the foreground until unmounted)
#define FUSE_USE_VERSION 31
#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char* const kName = "/bell.wav";
int g_source = -1;
off_t g_gate = 0;
std::string g_marker;
std::atomic<bool> g_released{false};
std::atomic<bool> g_marked{false};

void Release(int) { g_released = true; }

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, kName) != 0) return -ENOENT;
  struct stat source {};
  if (fstat(g_source, &source) != 0) return -errno;
  st->st_mode = S_IFREG | 0444;
  st->st_nlink = 1;
  st->st_size = source.st_size;
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, kName + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  if (std::strcmp(path, kName) != 0) return -ENOENT;
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
  // Every read reaches this process as the program makes it: no cache, no read-ahead.
  fi->direct_io = 1;
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*) {
  if (offset >= g_gate) {
    if (!g_marked.exchange(true)) close(open(g_marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    while (!g_released) {
      if (fuse_interrupted()) return -EINTR;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  const ssize_t n = pread(g_source, buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

// Interrupts are told to the read that waits (libfuse 3.17 marks none otherwise).
void* Init(fuse_conn_info*, fuse_config* config) {
  config->intr = 1;
  config->intr_signal = SIGUSR2;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: pom_stall_fs SOURCE GATE MARKER MOUNTPOINT\n");
    return 2;
  }
  g_source = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (g_source < 0) return 2;
  g_gate = std::atoll(argv[2]);
  g_marker = argv[3];
  struct sigaction action {};
  action.sa_handler = Release;
  sigaction(SIGUSR1, &action, nullptr);
  fuse_operations ops{};
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.read = Read;
  ops.init = Init;
  char program[] = "pom_stall_fs";
  char foreground[] = "-f";
  char* args[] = {program, foreground, argv[4], nullptr};
  return fuse_main(3, args, &ops, nullptr);
}
