/*
 * Builds sound fixtures for tests: one offline output device installed for the whole process,
 * stereo sounds encoded from raw 16-bit samples, and a resident-memory reading that
 * GrowthOverPlays takes around a long run of plays. RawEncoding copies samples into bytes and back
 * again.
 */
#include "testing/audio.h"

#include <cstring>
#include <fstream>
#include <utility>

namespace testing_support {

platform::audio::Offline& OfflineDevice() {
  static auto dev = [] {
    auto d = std::make_shared<platform::audio::Offline>();
    tresk::audio::UseDevice(d);
    return d;
  }();
  return *dev;
}

std::shared_ptr<tresk::audio::FullAudio> Stereo(const std::vector<std::int16_t>& samples) {
  // Installs the offline device before anything is encoded.
  OfflineDevice();
  tresk::audio::Encoding e;
  e.SampleRate = 44100;
  e.Channels = 2;
  e.Bits = 16;
  e.Data.resize(samples.size() * 2);
  // Two bytes per sample, copied in host byte order.
  std::memcpy(e.Data.data(), samples.data(), e.Data.size());
  return *tresk::audio::EncodeBytes(std::move(e));
}

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  // The second field of statm counts resident pages; each page is taken as 4096 bytes.
  return resident * 4096;
}

std::size_t GrowthOverPlays(const std::function<void()>& playOnce) {
  for (int i = 0; i < 200; ++i) playOnce();
  const std::size_t before = ResidentBytes();
  for (int i = 0; i < 10000; ++i) playOnce();
  const std::size_t after = ResidentBytes();
  // A drop in memory returns 0 instead of wrapping the unsigned difference.
  return after > before ? after - before : 0;
}

RawEncoding RawEncoding::Of16(std::uint16_t ch, const std::vector<std::int16_t>& s) {
  RawEncoding r;
  r.channels = ch;
  r.data.resize(s.size() * 2);
  std::memcpy(r.data.data(), s.data(), r.data.size());
  return r;
}

std::vector<std::int16_t> RawEncoding::Samples() const {
  // An odd trailing byte is dropped: 5 bytes read back as 2 samples.
  std::vector<std::int16_t> s(data.size() / 2);
  std::memcpy(s.data(), data.data(), s.size() * 2);
  return s;
}

}  // namespace testing_support
