/*
 * Keeps one output device for the whole process and turns PCM encodings into playable sounds on
 * it. The first call of started, whether it comes from UseDevice, OpenDevice or makeBuffer,
 * settles either the device or its start-up error in the Startup record, which is never destroyed.
 * makeBuffer checks the format, fills a wave format and asks that device for a buffer. EncodeBytes
 * pairs the encoding with its buffer in a DeviceAudio. Its Filter runs the filters over the
 * encoding and then swaps in a newly made buffer. Its Play takes the buffer and loop flag under
 * the mutex and starts the buffer on a spawned task that reports through a one-slot hand-off.
 */
#include "tresk/audio/audio.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <utility>

#include "task/spawn.h"

namespace tresk::audio {

namespace {

// Once startOnce has run, device holds the chosen device, or err holds why the default one would
// not open.
struct Startup {
  std::shared_ptr<platform::audio::Device> device;
  std::optional<vorn::Error> err;
};

// Guards the one-time choice of device; every caller of started, whether it passes a preset or
// not, goes through it.
std::once_flag startOnce;
// Never destroyed: the device keeps mixing while the process exits.
Startup& startup = *new Startup;

// Settles the device once: `preset` when given, otherwise the default one.
const Startup& started(std::shared_ptr<platform::audio::Device> preset = nullptr,
                       bool* took = nullptr) {
  // Whichever call comes first decides the device for the whole process. A preset passed later is
  // dropped, and its caller's took stays false.
  std::call_once(startOnce, [&] {
    // Only the caller whose lambda runs sees took set, which is how UseDevice learns whether its
    // device was taken.
    if (took) *took = true;
    if (preset) {
      startup.device = std::move(preset);
      return;
    }
    auto dev = platform::audio::OpenDefault();
    if (dev) {
      startup.device = std::move(*dev);
    } else {
      // The failure is kept and not retried, so each later makeBuffer returns this same error.
      startup.err = dev.error();
    }
  });
  return startup;
}

// The device must be settled before any buffer is made, so this starts with started(). It returns
// the start-up error unchanged when there is one.
vorn::Result<std::shared_ptr<platform::audio::Buffer>> makeBuffer(const audio::Encoding& enc) {
  const Startup& s = started();
  if (s.err) return std::unexpected(*s.err);
  // A format without channels, rate or whole bytes per sample cannot play
  // and would divide by zero later on.
  // A frame must also fit the 16-bit block size of the wave format.
  const std::uint32_t frameBytes = std::uint32_t{enc.Channels} * enc.Bits / 8;
  // Example: 4-bit samples give frameBytes 0 for a single channel, so they are refused here along
  // with a zero rate or zero channels.
  if (enc.Channels == 0 || enc.SampleRate == 0 || enc.Bits < 8 ||
      frameBytes > std::numeric_limits<std::uint16_t>::max()) {
    return vorn::Fail("Unsupported wave format");
  }
  platform::audio::WaveFormat wf;
  wf.FormatTag = 1;
  wf.Channels = enc.Channels;
  wf.SamplesPerSec = enc.SampleRate;
  // The check above keeps frameBytes within 16 bits, so the cast keeps its value.
  wf.BlockAlign = static_cast<std::uint16_t>(frameBytes);
  // Example: 48000 frames per second times a 6-byte frame (24-bit stereo) gives 288000.
  wf.AvgBytesPerSec = enc.SampleRate * wf.BlockAlign;
  wf.BitsPerSample = enc.Bits;
  wf.Size = 0;
  return s.device->CreateSoundBuffer(wf, kBufferFlags, enc.Data);
}

// A sound on the output device.
class DeviceAudio final : public FullAudio {
 public:
  // The buffer must already hold enc's bytes; EncodeBytes makes the two together.
  DeviceAudio(audio::Encoding enc, std::shared_ptr<platform::audio::Buffer> buf)
      : enc_(std::move(enc)), buffer_(std::move(buf)) {}

  // Goes through Encoding::Copy, so the copy gets its own bytes and a new device buffer.
  vorn::Result<std::shared_ptr<Audio>> Copy() override {
    auto c = enc_.Copy();
    if (!c) return std::unexpected(c.error());
    return std::shared_ptr<Audio>(*c);
  }
  std::shared_ptr<Audio> MustCopy() override { return enc_.MustCopy(); }

  Outcome Filter(const Filters& filters) override {
    // shared_from_this needs shared ownership, which EncodeBytes provides through make_shared.
    std::shared_ptr<Audio> current = shared_from_this();
    std::optional<vorn::Error> combined;
    for (const auto& f : filters) {
      // Each filter gets what the previous one returned. A failing filter does not stop the chain;
      // its error is folded into combined.
      auto [next, err] = f->Apply(current);
      current = next;
      if (err) CombineError(combined, *err);
    }
    // The filters changed the bytes in place; they are heard once encoded
    // again into a new buffer.
    auto buf = makeBuffer(enc_);
    // When the new buffer cannot be made, the old buffer stays, and the buffer error is returned
    // in place of the filter errors.
    if (!buf) return {nullptr, buf.error()};
    std::lock_guard lock(mu_);
    buffer_ = std::move(*buf);
    // Resets the play flags for the new buffer, so it loops only if a later Play finds Loop set.
    flags_ = 0;
    // Returns this same sound, not the last filter's result.
    return {shared_from_this(), combined};
  }
  std::shared_ptr<Audio> MustFilter(const Filters& filters) override {
    return Filter(filters).Sound;
  }

