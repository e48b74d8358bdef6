// The sound output device: buffers of PCM data that play once or looping,
// mixed in software into one output stream.
//
//   auto dev = platform::audio::OpenDefault();          // SDL2 backend
//   auto buf = (*dev)->CreateSoundBuffer(format, 0, bytes);
//   (*buf)->SetCurrentPosition(0);
//   (*buf)->Play(platform::audio::PlayLooping);
//
// A buffer converts its bytes to the device's format once, when it is made.
// Buffers are reference counted: a buffer lives while its owners hold it and,
// once playing, until it has played to its end (a looping buffer until it is
// stopped). Every backend mixes all playing buffers with 16-bit clamping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vorn/vornerr/error.h"

namespace platform::audio {

// A PCM wave format, field for field as the sound layer fills it.
struct WaveFormat {
  std::uint16_t FormatTag = 1;  // 1: PCM, the only tag accepted
  std::uint16_t Channels = 0;
  std::uint32_t SamplesPerSec = 0;
  std::uint32_t AvgBytesPerSec = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;  // 8 (unsigned), 16, 24 or 32 (signed)
  std::uint16_t Size = 0;           // extra format bytes; always 0
};

// Play flag: start again from the beginning at the end, until stopped.
inline constexpr std::uint32_t PlayLooping = 1;

// One playable buffer (a voice of the device).
class Buffer {
 public:
  virtual ~Buffer() = default;
  // Moves the play position to a byte offset of the original data.
  virtual vorn::Result<void> SetCurrentPosition(std::uint32_t byteOffset) = 0;
  // Starts (or continues) playing from the current position.
  virtual vorn::Result<void> Play(std::uint32_t flags) = 0;
  // Stops playing; the position stays where it was.
  virtual vorn::Result<void> Stop() = 0;
  virtual bool Playing() const = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  // Makes a buffer holding `data` in format `format`. The creation flags
  // are accepted for the callers' sake and change nothing.
  virtual vorn::Result<std::shared_ptr<Buffer>> CreateSoundBuffer(
      const WaveFormat& format, std::uint32_t flags, std::span<const std::uint8_t> data) = 0;
};

class Mixer;

// The system's default output device through SDL2 audio (44,100 Hz, 16-bit
// stereo). When the default driver cannot open a device, SDL's "dummy"
// driver is used instead so the program runs on without sound. The device
// closes when the last reference to it goes.
vorn::Result<std::shared_ptr<Device>> OpenDefault();

// A device without hardware: Render mixes the playing buffers into memory.
// Rendering is the only thing that advances its buffers.
class Offline final : public Device {
 public:
  explicit Offline(std::uint32_t sampleRate = 44100);
  ~Offline() override;

  vorn::Result<std::shared_ptr<Buffer>> CreateSoundBuffer(
      const WaveFormat& format, std::uint32_t flags, std::span<const std::uint8_t> data) override;

  // The next `frames` frames of output, interleaved 16-bit stereo.
  std::vector<std::int16_t> Render(std::size_t frames);
  // Buffers playing right now.
  std::size_t Voices();

 private:
  std::shared_ptr<Mixer> mixer_;
};

}  // namespace platform::audio
