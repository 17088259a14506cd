// The real backend in this process, on a private X server: the session, the toolkit's application
// on its display and the Qt backend set for the platform layer, undone in the reverse order. One
// a process: the layer keeps its own X connection to the first display for good, so a test that
// makes one runs its body in a fresh process (fresh_process.h).
#pragma once

#include <QApplication>

#include <string>

#include "platform/qt/qt_backend.h"
#include "tests/support/x_session.h"

class RealBackend {
 public:
  struct Options {
    XSession::Options session = {};
    // The program's name for the toolkit.
    std::string name = "test";
    // The toolkit's own event loop instead of the GLib one.
    bool withoutGlib = false;
  };
  explicit RealBackend(Options options);
  ~RealBackend();
  RealBackend(const RealBackend&) = delete;
  RealBackend& operator=(const RealBackend&) = delete;

  XSession& Session() { return m_session; }
  pom::qt::QtBackend& Backend() { return m_backend; }

 private:
  // Points the toolkit at the session before the application reads the environment.
  struct Environment {
    Environment(const XSession& session, bool withoutGlib);
  };

  XSession m_session;
  Environment m_environment;
  std::string m_name;
  int m_argc = 1;
  char* m_argv[2];
  QApplication m_app;
  pom::qt::QtBackend m_backend;
};
