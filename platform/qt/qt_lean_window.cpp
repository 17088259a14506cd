#include "platform/qt/qt_lean_window.h"

#include <unistd.h>
#include <xcb/shape.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include "platform/constants.h"
#include "platform/display_scale.h"
#include "platform/gdi.h"
#include "platform/input.h"
#include "platform/mbcs.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_wait.h"
#include "platform/win_app.h"

namespace pom::qt {

namespace {

constexpr std::size_t kMaxRequested = 64;
constexpr xcb_keysym_t kKeyReturn = 0xff0d;
constexpr xcb_keysym_t kKeyKeypadEnter = 0xff8d;
constexpr xcb_keysym_t kKeyEscape = 0xff1b;
constexpr const char* kTaskbarName = "Pom";

std::unique_ptr<LeanDisplay> g_display;
bool g_displayFailed = false;
bool g_displayLost = false;

template <class T>
using Reply = std::unique_ptr<T, decltype(&free)>;

template <class T>
Reply<T> Take(T* reply) {
  return Reply<T>(reply, &free);
}

// The root visual must take 32-bit pixels in the order QImage::Format_RGB32 keeps them.
bool DrawsRgb32(xcb_connection_t* c, xcb_screen_t* screen) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool format = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == screen->root_depth && f.data->bits_per_pixel == 32) format = true;
  }
  if (!format) return false;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id != screen->root_visual) continue;
      return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
             v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
    }
  }
  return false;
}

}  // namespace

LeanDisplay* LeanDisplay::Existing() { return g_display.get(); }

bool LeanDisplay::Lost() { return g_displayLost; }

LeanDisplay* LeanDisplay::Get() {
  if (g_display || g_displayFailed) return g_display.get();
  // Drawn on X only when the toolkit is on X too, so that everything shares one screen.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    g_displayFailed = true;
    return nullptr;
  }
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  xcb_screen_t* screen = nullptr;
  if (!xcb_connection_has_error(c)) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (it.rem) screen = it.data;
  }
  if (!screen || !DrawsRgb32(c, screen)) {
    xcb_disconnect(c);
    g_displayFailed = true;
    return nullptr;
  }
  g_display.reset(new LeanDisplay(c, screen));
  return g_display.get();
}

LeanDisplay::LeanDisplay(xcb_connection_t* connection, xcb_screen_t* screen)
    : m_connection(connection), m_screen(screen), m_pointer(screen->root), m_scale(DisplayScale()) {
  m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { OwnWait::Serve(false, &Ready, this); });
  OwnWait::Watch(xcb_get_file_descriptor(connection), &Ready, this);
  // A raise on a tick that does not move goes out before any loop sleeps.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          [this] { xcb_flush(m_connection); });
  LoadKeyboard();
}

void LeanDisplay::Ready(void* display) { static_cast<LeanDisplay*>(display)->Drain(); }

LeanDisplay::~LeanDisplay() {
  OwnWait::Unwatch(xcb_get_file_descriptor(m_connection));
  m_notifier.reset();
  xcb_disconnect(m_connection);
}

