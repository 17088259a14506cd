// A sound file opened for a device: its checks, its open and the read of its header happen on a
// thread of their own, since any of them can wait as long as the file system does (a network
// share that stalls or is gone), and the user-interface thread must never wait on one.
// Provides: the result once it is known, told to a function on that thread when it is a failure;
// the stream for each play: the first takes the one opened here, a later one opens the file again
// from its descriptor (so a file removed since still plays); a wait for it that a stop ends.
// Leaves out: any reading on the caller's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/mci.h"

namespace pom::sdl {

class SoundStream;

class SoundOpening {
 public:
  SoundOpening() = default;
  // Starts opening path; failed is called on the opening's thread with the code when the file
  // turns out not to be playable. Null when no thread can be started.
  static std::shared_ptr<SoundOpening> Start(std::string path, std::function<void(MCIERROR)> failed);
  ~SoundOpening();
  SoundOpening(const SoundOpening&) = delete;
  SoundOpening& operator=(const SoundOpening&) = delete;

  // Waits until the file is open or stop is set (with Wake); a stream for one play from its start,
  // or null: with the code when the file no longer opens again for a later play, with 0 when
  // stopped or when the opening failed, which it has told.
  std::shared_ptr<SoundStream> Take(const std::atomic<bool>& stop, MCIERROR* error);
  // Ends a Take's wait, for a stop.
  void Wake();
  // Why the file does not play, once the opening has failed; 0 before and after a success.
  MCIERROR Error();

 private:
  void Run(const std::string& path, const std::function<void(MCIERROR)>& failed);

  std::mutex m_lock;
  std::condition_variable m_done;
  bool m_finished = false;
  MCIERROR m_error = 0;
  std::shared_ptr<SoundStream> m_stream;
  bool m_taken = false;
};

}  // namespace pom::sdl
