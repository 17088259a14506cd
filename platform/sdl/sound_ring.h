// The frames between the file's reader and the audio thread: the reader decodes ahead into it,
// the audio thread copies out of it, and neither ever waits on the other's lock, so a read that
// stalls (a network share) holds only the reader, never the audio thread or a stop.
// Provides: one writer and one reader of bytes, lock-free; the writer's wait for room, which a
// stop ends at once.
// Leaves out: more than one writer or reader.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pom::sdl {

class SoundRing {
 public:
  explicit SoundRing(std::size_t capacity);
  SoundRing(const SoundRing&) = delete;
  SoundRing& operator=(const SoundRing&) = delete;

  std::size_t Capacity() const { return m_bytes.size(); }
  // What the reader can take now.
  std::size_t Held() const;

  // The writer's: copies bytes in, no more than there is room for (Capacity() - Held()).
  void Write(const std::uint8_t* data, std::size_t bytes);
  // Waits until there is room for that many bytes; false once Wake has been called with stop set.
  bool WaitForRoom(std::size_t bytes, const std::atomic<bool>& stop);

  // The reader's: copies up to that many bytes out; how many.
  std::size_t Read(std::uint8_t* out, std::size_t bytes);
  // Ends a writer's wait, for a stop.
  void Wake();

 private:
  std::vector<std::uint8_t> m_bytes;
  // Counted on for ever; their difference is what is held.
  std::atomic<std::uint64_t> m_written{0};
  std::atomic<std::uint64_t> m_read{0};
  // Moves whenever the reader has taken bytes or a stop came: what a waiting writer waits on.
  std::atomic<std::uint32_t> m_taken{0};
};

}  // namespace pom::sdl