xcb_atom_t LeanDisplay::Atom(const char* name) {
  auto it = m_atoms.find(name);
  if (it != m_atoms.end()) return it->second;
  auto reply = Take(xcb_intern_atom_reply(
      m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
  m_atoms[name] = atom;
  return atom;
}

bool LeanDisplay::WindowManager() {
  if (m_windowManager < 0) {
    auto reply = Take(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, m_screen->root, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    m_windowManager = reply && xcb_get_property_value_length(reply.get()) >= 4 ? 1 : 0;
  }
  return m_windowManager == 1;
}

POINT LeanDisplay::QueryPointer() {
  int x = 0;
  int y = 0;
  // Only a question asked from the layer's own wait takes the kept answer: input that came
  // through the toolkit (a click on the tray icon, in a menu) may follow a warp none of ours saw.
  if (!OwnWait::Direct() || !m_pointer.Known(&x, &y)) {
    // Unchecked: an error would come as an event, and libxcb keeps no record of the request.
    auto reply =
        Take(xcb_query_pointer_reply(m_connection, xcb_query_pointer_unchecked(m_connection, m_screen->root), nullptr));
    // Events read while waiting for the reply would not wake the notifier again.
    DrainQueued();
    if (!reply) return POINT{0, 0};
    x = reply->root_x;
    y = reply->root_y;
    m_pointer.Learn(x, y);
  }
  return POINT{FloorDiv(x, m_scale), FloorDiv(y, m_scale)};
}

void LeanDisplay::CountShown(int delta) {
  m_shown += delta;
  m_pointer.Watch(m_shown > 0);
}

void LeanDisplay::LoadKeyboard() {
  const xcb_setup_t* setup = xcb_get_setup(m_connection);
  m_minKeycode = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto reply = Take(xcb_get_keyboard_mapping_reply(
      m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, static_cast<uint8_t>(count)), nullptr));
  if (!reply) return;
  m_keysymsPerKeycode = reply->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
  m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
}

xcb_keysym_t LeanDisplay::Keysym(xcb_keycode_t code) {
  if (code < m_minKeycode || m_keysymsPerKeycode == 0) return 0;
  const std::size_t at = static_cast<std::size_t>(code - m_minKeycode) * static_cast<std::size_t>(m_keysymsPerKeycode);
  return at < m_keysyms.size() ? m_keysyms[at] : 0;
}

void LeanDisplay::Release(xcb_window_t id) {
  auto it = std::find(m_above.begin(), m_above.end(), id);
  if (it != m_above.end()) m_above.erase(it);
}

StaysAbove::StaysAbove(QWidget* widget) : m_id(static_cast<xcb_window_t>(widget->winId())) {
  if (LeanDisplay* display = LeanDisplay::Existing()) display->KeepAbove(m_id);
}

StaysAbove::~StaysAbove() {
  if (LeanDisplay* display = LeanDisplay::Existing()) display->Release(m_id);
}

void LeanDisplay::Drain() { DrainWith(&xcb_poll_for_event); }

void LeanDisplay::DrainQueued() { DrainWith(&xcb_poll_for_queued_event); }

void LeanDisplay::DrainWith(xcb_generic_event_t* (*next)(xcb_connection_t*)) {
  while (xcb_generic_event_t* event = next(m_connection)) {
    const uint8_t type = event->response_type & 0x7f;
    xcb_window_t target = XCB_NONE;
    switch (type) {
      case XCB_MOTION_NOTIFY:
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE:
      case XCB_KEY_PRESS:
      case XCB_ENTER_NOTIFY:
      case XCB_LEAVE_NOTIFY: {
        // These share their layout up to the pointer's position.
        const auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
        target = e->event;
        m_pointer.Learn(e->root_x, e->root_y);
        break;
      }
      case XCB_CONFIGURE_NOTIFY:
        target = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
        break;
      case XCB_REPARENT_NOTIFY:
        target = reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window;
        break;
      case XCB_CLIENT_MESSAGE:
        target = reinterpret_cast<xcb_client_message_event_t*>(event)->window;
        break;
      case XCB_MAPPING_NOTIFY:
        LoadKeyboard();
        break;
      default:
        break;
    }
    auto it = m_windows.find(target);
    if (it != m_windows.end()) it->second->Handle(event);
    free(event);
  }
  if (xcb_connection_has_error(m_connection)) {
    // The server is gone: every loop ends, so the program winds down on its own.
    m_notifier->setEnabled(false);
    OwnWait::Unwatch(xcb_get_file_descriptor(m_connection));
    std::fputs("pom: the connection to the X server was lost\n", stderr);
    g_displayLost = true;
    QCoreApplication::exit(1);
  }
}

bool LeanWindow::Suits(HWND top) {
  if (top->style & WS_CAPTION) return false;
  for (HWND c : top->children) {
    const bool image = c->kind == ControlKind::StaticBitmap || c->kind == ControlKind::StaticIcon;
    if (!image && c->visible) return false;
  }
  return true;
}

bool LeanWindow::Create(HWND top) {
  LeanDisplay* display = LeanDisplay::Get();
  if (!display) return false;
  xcb_connection_t* c = display->Connection();
  xcb_screen_t* screen = display->Screen();
  const xcb_window_t id = xcb_generate_id(c);
  // No exposures: the server repaints the background itself, and a window swaying over another
  // would otherwise bring events every tick.
  // Crossings tell where a warped pointer went; they come only where the pointer crosses an edge.
  uint32_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                    XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
  // Without a window manager every position is exactly the one asked for, so nothing needs to
  // come back per move; with one, its placements must be heard.
  if (display->WindowManager()) events |= XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  const uint32_t values[] = {screen->white_pixel, XCB_GRAVITY_NORTH_WEST, events};
  const RECT& r = top->rect;
  const int k = display->Scale();
  xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, static_cast<int16_t>(r.left * k),
                    static_cast<int16_t>(r.top * k), static_cast<uint16_t>((r.right - r.left) * k),
                    static_cast<uint16_t>((r.bottom - r.top) * k), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK, values);
  new LeanWindow(top, display, id);
  return true;
}

LeanWindow::LeanWindow(HWND core, LeanDisplay* display, xcb_window_t id)
    : m_core(core),
      m_display(display),
      m_c(display->Connection()),
      m_id(id),
      m_parent(display->Screen()->root),
      m_scale(display->Scale()) {
  core->peer = static_cast<Peer*>(this);
  m_gc = xcb_generate_id(m_c);
  xcb_create_gc(m_c, m_gc, m_id, 0, nullptr);
  m_position = POINT{core->rect.left * m_scale, core->rect.top * m_scale};
  for (HWND child : core->children) {
    if (child->kind == ControlKind::StaticBitmap) m_images[child] = PixmapOf(FindBitmap(child->imageId)).toImage();
    if (child->kind == ControlKind::StaticIcon) m_images[child] = PixmapOf(FindIcon(child->imageId)).toImage();
  }
  display->Register(m_id, this);
  SetProperties();
  UpdateBackground();
  m_display->Flush();
}

LeanWindow::~LeanWindow() {
  m_display->Unregister(m_id);
  if (m_mapped) m_display->CountShown(-1);
  m_foreign.reset();
  if (m_background != XCB_NONE) xcb_free_pixmap(m_c, m_background);
  xcb_free_gc(m_c, m_gc);
  xcb_destroy_window(m_c, m_id);
  m_display->Flush();
  if (IsLiveWindow(m_core)) m_core->peer = nullptr;
}

void LeanWindow::SetProperties() {
  auto set = [this](xcb_atom_t property, xcb_atom_t type, uint8_t format, uint32_t count, const void* data) {
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, property, type, format, count, data);
  };
  const std::string name = ProgramName();
  const std::string wmClass = name + '\0' + name + '\0';
  set(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(wmClass.size()), wmClass.data());
  const std::string role = "pom-dialog-" + std::to_string(m_core->templateId);
  set(m_display->Atom("WM_WINDOW_ROLE"), XCB_ATOM_STRING, 8, static_cast<uint32_t>(role.size()), role.data());
  const uint32_t pid = static_cast<uint32_t>(getpid());
  set(m_display->Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  const xcb_atom_t protocols[] = {m_display->Atom("WM_DELETE_WINDOW")};
  set(m_display->Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1, protocols);
  const xcb_atom_t type = m_display->Atom("_NET_WM_WINDOW_TYPE_NORMAL");
  set(m_display->Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
  // No decorations: the body is the whole window.
  const uint32_t motif[5] = {2, 0, 0, 0, 0};
  const xcb_atom_t motifAtom = m_display->Atom("_MOTIF_WM_HINTS");
  set(motifAtom, motifAtom, 32, 5, motif);
  // No window manager hands it the keyboard (xfwm4 would on every raise of the tick); it takes
  // the keyboard itself when clicked. Starts in the normal state.
  const uint32_t hints[9] = {1 | 2, 0, 1, 0, 0, 0, 0, 0, 0};
  set(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
  const auto w = static_cast<uint32_t>((m_core->rect.right - m_core->rect.left) * m_scale);
  const auto h = static_cast<uint32_t>((m_core->rect.bottom - m_core->rect.top) * m_scale);
  // The position is the program's own choice and the size is fixed.
  uint32_t normal[18] = {1 | 4 | 16 | 32, static_cast<uint32_t>(m_position.x), static_cast<uint32_t>(m_position.y),
                         w, h, w, h, w, h};
  set(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, normal);
  SyncText(m_core);
  // The taskbar shows the application icon.
  const auto icons = ProgramResources().icons;
  QImage icon = icons.empty() ? QImage() : PixmapOf(&icons[0]).toImage().convertToFormat(QImage::Format_ARGB32);
  if (!icon.isNull()) {
    std::vector<uint32_t> data{static_cast<uint32_t>(icon.width()), static_cast<uint32_t>(icon.height())};
    for (int y = 0; y < icon.height(); ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(icon.constScanLine(y));
      data.insert(data.end(), row, row + icon.width());
    }
    set(m_display->Atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32, static_cast<uint32_t>(data.size()), data.data());
  }
}

void LeanWindow::UpdateBackground() {
  const int k = m_scale;
  const int width = (m_core->rect.right - m_core->rect.left) * k;
  const int height = (m_core->rect.bottom - m_core->rect.top) * k;
  if (width <= 0 || height <= 0) return;
  QImage canvas(width, height, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter p(&canvas);
    // The first control lies on top, as in a dialog's stacking order.
    for (auto it = m_core->children.rbegin(); it != m_core->children.rend(); ++it) {
      HWND child = *it;
      auto image = m_images.find(child);
      if (!child->visible || image == m_images.end()) continue;
      // Scaled by whole pixels, without smoothing, so the faces stay crisp.
      const QImage& img = image->second;
      p.drawImage(QRect(child->rect.left * k, child->rect.top * k, img.width() * k, img.height() * k), img);
    }
  }
  const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
  xcb_create_pixmap(m_c, m_display->Screen()->root_depth, pixmap, m_id, static_cast<uint16_t>(width),
                    static_cast<uint16_t>(height));
  // Sent in bands that fit the server's request size.
  const uint32_t maxBytes = xcb_get_maximum_request_length(m_c) * 4 - 64;
  const int rowsPerBand = std::max(1, static_cast<int>(maxBytes / static_cast<uint32_t>(canvas.bytesPerLine())));
  for (int y = 0; y < height; y += rowsPerBand) {
    const int rows = std::min(rowsPerBand, height - y);
    xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_gc, static_cast<uint16_t>(width),
                  static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, m_display->Screen()->root_depth,
                  static_cast<uint32_t>(canvas.bytesPerLine() * rows), canvas.constScanLine(y));
  }
  xcb_change_window_attributes(m_c, m_id, XCB_CW_BACK_PIXMAP, &pixmap);
  if (m_background != XCB_NONE) xcb_free_pixmap(m_c, m_background);
  m_background = pixmap;
  xcb_clear_area(m_c, 0, m_id, 0, 0, 0, 0);
}

void LeanWindow::ConfigurePosition(bool raise) {
  // Only a window manager sends positions back, so only then are they matched with requests.
  if (m_display->WindowManager()) {
    m_requested.push_back(m_position);
    if (m_requested.size() > kMaxRequested) m_requested.pop_front();
  }
  const uint32_t values[] = {static_cast<uint32_t>(m_position.x), static_cast<uint32_t>(m_position.y),
                             XCB_STACK_MODE_ABOVE};
  uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
  if (raise) mask |= XCB_CONFIG_WINDOW_STACK_MODE;
  xcb_configure_window(m_c, m_id, mask, values);
  m_display->Flush();
}

void LeanWindow::SyncGeometry(HWND w) {
  if (w != m_core) {
    UpdateBackground();
    m_display->Flush();
    return;
  }
  const RECT& r = m_core->rect;
  const POINT device{r.left * m_scale, r.top * m_scale};
  if (device.x == m_position.x && device.y == m_position.y) return;
  m_position = device;
  ConfigurePosition(false);
}

void LeanWindow::SyncVisible(HWND w) {
  if (w != m_core) {
    UpdateBackground();
    m_display->Flush();
    return;
  }
  if (w->visible && !m_mapped) {
    // Shown again later (the countdown's end, Show), it must not take the keyboard from the
    // program the user is typing in: a user time of 0 tells the window manager so.
    if (m_everMapped) {
      const uint32_t never = 0;
      xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, m_display->Atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL,
                          32, 1, &never);
    }
    m_everMapped = true;
    // The window manager places a window by the hints it finds when it is mapped.
    const uint32_t values[] = {static_cast<uint32_t>(m_position.x), static_cast<uint32_t>(m_position.y)};
    xcb_configure_window(m_c, m_id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_map_window(m_c, m_id);
    m_mapped = true;
    m_display->CountShown(1);
  } else if (!w->visible && m_mapped) {
    xcb_unmap_window(m_c, m_id);
    m_display->CountShown(-1);
    // Withdrawn, as a window manager expects to be told.
    xcb_unmap_notify_event_t notify{};
    notify.response_type = XCB_UNMAP_NOTIFY;
    notify.event = m_display->Screen()->root;
    notify.window = m_id;
    xcb_send_event(m_c, 0, m_display->Screen()->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&notify));
    m_mapped = false;
  }
  m_display->Flush();
}

void LeanWindow::SyncText(HWND w) {
  if (w != m_core) return;
  // A window without a caption is still listed by taskbars, which then say "Untitled window":
  // they get the program's name there. The window's own text stays as the program set it.
  std::string utf8 = MultiByteToUtf8(w->text.Bytes());
  if (utf8.empty()) utf8 = kTaskbarName;
  xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, m_display->Atom("_NET_WM_NAME"),
                      m_display->Atom("UTF8_STRING"), 8, static_cast<uint32_t>(utf8.size()), utf8.data());
  xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(utf8.size()), utf8.data());
}

