#include "platform/qt/qt_tray.h"

#include <QSystemTrayIcon>

#include "platform/constants.h"
#include "platform/dispatch.h"
#include "platform/gdi.h"
#include "platform/mbcs.h"
#include "platform/qt/qt_text.h"

namespace pom::qt {

namespace {

UINT MouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Context:
      return WM_RBUTTONUP;
    case QSystemTrayIcon::Trigger:
      return WM_LBUTTONUP;
    case QSystemTrayIcon::DoubleClick:
      return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::MiddleClick:
      return WM_MBUTTONUP;
    default:
      return WM_NULL;
  }
}

}  // namespace

QtTray::QtTray() = default;
QtTray::~QtTray() = default;

BOOL QtTray::Notify(DWORD message, const NOTIFYICONDATA& data) {
  switch (message) {
    case NIM_ADD: {
      if (m_icon) return FALSE;
      m_data = data;
      m_icon = std::make_unique<QSystemTrayIcon>();
      if ((data.uFlags & NIF_ICON) && data.hIcon) m_icon->setIcon(QIcon(PixmapOf(data.hIcon->image)));
      if (data.uFlags & NIF_TIP) m_icon->setToolTip(ToQt(CString(data.szTip)));
      QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                       [this](QSystemTrayIcon::ActivationReason reason) {
                         const UINT mouse = MouseMessageOf(reason);
                         if (mouse == WM_NULL || !(m_data.uFlags & NIF_MESSAGE)) return;
                         Post(m_data.hWnd, m_data.uCallbackMessage, m_data.uID, static_cast<LPARAM>(mouse));
                       });
      // Shown even without a host now: the toolkit puts it in a notification area that appears later.
      m_icon->show();
      return QSystemTrayIcon::isSystemTrayAvailable() ? TRUE : FALSE;
    }
    case NIM_MODIFY: {
      if (!m_icon || data.uID != m_data.uID || data.hWnd != m_data.hWnd) return FALSE;
      if ((data.uFlags & NIF_ICON) && data.hIcon) m_icon->setIcon(QIcon(PixmapOf(data.hIcon->image)));
      if (data.uFlags & NIF_TIP) m_icon->setToolTip(ToQt(CString(data.szTip)));
      return TRUE;
    }
    case NIM_DELETE: {
      if (!m_icon || data.uID != m_data.uID || data.hWnd != m_data.hWnd) return FALSE;
      m_icon->hide();
      m_icon.reset();
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace pom::qt
