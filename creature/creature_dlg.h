// CCreatureDlg: the creature, a borderless window cut to an ellipse that shows one of seven
// faces, sways every tick, dodges the pointer, is dragged by its body and opens the popup menu.
// It is the program's main window and its only modal loop runs the whole program.
#pragma once

#include <ctime>

#include "platform/dialog.h"
#include "platform/file.h"
#include "platform/gdi.h"
#include "res/resource.h"
#include "sound/wave_player.h"

constexpr UINT_PTR TIMER_TICK = 1;
constexpr UINT kTickPeriodMs = 10;
constexpr int kStartDirBufferSize = 256;

// Where the running program answers its menu's commands on the session bus.
constexpr const char* kBusName = "org.pom.Pom";
constexpr const char* kBusPath = "/org/pom/Pom";
constexpr const char* kBusInterface = "org.pom.Pom";

// The deferred-command state: one slot, no queue. The system's own names and values, kept as
// integers: the tick treats any other value as PENDING_MODAL.
constexpr int PENDING_NONE = 0;
constexpr int PENDING_SETTINGS = 1;
constexpr int PENDING_VERSION = 2;
constexpr int PENDING_MODAL = 3;

// The face controls, in template order.
constexpr int kFaceIds[7] = {IDC_FACE_BLACK, IDC_FACE_PURPLE, IDC_FACE_RED,  IDC_FACE_BLUE,
                             IDC_FACE_GREEN, IDC_FACE_TEAL,   IDC_FACE_OLIVE};

class CCreatureDlg : public CDialog {
 public:
  explicit CCreatureDlg(CWnd* parent = nullptr);
  ~CCreatureDlg() override;
  BOOL DestroyWindow() override;

  CWavePlayer m_player;
  std::time_t m_alarmTime;  // end of the armed countdown, whole seconds since 1970; 0: none
  int m_pendingCommand;
  CString m_startDir;
  CString m_wavPath;
  CRgn m_region;
  int m_tick;
  int m_waitMinutes;
  CRect m_windowRect;  // the resting place around which the creature sways
  CRect m_screenRect;  // the desktop: the primary monitor, taken again whenever the monitors change
  BOOL m_ncRightDown;  // the right button went down on the body; its release is not handled yet
  BOOL m_hover;        // the pointer touched the body since the last tick
  HICON m_hIcon;

  void LoadSettings();
  // FALSE, and the record says why, when po.x could not be given the values.
  BOOL SaveSettings(CFileException* error = nullptr);
  void ArmCountdown();
  void CheckAlarm(std::time_t now);
  BOOL NotifyTrayIcon(DWORD message, HICON icon, LPCSTR tip);
  BOOL AnswerBusCommands();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  afx_msg void OnStopSound();
  afx_msg void OnVersion();
  afx_msg void OnShowCreature();
  afx_msg void OnSettings();
  afx_msg void OnExit();
  afx_msg UINT OnNcHitTest(CPoint point);
  afx_msg void OnDestroy();
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnClose();
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR idEvent);
  afx_msg void OnNcRButtonDown(UINT hitTest, CPoint point);
  afx_msg void OnMenuButton();
  afx_msg LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDisplayChange(WPARAM bitsPerPixel, LPARAM size);

  DECLARE_MESSAGE_MAP()

 private:
  void OpenPopupMenu(CPoint at);
  // Whether the rectangle lies wholly on one monitor.
  static bool WhollyOnAMonitor(const CRect& r);
};
