// Sound scaffolding for tests: an offline output device, a quick stereo
// sound, and the process's resident memory for leak checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/device.h"
#include "tresk/audio/audio.h"
#include "tresk/audio/filter/supports/supports.h"

namespace testing_support {

// The offline device every sound of the process plays on; made and installed
// (tresk::audio::UseDevice) on first use.
platform::audio::Offline& OfflineDevice();

// A 44.1 kHz 16-bit stereo sound of interleaved samples, on OfflineDevice.
std::shared_ptr<tresk::audio::FullAudio> Stereo(const std::vector<std::int16_t>& samples);

// Whether ResidentBytes can show memory coming back: under AddressSanitizer
// freed memory stays in quarantine (its leak check covers the case instead).
#ifdef __SANITIZE_ADDRESS__
inline constexpr bool kMeasurableMemory = false;
#else
inline constexpr bool kMeasurableMemory = true;
#endif

// Resident memory of the process, in bytes.
std::size_t ResidentBytes();

// How far resident memory grew over 10,000 calls of playOnce, after 200
// calls to settle the allocator.
std::size_t GrowthOverPlays(const std::function<void()>& playOnce);

// A sound that is only bytes and a format, reachable through the getters the
// filters use; no device involved. 16-bit stereo at 44.1 kHz unless changed.
struct RawEncoding : tresk::audio::filter::supports::Encoding {
  std::uint16_t bits = 16;
  std::uint16_t channels = 2;
  std::uint32_t rate = 44100;
  std::vector<std::uint8_t> data;
  std::uint16_t* GetBitDepth() override { return &bits; }
  std::uint16_t* GetChannels() override { return &channels; }
  std::vector<std::uint8_t>* GetData() override { return &data; }
  std::uint32_t* GetSampleRate() override { return &rate; }

  // 16-bit samples s (interleaved) over ch channels.
  static RawEncoding Of16(std::uint16_t ch, const std::vector<std::int16_t>& s);
  // The data read back as 16-bit samples.
  std::vector<std::int16_t> Samples() const;
};

}  // namespace testing_support
