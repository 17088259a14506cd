/*
 * Passes bytes from one writing thread to one reading thread without a lock. Both counters only
 * grow: their difference is what is held, their remainder by the capacity the position. Each side
 * stores its own counter after its copy, so the other never counts bytes still being copied.
 */
#include "platform/sdl/sound_ring.h"

#include <algorithm>
#include <cstring>

namespace pom::sdl {

SoundRing::SoundRing(std::size_t capacity) : m_bytes(capacity) {}

std::size_t SoundRing::Held() const {
  return static_cast<std::size_t>(m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
}

// Does not check for room: WaitForRoom must have granted these bytes.
void SoundRing::Write(const std::uint8_t* data, std::size_t bytes) {
  const std::uint64_t written = m_written.load(std::memory_order_relaxed);
  const std::size_t at = static_cast<std::size_t>(written % m_bytes.size());
  // With a capacity of 16, 14 written and 4 to add, 2 go at the end and 2 at the start.
  const std::size_t first = std::min(bytes, m_bytes.size() - at);
  std::memcpy(m_bytes.data() + at, data, first);
  std::memcpy(m_bytes.data(), data + first, bytes - first);
  m_written.store(written + bytes, std::memory_order_release);
}

bool SoundRing::WaitForRoom(std::size_t bytes, const std::atomic<bool>& stop) {
  for (;;) {
    // Loaded before both checks: a Wake after this changes the count, so the wait below returns at
    // once.
    const std::uint32_t taken = m_taken.load(std::memory_order_acquire);
    if (stop.load(std::memory_order_acquire)) return false;
    if (m_bytes.size() - Held() >= bytes) return true;
    m_taken.wait(taken, std::memory_order_acquire);
  }
}

std::size_t SoundRing::Read(std::uint8_t* out, std::size_t bytes) {
  const std::uint64_t read = m_read.load(std::memory_order_relaxed);
  bytes = std::min(bytes, static_cast<std::size_t>(m_written.load(std::memory_order_acquire) - read));
  const std::size_t at = static_cast<std::size_t>(read % m_bytes.size());
  const std::size_t first = std::min(bytes, m_bytes.size() - at);
  std::memcpy(out, m_bytes.data() + at, first);
  std::memcpy(out + first, m_bytes.data(), bytes - first);
  m_read.store(read + bytes, std::memory_order_release);
  if (bytes > 0) Wake();
  return bytes;
}

void SoundRing::Wake() {
  m_taken.fetch_add(1, std::memory_order_acq_rel);
  m_taken.notify_all();
}

}  // namespace pom::sdl
