// CWavePlayer: plays one WAV file through the media layer and closes it again; every media
// error is shown at once in a box with the layer's text for it.
#pragma once

#include "platform/cmd_target.h"
#include "platform/mci.h"

class CWnd;

class CWavePlayer : public CObject {
 public:
  CWavePlayer();
  ~CWavePlayer() override;

  // Opens path and starts it playing, the completion notice addressed to owner's window.
  // Returns 0, or the code of the step that failed. A device still open after a failed close
  // is closed first; while it will not close, nothing else is opened.
  MCIERROR Play(CWnd* owner, LPCSTR path);
  // Closes the open device, if any; 0 when nothing was open or the close succeeded.
  MCIERROR Stop();
  // The box for a non-zero code; nothing for 0.
  void ShowError(MCIERROR error);

  // 0 while no device is open.
  MCIDEVICEID m_deviceId;
};
