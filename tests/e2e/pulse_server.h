// A private sound server for one test that speaks PulseAudio's protocol: PulseAudio itself, or
// PipeWire with its session manager (wireplumber, on a private session bus) and pipewire-pulse.
// Its own runtime and home directories, a null sink named "alarm" as the default (stereo or
// mono), the stream-restore database a desktop's server keeps (the volume of each media role),
// a socket clients reach through PULSE_SERVER (and PipeWire's own through PIPEWIRE_RUNTIME_DIR);
// what reached the sink can be recorded from its monitor with parec, and its clients' streams
// listed with pactl. SDL reaches it through the driver the test names. It can be killed, as a
// server that crashes, and started again in the same place.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

class PulseServer {
 public:
  // What parec records: the sink's own format, in its channels.
  static constexpr int kRate = 44100;

  enum class Kind { PulseAudio, PipeWire };

  // Starts the server and waits until it answers; throws when it does not, having ended what it
  // started and removed its directories. sdlDriver is what SDL_AUDIODRIVER names for its clients;
  // sinkChannels is 2 or 1.
  explicit PulseServer(Kind kind = Kind::PulseAudio, std::string sdlDriver = "pulseaudio", int sinkChannels = 2);
  // Ends the recorder and the server by their ids and removes the directories.
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // The sink's channels, and so the recording's.
  int Channels() const { return m_channels; }

  // PULSE_SERVER=..., PIPEWIRE_RUNTIME_DIR=... and SDL_AUDIODRIVER, for a client process.
  std::vector<std::string> ClientEnvironment() const;
  // The same, set in this process.
  void UseInThisProcess() const;

  // Lines of `pactl list short <what>` (sink-inputs, clients, source-outputs).
  std::vector<std::string> List(const std::string& what) const;
  // The text of `pactl list <what>`, with every property.
  std::string Describe(const std::string& what) const;
  // Clients other than pactl and parec (which calls itself pacat) themselves, and PipeWire's own.
  std::vector<std::string> OtherClients() const;

  // Sets the remembered volume (a share of full, as a mixer's slider shows it) and mute of a
  // media role, as the desktop's "System Sounds" slider does for "event"; streams of that role
  // take them from then on.
  void SetRoleVolume(const std::string& role, double volume, bool mute) const;

  // Starts parec on the sink's monitor and waits until it has recorded a moment of silence.
  void StartRecording();
  // What parec has written so far: 16-bit little-endian frames of Channels() at kRate.
  std::string Recorded() const;
  // Ends parec; a new recording starts afresh.
  void StopRecording();

  // Kills the server's processes at once (SIGKILL), as a crash would; the recorder goes with it.
  void Kill();
  // Starts it again after Kill, on the same socket, and waits until it answers.
  void Restart();

 private:
  void Start();
  std::string Pactl(const std::string& arguments, bool* ok) const;
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& output) const;

  // The server's folders, and PipeWire's session bus, made once for every start.
  void Prepare();
  void WaitForAnswer();
  void End();

  Kind m_kind;
  std::string m_driver;
  int m_channels;
  TempDir m_folder{"pom-pulse"};
  std::string m_dir = m_folder.Path();
  std::string m_socket;
  pid_t m_bus = -1;              // PipeWire's session bus, which outlives a crash of the server
  std::vector<pid_t> m_servers;  // in the order started
  pid_t m_recorder = -1;
};
