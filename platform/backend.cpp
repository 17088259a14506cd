#include "platform/backend.h"

#include <cstdio>
#include <cstdlib>

namespace pom {

namespace {

Backend* g_backend = nullptr;

}  // namespace

Backend& TheBackend() {
  if (!g_backend) {
    std::fputs("pom: no window-system backend is set\n", stderr);
    std::abort();
  }
  return *g_backend;
}

void SetBackend(Backend* backend) { g_backend = backend; }
bool HasBackend() { return g_backend != nullptr; }

}  // namespace pom
