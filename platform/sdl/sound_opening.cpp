/*
 * Checks and opens a sound file on a detached thread, then hands streams of it to plays. Run does
 * the file work without the lock and publishes error and stream together under it; Take waits for
 * that result or a stop. The thread's lambda shares ownership, so the opening outlives a caller
 * that lets go of it.
 */
#include "platform/sdl/sound_opening.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/sdl/sdl_media.h"
#include "platform/sdl/sound_stream.h"

namespace pom::sdl {

namespace {

MCIERROR MissingCode(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG ? MCIERR_FILE_NOT_FOUND
                                                                      : Code(OutputError::Unreadable);
}

}  // namespace

std::shared_ptr<SoundOpening> SoundOpening::Start(std::string path, std::function<void(MCIERROR)> failed) {
  auto opening = std::make_shared<SoundOpening>();
  try {
    std::thread([opening, path = std::move(path), failed = std::move(failed)] { opening->Run(path, failed); }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return opening;
}

SoundOpening::~SoundOpening() = default;

void SoundOpening::Run(const std::string& path, const std::function<void(MCIERROR)>& failed) {
  MCIERROR error = 0;
  std::shared_ptr<SoundStream> stream;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    error = MissingCode(errno);
  } else if (!S_ISREG(st.st_mode)) {
    // A directory would fail to decode, a pipe would block the reads for ever.
    error = Code(OutputError::NotAFile);
  } else {
    // O_NONBLOCK keeps the open from waiting for a writer if a pipe has replaced the file since
    // the stat.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      error = MissingCode(errno);
    } else {
      stream = SoundStream::Open(fd);
      if (!stream) error = MCIERR_INVALID_FILE;
    }
  }
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_finished = true;
    m_error = error;
    m_stream = std::move(stream);
  }
  m_done.notify_all();
  // Runs after the result is stored and the lock released, so the callback may call Error without
  // deadlock.
  if (error != 0) failed(error);
}

std::shared_ptr<SoundStream> SoundOpening::Take(const std::atomic<bool>& stop, MCIERROR* error) {
  std::unique_lock<std::mutex> hold(m_lock);
  m_done.wait(hold, [&] { return m_finished || stop.load(std::memory_order_acquire); });
  *error = 0;
  if (!m_finished || m_error != 0) return nullptr;
  if (!m_taken) {
    m_taken = true;
    return m_stream;
  }
  // m_stream stays set after the first play takes it, for later plays to reopen; the copy lets
  // that happen outside the lock.
  const std::shared_ptr<SoundStream> first = m_stream;
  hold.unlock();
  // An earlier play may still be reading its stream: this one reads its own.
  std::shared_ptr<SoundStream> again = first->Reopen();
  if (!again) *error = MCIERR_INVALID_FILE;
  return again;
}

MCIERROR SoundOpening::Error() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_error;
}

// The caller sets stop first. Passing through the lock keeps the notify from falling between a
// Take's check of stop and its sleep.
void SoundOpening::Wake() {
  { std::lock_guard<std::mutex> hold(m_lock); }
  m_done.notify_all();
}

}  // namespace pom::sdl
