// The media output over SDL2 audio: each open device holds one decoded WAV file; playing opens
// an SDL output fed from the audio thread; closing closes that output and frees the samples.
// Leaves out what the header lists: other device types, ranges, waits and the notices for a
// superseded or aborted play.
#include "platform/sdl/sdl_media.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/constants.h"
#include "platform/dispatch.h"
#include "platform/mbcs.h"
#include "platform/sdl/sdl_library.h"

namespace pom::sdl {

namespace {

// A converting output may hold back one call's worth, so the notice waits for two empty calls.
constexpr int kQuietCallsBeforeNotice = 2;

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
    {kErrorTooLarge, "ファイルが大きすぎて再生できません。"},
};

bool IsWaveFile(LPCSTR path) {
  char ext[_MAX_EXT];
  _splitpath(path, nullptr, nullptr, nullptr, ext);
  return strcasecmp(ext, ".wav") == 0;
}

// 20 to 40 ms a call at usual rates: Close waits out two calls, and a sound server needs slack.
Uint16 BufferFrames(int frequency) {
  Uint16 frames = 256;
  while (frames < 4096 && frames * 2 <= frequency / 25) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

}  // namespace

struct SdlMedia::Sound {
  ~Sound() {
    // Closing waits for the audio thread, so nothing touches the sound once it is freed. A header
    // without samples decodes to no buffer but still plays; without either, SDL may not be loaded.
    if (output) Sdl()->CloseAudioDevice(output);
    if (data) Sdl()->FreeWAV(data);
  }

  MCIDEVICEID id = 0;
  SDL_AudioSpec format{};  // of the decoded samples
  Uint8* data = nullptr;
  Uint32 length = 0;
  SDL_AudioDeviceID output = 0;

  // Set before the output starts; afterwards only the audio thread touches them.
  HWND notify = nullptr;
  Uint8 silence = 0;
  Uint32 position = 0;
  int quietCalls = 0;
};

namespace {

void SDLCALL Feed(void* userdata, Uint8* stream, int len) {
  auto* s = static_cast<SdlMedia::Sound*>(userdata);
  const auto wanted = static_cast<Uint32>(len);
  const Uint32 n = std::min(wanted, s->length - s->position);
  if (n > 0) std::memcpy(stream, s->data + s->position, n);
  std::memset(stream + n, s->silence, wanted - n);
  s->position += n;
  if (n > 0 || s->quietCalls == kQuietCallsBeforeNotice) return;
  if (++s->quietCalls == kQuietCallsBeforeNotice && s->notify) {
    Post(s->notify, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(s->id));
  }
}

}  // namespace

SdlMedia::SdlMedia() = default;

SdlMedia::~SdlMedia() {
  m_sounds.clear();
  if (m_audioStarted) Sdl()->QuitSubSystem(SDL_INIT_AUDIO);
}

MCIERROR SdlMedia::Open(LPCSTR path, MCIDEVICEID* device) {
  if (!IsWaveFile(path)) return MCIERR_EXTENSION_NOT_FOUND;
  struct stat st {};
  if (stat(path, &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? MCIERR_FILE_NOT_FOUND : kErrorUnreadable;
  }
  // A directory or a pipe would fail to decode, or block the user-interface thread reading.
  if (!S_ISREG(st.st_mode)) return kErrorNotAFile;
  // Read whole, a file of gigabytes would stop the creature for seconds and take as much memory.
  if (st.st_size > kMaxWaveFileBytes) return kErrorTooLarge;
  const SdlFunctions* sdl = Sdl();
  if (!sdl) return MCIERR_WAVE_OUTPUTSUNSUITABLE;
  SDL_RWops* file = sdl->RWFromFile(path, "rb");
  if (!file) return kErrorUnreadable;

  auto sound = std::make_unique<Sound>();
  if (!sdl->LoadWAV_RW(file, 1, &sound->format, &sound->data, &sound->length)) return MCIERR_INVALID_FILE;
  const Uint32 frameBytes = SDL_AUDIO_BITSIZE(sound->format.format) / 8 * sound->format.channels;
  if (frameBytes == 0) return MCIERR_INVALID_FILE;
  sound->length -= sound->length % frameBytes;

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
  if (s.output) {
    Sdl()->CloseAudioDevice(s.output);
    s.output = 0;
  }
  if (!StartAudio()) return MCIERR_WAVE_OUTPUTSUNSUITABLE;

  s.notify = notify;
  s.position = 0;
  s.quietCalls = 0;
  SDL_AudioSpec wanted = s.format;
  wanted.samples = BufferFrames(s.format.freq);
  wanted.callback = Feed;
  wanted.userdata = &s;
  SDL_AudioSpec obtained{};
  // No changes allowed: the callback gets the file's own format and SDL converts for the output.
  s.output = Sdl()->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (s.output == 0) return MCIERR_WAVE_OUTPUTSUNSUITABLE;
  s.silence = obtained.silence;
  Sdl()->PauseAudioDevice(s.output, 0);
  return 0;
}

MCIERROR SdlMedia::Close(MCIDEVICEID device) {
  const auto it = m_sounds.find(device);
  if (it == m_sounds.end()) return MCIERR_INVALID_DEVICE_ID;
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

bool SdlMedia::StartAudio() {
  if (m_audioStarted) return true;
  // Without this SDL takes over SIGINT and SIGTERM, and the program would no longer end on them.
  const SdlFunctions* sdl = Sdl();
  if (!sdl) return false;
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  m_audioStarted = sdl->InitSubSystem(SDL_INIT_AUDIO) == 0;
  return m_audioStarted;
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
