#include "platform/sdl/sdl_output.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/constants.h"
#include "platform/message_queue.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sound_opening.h"
#include "platform/sdl/sound_ring.h"
#include "platform/sdl/sound_stream.h"

namespace pom::sdl {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A twelfth of a second or more a call: a busy machine starved calls of 1/25 s. Not much more,
// as SDL's PulseAudio driver keeps the stream two calls after its close and the server holds
// one: calls of a quarter second kept it there half a second after the sound's end.
Uint16 BufferFrames(int frequency) {
  Uint16 frames = 256;
  while (frames < 32768 && frames < frequency / 12) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

// The reader decodes this many calls ahead: a read that is late by less is never heard.
constexpr int kCallsAhead = 4;
// How often the play's thread looks whether the output is still there.
constexpr auto kLook = 100ms;
// SDL's PipeWire driver neither marks an output lost nor calls for data once its server is gone;
// a running graph calls every quantum (under a fifth of a second even at the largest), so this
// long without a call is an output that is gone.
constexpr auto kSilentOutput = 750ms;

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

// Shared by the play's thread, its reader, the audio thread (its userdata) and the user-interface
// thread's handle. Once stopped the audio thread hands SDL only silence and nothing is told.
struct SdlOutput::State {
  MCIDEVICEID id = 0;
  HWND notify = nullptr;
  LPARAM play = 0;
  std::shared_ptr<SoundOpening> opening;
  std::shared_ptr<MediaLink> link;

  // Set by the play's thread before the reader and the output start.
  std::shared_ptr<SoundStream> stream;
  std::unique_ptr<SoundRing> ring;
  SDL_AudioDeviceID device = 0;
  int frameBytes = 0;
  int rate = 0;
  bool pipewire = false;
  // Calls the output holds ahead of the one being filled.
  int aheadCalls = 1;
  // What SDL's close itself waits for the output to drain, for the drivers that wait.
  Clock::duration drain{};

  std::atomic<bool> stopped{false};
  // Set once the ring is there and primed, before the output is let go: SDL calls for data only
  // from then on, and an output that called before would get silence.
  std::atomic<bool> playing{false};
  // The reader's: set once the last frame is in the ring.
  std::atomic<bool> allRead{false};
  // The audio thread's.
  std::atomic<Clock::rep> lastCall{0};
  bool ended = false;
  bool told = false;
  Clock::time_point closeAt{};

  // Held to stop, to tell the end and to post the notice, never over a read or a call into SDL:
  // no notice follows a stop.
  std::mutex lock;
  std::condition_variable wake;
  bool cancelled = false;
  bool primed = false;  // the reader has a call's frames in the ring, or all of them
  bool lastHandedOver = false;
  MCIERROR error = 0;  // why it did not start
};

namespace {

// The plays of the process and its audio subsystem. The subsystem starts and stops, and outputs
// open, only under the first lock, on the plays' threads; the count is the second's.
struct Outputs {
  std::mutex sdl;
  bool started = false;
  std::mutex lock;
  std::condition_variable changed;
  int open = 0;
  unsigned closes = 0;
};

Outputs& AllOutputs() {
  // Never destroyed: a play's thread may still count down while the process ends.
  static auto* const outputs = new Outputs;
  return *outputs;
}

void SDLCALL Feed(void* userdata, Uint8* stream, int len) {
  auto* o = static_cast<SdlOutput::State*>(userdata);
  o->lastCall.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  const auto bytes = static_cast<std::size_t>(len);
  if (o->stopped.load(std::memory_order_acquire) || !o->playing.load(std::memory_order_acquire) || o->ended) {
    std::memset(stream, 0, bytes);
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
  // Looked at before the ring: what was in it by then is the whole sound.
  const bool allRead = o->allRead.load(std::memory_order_acquire);
  const std::size_t got = o->ring->Read(stream, bytes);
  // Zero is silence for both signed 16-bit and float samples.
  std::memset(stream + got, 0, bytes - got);
  // A reader behind (a slow or stalled read) is a gap of silence, not the end.
  if (got == bytes || !allRead) return;
  // The last frame is heard once the output has played what it holds ahead of this call and
  // this call's frames; SDL's own close waits out its drain first.
  o->ended = true;
  const int fit = len / o->frameBytes;
  const int frames = static_cast<int>(got) / o->frameBytes;
  const std::chrono::duration<double> heard(static_cast<double>(o->aheadCalls * fit + frames) / o->rate);
  o->closeAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(heard) - o->drain;
}

// The reader's thread: finds the fold's gain, then decodes the stream into the ring ahead of the
// output, as fast as the file system gives it and the ring has room, until the end or the stop.
void RunReader(std::shared_ptr<SdlOutput::State> o, std::shared_ptr<SoundStream> stream, std::size_t callBytes) {
  const std::size_t blockBytes = std::max<std::size_t>(callBytes / 4, static_cast<std::size_t>(o->frameBytes));
  std::vector<Uint8> block(blockBytes - blockBytes % static_cast<std::size_t>(o->frameBytes));
  bool primed = false;
  stream->MeasureFold();
  while (!o->stopped.load(std::memory_order_acquire)) {
    const int frames = stream->Fill(block.data(), static_cast<int>(block.size()));
    const std::size_t bytes = static_cast<std::size_t>(frames) * static_cast<std::size_t>(o->frameBytes);
    if (!o->ring->WaitForRoom(bytes, o->stopped)) break;
    o->ring->Write(block.data(), bytes);
    const bool last = bytes < block.size();
    if (last) o->allRead.store(true, std::memory_order_release);
    if (!primed && (last || o->ring->Held() >= callBytes)) {
      primed = true;
      {
        std::lock_guard<std::mutex> hold(o->lock);
        o->primed = true;
      }
      o->wake.notify_all();
    }
    if (last) break;
  }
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
bool OpenOutput(const SdlLibrary& sdl, SdlOutput::State& o) {
  SoundStream& stream = *o.stream;
  // Folded here to the channels the output has (mono included), rather than by the sound
  // server, which may mix past full scale (PipeWire's fold of stereo to mono, and of many
  // channels to stereo). An output of 3 to 7 channels with fewer than the file gets stereo.
  SDL_AudioSpec room{};
  if (sdl.GetDefaultAudioInfo && sdl.GetDefaultAudioInfo(nullptr, &room, 0) == 0 && room.channels > 0 &&
      room.channels < stream.Channels()) {
    stream.FoldTo(room.channels);
  }
  SDL_AudioSpec wanted{};
  wanted.freq = stream.Rate();
  wanted.format = stream.Format();
  wanted.channels = static_cast<Uint8>(stream.Channels());
  wanted.samples = BufferFrames(wanted.freq);
  o.rate = wanted.freq;
  const char* driver = sdl.GetCurrentAudioDriver();
  o.pipewire = driver && std::strcmp(driver, "pipewire") == 0;
  // SDL's PipeWire driver holds about a call ahead and closes at once. Its other drivers sleep
  // two calls before they let go of the output, and the PulseAudio driver has the server hold
  // two calls ahead, so its close can start when the last frame is taken.
  if (!o.pipewire) {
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
    wanted.format = stream.Format();
    wanted.channels = static_cast<Uint8>(stream.Channels());
    o.device = sdl.OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  }
  o.frameBytes = stream.FrameBytes();
  return o.device != 0;
}

// On the play's thread: the output open and paused, or stopped before it opened (0 both), or the
// error.
MCIERROR StartOutput(SdlOutput::State& o) {
  const SdlLibrary& sdl = *Sdl();
  Outputs& all = AllOutputs();
  for (;;) {
    std::unique_lock<std::mutex> hold(all.sdl);
    if (o.stopped.load(std::memory_order_acquire)) return 0;
    if (!all.started) {
      if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) return MCIERR_WAVE_OUTPUTSUNSUITABLE;
      all.started = true;
    }
    if (OpenOutput(sdl, o)) return 0;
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
// its thread, none of which is needed in silence, and which a server that went away leaves
// useless: the next play connects afresh.
void EndPlay() {
  Outputs& all = AllOutputs();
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

// Whether the output is gone with its sound server: SDL's PulseAudio driver marks it stopped (and
// goes on calling for data at real-time pace into nothing); its PipeWire driver stops calling.
bool OutputLost(const SdlOutput::State& o) {
  if (Sdl()->GetAudioDeviceStatus(o.device) == SDL_AUDIO_STOPPED) return true;
  const Clock::time_point last{Clock::duration(o.lastCall.load(std::memory_order_relaxed))};
  return o.pipewire && Clock::now() - last > kSilentOutput;
}

// Plays the output to its end, its stop or its loss; false when it was lost (or its reader did
// not start).
bool PlayOutput(const std::shared_ptr<SdlOutput::State>& o) {
  const std::size_t callBytes =
      static_cast<std::size_t>(BufferFrames(o->rate)) * static_cast<std::size_t>(o->frameBytes);
  o->ring = std::make_unique<SoundRing>(kCallsAhead * callBytes);
  try {
    std::thread(RunReader, o, o->stream, callBytes).detach();
  } catch (const std::system_error&) {
    return false;
  }
  {
    std::unique_lock<std::mutex> hold(o->lock);
    o->wake.wait(hold, [&] { return o->cancelled || o->primed; });
    if (o->cancelled) return true;
  }
  o->lastCall.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  o->playing.store(true, std::memory_order_release);
  Sdl()->PauseAudioDevice(o->device, 0);
  std::unique_lock<std::mutex> hold(o->lock);
  while (!o->wake.wait_for(hold, kLook, [&] { return o->cancelled || o->lastHandedOver; })) {
    if (OutputLost(*o)) return false;
  }
  o->wake.wait_until(hold, o->closeAt, [&] { return o->cancelled; });
  return true;
}

// The play's thread. SDL closes the output here: it waits for the audio thread, which may sleep
// in SDL for a call's length, never on the file, which only the reader reads. An output that has
// ended is closed once its last frame has been heard, and the play's notice follows; a stop
// closes at once, without a notice.
void RunPlay(std::shared_ptr<SdlOutput::State> o) {
  MCIERROR error = 0;
  o->stream = o->opening->Take(o->stopped, &error);
  if (o->stream) error = StartOutput(*o);
  // Unless it plays to its end: a file whose opening has told why it does not play, a lost output.
  WPARAM notice = MCI_NOTIFY_FAILURE;
  if (error != 0) {
    // Told on the user-interface thread, with the notice.
    notice = 0;
    std::lock_guard<std::mutex> hold(o->lock);
    o->error = error;
    std::lock_guard<std::mutex> window(o->link->lock);
    if (!o->cancelled && o->link->window) Post(o->link->window, kOutputFailed, o->id, o->play);
  } else if (o->device != 0) {
    if (PlayOutput(o)) notice = MCI_NOTIFY_SUCCESSFUL;
    Sdl()->CloseAudioDevice(o->device);
  }
  {
    std::lock_guard<std::mutex> hold(o->lock);
    if (notice != 0 && !o->cancelled && o->notify) Post(o->notify, MM_MCINOTIFY, notice, static_cast<LPARAM>(o->id));
  }
  // The reader, if it still runs, stops at its next look; the stream goes with it.
  o->stopped.store(true, std::memory_order_release);
  if (o->ring) o->ring->Wake();
  o->stream.reset();
  o.reset();
  EndPlay();
  // What SDL keeps for this thread would otherwise be lost with each play.
  if (Sdl()->TLSCleanup) Sdl()->TLSCleanup();
}

}  // namespace

std::shared_ptr<SdlOutput> SdlOutput::Start(MCIDEVICEID device, LPARAM play, HWND notify,
                                            std::shared_ptr<SoundOpening> opening, std::shared_ptr<MediaLink> link) {
  const SdlLibrary* sdl = Sdl();
  if (!sdl) return nullptr;
  PrepareSdl(*sdl);
  auto state = std::make_shared<State>();
  state->id = device;
  state->notify = notify;
  state->play = play;
  state->opening = std::move(opening);
  state->link = std::move(link);
  Outputs& all = AllOutputs();
  {
    std::lock_guard<std::mutex> hold(all.lock);
    ++all.open;
  }
  try {
    std::thread(RunPlay, state).detach();
  } catch (const std::system_error&) {
    EndPlay();
    return nullptr;
  }
  return std::make_shared<SdlOutput>(std::move(state), play);
}

SdlOutput::SdlOutput(std::shared_ptr<State> state, LPARAM play) : m_state(std::move(state)), m_play(play) {}

SdlOutput::~SdlOutput() = default;

void SdlOutput::Stop() {
  State& o = *m_state;
  {
    std::lock_guard<std::mutex> hold(o.lock);
    o.cancelled = true;
    o.stopped.store(true, std::memory_order_release);
  }
  o.wake.notify_all();
  // Whatever the play's thread waits for, it gives up: the header, the first frames, another
  // play's output to close. Its reader stops once the play's thread is through.
  o.opening->Wake();
  Outputs& all = AllOutputs();
  { std::lock_guard<std::mutex> hold(all.lock); }
  all.changed.notify_all();
}

MCIERROR SdlOutput::Error() {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->error;
}

int SdlOutput::Running() {
  Outputs& all = AllOutputs();
  std::lock_guard<std::mutex> hold(all.lock);
  return all.open;
}

}  // namespace pom::sdl