  PlayHandoff Play() override {
    auto out = std::make_shared<ErrorChan>(1);
    std::shared_ptr<platform::audio::Buffer> buf;
    std::uint32_t flags;
    {
      std::lock_guard lock(mu_);
      // Loop can only switch looping on here. Once set, flags_ stays set until Filter clears it.
      if (enc_.Loop) flags_ = platform::audio::PlayLooping;
      buf = buffer_;
      flags = flags_;
    }
    // The task captures buf by value, so swapping buffer_ later does not affect a play already
    // started.
    task::Spawn([buf, flags, out] {
      std::optional<vorn::Error> outcome;
      // Rewinds first, so every play starts at the beginning even after an earlier play was cut
      // short.
      auto r = buf->SetCurrentPosition(0);
      if (r) r = buf->Play(flags);
      if (!r) outcome = r.error();
      // The channel holds one value and only this task sends on it, so the outcome waits there
      // until someone receives it.
      out->TrySend(outcome);
    });
    return out;
  }

  // Acts on whatever buffer is current and rewinds it. flags_ is left as it is.
  std::optional<vorn::Error> Stop() override {
    auto buf = buffer();
    if (auto r = buf->Stop(); !r) return r.error();
    // Rewinding after stopping makes the next Play start from the first frame.
    if (auto r = buf->SetCurrentPosition(0); !r) return r.error();
    return std::nullopt;
  }

  std::chrono::nanoseconds PlayLength() override { return enc_.PlayLength(); }

  std::uint16_t* GetBitDepth() override { return enc_.GetBitDepth(); }
  std::uint16_t* GetChannels() override { return enc_.GetChannels(); }
  std::vector<std::uint8_t>* GetData() override { return enc_.GetData(); }
  std::uint32_t* GetSampleRate() override { return enc_.GetSampleRate(); }
  bool* GetLoop() override { return enc_.GetLoop(); }

 private:
  std::shared_ptr<platform::audio::Buffer> buffer() {
    std::lock_guard lock(mu_);
    return buffer_;
  }

  audio::Encoding enc_;
  std::mutex mu_;  // guards buffer_ and flags_ against plays on other tasks
  std::shared_ptr<platform::audio::Buffer> buffer_;
  // The flags the next Play hands to the buffer; 0 plays once.
  std::uint32_t flags_ = 0;
};

}  // namespace

vorn::Result<std::shared_ptr<FullAudio>> Encoding::Copy() const {
  // Copies the whole encoding, bytes included, before a new buffer is made from it.
  Encoding c = *this;
  return EncodeBytes(std::move(c));
}

std::shared_ptr<FullAudio> Encoding::MustCopy() const {
  auto c = Copy();
  return c ? *c : nullptr;
}

// Example: 176400 bytes at 44100 Hz, 2 channels and 2 bytes per sample gives 1e9 ns. With 4 bytes
// the result is 22675.7, truncated to 22675.
std::chrono::nanoseconds Encoding::PlayLength() const {
  const unsigned byteDepth = Bits / 8;
  if (SampleRate == 0 || Channels == 0 || byteDepth == 0) return std::chrono::nanoseconds(0);
  // Dividing in double keeps fractions of a frame until the final truncation.
  const double ns = 1e9 * static_cast<double>(Data.size()) / SampleRate / Channels / byteDepth;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(ns));
}

vorn::Result<std::shared_ptr<FullAudio>> EncodeBytes(Encoding encoding) {
  // Makes the buffer first, so a refused format or a device error yields no sound object.
  auto buf = makeBuffer(encoding);
  if (!buf) return std::unexpected(buf.error());
  return std::make_shared<DeviceAudio>(std::move(encoding), std::move(*buf));
}

// Returns false when a sound, OpenDevice or an earlier UseDevice has already settled the device.
bool UseDevice(std::shared_ptr<platform::audio::Device> device) {
  bool took = false;
  started(std::move(device), &took);
  return took;
}

void OpenDevice() {
  (void)started();
}

// The one-slot channel is empty, so the send fits, and no task is needed.
PlayHandoff FailedPlay(vorn::Error err) {
  auto out = std::make_shared<ErrorChan>(1);
  out->TrySend(std::move(err));
  return out;
}

// The first error is kept as it is.
void CombineError(std::optional<vorn::Error>& combined, const vorn::Error& err) {
  if (!combined) {
    combined = err;
    return;
  }
  // Each later error goes in front: A and then B give "B:A".
  combined = vorn::Error(err.Text() + ":" + combined->Text());
}

}  // namespace tresk::audio
