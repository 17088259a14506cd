// A private PulseAudio server for one test: its own runtime and home directories, a null sink
// named "alarm" as the default, a socket clients reach through PULSE_SERVER; what reached the
// sink can be recorded from its monitor with parec, and its clients' streams listed with pactl.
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

  // Starts the server and waits until it answers; throws when it does not.
  PulseServer();
  // Ends the recorder and the server by their ids and removes the directories.
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // PULSE_SERVER=... and SDL_AUDIODRIVER=pulseaudio, for a client process.
  std::vector<std::string> ClientEnvironment() const;
  // The same, set in this process.
  void UseInThisProcess() const;

  // Lines of `pactl list short <what>` (sink-inputs, clients, source-outputs).
  std::vector<std::string> List(const std::string& what) const;
  // Clients other than pactl and parec (which calls itself pacat) themselves.
  std::vector<std::string> OtherClients() const;

  // Starts parec on the sink's monitor and waits until it has recorded a moment of silence.
  void StartRecording();
  // What parec has written so far: 16-bit little-endian frames of kChannels at kRate.
  std::string Recorded() const;

 private:
  std::string Pactl(const std::string& arguments, bool* ok) const;
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& output) const;

  std::string m_dir;
  std::string m_socket;
  pid_t m_server = -1;
  pid_t m_recorder = -1;
};
