// The software mixer behind every device backend (private to the package).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/audio/device.h"

namespace platform::audio {

class MixBuffer;

// Converts PCM bytes to interleaved 16-bit stereo at `rate`: 8-bit samples
// are unsigned, wider ones signed and little-endian; mono is heard on both
// sides, channels beyond the second are dropped, other rates are resampled
// linearly. A trailing partial frame is ignored. Rates below kMinSampleRate
// are refused, as DirectSound refuses them: resampled, a few bytes of such a
// sound would fill hundreds of megabytes.
inline constexpr std::uint32_t kMinSampleRate = 100;
vorn::Result<std::vector<std::int16_t>> ToDeviceFrames(const WaveFormat& format,
                                                       std::span<const std::uint8_t> data,
                                                       std::uint32_t rate);

class Mixer : public std::enable_shared_from_this<Mixer> {
 public:
  static constexpr std::size_t kMaxVoices = 256;
  static constexpr std::size_t kChunkFrames = 1024;

  explicit Mixer(std::uint32_t rate);

  std::uint32_t Rate() const { return rate_; }
  vorn::Result<std::shared_ptr<Buffer>> Create(const WaveFormat& format,
                                               std::span<const std::uint8_t> data);
  // Mixes the next `frames` frames of every playing buffer into `out`
  // (interleaved stereo). Safe for the audio callback: it allocates and
  // frees nothing and holds the lock only while mixing.
  void Mix(std::int16_t* out, std::size_t frames);
  std::size_t Voices();
  // Releases the buffers that finished playing (never from the callback).
  void Reap();
  // Stops every buffer and lets go of them; a device calls it when it
  // closes, since a playing buffer and its mixer hold each other. A buffer
  // played afterwards is refused ("Sound device closed"), so no voice can
  // tie the two together again once nothing mixes.
  void Close();

 private:
  friend class MixBuffer;
  vorn::Result<void> start(const std::shared_ptr<MixBuffer>& b, bool looping);
  void stop(MixBuffer* b);
  void setPosition(MixBuffer* b, std::size_t frame);
  bool playing(const MixBuffer* b);
  void mixChunk(std::int16_t* out, std::size_t frames);

  const std::uint32_t rate_;
  std::mutex mu_;
  // Buffers playing now; finished ones move to retired_ inside Mix and are
  // released outside the callback, by Reap.
  std::vector<std::shared_ptr<MixBuffer>> active_;
  std::vector<std::shared_ptr<MixBuffer>> retired_;
  std::vector<std::int32_t> acc_;
  bool closed_ = false;
};

}  // namespace platform::audio
