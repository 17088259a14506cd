// WAV files made in the tests: samples no output would make up, and the file around them.
#pragma once

#include <cstdint>
#include <string>

struct WaveFormat {
  int channels;
  int rate;
  int bits;  // 8: unsigned, 16: signed little-endian
  int FrameBytes() const { return channels * bits / 8; }
};

// Samples no output would make up: a pseudo-random sequence without one silent sample.
inline std::string Samples(const WaveFormat& f, double seconds) {
  const int frames = static_cast<int>(f.rate * seconds);
  std::string out;
  std::uint32_t x = 12345;
  for (int i = 0; i < frames * f.channels; ++i) {
    x = x * 1103515245u + 12345u;
    if (f.bits == 8) {
      auto v = static_cast<unsigned char>(x >> 24);
      out += static_cast<char>(v == 0x80 ? 0x81 : v);
    } else {
      const auto v = static_cast<std::uint16_t>((x >> 16) | 1u);
      out += static_cast<char>(v & 0xFF);
      out += static_cast<char>(v >> 8);
    }
  }
  return out;
}

inline std::string WaveFile(const WaveFormat& f, const std::string& samples) {
  std::string out;
  auto u16 = [&out](std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&u16](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  out += "RIFF";
  u32(static_cast<std::uint32_t>(36 + samples.size()));
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(static_cast<std::uint32_t>(f.channels));
  u32(static_cast<std::uint32_t>(f.rate));
  u32(static_cast<std::uint32_t>(f.rate * f.FrameBytes()));
  u16(static_cast<std::uint32_t>(f.FrameBytes()));
  u16(static_cast<std::uint32_t>(f.bits));
  out += "data";
  u32(static_cast<std::uint32_t>(samples.size()));
  return out + samples;
}
