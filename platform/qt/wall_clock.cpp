/*
 * Adds one process-wide shift to the system's real-time clock and holds an optional fixed reading
 * for late ticks. Move changes the shift before it calls the listeners, so they already read the
 * new time. LateReading objects must end in reverse order of their making, since each puts back
 * what it found.
 */
#include "platform/qt/wall_clock.h"

#include <time.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <QThread>

namespace pom::qt::wall_clock {

namespace {

std::int64_t g_shift = 0;
std::optional<std::int64_t> g_late;
int g_lateLevel = 0;

std::vector<std::pair<Listener, void*>>& Listeners() {
  static auto* listeners = new std::vector<std::pair<Listener, void*>>;
  return *listeners;
}

int LoopLevel() { return QThread::currentThread()->loopLevel(); }

}  // namespace

std::int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec + g_shift;
}

// A reading set at loop level 1 is passed over while a nested loop runs at level 2, and holds
// again once that loop returns.
std::int64_t Read() { return g_late && g_lateLevel == LoopLevel() ? *g_late : Now(); }

std::int64_t SystemAt(std::int64_t at) { return at - g_shift; }

void Move(std::int64_t by) {
  g_shift += by;
  // A copy: a listener may stop listening when it hears.
  const auto listeners = Listeners();
  for (const auto& [heard, context] : listeners) heard(context);
}

void Listen(Listener heard, void* context) { Listeners().emplace_back(heard, context); }

void Unlisten(void* context) {
  // Drops every registration made with this context, whichever function it named.
  std::erase_if(Listeners(), [context](const auto& l) { return l.second == context; });
}

LateReading::LateReading(std::optional<std::int64_t> reading) : m_outer(g_late), m_outerLevel(g_lateLevel) {
  g_late = reading;
  g_lateLevel = LoopLevel();
}

LateReading::~LateReading() {
  g_late = m_outer;
  g_lateLevel = m_outerLevel;
}

}  // namespace pom::qt::wall_clock
