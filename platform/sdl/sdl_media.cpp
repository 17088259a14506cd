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
#include "platform/win_app.h"
#include "platform/wnd.h"

namespace pom::sdl {

namespace {

using Clock = std::chrono::steady_clock;

// Posted by a play's thread to the media's own window when its output did not start: wParam
// the device, lParam the play.
constexpr UINT kOutputFailed = WM_USER + 0x51;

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

// A twelfth of a second or more a call: a busy machine starved calls of 1/25 s. Not much more,
// as SDL's PulseAudio driver keeps the stream two calls after its close and the server holds
// one: calls of a quarter second kept it there half a second after the sound's end.
Uint16 BufferFrames(int frequency) {
  Uint16 frames = 256;
  while (frames < 32768 && frames < frequency / 12) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

// Sound settings and mixers list the program's streams by these; SDL versions without a hint
// ignore it. SDL 2 has no hint for the icon: PulseAudio's and PipeWire's clients take it from the
// environment. SDL 3 (under SDL 2's name as sdl2-compat) names an icon of its own over the
// environment's, unless told by its hint, which SDL 2 does not know.
void NameTheStreams(const SdlLibrary& sdl) {
  sdl.SetHint(SDL_HINT_APP_NAME, "Pom");
  sdl.SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Pom");
  sdl.SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Alarm");
  // Not "event": the servers keep one volume for every stream of a role, and that of "event" is
  // the desktop's slider for system sounds, which many users turn down or off; nor SDL's own
  // "game", shared with every game. A role of its own keeps the alarm's volume apart.
  sdl.SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "alarm");
  sdl.SetHint("SDL_AUDIO_DEVICE_APP_ICON_NAME", "pom");
  setenv("PULSE_PROP_application.icon_name", "pom", 0);
  setenv("PULSE_PROP_media.role", "alarm", 0);
  setenv("PIPEWIRE_PROPS", "{ application.icon_name = \"pom\" }", 0);
}

}  // namespace

struct SdlMedia::Sound {
  MCIDEVICEID id = 0;
  // Shared with the output of a play, which may still be reading it after a close.
  std::shared_ptr<SoundStream> stream;
  // The output of the play now, until it has failed to start or is stopped.
  std::shared_ptr<Output> output;
  HWND notify = nullptr;
};

// One play's output, the audio thread's userdata, and the play's thread's, which starts it, waits
// for its end or its stop, and closes it. Once stopped the audio thread reads nothing more.
struct SdlMedia::Output {
  SDL_AudioDeviceID device = 0;
  std::shared_ptr<SoundStream> stream;
  MCIDEVICEID id = 0;
  HWND notify = nullptr;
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
  // Held to stop, to tell the end and to post the notice, never over a read or a call into SDL:
  // no notice follows a close.
  std::mutex lock;
  std::condition_variable wake;
  bool cancelled = false;
  bool lastHandedOver = false;
  MCIERROR error = 0;  // why it did not start
};

// The plays of the process and its audio subsystem. The subsystem starts and stops, and outputs
// open, only under the first lock, on the plays' threads; the count is the second's.
struct SdlMedia::Outputs {
  std::mutex sdl;
  bool started = false;
  std::mutex lock;
  std::condition_variable changed;
  int open = 0;
  unsigned closes = 0;
};

// The media's window, for the plays' threads; null once the media is gone.
struct SdlMedia::WindowLink {
  std::mutex lock;
  HWND window = nullptr;
};

namespace {

SdlMedia::Outputs& AllOutputs() {
  // Never destroyed: a play's thread may still count down while the process ends.
  static auto* const outputs = new SdlMedia::Outputs;
  return *outputs;
}

}  // namespace

// Receives on the user-interface thread the outputs that did not start, to tell the user.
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
    if (message == kOutputFailed) m_media->Failed(static_cast<MCIDEVICEID>(wParam), lParam);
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
      std::lock_guard<std::mutex> hold(o->lock);
      o->lastHandedOver = true;
      o->wake.notify_all();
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
  {
    std::lock_guard<std::mutex> hold(o.lock);
    o.cancelled = true;
    o.stopped.store(true, std::memory_order_release);
  }
  o.wake.notify_all();
  // A play waiting for another's output to close gives up.
  SdlMedia::Outputs& all = AllOutputs();
  { std::lock_guard<std::mutex> hold(all.lock); }
  all.changed.notify_all();
}

