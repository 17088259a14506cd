#include "platform/qt/x_stays_above.h"

#include <map>
#include <utility>
#include <vector>

#include <QWidget>

#include "platform/qt/x_display.h"
#include "platform/qt/x_window_hints.h"

namespace pom::qt {

namespace {

int g_managedShown = 0;
std::vector<xcb_window_t> g_managed;  // oldest first
std::map<const void*, std::function<void()>> g_watchers;

void Changed(int delta) {
  g_managedShown += delta;
  // A copy: a watcher may unwatch.
  const auto watchers = g_watchers;
  for (const auto& [key, changed] : watchers) changed();
}

}  // namespace

XStaysAbove::XStaysAbove(QWidget* widget)
    : m_id(static_cast<xcb_window_t>(widget->winId())), m_managed(widget->windowType() != Qt::Popup) {
  if (m_managed) {
    g_managed.push_back(m_id);
    Changed(1);
  }
  XDisplay* display = XDisplay::Existing();
  if (!display) return;
  display->KeepAbove(m_id);
  // A window manager that keeps the creature above keeps it above windows it has not been told
  // to keep above too, the ones it owns among them.
  if (!widget->isVisible()) HoldAbove(*display, m_id);
}

XStaysAbove::~XStaysAbove() {
  if (m_managed) {
    std::erase(g_managed, m_id);
    Changed(-1);
  }
  if (XDisplay* display = XDisplay::Existing()) display->Release(m_id);
}

int XStaysAbove::ManagedShown() { return g_managedShown; }

xcb_window_t XStaysAbove::NewestManaged() { return g_managed.empty() ? XCB_NONE : g_managed.back(); }

void XStaysAbove::Watch(const void* key, std::function<void()> changed) { g_watchers[key] = std::move(changed); }

void XStaysAbove::Unwatch(const void* key) { g_watchers.erase(key); }

}  // namespace pom::qt
