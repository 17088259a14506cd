#include "creature/creature_dlg.h"

#include <cstdlib>

#include "creature/placement.h"
#include "platform/crt.h"
#include "platform/menu.h"
#include "platform/monitors.h"
#include "platform/win_app.h"
#include "tray/tray_record.h"

BEGIN_MESSAGE_MAP(CCreatureDlg, CDialog)
ON_COMMAND(IDM_STOP_SOUND, OnStopSound)
ON_COMMAND(IDM_VERSION, OnVersion)
ON_COMMAND(IDM_SHOW, OnShowCreature)
ON_COMMAND(IDM_SETTINGS, OnSettings)
ON_COMMAND(IDM_EXIT, OnExit)
ON_WM_NCHITTEST()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_CLOSE()
ON_WM_RBUTTONUP()
ON_WM_TIMER()
ON_WM_NCRBUTTONDOWN()
ON_BN_CLICKED(IDC_MENU_BUTTON, OnMenuButton)
ON_MESSAGE(WM_TRAY_NOTIFY, OnTrayNotify)
ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
END_MESSAGE_MAP()

CCreatureDlg::CCreatureDlg(CWnd* parent)
    : CDialog(IDD_CREATURE, parent),
      m_alarmTime(0),
      m_pendingCommand(PENDING_NONE),
      m_tick(0),
      m_waitMinutes(0),
      m_ncRightDown(FALSE),
      m_hover(FALSE),
      m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME)) {}

CCreatureDlg::~CCreatureDlg() = default;

void CCreatureDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BOOL CCreatureDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  NotifyTrayIcon(NIM_ADD, m_hIcon, "");
  // Without a session bus the menu is reached as before; silent on purpose.
  AnswerBusCommands();

  char directory[kStartDirBufferSize];
  m_startDir = _getcwd(directory, kStartDirBufferSize) ? directory : "";

  // Reads from m_startDir, so the directory has to be recorded first; it is empty when _getcwd
  // fails.
  LoadSettings();

  CRect client;
  GetClientRect(&client);
  const CRect bounds = RegionBounds(client.Width());
  m_region.CreateEllipticRgn(bounds.left, bounds.top, bounds.right, bounds.bottom);
  SetWindowRgn(m_region, TRUE);

  CWnd::GetDesktopWindow()->GetWindowRect(&m_screenRect);
  GetWindowRect(&m_windowRect);
  // A window at (0, 0, 57, 57) on a 1024x768 screen gets the resting place (512, 384, 569, 441).
  m_windowRect = RestingPlace(m_windowRect, m_screenRect);

  m_ncRightDown = FALSE;

  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const int face = kFaceIds[FaceIndex(std::rand())];
  GetDlgItem(face)->ShowWindow(SW_SHOW);

  m_hover = FALSE;
  m_tick = 0;
  // Started last, because a tick uses the rectangles, the hover flag and the count set above.
  SetTimer(TIMER_TICK, kTickPeriodMs, nullptr);
  return TRUE;
}

void CCreatureDlg::OnDestroy() {
  WinHelp(0, HELP_QUIT);
  CDialog::OnDestroy();
}

UINT CCreatureDlg::OnNcHitTest(CPoint point) {
  const UINT code = CDialog::OnNcHitTest(point);
  // Client hits come back as caption, so the body drags the window, and the re-base makes wherever
  // it now stands the centre of the sway.
  const HitDecision d = DecideHitTest(code, m_ncRightDown);
  if (d.rebase) GetWindowRect(&m_windowRect);
  if (d.hover) m_hover = TRUE;
  return d.code;
}

void CCreatureDlg::OnNcRButtonDown(UINT hitTest, CPoint point) {
  // From here hit tests report the body as client area, so the release arrives in OnRButtonUp and
  // not as a non-client message.
  m_ncRightDown = TRUE;
  CDialog::OnNcRButtonDown(hitTest, point);
}

void CCreatureDlg::OnRButtonUp(UINT, CPoint) {
  // Cleared before the menu opens; left set, it would keep hit tests from re-basing, dodging and
  // offering the body for dragging.
  m_ncRightDown = FALSE;
  // The message's own point is not used: a release posted without one opens at the pointer too.
  CPoint pointer;
  GetCursorPos(&pointer);
  OpenPopupMenu(pointer);
}

void CCreatureDlg::OnMenuButton() { OpenPopupMenu(MenuPoint(m_windowRect)); }

void CCreatureDlg::OpenPopupMenu(CPoint at) {
  CMenu menu;
  menu.LoadMenu(IDR_POPUP);
  CMenu* popup = menu.GetSubMenu(0);
  if (popup) popup->TrackPopupMenu(TPM_RIGHTBUTTON, at.x, at.y, this, nullptr);
}

// The desktop is taken again, not once at set-up: monitors are docked, unplugged and change their
// resolution while the creature runs. One that is left where no monitor shows it all would never
// come back by itself, so it rests at the desktop's centre again, as at set-up.
LRESULT CCreatureDlg::OnDisplayChange(WPARAM, LPARAM) {
  CWnd::GetDesktopWindow()->GetWindowRect(&m_screenRect);
  CRect place;
  GetWindowRect(&place);
  if (!WhollyOnAMonitor(place) || !WhollyOnAMonitor(m_windowRect)) {
    m_windowRect = RestingPlace(AtCorner(place, m_screenRect), m_screenRect);
  }
  return 0;
}

bool CCreatureDlg::WhollyOnAMonitor(const CRect& r) {
  HMONITOR monitor = MonitorFromRect(r, MONITOR_DEFAULTTONULL);
  MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
  return monitor && GetMonitorInfo(monitor, &info) && Contains(info.rcMonitor, r);
}

void CCreatureDlg::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  // Minimised, the window shows just its icon, centred on a freshly erased background.
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  const int cx = GetSystemMetrics(SM_CXICON);
  const int cy = GetSystemMetrics(SM_CYICON);
  CRect client;
  GetClientRect(&client);
  const CPoint at = IconPosition(client.Width(), client.Height(), cx, cy);
  dc.DrawIcon(at.x, at.y, m_hIcon);
}

HCURSOR CCreatureDlg::OnQueryDragIcon() { return m_hIcon; }

// Close requests, Escape and OK do not end the creature: only its menu commands do.
void CCreatureDlg::OnClose() {}
void CCreatureDlg::OnOK() {}
void CCreatureDlg::OnCancel() {}
