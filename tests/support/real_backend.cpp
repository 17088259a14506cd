/*
 * Builds up in member order: the X session, the environment naming its display, then the
 * application that reads it; the body last hands the backend to the platform layer.
 */
#include "tests/support/real_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/backend.h"

namespace {

// Says why a second one in a process fails: its toolkit still talks to the first one's server.
bool OnePerProcess() {
  static int made = 0;
  if (++made == 1) return true;
  ADD_FAILURE() << "a second real backend in this process: its test must start with "
                   "\"if (RanInAFreshProcess()) return;\" (fresh_process.h)";
  return false;
}

}  // namespace

RealBackend::Environment::Environment(const XSession& session, bool withoutGlib) {
  OnePerProcess();
  setenv("DISPLAY", session.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  if (withoutGlib) setenv("QT_NO_GLIB", "1", 1);
  setenv("XDG_RUNTIME_DIR", session.Dir().File("runtime").c_str(), 1);
}

// QApplication keeps references to m_argc and m_argv, so these and the name they point into are
// members declared before it.
RealBackend::RealBackend(Options options)
    : m_session(options.session),
      m_environment(m_session, options.withoutGlib),
      m_name(options.name),
      m_argv{m_name.data(), nullptr},
      m_app(m_argc, m_argv) {
  pom::SetBackend(&m_backend);
}

RealBackend::~RealBackend() {
  // The body runs before the members go, so the layer lets go of a backend that still exists.
  pom::SetBackend(nullptr);
  unsetenv("DISPLAY");
}
