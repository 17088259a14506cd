/*
 * Takes one media device through open, play and close, with m_deviceId carrying the state between
 * calls. Play returns while the sound is still running, so the device stays open until Stop,
 * another Play or the destructor closes it.
 */
#include "sound/wave_player.h"

#include "platform/crt.h"
#include "platform/win_app.h"
#include "platform/wnd.h"

namespace {

constexpr UINT kErrorTextSize = 256;

}  // namespace

CWavePlayer::CWavePlayer() : m_deviceId(0) {}

CWavePlayer::~CWavePlayer() {
  if (m_deviceId != 0) Stop();
}

MCIERROR CWavePlayer::Play(CWnd* owner, LPCSTR path) {
  // Opening over a device a failed close left open would lose it, and its sound might play on.
  if (m_deviceId != 0) {
    const MCIERROR error = Stop();
    if (m_deviceId != 0) return error;
  }

  MCI_OPEN_PARMS open{};
  open.lpstrElementName = path;
  MCIERROR error = mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
  if (error != 0) {
    ShowError(error);
    return error;
  }
  // Kept before playing starts, so that Stop can close the device if MCI_PLAY fails.
  m_deviceId = open.wDeviceID;

  MCI_PLAY_PARMS play{};
  play.dwCallback = reinterpret_cast<DWORD_PTR>(owner ? owner->GetSafeHwnd() : nullptr);
  error = mciSendCommand(m_deviceId, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
  if (error != 0) {
    ShowError(error);
    // A failing close shows a second box, but the caller still gets the play error.
    Stop();
    return error;
  }
  return 0;
}

MCIERROR CWavePlayer::Stop() {
  if (m_deviceId == 0) return 0;
  const MCIERROR error = mciSendCommand(m_deviceId, MCI_CLOSE, 0, 0);
  if (error == 0) {
    // Cleared only on success: after a failed close the next Stop or Play tries again.
    m_deviceId = 0;
  } else {
    ShowError(error);
  }
  return error;
}

void CWavePlayer::ShowError(MCIERROR error) {
  if (error == 0) return;
  char text[kErrorTextSize];
  if (!mciGetErrorString(error, text, kErrorTextSize)) lstrcpy(text, pom::kUnknownErrorText);
  AfxMessageBox(text, MB_OK, 0);
}
