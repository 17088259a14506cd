#include "platform/sdl/sdl_media.h"

#include <strings.h>

#include <mutex>

#include "platform/crt.h"
#include "platform/mbcs.h"
#include "platform/message_queue.h"
#include "platform/sdl/sdl_output.h"
#include "platform/sdl/sound_opening.h"
#include "platform/win_app.h"
#include "platform/window_core.h"
#include "platform/wnd.h"

namespace pom::sdl {

namespace {

// Posted by an opening's thread to the media's own window when the file does not play: wParam
// the device, lParam the opening.
constexpr UINT kOpenFailed = WM_USER + 0x52;

struct ErrorEntry {
  MCIERROR code;
  const char* text;  // UTF-8
};

const ErrorEntry kErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, "このデバイスは開かれていません。"},
    {MCIERR_UNRECOGNIZED_COMMAND, "このコマンドは使えません。"},
    {MCIERR_FILE_NOT_FOUND, "ファイルが見つかりません。"},
    {MCIERR_EXTENSION_NOT_FOUND, "この拡張子のファイルを再生するデバイスがありません。"},
    {MCIERR_INVALID_FILE, "再生できる WAV ファイルではありません。"},
    {MCIERR_WAVE_OUTPUTSUNSUITABLE, "音声の出力先がありません。"},
    {Code(OutputError::NotAFile), "フォルダーなど、ファイルでないものは再生できません。"},
    {Code(OutputError::Unreadable), "ファイルを読み込めません。"},
};

bool IsWaveFile(LPCSTR path) {
  char ext[_MAX_EXT];
  _splitpath(path, nullptr, nullptr, nullptr, ext);
  return strcasecmp(ext, ".wav") == 0;
}

}  // namespace

struct SdlMedia::Sound {
  MCIDEVICEID id = 0;
  // The file, shared with its opening's thread and the plays'.
  std::shared_ptr<SoundOpening> opening;
  LPARAM openingSerial = 0;
  // The play now, until it has failed to start or is stopped.
  std::shared_ptr<SdlOutput> output;
  HWND notify = nullptr;
};

// Receives on the user-interface thread what the openings and the plays found not to work, to
// tell the user.
class SdlMedia::FailureWindow : public CWnd {
 public:
  explicit FailureWindow(SdlMedia* media) : m_media(media) {
    RegisterWindow(&m_record);
    Attach(&m_record);
  }
  ~FailureWindow() override {
    Detach();
    UnregisterWindow(&m_record);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kOpenFailed) m_media->OpenFailed(static_cast<MCIDEVICEID>(wParam), lParam);
    if (message == kOutputFailed) m_media->OutputFailed(static_cast<MCIDEVICEID>(wParam), lParam);
    return 0;
  }

 private:
  SdlMedia* m_media;
  HWND__ m_record;
};

SdlMedia::SdlMedia() : m_window(std::make_unique<FailureWindow>(this)), m_link(std::make_shared<MediaLink>()) {
  m_link->window = m_window->GetSafeHwnd();
}

SdlMedia::~SdlMedia() {
  for (auto& [id, sound] : m_sounds) {
    if (sound->output) sound->output->Stop();
  }
  m_sounds.clear();
  std::lock_guard<std::mutex> hold(m_link->lock);
  m_link->window = nullptr;
}

int SdlMedia::OutputsOpen() const { return SdlOutput::Running(); }

MCIERROR SdlMedia::Open(LPCSTR path, MCIDEVICEID* device) {
  if (!IsWaveFile(path)) return MCIERR_EXTENSION_NOT_FOUND;
  auto sound = std::make_unique<Sound>();
  sound->id = m_nextId;
  sound->openingSerial = ++m_openings;
  const std::shared_ptr<MediaLink> link = m_link;
  sound->opening = SoundOpening::Start(path, [link, id = sound->id, serial = sound->openingSerial](MCIERROR) {
    std::lock_guard<std::mutex> hold(link->lock);
    if (link->window) Post(link->window, kOpenFailed, id, serial);
  });
  if (!sound->opening) return Code(OutputError::Unreadable);
  // Identifiers go on counting; 0 means no device, so a wrap skips it.
  if (++m_nextId == 0) m_nextId = 1;
  *device = sound->id;
  m_sounds[sound->id] = std::move(sound);
  return 0;
}

MCIERROR SdlMedia::Play(MCIDEVICEID device, HWND notify) {
  const auto it = m_sounds.find(device);
  if (it == m_sounds.end()) return MCIERR_INVALID_DEVICE_ID;
  Sound& s = *it->second;
  if (s.output) s.output->Stop();
  s.output.reset();
  s.notify = notify;
  // Null when SDL does not load, told at once.
  s.output = SdlOutput::Start(s.id, ++m_plays, notify, s.opening, m_link);
  return s.output ? 0 : MCIERR_WAVE_OUTPUTSUNSUITABLE;
}

MCIERROR SdlMedia::Close(MCIDEVICEID device) {
  const auto it = m_sounds.find(device);
  if (it == m_sounds.end()) return MCIERR_INVALID_DEVICE_ID;
  // From here on the play reads nothing more into the output and posts nothing, whatever its
  // threads are doing now; they close the output, or never open it.
  if (it->second->output) it->second->output->Stop();
  m_sounds.erase(it);
  return 0;
}

bool SdlMedia::ErrorText(MCIERROR error, std::string* text) {
  for (const ErrorEntry& e : kErrorTexts) {
    if (e.code == error) {
      *text = Utf8ToMultiByte(e.text);
      return true;
    }
  }
  return false;
}

void SdlMedia::OpenFailed(MCIDEVICEID device, LPARAM opening) {
  const auto it = m_sounds.find(device);
  // A device closed since has nothing left to tell.
  if (it == m_sounds.end() || it->second->openingSerial != opening) return;
  // Open returned long ago, so the user is told here, with the box the player shows for its own
  // errors; the device stays open until it is closed, as after a sound that played.
  ShowBox(it->second->opening->Error());
}

void SdlMedia::OutputFailed(MCIDEVICEID device, LPARAM play) {
  const auto it = m_sounds.find(device);
  // A sound closed or played again since has nothing of this play left to tell.
  if (it == m_sounds.end() || !it->second->output || it->second->output->Play() != play) return;
  Sound& s = *it->second;
  const MCIERROR error = s.output->Error();
  s.output.reset();
  if (s.notify) Post(s.notify, MM_MCINOTIFY, MCI_NOTIFY_FAILURE, static_cast<LPARAM>(s.id));
  // Play returned long ago: told here, as an opening's failure is.
  ShowBox(error);
}

void SdlMedia::ShowBox(MCIERROR error) {
  std::string text;
  if (!ErrorText(error, &text)) text = kUnknownErrorText;
  AfxMessageBox(text.c_str(), MB_OK, 0);
}

namespace {

std::unique_ptr<SdlMedia> g_media;

}  // namespace

void InstallMedia() {
  g_media = std::make_unique<SdlMedia>();
  SetMediaBackend(g_media.get());
}

void UninstallMedia() {
  SetMediaBackend(nullptr);
  g_media.reset();
}

}  // namespace pom::sdl
