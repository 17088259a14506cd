#include "platform/x/x_over_creature.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace pom::x {

namespace {

std::vector<xcb_window_t> g_all;      // oldest first
std::vector<xcb_window_t> g_managed;  // oldest first
std::map<const void*, std::function<void()>> g_watchers;

void Changed() {
  // A copy: a watcher may unwatch.
  const auto watchers = g_watchers;
  for (const auto& [key, changed] : watchers) changed();
}

}  // namespace

void XOverCreature::Add(xcb_window_t id, bool managed) {
  if (managed) {
    g_managed.push_back(id);
    Changed();
  }
  g_all.push_back(id);
}

void XOverCreature::Remove(xcb_window_t id) {
  if (auto it = std::find(g_managed.begin(), g_managed.end(), id); it != g_managed.end()) {
    g_managed.erase(it);
    Changed();
  }
  if (auto it = std::find(g_all.begin(), g_all.end(), id); it != g_all.end()) g_all.erase(it);
}

int XOverCreature::ManagedShown() { return static_cast<int>(g_managed.size()); }

xcb_window_t XOverCreature::NewestManaged() { return g_managed.empty() ? XCB_NONE : g_managed.back(); }

xcb_window_t XOverCreature::Lowest() { return g_all.empty() ? XCB_NONE : g_all.front(); }

void XOverCreature::Watch(const void* key, std::function<void()> changed) { g_watchers[key] = std::move(changed); }

void XOverCreature::Unwatch(const void* key) { g_watchers.erase(key); }

}  // namespace pom::x
