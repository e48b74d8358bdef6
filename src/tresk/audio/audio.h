// Sounds as PCM bytes with their format and loop flag, made playable on the
// process's output device.
//
//   auto s = tresk::audio::EncodeBytes({{44100, 2, 16}, {false}, bytes});
//   if (s) (*s)->Play();                 // starts at once, on a task of its own
//   auto [same, err] = (*s)->Filter({tresk::audio::filter::Volume(0.5)});
//
// The default output device opens on first use (UseDevice picks another one,
// such as an offline device in tests, before that). Every sound of the
// program is made through EncodeBytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/device.h"
#include "task/chan.h"
#include "tresk/audio/filter/supports/supports.h"
#include "vorn/vornerr/error.h"

namespace tresk::audio {

// The hand-off of a play's outcome: one error, or none on success. It holds
// the outcome until someone takes it, so a play nobody waits for leaves no
// task behind.
using ErrorChan = task::Chan<std::optional<vorn::Error>>;
using PlayHandoff = std::shared_ptr<ErrorChan>;

class Audio;

// A sound together with an error (none on success).
struct Outcome {
  std::shared_ptr<Audio> Sound;
  std::optional<vorn::Error> Err;
};

// Changes a sound; the filter kinds live in package filter.
class Filter {
 public:
  virtual ~Filter() = default;
  virtual Outcome Apply(std::shared_ptr<Audio> sound) = 0;
};
using Filters = std::vector<std::shared_ptr<Filter>>;

// Any playable sound.
class Audio : public std::enable_shared_from_this<Audio> {
 public:
  virtual ~Audio() = default;
  virtual vorn::Result<std::shared_ptr<Audio>> Copy() = 0;
  virtual Outcome Filter(const Filters& filters) = 0;
  // Copy without the error; nullptr when the copy failed.
  virtual std::shared_ptr<Audio> MustCopy() = 0;
  virtual std::shared_ptr<Audio> MustFilter(const Filters& filters) = 0;
  virtual PlayHandoff Play() = 0;
  virtual std::chrono::nanoseconds PlayLength() = 0;
  virtual std::optional<vorn::Error> Stop() = 0;
};

// A playable sound whose data and format can be reached.
class FullAudio : public virtual Audio,
                  public virtual filter::supports::Encoding,
                  public virtual filter::supports::Loop {};

struct Format {
  std::uint32_t SampleRate = 0;  // frames per second
  std::uint16_t Channels = 0;
  std::uint16_t Bits = 0;  // bits per sample of one channel

  std::uint32_t* GetSampleRate() { return &SampleRate; }
  std::uint16_t* GetChannels() { return &Channels; }
  std::uint16_t* GetBitDepth() { return &Bits; }
};

struct CanLoop {
  bool Loop = false;
  bool* GetLoop() { return &Loop; }
};

// Interleaved little-endian PCM frames (channel 0 first) with their format.
struct Encoding : Format, CanLoop {
  std::vector<std::uint8_t> Data;

  std::vector<std::uint8_t>* GetData() { return &Data; }
  // A new sound with its own copy of the bytes.
  vorn::Result<std::shared_ptr<FullAudio>> Copy() const;
  std::shared_ptr<FullAudio> MustCopy() const;
  // How long the data plays; 0 for a format that cannot play.
  std::chrono::nanoseconds PlayLength() const;
};

// Makes a playable sound of the encoding. Fails with the device's start-up
// error, for a format without channels, rate or whole bytes per sample, and
// when the device refuses the buffer.
vorn::Result<std::shared_ptr<FullAudio>> EncodeBytes(Encoding encoding);

// Makes `device` the output device of the process. Only the first call
// before any sound is made takes effect; returns whether this one did.
bool UseDevice(std::shared_ptr<platform::audio::Device> device);

// Settles the output device now, unless a sound or UseDevice already did:
// the default device opens on the calling thread (a failure is kept and
// reported by every later EncodeBytes). SDL starts its subsystems from the
// main thread only, so a program whose main thread runs SDL calls this there
// before its tasks can make a sound.
void OpenDevice();

// A hand-off already holding `err`.
PlayHandoff FailedPlay(vorn::Error err);

// Adds a filter's failure to a combined error: the first failure as it is,
// each later one as "<later>:<combined>".
void CombineError(std::optional<vorn::Error>& combined, const vorn::Error& err);

// The buffer creation flags the sounds are made with (accepted, no effect).
inline constexpr std::uint32_t kBufferFlags = 0x580E0;

}  // namespace tresk::audio
