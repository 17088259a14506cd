/*
 * Takes away the rights that let root pass file permission checks, for one thread or for a child
 * process. The guard edits the calling thread's effective capabilities and puts the saved words
 * back on destruction. RunAsOrdinaryUser instead forks and changes the child's identity for good,
 * so the parent keeps its own.
 */
#include "tests/support/file_privileges.h"

#include <grp.h>
#include <cerrno>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

struct Capabilities {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
};

bool Get(Capabilities& caps) { return ::syscall(SYS_capget, &caps.header, caps.data) == 0; }
bool Set(Capabilities& caps) { return ::syscall(SYS_capset, &caps.header, caps.data) == 0; }

// Debian's "nobody" and "nogroup".
constexpr unsigned kNobody = 65534;

}  // namespace

WithoutFilePrivileges::WithoutFilePrivileges() {
  Capabilities caps;
  if (!Get(caps) || (caps.data[0].effective & kOverrides) == 0) return;
  m_saved[0] = caps.data[0].effective;
  m_saved[1] = caps.data[1].effective;
  // Only the effective set shrinks; the permitted set keeps the bits, which is what lets the
  // destructor raise them again.
  caps.data[0].effective &= ~kOverrides;
  m_changed = Set(caps);
}

WithoutFilePrivileges::~WithoutFilePrivileges() {
  if (!m_changed) return;
  Capabilities caps;
  if (!Get(caps)) return;
  caps.data[0].effective = m_saved[0];
  caps.data[1].effective = m_saved[1];
  Set(caps);
}

unsigned OrdinaryUserId() { return ::geteuid() == 0 ? kNobody : ::geteuid(); }
unsigned OrdinaryGroupId() { return ::geteuid() == 0 ? kNobody : ::getegid(); }

bool RunAsOrdinaryUser(void (*fn)(void*), void* context) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // Groups go before the user: once the user id is no longer root, the process may not change
    // them.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                             ::setresuid(kNobody, kNobody, kNobody) != 0)) {
      ::_exit(2);
    }
    // Ordinary memory written by fn is the child's own copy, so the parent learns only the exit
    // status.
    fn(context);
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
