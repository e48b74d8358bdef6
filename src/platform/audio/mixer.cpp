/*
 * Converts a buffer's PCM bytes once, at creation, to interleaved 16-bit stereo at the mixer's
 * rate, and mixes the playing buffers into an output stream. A MixBuffer owns its converted frames
 * and a reference to its Mixer, and forwards play, stop and position changes to it; all play state
 * sits behind the mixer's one mutex. While a buffer plays, active_ holds it, so buffer and mixer
 * keep each other alive until it finishes, is stopped, or Close runs. Mix sums the voices chunk by
 * chunk and moves finished ones to retired_, which Reap empties outside the callback.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace platform::audio {

namespace {

// Returns a value in 16-bit range. 8-bit is unsigned and centred: 0, 128 and 255 give -32768, 0
// and 32512. Wider samples keep only their top two little-endian bytes; the default case serves 4
// bytes, since the format check allows only 1 to 4.
std::int32_t readSample(const std::uint8_t* p, std::uint16_t bytes) {
  switch (bytes) {
    case 1:
      return (static_cast<std::int32_t>(p[0]) - 128) * 256;
    case 2:
      return static_cast<std::int16_t>(p[0] | (p[1] << 8));
    case 3:
      return static_cast<std::int16_t>(p[1] | (p[2] << 8));
    default:
      return static_cast<std::int16_t>(p[2] | (p[3] << 8));
  }
}

}  // namespace

vorn::Result<std::vector<std::int16_t>> ToDeviceFrames(const WaveFormat& format,
                                                       std::span<const std::uint8_t> data,
                                                       std::uint32_t rate) {
  const std::uint16_t bits = format.BitsPerSample;
  // The frame size comes from Channels and BitsPerSample alone; BlockAlign and AvgBytesPerSec are
  // not consulted. The rate floor also keeps the divisions by SamplesPerSec below away from zero.
  if (format.FormatTag != 1 || format.Channels == 0 || format.SamplesPerSec < kMinSampleRate ||
      (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    return vorn::Fail("Unsupported wave format");
  }
  const std::uint16_t depth = bits / 8;
  const std::size_t frameBytes = std::size_t{format.Channels} * depth;
  // Integer division drops a trailing partial frame: 5 bytes of 16-bit stereo make 1 frame.
  const std::size_t inFrames = data.size() / frameBytes;
  const bool mono = format.Channels == 1;
  // Mono reads channel 0 for both sides; only channels 0 and 1 are ever asked for, so any further
  // channels are skipped.
  auto side = [&](std::size_t frame, int ch) {
    const std::uint8_t* p = data.data() + frame * frameBytes + (mono ? 0 : ch * depth);
    return readSample(p, depth);
  };

  std::vector<std::int16_t> out;
  // On a little-endian host 16-bit stereo at the device rate is already the output layout, so it
  // is copied whole.
  if (format.SamplesPerSec == rate && bits == 16 && format.Channels == 2 &&
      std::endian::native == std::endian::little) {
    out.resize(inFrames * 2);
    // No data at all may come as a null pointer, which memcpy must not get.
    if (inFrames != 0) std::memcpy(out.data(), data.data(), inFrames * 4);
    return out;
  }
  if (format.SamplesPerSec == rate) {
    out.resize(inFrames * 2);
    for (std::size_t f = 0; f < inFrames; ++f) {
      out[2 * f] = static_cast<std::int16_t>(side(f, 0));
      out[2 * f + 1] = static_cast<std::int16_t>(side(f, 1));
    }
    return out;
  }
  // Resampling reads frame inFrames - 1, so empty input must return here.
  if (inFrames == 0) return out;
  // Linear interpolation in 32.32 fixed point.
  const std::uint64_t outFrames =
      (static_cast<std::uint64_t>(inFrames) * rate + format.SamplesPerSec - 1) /
      format.SamplesPerSec;
  // Input frames per output frame in 32.32 fixed point: 22050 to 44100 gives 2^31, that is 0.5.
  const std::uint64_t step = (std::uint64_t{format.SamplesPerSec} << 32) / rate;
  out.resize(outFrames * 2);
  std::uint64_t posFixed = 0;
  for (std::uint64_t f = 0; f < outFrames; ++f, posFixed += step) {
    // Positions past the last frame clamp both ends to it, so the tail repeats the final sample.
    const std::size_t i = std::min<std::size_t>(posFixed >> 32, inFrames - 1);
    const std::size_t j = std::min(i + 1, inFrames - 1);
    // Only the top 16 fraction bits are kept: 0.5 gives 32768, and (1000 - 0) * 32768 >> 16 = 500.
    const std::int64_t frac = static_cast<std::int64_t>((posFixed & 0xFFFFFFFFu) >> 16);
    for (int ch = 0; ch < 2; ++ch) {
      const std::int64_t a = side(i, ch);
      const std::int64_t b = side(j, ch);
      out[2 * f + ch] = static_cast<std::int16_t>(a + (((b - a) * frac) >> 16));
    }
  }
  return out;
}

// A buffer of converted frames. Its play state is guarded by the mixer's lock.
class MixBuffer final : public Buffer, public std::enable_shared_from_this<MixBuffer> {
 public:
  // pos_ starts at 0 and the buffer is not playing until Play is called.
  MixBuffer(std::shared_ptr<Mixer> mixer, std::vector<std::int16_t> pcm, WaveFormat format)
      : mixer_(std::move(mixer)), pcm_(std::move(pcm)), format_(format) {}

  vorn::Result<void> SetCurrentPosition(std::uint32_t byteOffset) override {
    // The byte offset becomes a source frame via BlockAlign (0 means frame 0) and is then scaled
    // to device frames: byte 2 at BlockAlign 2 is frame 1, and 1 * 44100 / 44100 = 1.
    // SamplesPerSec is at least kMinSampleRate, since creation checked it.
    const std::uint64_t frame = format_.BlockAlign ? byteOffset / format_.BlockAlign : 0;
    mixer_->setPosition(this, frame * mixer_->Rate() / format_.SamplesPerSec);
    return {};
  }
  vorn::Result<void> Play(std::uint32_t flags) override {
    // shared_from_this lets the mixer own the buffer while it plays; Create always makes buffers
    // with make_shared, so it has an owner.
    return mixer_->start(shared_from_this(), (flags & PlayLooping) != 0);
  }
  vorn::Result<void> Stop() override {
    mixer_->stop(this);
    return {};
  }
  bool Playing() const override { return mixer_->playing(this); }

 private:
  friend class Mixer;
  std::size_t frames() const { return pcm_.size() / 2; }

  const std::shared_ptr<Mixer> mixer_;
  const std::vector<std::int16_t> pcm_;
  const WaveFormat format_;
  std::size_t pos_ = 0;  // in device frames
  bool looping_ = false;
  bool playing_ = false;
};

// Each voice list reserves kMaxVoices here, before any mixing; acc_ holds one chunk of stereo
// sums.
Mixer::Mixer(std::uint32_t rate) : rate_(rate) {
  active_.reserve(kMaxVoices);
  retired_.reserve(kMaxVoices);
  acc_.resize(kChunkFrames * 2);
}

vorn::Result<std::shared_ptr<Buffer>> Mixer::Create(const WaveFormat& format,
                                                    std::span<const std::uint8_t> data) {
  // Conversion runs outside the lock and only once per buffer.
  auto pcm = ToDeviceFrames(format, data, rate_);
  if (!pcm) return std::unexpected(pcm.error());
  return std::make_shared<MixBuffer>(shared_from_this(), std::move(*pcm), format);
}

vorn::Result<void> Mixer::start(const std::shared_ptr<MixBuffer>& b, bool looping) {
  // Finished voices are released here, before the lock is taken, so their destruction never
  // happens in the callback.
  Reap();
  std::lock_guard lock(mu_);
  // Checked first, so a buffer played after Close never re-enters active_.
  if (closed_) return vorn::Fail("Sound device closed");
  b->looping_ = looping;
  // A buffer at its end restarts from frame 0; the loop flag is updated even for a buffer already
  // playing, which is not added twice.
  if (b->pos_ >= b->frames()) b->pos_ = 0;
  if (b->playing_) return {};
  if (active_.size() == kMaxVoices) return vorn::Fail("Too many sounds playing");
  b->playing_ = true;
  active_.push_back(b);
  return {};
}

void Mixer::Reap() {
  // Declared before the lock_guard, so it is destroyed after the lock has been released.
  std::vector<std::shared_ptr<MixBuffer>> released;  // freed after the lock
  released.reserve(kMaxVoices);
  std::lock_guard lock(mu_);
  for (auto& r : retired_) released.push_back(std::move(r));
  retired_.clear();
}

void Mixer::Close() {
  std::vector<std::shared_ptr<MixBuffer>> released;  // freed after the lock
  std::lock_guard lock(mu_);
  // Later calls to start fail; positions are left as they are.
  closed_ = true;
  for (auto* list : {&active_, &retired_}) {
    for (auto& b : *list) {
      b->playing_ = false;
      released.push_back(std::move(b));
    }
    list->clear();
  }
}

void Mixer::stop(MixBuffer* b) {
  std::shared_ptr<MixBuffer> held;  // released after the lock
  std::lock_guard lock(mu_);
  if (!b->playing_) return;
  b->playing_ = false;
  // Removal swaps with the last voice, since the order of summing does not matter.
  auto it = std::find_if(active_.begin(), active_.end(), [b](auto& a) { return a.get() == b; });
  if (it != active_.end()) {
    held = std::move(*it);
    *it = std::move(active_.back());
    active_.pop_back();
  }
}

void Mixer::setPosition(MixBuffer* b, std::size_t frame) {
  std::lock_guard lock(mu_);
  // Clamped to the end; start then restarts a buffer left there from 0.
  b->pos_ = std::min(frame, b->frames());
}

bool Mixer::playing(const MixBuffer* b) {
  std::lock_guard lock(mu_);
  return b->playing_;
}

std::size_t Mixer::Voices() {
  std::lock_guard lock(mu_);
  return active_.size();
}

void Mixer::Mix(std::int16_t* out, std::size_t frames) {
  while (frames > 0) {
    // acc_ holds one chunk, so 2500 frames mix as 1024, 1024 and 452.
    const std::size_t n = std::min(frames, kChunkFrames);
    mixChunk(out, n);
    out += 2 * n;
    frames -= n;
  }
}

void Mixer::mixChunk(std::int16_t* out, std::size_t frames) {
  std::int32_t* acc = acc_.data();
  std::unique_lock lock(mu_);
  std::fill_n(acc, 2 * frames, 0);
  for (std::size_t v = 0; v < active_.size();) {
    MixBuffer& b = *active_[v];
    const std::size_t len = b.frames();
    const std::int16_t* pcm = b.pcm_.data();
    std::size_t done = 0;
    // A looping voice shorter than the chunk wraps several times inside it: 3 frames looping over
    // 7 mix as 3, 3 and 1.
    while (done < frames && b.pos_ < len) {
      const std::size_t n = std::min(frames - done, len - b.pos_);
      const std::int16_t* src = pcm + 2 * b.pos_;
      std::int32_t* dst = acc + 2 * done;
      for (std::size_t i = 0; i < 2 * n; ++i) dst[i] += src[i];
      done += n;
      b.pos_ += n;
      if (b.pos_ == len && b.looping_) b.pos_ = 0;
    }
    // An empty buffer retires at once. v is not advanced after the swap, so the voice moved into
    // this slot is mixed as well.
    if (len == 0 || (b.pos_ >= len && !b.looping_)) {
      b.playing_ = false;
      // Kept in retired_ rather than dropped, so no buffer is freed while mixing; Reap releases
      // it.
      retired_.push_back(std::move(active_[v]));
      active_[v] = std::move(active_.back());
      active_.pop_back();
      continue;
    }
    ++v;
  }
  lock.unlock();
  // Clamping happens after unlocking: 30000 + 10000 gives 32767.
  for (std::size_t i = 0; i < 2 * frames; ++i) {
    out[i] = static_cast<std::int16_t>(
        std::clamp<std::int32_t>(acc[i], std::numeric_limits<std::int16_t>::min(),
                                 std::numeric_limits<std::int16_t>::max()));
  }
}

}  // namespace platform::audio
