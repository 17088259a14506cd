#include "platform/sdl/sound_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/sdl/sndfile_library.h"

namespace pom::sdl {

namespace {

// SDL 2 takes up to 7.1; a file with more channels is folded to stereo from the start.
constexpr int kMaxOutputChannels = 8;
constexpr sf_count_t kFoldFrames = 1024;
// Below this an output's smallest call lasts more than a quarter second, and SDL's audio thread
// sleeps through it (at 1 Hz for minutes); above it no sound server takes the rate.
constexpr int kLowestRate = 1000;
constexpr int kHighestRate = 384000;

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
  const SndfileFunctions* sf = Sndfile();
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
  if (info.channels > kMaxOutputChannels) FoldToStereo();
}

SoundStream::~SoundStream() {
  Sndfile()->Close(m_file);
  close(m_fd);
}

void SoundStream::Rewind() { Sndfile()->Seek(m_file, 0, SEEK_SET); }

bool SoundStream::FoldToStereo() {
  if (m_channels <= 2) return false;
  m_channels = 2;
  m_float = true;
  m_scratch.resize(static_cast<std::size_t>(kFoldFrames * m_info.channels));
  return true;
}

bool SoundStream::Fill(Uint8* out, int bytes) {
  const int frameBytes = m_channels * (m_float ? 4 : 2);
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
  return done > 0;
}

// The first channel to the left, the second to the right, every other one to both (centre,
// surround and the rest have no side that holds for every layout); each side is the mean.
sf_count_t SoundStream::ReadFolded(float* out, sf_count_t frames) {
  const int channels = m_info.channels;
  const float share = 1.0f / static_cast<float>(channels - 1);
  sf_count_t done = 0;
  while (done < frames) {
    const sf_count_t got = Sndfile()->ReadFloat(m_file, m_scratch.data(), std::min(kFoldFrames, frames - done));
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i) {
      const float* in = &m_scratch[static_cast<std::size_t>(i * channels)];
      float both = 0.0f;
      for (int c = 2; c < channels; ++c) both += in[c];
      out[2 * (done + i)] = (in[0] + both) * share;
      out[2 * (done + i) + 1] = (in[1] + both) * share;
    }
    done += got;
  }
  return done;
}

}  // namespace pom::sdl