// Once for the process, before any play's thread reads them.
void PrepareSdl(const SdlLibrary& sdl) {
  static bool done = false;
  if (done) return;
  done = true;
  // Without this SDL takes over SIGINT and SIGTERM, and the program would no longer end on them.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  NameTheStreams(sdl);
}

// Under the subsystem's lock, started.
bool OpenOutput(const SdlLibrary& sdl, SdlMedia::Output& o) {
  SoundStream& stream = *o.stream;
  // Folded here to the channels the output has (mono included), rather than by the sound
  // server, which may mix past full scale (PipeWire's fold of stereo to mono, and of many
  // channels to stereo). An output of 3 to 7 channels with fewer than the file gets stereo.
  SDL_AudioSpec room{};
  if (sdl.GetDefaultAudioInfo && sdl.GetDefaultAudioInfo(nullptr, &room, 0) == 0 && room.channels > 0 &&
      room.channels < stream.Channels()) {
    stream.FoldTo(room.channels);
  }
  stream.MeasureFold();
  SDL_AudioSpec wanted{};
  wanted.freq = stream.Rate();
  wanted.format = stream.Format();
  wanted.channels = static_cast<Uint8>(stream.Channels());
  wanted.samples = BufferFrames(wanted.freq);
  o.rate = wanted.freq;
  const char* driver = sdl.GetCurrentAudioDriver();
  // SDL's PipeWire driver holds about a call ahead and closes at once. Its other drivers sleep
  // two calls before they let go of the output, and the PulseAudio driver has the server hold
  // two calls ahead, so its close can start when the last frame is taken.
  if (!driver || std::strcmp(driver, "pipewire") != 0) {
    o.aheadCalls = 2;
    o.drain =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(2.0 * wanted.samples / wanted.freq));
  }
  wanted.callback = Feed;
  wanted.userdata = &o;
  SDL_AudioSpec obtained{};
  // No changes allowed: the callback gets the samples it asked for and SDL converts for the output.
  o.device = sdl.OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  // A sound server may refuse a channel count SDL takes (PulseAudio 5 and 7): then stereo.
  if (o.device == 0 && stream.FoldToStereo()) {
    stream.MeasureFold();
    wanted.format = stream.Format();
    wanted.channels = static_cast<Uint8>(stream.Channels());
    o.device = sdl.OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  }
  return o.device != 0;
}

// On the play's thread: the output playing, or stopped before it opened (0 both), or the error.
MCIERROR StartOutput(SdlMedia::Output& o) {
  const SdlLibrary& sdl = *Sdl();
  SdlMedia::Outputs& all = AllOutputs();
  for (;;) {
    std::unique_lock<std::mutex> hold(all.sdl);
    if (o.stopped.load(std::memory_order_acquire)) return 0;
    if (!all.started) {
      if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) return MCIERR_WAVE_OUTPUTSUNSUITABLE;
      all.started = true;
    }
    if (OpenOutput(sdl, o)) {
      sdl.PauseAudioDevice(o.device, 0);
      return 0;
    }
    // Perhaps only taken by an output on its way out (SDL's disk and dummy drivers have one
    // output, taken until its close has come through): tried again once another has closed.
    std::unique_lock<std::mutex> count(all.lock);
    if (all.open <= 1) return MCIERR_WAVE_OUTPUTSUNSUITABLE;
    const unsigned closes = all.closes;
    hold.unlock();
    all.changed.wait(count, [&] { return o.stopped.load(std::memory_order_acquire) || all.closes != closes; });
  }
}

// The play is over; the last one stops the subsystem, which keeps a sound-server connection and
// its thread, none of which is needed in silence.
void EndPlay() {
  SdlMedia::Outputs& all = AllOutputs();
  std::lock_guard<std::mutex> hold(all.sdl);
  bool last = false;
  {
    std::lock_guard<std::mutex> count(all.lock);
    last = all.open == 1;
  }
  if (last && all.started) {
    Sdl()->QuitSubSystem(SDL_INIT_AUDIO);
    all.started = false;
  }
  {
    std::lock_guard<std::mutex> count(all.lock);
    --all.open;
    ++all.closes;
  }
  all.changed.notify_all();
}

