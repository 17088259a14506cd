/*
 * Holds the one backend pointer of the process; TheBackend aborts while it is null, so code that
 * can do without a backend asks HasBackend first.
 */
#include "platform/backend.h"

#include <cstdlib>

#include "platform/report.h"

namespace pom {

namespace {

Backend* g_backend = nullptr;

}  // namespace

Backend& TheBackend() {
  if (!g_backend) {
    Report("no window-system backend is set");
    std::abort();
  }
  return *g_backend;
}

void SetBackend(Backend* backend) { g_backend = backend; }
bool HasBackend() { return g_backend != nullptr; }

}  // namespace pom
