#include "platform/x/x_wayland_outputs.h"

#include <xcb/randr.h>

#include <string_view>

#include "platform/x/x_reply.h"

namespace pom::x {

bool HasXWaylandOutputs(xcb_connection_t* c, xcb_window_t root) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
  if (!randr || !randr->present) return false;
  // Outputs are listed from RandR 1.2 on.
  auto version = Take(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 2), nullptr));
  if (!version || (version->major_version == 1 && version->minor_version < 2)) return false;
  auto resources =
      Take(xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr));
  if (!resources) return false;
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
  for (int i = 0; i < count; ++i) {
    auto info = Take(xcb_randr_get_output_info_reply(
        c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
    if (!info) continue;
    const std::string_view name(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
    if (name.starts_with("XWAYLAND")) return true;
  }
  return false;
}

}  // namespace pom::x
