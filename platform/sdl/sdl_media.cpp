#include "platform/sdl/sdl_media.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/constants.h"
#include "platform/dispatch.h"
#include "platform/mbcs.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sound_stream.h"
#include "platform/window_core.h"
#include "platform/wnd.h"

namespace pom::sdl {

namespace {

using Clock = std::chrono::steady_clock;

// Posted from the audio thread to the media's own window: wParam the device, lParam the play.
constexpr UINT kOutputEnded = WM_USER + 0x51;
// Posted by a closer once SDL has closed an output.
constexpr UINT kOutputClosed = WM_USER + 0x52;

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

// Sound settings and mixers list the program's streams by these; SDL versions without a hint
// ignore it, and the icon has no hint at all: PulseAudio's and PipeWire's clients take it from
// the environment.
void NameTheStreams(const SdlFunctions& sdl) {
  sdl.SetHint(SDL_HINT_APP_NAME, "Pom");
  sdl.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Pom");
  sdl.SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Alarm");
  // An alarm is an event sound, which a desktop may route and set apart from music.
  sdl.SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "event");
  setenv("PULSE_PROP_application.icon_name", "pom", 0);
  setenv("PULSE_PROP_media.role", "event", 0);
  setenv("PIPEWIRE_PROPS", "{ application.icon_name = \"pom\" }", 0);
}

}  // namespace

struct SdlMedia::Sound {
  MCIDEVICEID id = 0;
  // Shared with the output of a play, which may still be reading it after a close.
  std::shared_ptr<SoundStream> stream;
  // The output of the play now, until the sound has ended or is stopped.
  std::shared_ptr<Output> output;
  // An output that has taken its last frame, with a closer waiting for it to be heard.
  std::shared_ptr<Output> ending;
  // A play whose output waits for an earlier one to close: SDL's disk and dummy drivers have
  // one output, taken until its close has come through.
  bool waiting = false;
  HWND notify = nullptr;
};

// One play's output, the audio thread's userdata. Once stopped the audio thread reads nothing
// more, and the output belongs to a closer thread until SDL has closed it.
struct SdlMedia::Output {
  SDL_AudioDeviceID device = 0;
  std::shared_ptr<SoundStream> stream;
  MCIDEVICEID id = 0;
  HWND notify = nullptr;
  HWND ends = nullptr;
  LPARAM play = 0;
  int rate = 0;
  // Calls the output holds ahead of the one being filled.
  int aheadCalls = 1;
  // What SDL's close itself waits for the output to drain, for the drivers that wait.
  Clock::duration drain{};
  std::atomic<bool> stopped{false};
  // The audio thread's: set with the call that took the last frame, with the time to close at.
  bool ended = false;
  bool told = false;
  Clock::time_point closeAt{};
  // Held to stop, to cancel and to post the notice, never over a read: no notice follows a close.
  std::mutex noticeLock;
  std::condition_variable cancel;
  bool cancelled = false;
};

// The outputs of the process and its audio subsystem. Counted under the lock by the closers;
// started and stopped on the user-interface thread alone, when no closer is left in SDL.
struct SdlMedia::Outputs {
  std::mutex lock;
  int open = 0;
  bool started = false;
};

namespace {

SdlMedia::Outputs& AllOutputs() {
  // Never destroyed: a closer may still count down while the process ends.
  static auto* const outputs = new SdlMedia::Outputs;
  return *outputs;
}

int OpenNow() {
  SdlMedia::Outputs& all = AllOutputs();
  std::lock_guard<std::mutex> hold(all.lock);
  return all.open;
}

void QuitAudioIfIdle() {
  SdlMedia::Outputs& all = AllOutputs();
  // The subsystem keeps a sound-server connection and its thread; none is needed in silence.
  if (all.started && OpenNow() == 0) {
    Sdl()->QuitSubSystem(SDL_INIT_AUDIO);
    all.started = false;
  }
}

}  // namespace

// The window that hears of closes, per media; null once its media is gone.
struct SdlMedia::CloseNotice {
  std::mutex lock;
  HWND window = nullptr;
};

// Receives the end of each output on the user-interface thread, which hands the output to a
// closer (the audio thread cannot close the output it runs), and each close come through.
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
    if (message == kOutputClosed) m_media->Closed();
    return 0;
  }

 private:
  SdlMedia* m_media;
  HWND__ m_record;
};

