// One sound file open for playing: libsndfile decodes it frame by frame as the output asks for
// frames, on the audio thread, so neither its length nor its encoding costs the user-interface
// thread anything but reading the header.
// Provides: the samples to ask SDL for (the file's rate and channels, 16-bit for encodings of
// 16 bits or fewer, else float; more channels than SDL takes folded to stereo) and the filling
// of the output's buffers, silence after the last frame; folding to stereo or mono on demand
// too, for an output with fewer channels than the file: the usual downmix of the file's layout
// (centre and surrounds at -3 dB, the low-frequency channel left out), mono the mean of the two
// sides; at the gain that the file's loudest frames allow (found in its first minute before
// it plays, and lowered from there on by any louder frame after it), so that nothing comes near
// full scale. Channels past a named layout's eight have no usual downmix: each side's
// gains add up to one instead, which never passes full scale.
// Leaves out: seeking.
#pragma once

#include <SDL.h>
#include <sndfile.h>

#include <memory>
#include <vector>

namespace pom::sdl {

class SoundStream {
 public:
  // Takes the descriptor, which it closes; null when libsndfile cannot read what it holds, or
  // its rate is one no output keeps up with.
  static std::unique_ptr<SoundStream> Open(int fd);
  // The same file opened again, read from its start on its own, while this one may still be read.
  // Reads the header again, so not on a thread that must not wait.
  std::unique_ptr<SoundStream> Reopen() const;
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  SDL_AudioFormat Format() const { return m_float ? AUDIO_F32SYS : AUDIO_S16SYS; }
  int Channels() const { return m_channels; }
  int Rate() const { return m_info.samplerate; }

  // Feeds that many channels (1, or 2 for any other count) from now on; false when the file has
  // no more than that. Only before the first Fill.
  bool FoldTo(int channels);
  bool FoldToStereo() { return FoldTo(2); }
  // Sets the fold's gain from the loudest folded frame of the file's first minute, read from a
  // stream of its own, so it waits as long as the file system does; only before the first Fill.
  void MeasureFold();
  int FrameBytes() const { return m_channels * (m_float ? 4 : 2); }

  // Fills bytes of the output with the next frames, silence after the last; how many frames of
  // the sound it held: fewer than fit once the end is reached.
  int Fill(Uint8* out, int bytes);

 private:
  SoundStream(int fd, SNDFILE* file, const SF_INFO& info);
  sf_count_t ReadFolded(float* out, sf_count_t frames);
  // One frame of the file's channels folded to the output's (one or two).
  void FoldFrame(const float* in, float* out) const;
  // Scales the folded frames down where they would pass full scale, and keeps the gain for later.
  void Limit(float* frames, sf_count_t count);

  int m_fd;
  SNDFILE* m_file;
  SF_INFO m_info;
  bool m_float;
  int m_channels;                // of what the output is fed: the file's, or fewer when folded
  std::vector<float> m_scratch;  // the file's frames before folding
  std::vector<float> m_mix;      // when folded: the gain of each file channel on each output channel
  float m_gain = 1.0f;           // when folded: what the loudest frames allow
};

}  // namespace pom::sdl
