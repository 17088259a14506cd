#include "platform/sdl/sound_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/sdl/sndfile_library.h"

namespace pom::sdl {

namespace {

// SDL 2 takes up to 7.1; a file with more channels is folded to stereo from the start.
constexpr int kMaxOutputChannels = 8;
constexpr sf_count_t kFoldFrames = 1024;
// Where the fold's gain holds its loudest frames: under full scale by what a sound server's
// resampling may add between samples.
constexpr float kCeiling = 0.9f;
// How much of a folded file is looked at for its loudest frames before it plays: all of an
// alarm's sound, in a few milliseconds.
constexpr int kMeasuredSeconds = 60;
// Below this an output's smallest call lasts more than a quarter second, and SDL's audio thread
// sleeps through it (at 1 Hz for minutes); above it no sound server takes the rate.
constexpr int kLowestRate = 1000;
constexpr int kHighestRate = 384000;

// What a channel of the file gives the left and the right side.
struct Gains {
  float side[2];
};

constexpr float kFull = 1.0f;
constexpr float kMinus3dB = 0.70710678f;
constexpr Gains kFrontLeft{{kFull, 0}}, kFrontRight{{0, kFull}}, kCentre{{kMinus3dB, kMinus3dB}}, kLowFrequency{{0, 0}},
    kLeftSurround{{kMinus3dB, 0}}, kRightSurround{{0, kMinus3dB}}, kBackCentre{{0.5f, 0.5f}};

// The layouts a WAV file has for its channel count when it names none (WAVE_FORMAT_EXTENSIBLE's
// order: front left, front right, centre, low frequency, back left and right, side left and
// right); beyond eight, the first two are the sides and every other one goes to both.
std::vector<Gains> Layout(int channels) {
  switch (channels) {
    case 3:
      return {kFrontLeft, kFrontRight, kCentre};
    case 4:
      return {kFrontLeft, kFrontRight, kLeftSurround, kRightSurround};
    case 5:
      return {kFrontLeft, kFrontRight, kCentre, kLeftSurround, kRightSurround};
    case 6:
      return {kFrontLeft, kFrontRight, kCentre, kLowFrequency, kLeftSurround, kRightSurround};
    case 7:
      return {kFrontLeft, kFrontRight, kCentre, kLowFrequency, kBackCentre, kLeftSurround, kRightSurround};
    case 8:
      return {kFrontLeft,    kFrontRight,    kCentre,       kLowFrequency,
              kLeftSurround, kRightSurround, kLeftSurround, kRightSurround};
    default: {
      std::vector<Gains> gains(static_cast<std::size_t>(channels), Gains{{kFull, kFull}});
      gains[0] = kFrontLeft;
      gains[1] = kFrontRight;
      return gains;
    }
  }
}

// Encodings with no more than 16 bits a sample lose nothing as 16-bit samples.
bool FitsSixteenBits(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_8:
    case SF_FORMAT_DPCM_16:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::unique_ptr<SoundStream> SoundStream::Open(int fd) {
  const SndfileLibrary* sf = Sndfile();
  SF_INFO info{};
  SNDFILE* file = sf ? sf->OpenFd(fd, SFM_READ, &info, SF_FALSE) : nullptr;
  if (file && info.channels > 0 && info.samplerate >= kLowestRate && info.samplerate <= kHighestRate) {
    return std::unique_ptr<SoundStream>(new SoundStream(fd, file, info));
  }
  if (file) sf->Close(file);
  close(fd);
  return nullptr;
}

std::unique_ptr<SoundStream> SoundStream::Reopen() const {
  // A new open file description: the other stream's position is its own.
  const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
  const int fd = open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  return fd < 0 ? nullptr : Open(fd);
}

SoundStream::SoundStream(int fd, SNDFILE* file, const SF_INFO& info)
    : m_fd(fd), m_file(file), m_info(info), m_float(!FitsSixteenBits(info.format)), m_channels(info.channels) {
  if (info.channels > kMaxOutputChannels) FoldTo(2);
}

SoundStream::~SoundStream() {
  Sndfile()->Close(m_file);
  close(m_fd);
}

bool SoundStream::FoldTo(int channels) {
  channels = channels == 1 ? 1 : 2;
  if (m_info.channels <= channels) return false;
  m_channels = channels;
  m_float = true;
  m_gain = 1.0f;
  m_scratch.resize(static_cast<std::size_t>(kFoldFrames * m_info.channels));
  const std::vector<Gains> layout = Layout(m_info.channels);
  m_mix.assign(static_cast<std::size_t>(channels * m_info.channels), 0.0f);
  for (int side = 0; side < 2; ++side) {
    // A named layout keeps the usual gains, so that its front is as loud as the same sound in
    // stereo; the limit catches the rest. Others are scaled to their sum.
    float scale = 1.0f;
    if (m_info.channels > kMaxOutputChannels) {
      float sum = 0.0f;
      for (const Gains& g : layout) sum += g.side[side];
      scale = 1.0f / sum;
    }
    for (int c = 0; c < m_info.channels; ++c) {
      const float gain = layout[static_cast<std::size_t>(c)].side[side] * scale;
      // Mono is the mean of the two sides.
      if (channels == 1) {
        m_mix[static_cast<std::size_t>(c)] += gain / 2;
      } else {
        m_mix[static_cast<std::size_t>(side * m_info.channels + c)] = gain;
      }
    }
  }
  return true;
}

int SoundStream::Fill(Uint8* out, int bytes) {
  const int frameBytes = FrameBytes();
  const sf_count_t frames = bytes / frameBytes;
  sf_count_t done = 0;
  if (m_channels != m_info.channels) {
    done = ReadFolded(reinterpret_cast<float*>(out), frames);
  } else if (m_float) {
    done = Sndfile()->ReadFloat(m_file, reinterpret_cast<float*>(out), frames);
  } else {
    done = Sndfile()->ReadShort(m_file, reinterpret_cast<short*>(out), frames);
  }
  done = std::max<sf_count_t>(done, 0);
  const auto filled = static_cast<std::size_t>(done * frameBytes);
  // Zero is silence for both signed 16-bit and float samples.
  std::memset(out + filled, 0, static_cast<std::size_t>(bytes) - filled);
  return static_cast<int>(done);
}

sf_count_t SoundStream::ReadFolded(float* out, sf_count_t frames) {
  const int channels = m_info.channels;
  sf_count_t done = 0;
  while (done < frames) {
    const sf_count_t got = Sndfile()->ReadFloat(m_file, m_scratch.data(), std::min(kFoldFrames, frames - done));
    if (got <= 0) break;
    float* folded = out + m_channels * done;
    for (sf_count_t i = 0; i < got; ++i) {
      FoldFrame(&m_scratch[static_cast<std::size_t>(i * channels)], folded + m_channels * i);
    }
    Limit(folded, got * m_channels);
    done += got;
  }
  return done;
}

void SoundStream::FoldFrame(const float* in, float* out) const {
  const int channels = m_info.channels;
  for (int o = 0; o < m_channels; ++o) {
    const float* gains = &m_mix[static_cast<std::size_t>(o * channels)];
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += gains[c] * in[c];
    out[o] = sum;
  }
}

void SoundStream::MeasureFold() {
  if (m_mix.empty()) return;
  const std::unique_ptr<SoundStream> look = Reopen();
  if (!look) return;
  const int channels = m_info.channels;
  std::vector<float> block(static_cast<std::size_t>(kFoldFrames * channels));
  float loudest = 0.0f;
  float folded[2];
  for (sf_count_t left = static_cast<sf_count_t>(m_info.samplerate) * kMeasuredSeconds; left > 0;) {
    const sf_count_t got = Sndfile()->ReadFloat(look->m_file, block.data(), std::min(kFoldFrames, left));
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) {
      FoldFrame(&block[static_cast<std::size_t>(i * channels)], folded);
      for (int o = 0; o < m_channels; ++o) loudest = std::max(loudest, std::abs(folded[o]));
    }
    left -= got;
  }
  if (loudest * m_gain > kCeiling) m_gain = kCeiling / loudest;
}

void SoundStream::Limit(float* samples, sf_count_t count) {
  float peak = 0.0f;
  for (sf_count_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(samples[i]));
  // The whole block at the lower gain: a step down between blocks, never a sample cut off.
  if (peak * m_gain > kCeiling) m_gain = kCeiling / peak;
  if (m_gain == 1.0f) return;
  for (sf_count_t i = 0; i < count; ++i) samples[i] *= m_gain;
}

}  // namespace pom::sdl
