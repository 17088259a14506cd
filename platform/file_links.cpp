/*
 * Resolves a name by hand, one component at a time, so that each link on the way can be checked
 * before it is followed. Components still to be walked wait in a queue, while the part already
 * walked grows as a string that holds no links. A link's target is split and put at the front of
 * that queue, so links inside a target meet the same check and the same limit.
 */
#include "platform/file_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <deque>

namespace pom {

namespace {

// The kernel's own bound on the links one name may pass.
constexpr int kMaxLinks = 40;

// Empty pieces are dropped, so "/a//b/" gives a and b. The caller must note a leading slash
// itself.
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> parts;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// protected_symlinks: outside a sticky folder that all may write, any link; inside one, only a
// link of the follower's or of the folder's owner.
bool MayFollow(const std::string& folder, const struct stat& link) {
  struct stat dir;
  // An empty folder means the current directory. A folder that cannot be examined counts as a
  // refusal.
  if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return false;
  if (!(dir.st_mode & S_ISVTX) || !(dir.st_mode & S_IWOTH)) return true;
  return link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

}  // namespace

bool FollowLinksAsTheKernelAllows(const std::string& name, std::string* path) {
  if (name.empty()) {
    errno = ENOENT;
    return false;
  }
  std::string resolved = name[0] == '/' ? "/" : "";
  std::deque<std::string> rest = Components(name);
  int links = 0;
  while (!rest.empty()) {
    const std::string part = rest.front();
    rest.pop_front();
    // A ".." is kept and looked up like a name: with no link left in the resolved part, it means
    // the real parent.
    if (part == ".") continue;
    const std::string next = Join(resolved, part);
    struct stat st;
    if (::lstat(next.c_str(), &st) != 0) {
      // Just the last component may be missing, which lets a caller create the file.
      if (errno != ENOENT || !rest.empty()) return false;
      resolved = next;
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      resolved = next;
      continue;
    }
    if (++links > kMaxLinks) {
      errno = ELOOP;
      return false;
    }
    if (!MayFollow(resolved, st)) {
      errno = EACCES;
      return false;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlink(next.c_str(), target, sizeof target);
    // readlink cuts a long target silently and adds no terminator, so a completely filled buffer
    // is treated as too long.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) {
      if (n >= 0) errno = n == 0 ? ENOENT : ENAMETOOLONG;
      return false;
    }
    const std::string link(target, static_cast<std::size_t>(n));
    // A relative target goes on from the link's own folder, which resolved still holds; an
    // absolute one starts again at the root.
    if (link[0] == '/') resolved.assign(1, '/');
    std::deque<std::string> parts = Components(link);
    // With c still waiting, a link to x/y leaves x, y, c.
    rest.insert(rest.begin(), parts.begin(), parts.end());
  }
  *path = resolved.empty() ? "." : resolved;
  return true;
}

}  // namespace pom
