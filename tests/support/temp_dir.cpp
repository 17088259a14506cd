#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

// Removes, once every program that holds its socket has ended (this process and what it forked;
// nothing it started, as the socket closes on exec), the folders whose names came through it and
// are still there. In a session of its own, so that ctest's kill of a test that ran out of time
// does not take it along; it tries again while processes that died with the test still write.
constexpr const char* kWatcher =
    "while IFS= read -r d; do set -- \"$@\" \"$d\"; done\n"
    "for d; do\n"
    "  for try in 1 2 3 4 5; do\n"
    "    [ -e \"$d\" ] || break\n"
    "    chmod -R u+rwx \"$d\" 2>/dev/null; rm -rf -- \"$d\" 2>/dev/null || sleep 1\n"
    "  done\n"
    "done\n";

class Watcher {
 public:
  // Tells the watcher about a folder, starting it first if this process has none yet.
  void Watch(const std::string& path) {
    const std::lock_guard lock(m_mutex);
    if (m_fd < 0 && !m_failed) Start();
    if (m_fd < 0) return;
    const std::string line = path + "\n";
    // Without the watcher (it was killed) the folder still goes with the destructor; no SIGPIPE.
    if (send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) {
      close(m_fd);
      m_fd = -1;
    }
  }

 private:
  void Start() {
    m_failed = true;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    sigset_t signals;
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    char sh[] = "sh";
    char c[] = "-c";
    char name[] = "pom-test-folders";
    char* argv[] = {sh, c, const_cast<char*>(kWatcher), name, nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "sh", &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
      close(fds[1]);
      return;
    }
    m_fd = fds[1];
    m_failed = false;
  }

  std::mutex m_mutex;
  int m_fd = -1;
  bool m_failed = false;
};

// Never destroyed: folders of static objects go during exit, in any order.
Watcher& TheWatcher() {
  static Watcher* watcher = new Watcher;
  return *watcher;
}

std::string MakeFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
  TheWatcher().Watch(pattern);
  return pattern;
}

}  // namespace

TempDir::TempDir() : m_path(MakeFolder("pom-test")) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) m_previous = cwd;
  if (chdir(m_path.c_str()) != 0) throw std::runtime_error("cannot enter the temporary directory");
}

TempDir::TempDir(const std::string& prefix) : m_path(MakeFolder(prefix)) {}

TempDir::~TempDir() {
  if (!m_previous.empty() && chdir(m_previous.c_str()) != 0) {
    // Nothing sensible to do; the directory is removed regardless.
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(m_path, ec); it != fs::recursive_directory_iterator(); ++it) {
    // Added before ++it descends, so a directory without read permission can still be listed.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(m_path, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary);
  out << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives an empty string.
  s << in.rdbuf();
  return s.str();
}
