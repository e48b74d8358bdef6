/*
 * Scales a rendered sound to a chosen peak, turns it into the bytes of a 16-bit PCM WAVE file, and
 * writes or reads whole files, reporting any open or write failure as a vorn error rather than
 * throwing.
 */
#include "audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "dsp.h"

namespace soundgen {

// When every sample is zero, or there are no channels, top stays 0 and the sound is left as is, so
// there is no division by zero; otherwise, with a peak of 0.9 and a loudest sample of 0.5, every
// sample is multiplied by 1.8.
void Audio::Normalize(double peak) {
  double top = 0.0;
  for (const auto& ch : channels)
    for (double v : ch) top = std::max(top, std::abs(v));
  if (top <= 0.0) return;
  const double k = peak / top;
  for (auto& ch : channels)
    for (double& v : ch) v *= k;
}

namespace {

// Little-endian: low byte first, so 0x1234 is written as 0x34, 0x12.
void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xffff));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

// The frame count comes from the first channel alone, and every channel is read up to that index,
// so every channel must be at least as long as the first; stereo with 1000 frames gives blockAlign
// 4, 4000 data bytes and 4044 bytes in all.
std::string EncodeWav(const Audio& audio) {
  const auto channels = static_cast<uint16_t>(audio.channels.size());
  const uint32_t frames = static_cast<uint32_t>(audio.Frames());
  const uint32_t blockAlign = channels * 2u;
  const uint32_t dataSize = frames * blockAlign;
  std::string out;
  out.reserve(44 + dataSize);
  out += "RIFF";
  // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus the
  // samples.
  Put32(out, 36 + dataSize);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, channels);
  Put32(out, kSampleRate);
  Put32(out, kSampleRate * blockAlign);
  Put16(out, static_cast<uint16_t>(blockAlign));
  Put16(out, 16);
  out += "data";
  Put32(out, dataSize);
  for (uint32_t i = 0; i < frames; ++i) {
    for (const auto& ch : audio.channels) {
      const double v = std::clamp(ch[i], -1.0, 1.0) * 32767.0;
      // Going through int16_t keeps the two's-complement bit pattern of negative samples for
      // Put16; since -1.0 scales to -32767, -32768 is never produced.
      Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))));
    }
  }
  return out;
}

vorn::Result<void> WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return vorn::Fail("cannot open " + path + " for writing");
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) return vorn::Fail("cannot write " + path);
  return {};
}

vorn::Result<std::string> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return vorn::Fail("cannot open " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace soundgen
