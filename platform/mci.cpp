/*
 * Turns sound commands into calls on a single registered backend. SetMediaBackend has to run
 * first: until then mciSendCommand answers MCIERR_HARDWARE and mciGetErrorString returns FALSE.
 * The backend is not deleted here, so its owner has to keep it alive while it is registered.
 */
#include "platform/mci.h"

#include <cstring>

#include "platform/mbcs.h"

namespace pom {

namespace {

MediaBackend* g_media = nullptr;

}  // namespace

void SetMediaBackend(MediaBackend* media) { g_media = media; }
MediaBackend* GetMediaBackend() { return g_media; }

}  // namespace pom

MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param) {
  pom::MediaBackend* media = pom::GetMediaBackend();
  if (!media) return MCIERR_HARDWARE;
  switch (message) {
    case MCI_OPEN: {
      auto* open = reinterpret_cast<MCI_OPEN_PARMS*>(param);
      if (!open || !(flags & MCI_OPEN_ELEMENT) || !open->lpstrElementName) return MCIERR_UNRECOGNIZED_COMMAND;
      MCIDEVICEID id = 0;
      const MCIERROR error = media->Open(open->lpstrElementName, &id);
      // A failed open leaves the caller's wDeviceID as it was.
      if (error == 0) open->wDeviceID = id;
      return error;
    }
    case MCI_PLAY: {
      auto* play = reinterpret_cast<MCI_PLAY_PARMS*>(param);
      // Without MCI_NOTIFY or a parameter block the sound is still played, with no window to
      // notify.
      HWND notify = (flags & MCI_NOTIFY) && play ? reinterpret_cast<HWND>(play->dwCallback) : nullptr;
      return media->Play(device, notify);
    }
    case MCI_CLOSE:
      return media->Close(device);
    default:
      return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

BOOL mciGetErrorString(MCIERROR error, LPSTR buffer, UINT size) {
  if (!buffer || size == 0) return FALSE;
  std::string text;
  pom::MediaBackend* media = pom::GetMediaBackend();
  if (!media || !media->ErrorText(error, &text)) return FALSE;
  // Cut to fit, never through the middle of a character.
  const auto n = static_cast<std::size_t>(MbPrefixLength(text, static_cast<int>(size - 1)));
  // With size 10 the prefix is at most 9 bytes, so buffer[n] stays inside the buffer.
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return TRUE;
}
