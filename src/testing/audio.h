// Sound scaffolding for tests: an offline output device, a quick stereo
// sound, and the process's resident memory for leak checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/device.h"
#include "tresk/audio/audio.h"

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

}  // namespace testing_support