namespace {

void SDLCALL Feed(void* userdata, Uint8* stream, int len) {
  auto* o = static_cast<SdlMedia::Output*>(userdata);
  if (o->stopped.load(std::memory_order_acquire) || o->ended) {
    std::memset(stream, 0, static_cast<std::size_t>(len));
    // Told with the call after the last frame's: SDL hands a call's frames to the output after
    // it returns, and a close begun before that would lose them.
    if (o->ended && !o->told) {
      o->told = true;
      std::lock_guard<std::mutex> hold(o->noticeLock);
      if (!o->cancelled) Post(o->ends, kOutputEnded, o->id, o->play);
    }
    return;
  }
  const int fit = len / o->stream->FrameBytes();
  const int frames = o->stream->Fill(stream, len);
  if (frames == fit) return;
  // The last frame is heard once the output has played what it holds ahead of this call and
  // this call's frames; SDL's own close waits out its drain first.
  o->ended = true;
  const std::chrono::duration<double> heard(static_cast<double>(o->aheadCalls * fit + frames) / o->rate);
  o->closeAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(heard) - o->drain;
}

void Cancel(SdlMedia::Output& o) {
  std::lock_guard<std::mutex> hold(o.noticeLock);
  o.cancelled = true;
  o.stopped.store(true, std::memory_order_release);
  o.cancel.notify_all();
}

// SDL closes the output here: it waits for the audio thread, which may sleep in SDL for a call's
// length or wait on a read for as long as the file system stalls. An output that has ended is
// closed once its last frame has been heard, and the play's notice follows; a cancel closes at
// once, without a notice.
void CloseLater(std::shared_ptr<SdlMedia::Output> output, std::shared_ptr<SdlMedia::CloseNotice> notice) {
  auto close = [notice](std::shared_ptr<SdlMedia::Output> o) {
    {
      std::unique_lock<std::mutex> hold(o->noticeLock);
      o->cancel.wait_until(hold, o->closeAt, [&] { return o->cancelled; });
    }
    Sdl()->CloseAudioDevice(o->device);
    {
      std::lock_guard<std::mutex> hold(o->noticeLock);
      if (!o->cancelled && o->notify) {
        Post(o->notify, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(o->id));
      }
      o->stream.reset();
    }
    o.reset();
    SdlMedia::Outputs& all = AllOutputs();
    {
      std::lock_guard<std::mutex> hold(all.lock);
      --all.open;
    }
    std::lock_guard<std::mutex> hold(notice->lock);
    if (notice->window) Post(notice->window, kOutputClosed, 0, 0);
  };
  try {
    std::thread(close, output).detach();
  } catch (const std::system_error&) {
    // No thread to be had: closed here, as the only way left to free it.
    Cancel(*output);
    close(std::move(output));
  }
}

}  // namespace

SdlMedia::SdlMedia()
    : m_endWindow(std::make_unique<EndWindow>(this)), m_closeNotice(std::make_shared<CloseNotice>()) {
  m_closeNotice->window = m_endWindow->GetSafeHwnd();
}

SdlMedia::~SdlMedia() {
  for (auto& [id, sound] : m_sounds) CloseOutput(*sound);
  m_sounds.clear();
  {
    std::lock_guard<std::mutex> hold(m_closeNotice->lock);
    m_closeNotice->window = nullptr;
  }
  // With a close still under way the subsystem is left to the process's end or the next play.
  QuitAudioIfIdle();
}

int SdlMedia::OutputsOpen() const { return OpenNow(); }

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
  s.notify = notify;
  const MCIERROR error = StartOutput(s);
  if (error == MCIERR_WAVE_OUTPUTSUNSUITABLE && OpenNow() > 0) {
    // Perhaps only taken by an output on its way out: tried again once that one has closed.
    s.waiting = true;
    return 0;
  }
  return error;
}

