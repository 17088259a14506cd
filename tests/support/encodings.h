// The table of encodings a WAV file may hold, each made with sox at test time from one 16-bit
// stereo sound, and what SDL's disk driver is fed for it (the file's rate and channels, 16-bit
// samples up to 16-bit encodings, float beyond; more than eight channels folded to stereo).
#pragma once

#include <cstdlib>
#include <ostream>
#include <string>

#include "tests/support/sound_signal.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_file.h"

struct EncodingRow {
  const char* name;
  const char* sox;  // sox's output options; null: the source with a LIST chunk before its data
  int rate;
  int channels;  // of what the output is fed
  bool isFloat;
};

inline void PrintTo(const EncodingRow& r, std::ostream* os) {
  *os << r.name << " (sox " << (r.sox ? r.sox : "-") << ")";
}

constexpr int kSourceRate = 44100;
constexpr double kSourceSeconds = 1.0;

inline const EncodingRow kEncodings[] = {
    {"Pcm8", "-b 8 -e unsigned-integer", 44100, 2, false},
    {"Pcm16", "-b 16 -e signed-integer", 44100, 2, false},
    {"Pcm24", "-b 24 -e signed-integer", 44100, 2, true},
    {"Pcm32", "-b 32 -e signed-integer", 44100, 2, true},
    {"Float32", "-b 32 -e floating-point", 44100, 2, true},
    {"Float64", "-b 64 -e floating-point", 44100, 2, true},
    {"MuLaw", "-e u-law", 44100, 2, false},
    {"ALaw", "-e a-law", 44100, 2, false},
    {"ImaAdpcm", "-e ima-adpcm", 44100, 2, false},
    {"MsAdpcm", "-e ms-adpcm", 44100, 2, false},
    {"Gsm610", "-r 8000 -c 1 -e gsm-full-rate", 8000, 1, false},
    {"Extensible6Channels", "-c 6", 44100, 6, false},
    {"Extensible16ChannelsFolded", "-c 16", 44100, 2, true},
    // SDL takes five channels; PulseAudio does not, and there it is folded to stereo.
    {"Extensible5Channels", "-c 5", 44100, 5, false},
    {"ListChunkBeforeData", nullptr, 44100, 2, false},
};

inline std::string SourceSamples() { return BurstSamples(kSourceRate, 2, kSourceSeconds); }

inline std::vector<double> SourceEnvelope() { return Envelope(Mono(SourceSamples(), 2, false), kSourceRate); }

// Writes the row's file into the directory and returns its path; empty when sox failed.
inline std::string MakeEncoding(const TempDir& dir, const EncodingRow& row) {
  const WaveFormat f{2, kSourceRate, 16};
  const std::string source = WaveFile(f, SourceSamples());
  const std::string path = dir.File(std::string(row.name) + ".wav");
  if (!row.sox) {
    // RIFF header and the fmt chunk, a LIST chunk, then the data chunk: the size grows by the chunk.
    const std::string info("INFOISFT\x04\0\0\0Pom\0", 16);
    std::string list = "LIST";
    for (int i = 0; i < 4; ++i) list += static_cast<char>((info.size() >> (8 * i)) & 0xFF);
    std::string file = source.substr(0, 36) + list + info + source.substr(36);
    const auto riff = static_cast<std::uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + static_cast<std::size_t>(i)] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    dir.Write(std::string(row.name) + ".wav", file);
    return path;
  }
  dir.Write("source.wav", source);
  const std::string command = "sox -q -D '" + dir.File("source.wav") + "' " + row.sox + " '" + path + "'";
  return std::system(command.c_str()) == 0 ? path : std::string();
}
