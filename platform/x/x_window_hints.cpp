#include "platform/x/x_window_hints.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/mbcs.h"
#include "platform/x/x_display.h"
#include "platform/x/x_flags.h"
#include "platform/x/x_reply.h"
#include "platform/report.h"

namespace pom::x {

namespace {

constexpr const char* kTaskbarName = "Pom";

std::vector<xcb_atom_t> States(xcb_connection_t* c, XAtoms& atoms, xcb_window_t id) {
  auto reply = Take(
      xcb_get_property_reply(c, xcb_get_property(c, 0, id, atoms("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  return std::vector<xcb_atom_t>(states, states + xcb_get_property_value_length(reply.get()) / 4);
}

void SendToRoot(XDisplay& display, xcb_window_t id, const char* type, const uint32_t (&data)[5]) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = display.Atom(type);
  for (int i = 0; i < 5; ++i) message.data.data32[i] = data[i];
  xcb_send_event(display.Connection(), 0, display.Screen()->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

// Puts the state among the window's states before it maps; other states a toolkit put there stay.
void HoldState(xcb_connection_t* c, XAtoms& atoms, xcb_window_t id, const char* name) {
  std::vector<xcb_atom_t> states = States(c, atoms, id);
  const xcb_atom_t state = atoms(name);
  if (std::find(states.begin(), states.end(), state) != states.end()) return;
  states.push_back(state);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atoms("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                      static_cast<uint32_t>(states.size()), states.data());
}

// The text in Latin-1, when UTF-8 `utf8` holds only characters up to U+00FF: those are one byte,
// or two from the lead bytes C2 and C3; any other byte above 7F is a wider character or no
// UTF-8 at all.
bool Latin1Of(const std::string& utf8, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out->push_back(static_cast<char>(byte));
      continue;
    }
    if (byte != 0xc2 && byte != 0xc3) return false;
    if (i + 1 >= utf8.size()) return false;
    const auto next = static_cast<unsigned char>(utf8[i + 1]);
    if ((next & 0xc0) != 0x80) return false;
    out->push_back(static_cast<char>(((byte & 0x1f) << 6) | (next & 0x3f)));
    ++i;
  }
  return true;
}

}  // namespace

void SetWindowKind(xcb_connection_t* c, XAtoms& atoms, xcb_window_t id, POINT position, int width, int height) {
  auto set = [c, id](xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count, const void* data) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, property, type, format, count, data);
  };
  const xcb_atom_t type = atoms("_NET_WM_WINDOW_TYPE_NORMAL");
  set(atoms("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
  // No decorations: the body is the whole window.
  const uint32_t motif[kMotifHintsWords] = {kMotifDecorations, 0, 0, 0, 0};
  const xcb_atom_t motifAtom = atoms("_MOTIF_WM_HINTS");
  set(motifAtom, motifAtom, 32, kMotifHintsWords, motif);
  // No window manager hands it the keyboard (xfwm4 would on every raise of the tick); it takes
  // the keyboard itself when clicked or offered it. Starts in the normal state.
  const uint32_t hints[kWmHintsWords] = {kInputHint | kStateHint, 0, kNormalState};
  set(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, kWmHintsWords, hints);
  const auto w = static_cast<uint32_t>(width);
  const auto h = static_cast<uint32_t>(height);
  // The position is the program's own choice and the size is fixed.
  const uint32_t sizeFlags = kUserPosition | kProgramPosition | kProgramMinSize | kProgramMaxSize;
  uint32_t normal[kSizeHintsWords] = {
      sizeFlags, static_cast<uint32_t>(position.x), static_cast<uint32_t>(position.y), w, h, w, h, w, h};
  set(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, kSizeHintsWords, normal);
}

void SetWindowHints(XDisplay& display, xcb_window_t id, HWND core, POINT position, int scale, const XPixels& icon) {
  auto set = [&display, id](xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count, const void* data) {
    xcb_change_property(display.Connection(), XCB_PROP_MODE_REPLACE, id, property, type, format, count, data);
  };
  const std::string name = ProgramName();
  const std::string wmClass = name + '\0' + name + '\0';
  set(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(wmClass.size()), wmClass.data());
  const std::string role = RoleOf(core);
  set(display.Atom("WM_WINDOW_ROLE"), XCB_ATOM_STRING, 8, static_cast<uint32_t>(role.size()), role.data());
  const uint32_t pid = static_cast<uint32_t>(getpid());
  set(display.Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  // Never handed the keyboard, it takes it when a window manager offers it (the user chose it in
  // a taskbar or with Alt+Tab): only then is it the active window with the keyboard.
  const xcb_atom_t protocols[] = {display.Atom("WM_DELETE_WINDOW"), display.Atom("WM_TAKE_FOCUS")};
  set(display.Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 2, protocols);
  SetWindowKind(display.Connection(), display.Atoms(), id, position, (core->rect.right - core->rect.left) * scale,
                (core->rect.bottom - core->rect.top) * scale);
  SetWindowName(display, id, core->text);
  // The taskbar shows the application icon.
  if (!icon.argb.empty()) {
    std::vector<uint32_t> data{static_cast<uint32_t>(icon.width), static_cast<uint32_t>(icon.height)};
    data.insert(data.end(), icon.argb.begin(), icon.argb.end());
    set(display.Atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32, static_cast<uint32_t>(data.size()), data.data());
  }
}

void HoldOnTop(XDisplay& display, xcb_window_t id) { HoldOnTop(display.Connection(), display.Atoms(), id); }

void HoldOnTop(xcb_connection_t* c, XAtoms& atoms, xcb_window_t id) { HoldState(c, atoms, id, "_NET_WM_STATE_ABOVE"); }

void SkipPager(XDisplay& display, xcb_window_t id) { SkipPager(display.Connection(), display.Atoms(), id); }

void SkipPager(xcb_connection_t* c, XAtoms& atoms, xcb_window_t id) {
  HoldState(c, atoms, id, "_NET_WM_STATE_SKIP_PAGER");
}

void AskOnTop(XDisplay& display, xcb_window_t id) {
  SendToRoot(display, id, "_NET_WM_STATE", {kStateAdd, display.Atom("_NET_WM_STATE_ABOVE"), 0, kFromProgram, 0});
}

bool HeldOnTop(XDisplay& display, xcb_window_t id) {
  const std::vector<xcb_atom_t> states = States(display.Connection(), display.Atoms(), id);
  return std::find(states.begin(), states.end(), display.Atom("_NET_WM_STATE_ABOVE")) != states.end();
}

void RaiseAsPager(XDisplay& display, xcb_window_t id) {
  SendToRoot(display, id, "_NET_RESTACK_WINDOW", {kFromPager, XCB_NONE, XCB_STACK_MODE_ABOVE, 0, 0});
}

void ActivateAsPager(XDisplay& display, xcb_window_t id) {
  SendToRoot(display, id, "_NET_ACTIVE_WINDOW", {kFromPager, XCB_CURRENT_TIME, XCB_NONE, 0, 0});
}

void SetWindowName(XDisplay& display, xcb_window_t id, const CString& text) {
  // A window without a caption is still listed by taskbars, which then say "Untitled window":
  // they get the program's name there. The window's own text stays as the program set it.
  std::string utf8 = MultiByteToUtf8(text.Bytes());
  if (utf8.empty()) utf8 = kTaskbarName;
  xcb_connection_t* c = display.Connection();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, display.Atom("_NET_WM_NAME"), display.Atom("UTF8_STRING"), 8,
                      static_cast<uint32_t>(utf8.size()), utf8.data());
  // The older name is Latin-1 where the text has no other characters, for managers that read only
  // it; else UTF-8, marked so, as toolkits write it.
  std::string latin1Text;
  const bool latin1 = Latin1Of(utf8, &latin1Text);
  const std::string& old = latin1 ? latin1Text : utf8;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME,
                      latin1 ? xcb_atom_t{XCB_ATOM_STRING} : display.Atom("UTF8_STRING"), 8,
                      static_cast<uint32_t>(old.size()), old.data());
}

}  // namespace pom::x
