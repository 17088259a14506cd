// A private sound server for one test that speaks PulseAudio's protocol: PulseAudio itself, or
// PipeWire with its session manager (wireplumber, on a private session bus) and pipewire-pulse.
// Its own runtime and home directories, a null sink named "alarm" as the default, a socket
// clients reach through PULSE_SERVER (and PipeWire's own through PIPEWIRE_RUNTIME_DIR); what
// reached the sink can be recorded from its monitor with parec, and its clients' streams listed
// with pactl. SDL reaches it through the driver the test names.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class PulseServer {
 public:
  // What parec records: the sink's own format.
  static constexpr int kRate = 44100;
  static constexpr int kChannels = 2;

  enum class Kind { PulseAudio, PipeWire };

  // Starts the server and waits until it answers; throws when it does not. sdlDriver is what
  // SDL_AUDIODRIVER names for its clients.
  explicit PulseServer(Kind kind = Kind::PulseAudio, std::string sdlDriver = "pulseaudio");
  // Ends the recorder and the server by their ids and removes the directories.
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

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

  // Starts parec on the sink's monitor and waits until it has recorded a moment of silence.
  void StartRecording();
  // What parec has written so far: 16-bit little-endian frames of kChannels at kRate.
  std::string Recorded() const;
  // Ends parec; a new recording starts afresh.
  void StopRecording();

 private:
  std::string Pactl(const std::string& arguments, bool* ok) const;
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& output) const;

  void WaitForAnswer();

  Kind m_kind;
  std::string m_driver;
  std::string m_dir;
  std::string m_socket;
  std::vector<pid_t> m_servers;  // in the order started
  pid_t m_recorder = -1;
};
