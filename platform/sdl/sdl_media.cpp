#include "platform/sdl/sdl_media.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/constants.h"
#include "platform/dispatch.h"
#include "platform/mbcs.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sound_stream.h"
#include "platform/window_core.h"
#include "platform/wnd.h"

namespace pom::sdl {

namespace {

// A converting output may hold back one call's worth, so the end waits for two empty calls.
constexpr int kQuietCallsBeforeNotice = 2;

// Posted from the audio thread to the media's own window: wParam the device, lParam the play.
constexpr UINT kOutputEnded = WM_USER + 0x51;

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
    {kErrorNotAFile, "フォルダーなど、ファイルでないものは再生できません。"},
    {kErrorUnreadable, "ファイルを読み込めません。"},
};

bool IsWaveFile(LPCSTR path) {
  char ext[_MAX_EXT];
  _splitpath(path, nullptr, nullptr, nullptr, ext);
  return strcasecmp(ext, ".wav") == 0;
}

MCIERROR MissingCode(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG ? MCIERR_FILE_NOT_FOUND : kErrorUnreadable;
}

// A quarter of a second or more a call at usual rates: a busy machine must not starve an alarm,
// which has no use for low latency.
Uint16 BufferFrames(int frequency) {
  Uint16 frames = 256;
  while (frames < 32768 && frames < frequency / 4) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

}  // namespace

struct SdlMedia::Sound {
  MCIDEVICEID id = 0;
  std::unique_ptr<SoundStream> stream;
  SDL_AudioDeviceID output = 0;

  // Set before the output starts; afterwards only the audio thread touches them.
  HWND notify = nullptr;
  HWND ends = nullptr;
  LPARAM play = 0;
  int quietCalls = 0;
};

// Receives the end of each output on the user-interface thread, where the output can be closed:
// the audio thread cannot close the output it runs.
class SdlMedia::EndWindow : public CWnd {
 public:
  explicit EndWindow(SdlMedia* media) : m_media(media) {
    RegisterWindow(&m_record);
    Attach(&m_record);
  }
  ~EndWindow() override {
    Detach();
    UnregisterWindow(&m_record);
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kOutputEnded) m_media->Ended(static_cast<MCIDEVICEID>(wParam), lParam);
    return 0;
  }

 private:
  SdlMedia* m_media;
  HWND__ m_record;
};

namespace {

void SDLCALL Feed(void* userdata, Uint8* stream, int len) {
  auto* s = static_cast<SdlMedia::Sound*>(userdata);
  if (s->stream->Fill(stream, len) || s->quietCalls == kQuietCallsBeforeNotice) return;
  if (++s->quietCalls < kQuietCallsBeforeNotice) return;
  if (s->notify) Post(s->notify, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(s->id));
  Post(s->ends, kOutputEnded, s->id, s->play);
}

}  // namespace

SdlMedia::SdlMedia() : m_endWindow(std::make_unique<EndWindow>(this)) {}

SdlMedia::~SdlMedia() {
  for (auto& [id, sound] : m_sounds) CloseOutput(*sound);
  m_sounds.clear();
}

MCIERROR SdlMedia::Open(LPCSTR path, MCIDEVICEID* device) {
  if (!IsWaveFile(path)) return MCIERR_EXTENSION_NOT_FOUND;
  struct stat st {};
  if (stat(path, &st) != 0) return MissingCode(errno);
  // A directory or a pipe would fail to decode, or block the user-interface thread reading.
  if (!S_ISREG(st.st_mode)) return kErrorNotAFile;
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return MissingCode(errno);

  auto sound = std::make_unique<Sound>();
  sound->stream = SoundStream::Open(fd);
  if (!sound->stream) return MCIERR_INVALID_FILE;
  sound->id = m_nextId;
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
  CloseOutput(s);
  const SdlFunctions* sdl = Sdl();
  if (!sdl) return MCIERR_WAVE_OUTPUTSUNSUITABLE;
  if (m_outputs == 0) {
    // Without this SDL takes over SIGINT and SIGTERM, and the program would no longer end on them.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return MCIERR_WAVE_OUTPUTSUNSUITABLE;
  }

  s.stream->Rewind();
  s.notify = notify;
  s.ends = m_endWindow->GetSafeHwnd();
  s.play = ++m_plays;
  s.quietCalls = 0;
  SDL_AudioSpec wanted{};
  wanted.freq = s.stream->Rate();
  wanted.format = s.stream->Format();
  wanted.channels = static_cast<Uint8>(s.stream->Channels());
  wanted.samples = BufferFrames(wanted.freq);
  wanted.callback = Feed;
  wanted.userdata = &s;
  SDL_AudioSpec obtained{};
  // No changes allowed: the callback gets the samples it asked for and SDL converts for the output.
  s.output = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  // A sound server may refuse a channel count SDL takes (PulseAudio 5 and 7): then stereo.
  if (s.output == 0 && s.stream->FoldToStereo()) {
    wanted.format = s.stream->Format();
    wanted.channels = static_cast<Uint8>(s.stream->Channels());
    s.output = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  }
  if (s.output == 0) {
    if (m_outputs == 0) sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return MCIERR_WAVE_OUTPUTSUNSUITABLE;
  }
  ++m_outputs;
  sdl->PauseAudioDevice(s.output, 0);
  return 0;
}

MCIERROR SdlMedia::Close(MCIDEVICEID device) {
  const auto it = m_sounds.find(device);
  if (it == m_sounds.end()) return MCIERR_INVALID_DEVICE_ID;
  CloseOutput(*it->second);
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

void SdlMedia::Ended(MCIDEVICEID device, LPARAM play) {
  const auto it = m_sounds.find(device);
  // A sound closed or played again since has nothing of this play left to close.
  if (it == m_sounds.end() || it->second->play != play) return;
  CloseOutput(*it->second);
}

void SdlMedia::CloseOutput(Sound& s) {
  if (s.output == 0) return;
  // Waits for the audio thread, so nothing reads the sound once this returns.
  Sdl()->CloseAudioDevice(s.output);
  s.output = 0;
  // The subsystem keeps a sound-server connection and its thread; none is needed in silence.
  if (--m_outputs == 0) Sdl()->QuitSubSystem(SDL_INIT_AUDIO);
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
