#include "platform/x/x_monitors.h"

#include <xcb/randr.h>

#include <algorithm>

#include "platform/x/x_reply.h"

namespace pom::x {

std::vector<RECT> DesktopMonitors(const std::vector<RECT>& listed, int primary, const RECT& screen) {
  std::vector<RECT> out;
  for (int i = 0; i < static_cast<int>(listed.size()); ++i) {
    const RECT& m = listed[static_cast<std::size_t>(i)];
    const RECT cut{std::max(m.left, screen.left), std::max(m.top, screen.top), std::min(m.right, screen.right),
                   std::min(m.bottom, screen.bottom)};
    if (cut.left >= cut.right || cut.top >= cut.bottom) continue;
    if (i == primary) {
      out.insert(out.begin(), cut);
    } else {
      out.push_back(cut);
    }
  }
  if (out.empty()) out.push_back(screen);
  return out;
}

XMonitors::XMonitors(xcb_connection_t* c, xcb_window_t root) : m_c(c), m_root(root) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
  if (extension && extension->present) {
    auto version = Take(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    m_randr = version != nullptr;
    m_listed = version && (version->major_version > 1 || version->minor_version >= 5);
    m_firstEvent = extension->first_event;
  }
  if (m_randr) {
    xcb_randr_select_input(
        c, root,
        XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  }
  // A monitor that a client sets or deletes comes only as the root window's reconfiguration, as
  // does a change of the screen's size without RandR.
  const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &structure);
  Read();
}

bool XMonitors::Handle(const xcb_generic_event_t* event) {
  const uint8_t type = event->response_type & 0x7f;
  bool changed = false;
  if (type == XCB_CONFIGURE_NOTIFY) {
    changed = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == m_root;
  } else if (m_randr) {
    changed = type == m_firstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_firstEvent + XCB_RANDR_NOTIFY;
  }
  if (!changed) return false;
  // A change comes as several notifications, most of which change nothing that matters here.
  const std::vector<RECT> before = m_all;
  Read();
  return !std::equal(before.begin(), before.end(), m_all.begin(), m_all.end(), [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  });
}

void XMonitors::Read() {
  auto geometry = Take(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, m_root), nullptr));
  const RECT screen = geometry ? RECT{0, 0, geometry->width, geometry->height} : RECT{0, 0, 0, 0};
  std::vector<RECT> listed;
  int primary = -1;
  if (m_listed) {
    auto reply = Take(xcb_randr_get_monitors_reply(m_c, xcb_randr_get_monitors(m_c, m_root, 1), nullptr));
    if (reply) {
      for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* m = it.data;
        if (m->primary && primary < 0) primary = static_cast<int>(listed.size());
        listed.push_back(RECT{m->x, m->y, m->x + m->width, m->y + m->height});
      }
    }
  }
  m_all = DesktopMonitors(listed, primary, screen);
  m_primary = m_all.front();
}

}  // namespace pom::x
