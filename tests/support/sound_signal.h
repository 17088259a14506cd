// A test sound that no output makes up, and a comparison that survives what an output does to
// it (resampling, a lossy encoding, latency): the loudness changes every 50 ms, and what came out
// is compared by its loudness envelope, not by its bytes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A 440 Hz tone, 16-bit little-endian, the same on every channel, its level changing every 50 ms.
inline std::string BurstSamples(int rate, int channels, double seconds) {
  const int frames = static_cast<int>(rate * seconds);
  const int block = rate / 20;
  std::string out;
  out.reserve(static_cast<std::size_t>(frames * channels * 2));
  std::uint32_t x = 2024;
  double level = 0;
  for (int i = 0; i < frames; ++i) {
    if (i % block == 0) {
      x = x * 1103515245u + 12345u;
      level = 0.1 * static_cast<double>((x >> 16) % 8);
    }
    const auto v = static_cast<std::int16_t>(std::lround(32767 * level * std::sin(2 * M_PI * 440 * i / rate)));
    for (int c = 0; c < channels; ++c) {
      out += static_cast<char>(v & 0xFF);
      out += static_cast<char>((v >> 8) & 0xFF);
    }
  }
  return out;
}

// The mean of the channels of each frame, from 16-bit or float samples.
inline std::vector<float> Mono(const std::string& bytes, int channels, bool isFloat) {
  const std::size_t sample = isFloat ? 4 : 2;
  const std::size_t frames = bytes.size() / (sample * static_cast<std::size_t>(channels));
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) {
      const char* p = bytes.data() + (i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * sample;
      if (isFloat) {
        float f;
        std::memcpy(&f, p, 4);
        sum += f;
      } else {
        std::int16_t s;
        std::memcpy(&s, p, 2);
        sum += static_cast<float>(s) / 32768.0f;
      }
    }
    out[i] = sum / static_cast<float>(channels);
  }
  return out;
}

// The loudness (RMS) of each 10 ms.
inline std::vector<double> Envelope(const std::vector<float>& mono, int rate) {
  const std::size_t window = static_cast<std::size_t>(rate / 100);
  std::vector<double> out;
  for (std::size_t start = 0; start + window <= mono.size(); start += window) {
    double sum = 0;
    for (std::size_t i = start; i < start + window; ++i) sum += static_cast<double>(mono[i]) * mono[i];
    out.push_back(std::sqrt(sum / static_cast<double>(window)));
  }
  return out;
}

struct EnvelopeMatch {
  double correlation = -1;  // of the expected envelope with the best-aligned part of the output
  double level = 0;         // the output's loudness over the expected, there
  std::size_t at = 0;       // where the sound starts in the output, in 10 ms
  // Filled by FindEnvelopeIn: the 10-ms windows where the sound is on and the output almost
  // silent (gaps a listener hears as stutter, or a cut end), and the correlation over the others.
  std::size_t dropouts = 0;
  double heardCorrelation = -1;
};

// Looks for the expected envelope anywhere in the output's.
inline EnvelopeMatch FindEnvelope(const std::vector<double>& expected, std::vector<double> got) {
  const std::size_t n = expected.size();
  if (got.size() < n) got.resize(n, 0.0);
  double meanE = 0, sumE = 0;
  for (double e : expected) sumE += e;
  meanE = sumE / static_cast<double>(n);
  EnvelopeMatch best;
  for (std::size_t lag = 0; lag + n <= got.size(); ++lag) {
    double sumG = 0;
    for (std::size_t i = 0; i < n; ++i) sumG += got[lag + i];
    const double meanG = sumG / static_cast<double>(n);
    double cov = 0, varE = 0, varG = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double de = expected[i] - meanE, dg = got[lag + i] - meanG;
      cov += de * dg;
      varE += de * de;
      varG += dg * dg;
    }
    const double r = varE > 0 && varG > 0 ? cov / std::sqrt(varE * varG) : 0;
    if (r > best.correlation) best = {r, sumE > 0 ? sumG / sumE : 0, lag};
  }
  return best;
}

// Looks for the expected envelope in the output's samples at ten phases of the 10-ms window: an
// output may start the sound anywhere within a window (SDL 2.32's disk driver does), and a grid
// that splits every step of the sound would blur what a listener hears as the same.
inline EnvelopeMatch FindEnvelopeIn(const std::vector<double>& expected, const std::vector<float>& mono, int rate) {
  const std::size_t window = static_cast<std::size_t>(rate / 100);
  const std::size_t step = window >= 10 ? window / 10 : 1;
  EnvelopeMatch best;
  std::vector<double> bestGot;
  for (std::size_t phase = 0; phase < window && phase < mono.size(); phase += step) {
    const std::vector<float> shifted(mono.begin() + static_cast<std::ptrdiff_t>(phase), mono.end());
    std::vector<double> got = Envelope(shifted, rate);
    const EnvelopeMatch match = FindEnvelope(expected, got);
    if (match.correlation > best.correlation) {
      best = match;
      bestGot = std::move(got);
    }
  }
  const std::size_t n = expected.size();
  if (bestGot.size() < best.at + n) bestGot.resize(best.at + n, 0.0);
  std::vector<std::size_t> heard;
  for (std::size_t i = 0; i < n; ++i) {
    const bool on = expected[i] > 0.05;
    if (on && bestGot[best.at + i] < 0.25 * expected[i] * best.level) {
      ++best.dropouts;
    } else {
      heard.push_back(i);
    }
  }
  double meanE = 0, meanG = 0;
  for (std::size_t i : heard) {
    meanE += expected[i];
    meanG += bestGot[best.at + i];
  }
  if (!heard.empty()) {
    meanE /= static_cast<double>(heard.size());
    meanG /= static_cast<double>(heard.size());
  }
  double cov = 0, varE = 0, varG = 0;
  for (std::size_t i : heard) {
    const double de = expected[i] - meanE, dg = bestGot[best.at + i] - meanG;
    cov += de * dg;
    varE += de * de;
    varG += dg * dg;
  }
  best.heardCorrelation = varE > 0 && varG > 0 ? cov / std::sqrt(varE * varG) : 0;
  return best;
}