void LeanWindow::SyncRegion() {
  std::vector<xcb_rectangle_t> rects;
  for (const Span& s : m_core->region) {
    rects.push_back(xcb_rectangle_t{static_cast<int16_t>(s.x0 * m_scale), static_cast<int16_t>(s.y * m_scale),
                                    static_cast<uint16_t>((s.x1 - s.x0) * m_scale), static_cast<uint16_t>(m_scale)});
  }
  if (m_core->hasRegion) {
    xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_SORTED, m_id, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
  } else {
    xcb_shape_mask(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, m_id, 0, 0, XCB_NONE);
  }
  m_display->Flush();
}

void LeanWindow::Raise() {
  if (!m_mapped) return;
  // Goes out with the next request that is flushed: on the tick, the move, or before the loop
  // sleeps.
  // Without a window manager nobody keeps owned windows above their owner, so the window goes
  // just below the lowest of them; a window manager does that itself for transient windows.
  const xcb_window_t lowest = m_display->WindowManager() ? XCB_NONE : m_display->LowestAbove();
  if (lowest != XCB_NONE) {
    const uint32_t below[] = {lowest, XCB_STACK_MODE_BELOW};
    xcb_configure_window(m_c, m_id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, below);
    return;
  }
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(m_c, m_id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void LeanWindow::Activate() {
  if (!m_mapped) return;
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(m_c, m_id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  // Asked for at once: a window manager that answers the same click by moving the focus itself
  // does so with a later time than the click's, which would make a request with the click's
  // time lose.
  xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_PARENT, m_id, XCB_CURRENT_TIME);
  m_display->Flush();
}

bool LeanWindow::IsIconic() {
  // Only a window manager iconifies windows and keeps WM_STATE.
  if (!m_display->WindowManager()) return false;
  const xcb_atom_t state = m_display->Atom("WM_STATE");
  auto reply = Take(xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, m_id, state, state, 0, 1), nullptr));
  if (!reply || xcb_get_property_value_length(reply.get()) < 4) return false;
  return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) == 3;
}

