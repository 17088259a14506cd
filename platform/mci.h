// The media layer: mciSendCommand for opening, playing and closing a sound file, and the
// error texts of its codes. The sound output itself is a MediaBackend.
#pragma once

#include <string>

#include "platform/types.h"

using MCIERROR = DWORD;
using MCIDEVICEID = UINT;

constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;

constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;

// wParam of MM_MCINOTIFY.
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr WPARAM MCI_NOTIFY_FAILURE = 0x0008;

constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_INTERNAL = MCIERR_BASE + 21;
constexpr MCIERROR MCIERR_EXTENSION_NOT_FOUND = MCIERR_BASE + 25;
constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 40;
constexpr MCIERROR MCIERR_WAVE_OUTPUTSUNSUITABLE = MCIERR_BASE + 66;

struct MCI_OPEN_PARMS {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;
  LPCSTR lpstrDeviceType;
  LPCSTR lpstrElementName;
  LPCSTR lpstrAlias;
};

struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};

MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param);
// Copies the text of an error code into the buffer (cut to fit, terminated); FALSE when the code
// has no text.
BOOL mciGetErrorString(MCIERROR error, LPSTR buffer, UINT size);

namespace pom {

// What a box shows for a code that has no text: the player's own words, spelled as it spells them.
constexpr char kUnknownErrorText[] = "Unknow Error";

// What plays the sound. Every call comes on the user-interface thread.
class MediaBackend {
 public:
  virtual ~MediaBackend() = default;
  virtual MCIERROR Open(LPCSTR path, MCIDEVICEID* device) = 0;
  // Starts playing; when the sound has played to its end, MM_MCINOTIFY is posted to notify
  // (when not null) with MCI_NOTIFY_SUCCESSFUL and the device.
  virtual MCIERROR Play(MCIDEVICEID device, HWND notify) = 0;
  virtual MCIERROR Close(MCIDEVICEID device) = 0;
  // The text for a code, or false when the code has none.
  virtual bool ErrorText(MCIERROR error, std::string* text) = 0;
};

void SetMediaBackend(MediaBackend* media);
MediaBackend* GetMediaBackend();

}  // namespace pom