MCIERROR SdlMedia::StartOutput(Sound& s) {
  const SdlFunctions* sdl = Sdl();
  if (!sdl) return MCIERR_WAVE_OUTPUTSUNSUITABLE;
  // An earlier output may still be reading the stream on its way out: this play reads its own.
  if (s.stream.use_count() > 1) {
    std::shared_ptr<SoundStream> again = s.stream->Reopen();
    if (!again) return MCIERR_INVALID_FILE;
    s.stream = std::move(again);
  }
  Outputs& all = AllOutputs();
  // Left started by a media gone since: started again, so the output SDL chooses is today's.
  if (!AnyWaiting()) QuitAudioIfIdle();
  if (!all.started) {
    // Without this SDL takes over SIGINT and SIGTERM, and the program would no longer end on them.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    NameTheStreams(*sdl);
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) return MCIERR_WAVE_OUTPUTSUNSUITABLE;
    all.started = true;
  }

  s.stream->Rewind();
  // Folded here rather than by the sound server, which may clip a mix of many channels.
  SDL_AudioSpec room{};
  if (s.stream->Channels() > 2 && sdl->GetDefaultAudioInfo && sdl->GetDefaultAudioInfo(nullptr, &room, 0) == 0 &&
      room.channels > 0 && room.channels < s.stream->Channels()) {
    s.stream->FoldTo(room.channels);
  }
  auto output = std::make_shared<Output>();
  output->stream = s.stream;
  output->id = s.id;
  output->notify = s.notify;
  output->ends = m_endWindow->GetSafeHwnd();
  output->play = ++m_plays;
  SDL_AudioSpec wanted{};
  wanted.freq = s.stream->Rate();
  wanted.format = s.stream->Format();
  wanted.channels = static_cast<Uint8>(s.stream->Channels());
  wanted.samples = BufferFrames(wanted.freq);
  output->rate = wanted.freq;
  const char* driver = sdl->GetCurrentAudioDriver();
  // SDL's PipeWire driver holds about a call ahead and closes at once. Its other drivers sleep
  // two calls before they let go of the output, and the PulseAudio driver has the server hold
  // two calls ahead, so its close can start when the last frame is taken.
  if (!driver || std::strcmp(driver, "pipewire") != 0) {
    output->aheadCalls = 2;
    output->drain = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(2.0 * wanted.samples / wanted.freq));
  }
  wanted.callback = Feed;
  wanted.userdata = output.get();
  SDL_AudioSpec obtained{};
  // No changes allowed: the callback gets the samples it asked for and SDL converts for the output.
  output->device = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  // A sound server may refuse a channel count SDL takes (PulseAudio 5 and 7): then stereo.
  if (output->device == 0 && s.stream->FoldToStereo()) {
    wanted.format = s.stream->Format();
    wanted.channels = static_cast<Uint8>(s.stream->Channels());
    output->device = sdl->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  }
  if (output->device == 0) {
    if (!AnyWaiting()) QuitAudioIfIdle();
    return MCIERR_WAVE_OUTPUTSUNSUITABLE;
  }
  {
    std::lock_guard<std::mutex> hold(all.lock);
    ++all.open;
  }
  s.output = std::move(output);
  sdl->PauseAudioDevice(s.output->device, 0);
  return 0;
}

bool SdlMedia::AnyWaiting() const {
  for (const auto& [id, sound] : m_sounds) {
    if (sound->waiting) return true;
  }
  return false;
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
  if (it == m_sounds.end() || !it->second->output || it->second->output->play != play) return;
  Sound& s = *it->second;
  s.ending = s.output;
  s.output->stopped.store(true, std::memory_order_release);
  CloseLater(std::move(s.output), m_closeNotice);
}

void SdlMedia::Closed() {
  for (auto& [id, sound] : m_sounds) {
    Sound& s = *sound;
    if (!s.waiting) continue;
    s.waiting = false;
    const MCIERROR error = StartOutput(s);
    if (error == MCIERR_WAVE_OUTPUTSUNSUITABLE && OpenNow() > 0) {
      s.waiting = true;
    } else if (error != 0 && s.notify) {
      // Play has long returned: the failure can only be told as the play's notice.
      Post(s.notify, MM_MCINOTIFY, MCI_NOTIFY_FAILURE, static_cast<LPARAM>(s.id));
    }
  }
  if (!AnyWaiting()) QuitAudioIfIdle();
}

void SdlMedia::CloseOutput(Sound& s) {
  s.waiting = false;
  // An ended output closes at once, without its notice.
  if (s.ending) Cancel(*s.ending);
  s.ending.reset();
  if (!s.output) return;
  // From here on the audio thread reads nothing and posts nothing, whatever it is doing now.
  Cancel(*s.output);
  CloseLater(std::move(s.output), m_closeNotice);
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
