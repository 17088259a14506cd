// One sound file open for playing: libsndfile decodes it frame by frame as the output asks for
// frames, on the audio thread, so neither its length nor its encoding costs the user-interface
// thread anything but reading the header.
// Provides: the samples to ask SDL for (the file's rate and channels, 16-bit for encodings of
// 16 bits or fewer, else float; more channels than SDL takes folded to stereo) and the filling
// of the output's buffers, silence after the last frame; folding to stereo on demand too, for an
// output that will not take the file's channels.
// Leaves out: seeking anywhere but the start.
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
  std::unique_ptr<SoundStream> Reopen() const;
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;

  SDL_AudioFormat Format() const { return m_float ? AUDIO_F32SYS : AUDIO_S16SYS; }
  int Channels() const { return m_channels; }
  int Rate() const { return m_info.samplerate; }

  // Back to the first frame; only while no output reads it.
  void Rewind();
  // Feeds two channels from now on; false when there are no more than two. Only while no output
  // reads it.
  bool FoldToStereo();
  // Fills bytes of the output with the next frames, silence after the last; false once no
  // frame was left.
  bool Fill(Uint8* out, int bytes);

 private:
  SoundStream(int fd, SNDFILE* file, const SF_INFO& info);
  sf_count_t ReadFolded(float* out, sf_count_t frames);

  int m_fd;
  SNDFILE* m_file;
  SF_INFO m_info;
  bool m_float;
  int m_channels;  // of what the output is fed: the file's, or 2 when folded
  std::vector<float> m_scratch;  // the file's frames before folding
};

}  // namespace pom::sdl