// The play's thread. SDL closes the output here: it waits for the audio thread, which may sleep in
// SDL for a call's length or wait on a read for as long as the file system stalls. An output that
// has ended is closed once its last frame has been heard, and the play's notice follows; a stop
// closes at once, without a notice.
void RunPlay(std::shared_ptr<SdlMedia::Output> o, std::shared_ptr<SdlMedia::WindowLink> link) {
  const MCIERROR error = StartOutput(*o);
  if (error != 0) {
    std::lock_guard<std::mutex> hold(o->lock);
    o->error = error;
    std::lock_guard<std::mutex> window(link->lock);
    if (!o->cancelled && link->window) Post(link->window, kOutputFailed, o->id, o->play);
  } else if (o->device != 0) {
    {
      std::unique_lock<std::mutex> hold(o->lock);
      o->wake.wait(hold, [&] { return o->cancelled || o->lastHandedOver; });
      o->wake.wait_until(hold, o->closeAt, [&] { return o->cancelled; });
    }
    Sdl()->CloseAudioDevice(o->device);
    std::lock_guard<std::mutex> hold(o->lock);
    if (!o->cancelled && o->notify) Post(o->notify, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<LPARAM>(o->id));
  }
  o->stream.reset();
  o.reset();
  EndPlay();
  // What SDL keeps for this thread would otherwise be lost with each play.
  if (Sdl()->TLSCleanup) Sdl()->TLSCleanup();
}

}  // namespace

SdlMedia::SdlMedia() : m_window(std::make_unique<FailureWindow>(this)), m_link(std::make_shared<WindowLink>()) {
  m_link->window = m_window->GetSafeHwnd();
}

SdlMedia::~SdlMedia() {
  for (auto& [id, sound] : m_sounds) CloseOutput(*sound);
  m_sounds.clear();
  std::lock_guard<std::mutex> hold(m_link->lock);
  m_link->window = nullptr;
}

int SdlMedia::OutputsOpen() const {
  Outputs& all = AllOutputs();
  std::lock_guard<std::mutex> hold(all.lock);
  return all.open;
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
  s.notify = notify;
  // Loaded here, so that a missing library is told at once.
  const SdlLibrary* sdl = Sdl();
  if (!sdl) return MCIERR_WAVE_OUTPUTSUNSUITABLE;
  PrepareSdl(*sdl);
  // An earlier output may still be reading the stream on its way out: this play reads its own.
  if (s.stream.use_count() > 1) {
    std::shared_ptr<SoundStream> again = s.stream->Reopen();
    if (!again) return MCIERR_INVALID_FILE;
    s.stream = std::move(again);
  }
  s.stream->Rewind();
  auto output = std::make_shared<Output>();
  output->stream = s.stream;
  output->id = s.id;
  output->notify = s.notify;
  output->play = ++m_plays;
  Outputs& all = AllOutputs();
  {
    std::lock_guard<std::mutex> hold(all.lock);
    ++all.open;
  }
  try {
    std::thread(RunPlay, output, m_link).detach();
  } catch (const std::system_error&) {
    EndPlay();
    return MCIERR_WAVE_OUTPUTSUNSUITABLE;
  }
  s.output = std::move(output);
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

void SdlMedia::Failed(MCIDEVICEID device, LPARAM play) {
  const auto it = m_sounds.find(device);
  // A sound closed or played again since has nothing of this play left to tell.
  if (it == m_sounds.end() || !it->second->output || it->second->output->play != play) return;
  Sound& s = *it->second;
  MCIERROR error = 0;
  {
    std::lock_guard<std::mutex> hold(s.output->lock);
    error = s.output->error;
  }
  s.output.reset();
  if (s.notify) Post(s.notify, MM_MCINOTIFY, MCI_NOTIFY_FAILURE, static_cast<LPARAM>(s.id));
  // Play returned long ago, so the user is told here, with the box the player shows for its own
  // errors; the device stays open until it is closed, as after a sound that played.
  std::string text;
  if (!ErrorText(error, &text)) text = "Unknow Error";
  AfxMessageBox(text.c_str(), MB_OK, 0);
}

void SdlMedia::CloseOutput(Sound& s) {
  if (!s.output) return;
  // From here on the audio thread reads nothing and posts nothing, whatever it is doing now, and
  // the play's thread closes the output, or never opens it.
  Cancel(*s.output);
  s.output.reset();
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