QWindow* LeanWindow::TransientParent() {
  if (!m_foreign) m_foreign.reset(QWindow::fromWinId(static_cast<WId>(m_id)));
  return m_foreign.get();
}

void LeanWindow::Handle(const xcb_generic_event_t* event) {
  switch (event->response_type & 0x7f) {
    case XCB_MOTION_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
      input::PointerMoved(m_core, Logical(e->root_x, e->root_y));
      break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
      input::Button button;
      switch (e->detail) {
        case 1:
          button = input::Button::Left;
          break;
        case 2:
          button = input::Button::Middle;
          break;
        case 3:
          button = input::Button::Right;
          break;
        default:
          return;  // wheel steps
      }
      const POINT at = Logical(e->root_x, e->root_y);
      if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
        input::ButtonPressed(m_core, button, at);
      } else {
        input::ButtonReleased(m_core, button, at);
      }
      break;
    }
    case XCB_KEY_PRESS: {
      const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(event);
      const xcb_keysym_t sym = m_display->Keysym(e->detail);
      if (sym == kKeyReturn || sym == kKeyKeypadEnter) input::KeyPressed(m_core, VK_RETURN);
      if (sym == kKeyEscape) input::KeyPressed(m_core, VK_ESCAPE);
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      // A window manager reports the place on the screen in a sent event; the server's own
      // report for a window inside a frame is relative to the frame.
      if (!(event->response_type & 0x80) && m_parent != m_display->Screen()->root) break;
      const POINT at{e->x, e->y};
      for (auto it = m_requested.begin(); it != m_requested.end(); ++it) {
        if (it->x == at.x && it->y == at.y) {
          m_requested.erase(m_requested.begin(), it + 1);
          return;
        }
      }
      m_requested.clear();
      m_position = at;
      const POINT logical = Logical(at.x, at.y);
      const int w = m_core->rect.right - m_core->rect.left;
      const int h = m_core->rect.bottom - m_core->rect.top;
      input::WindowPlaced(m_core, RECT{logical.x, logical.y, logical.x + w, logical.y + h});
      break;
    }
    case XCB_REPARENT_NOTIFY:
      m_parent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->parent;
      break;
    case XCB_CLIENT_MESSAGE: {
      const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
      if (e->type == m_display->Atom("WM_PROTOCOLS") && e->data.data32[0] == m_display->Atom("WM_DELETE_WINDOW")) {
        input::CloseRequested(m_core);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace pom::qt
