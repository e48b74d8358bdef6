/*
 * Tests the audio layer against a recording offline device that is installed once through
 * UseDevice before any sound is made. Helpers build 16-bit stereo sounds, wait on a play's
 * hand-off, and supply filters that either fail with a fixed text or halve the samples through the
 * Encoding getters. The cases check the PlayLength arithmetic, the wave format and flags handed to
 * the device, refused formats, and what Render hears after Play, Stop, Filter and unfiltered byte
 * changes. They also check that a copy owns its own bytes and that FailedPlay's hand-off is filled
 * at once.
 */
#include "tresk/audio/audio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "platform/audio/device.h"

namespace tresk::audio {
namespace {

// An offline device that also records the formats and flags it was given.
class Recording final : public platform::audio::Device {
 public:
  // Records the format and flags under mu, then hands the request to Offline, whose buffers the
  // tests later Render.
  vorn::Result<std::shared_ptr<platform::audio::Buffer>> CreateSoundBuffer(
      const platform::audio::WaveFormat& f, std::uint32_t flags,
      std::span<const std::uint8_t> data) override {
    {
      std::lock_guard lock(mu);
      last = f;
      lastFlags = flags;
    }
    return out.CreateSoundBuffer(f, flags, data);
  }
  // Tests read last and lastFlags while holding this lock.
  std::mutex mu;
  platform::audio::WaveFormat last;
  std::uint32_t lastFlags = 0;
  platform::audio::Offline out;
};

// The static initializer runs UseDevice exactly once. Every test calls device() before it makes a
// sound, so the recording device is settled ahead of the default one.
Recording& device() {
  static auto dev = [] {
    auto d = std::make_shared<Recording>();
    UseDevice(d);
    return d;
  }();
  return *dev;
}

// Copies the samples in host byte order; these match the little-endian Encoding only on a
// little-endian host.
std::vector<std::uint8_t> bytes16(const std::vector<std::int16_t>& s) {
  std::vector<std::uint8_t> out(s.size() * 2);
  std::memcpy(out.data(), s.data(), out.size());
  return out;
}

std::shared_ptr<FullAudio> stereo(const std::vector<std::int16_t>& s, bool loop = false) {
  // Makes sure the recording device is in place before EncodeBytes settles one.
  device();
  Encoding e;
  e.SampleRate = 44100;
  e.Channels = 2;
  e.Bits = 16;
  e.Loop = loop;
  e.Data = bytes16(s);
  auto a = EncodeBytes(std::move(e));
  EXPECT_TRUE(a.has_value());
  return *a;
}

// Waits for the play's outcome (the hand-off keeps it until taken).
void played(const PlayHandoff& h) {
  // Blocks until the spawned task sends the play's outcome.
  auto r = h->Recv();
  ASSERT_TRUE(r.has_value());
  // An empty optional inside means the play started without error; the streamed text names the
  // failure otherwise.
  EXPECT_FALSE(r->has_value()) << (*r)->Text();
}

// A filter that fails with a fixed text.
class Failing final : public Filter {
 public:
  explicit Failing(std::string t) : text(std::move(t)) {}
  // Returns the sound unchanged together with the error, so the chain continues.
  Outcome Apply(std::shared_ptr<Audio> s) override { return {s, vorn::Error(text)}; }
  std::string text;
};

// A filter that halves every 16-bit sample through the getters.
class Halve final : public Filter {
 public:
  Outcome Apply(std::shared_ptr<Audio> s) override {
    auto* e = dynamic_cast<filter::supports::Encoding*>(s.get());
    auto& d = *e->GetData();
    // The condition i + 1 < size leaves an odd trailing byte alone.
    for (std::size_t i = 0; i + 1 < d.size(); i += 2) {
      std::int16_t v;
      std::memcpy(&v, &d[i], 2);
      // Integer division rounds toward zero, so 1000 becomes 500 and -1000 becomes -500.
      v = static_cast<std::int16_t>(v / 2);
      std::memcpy(&d[i], &v, 2);
    }
    return {s, std::nullopt};
  }
};

TEST(Encoding, PlayLength) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t channels, bits;
    std::size_t bytes;
    std::int64_t ns;
  };
  // Example: 11025 one-byte mono samples at 22050 Hz last 0.5 s. A zero rate, or 4-bit samples (0
  // whole bytes), give 0.
  for (auto c : {Case{44100, 2, 16, 176400, 1'000'000'000},
                 Case{44100, 1, 16, 88200, 1'000'000'000}, Case{22050, 1, 8, 11025, 500'000'000},
                 Case{44100, 2, 16, 4, 22675}, Case{0, 2, 16, 4, 0}, Case{44100, 2, 4, 4, 0}}) {
    Encoding e;
    e.SampleRate = c.rate;
    e.Channels = c.channels;
    e.Bits = c.bits;
    e.Data.resize(c.bytes);
    EXPECT_EQ(e.PlayLength().count(), c.ns) << c.rate << " " << c.channels << " " << c.bits;
  }
}

TEST(EncodeBytes, FillsTheWaveFormat) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t channels, bits, blockAlign;
    std::uint32_t avg;
  };
  // BlockAlign is channels times bytes per sample, and the average is rate times BlockAlign: 2 × 3
  // = 6 and 48000 × 6 = 288000.
  for (auto c :
       {Case{22050, 2, 16, 4, 88200}, Case{44100, 1, 8, 1, 44100}, Case{48000, 2, 24, 6, 288000}}) {
    device();
    Encoding e;
    e.SampleRate = c.rate;
    e.Channels = c.channels;
    e.Bits = c.bits;
    // Twelve bytes are whole frames for all three block sizes: 4, 1 and 6.
    e.Data.resize(12);
    ASSERT_TRUE(EncodeBytes(std::move(e)).has_value());
    std::lock_guard lock(device().mu);
    EXPECT_EQ(device().last.FormatTag, 1);
    EXPECT_EQ(device().last.BlockAlign, c.blockAlign);
    EXPECT_EQ(device().last.AvgBytesPerSec, c.avg);
    // Every buffer is created with kBufferFlags.
    EXPECT_EQ(device().lastFlags, 0x580E0u);
  }
}

TEST(EncodeBytes, RefusesFormatsThatCannotPlay) {
  device();
  // Each case breaks one rule of makeBuffer: no rate, no channels, or 4-bit samples.
  for (auto [rate, ch, bits] : {std::tuple{0u, 2, 16}, {44100u, 0, 16}, {44100u, 2, 4}}) {
    Encoding e;
    e.SampleRate = rate;
    e.Channels = static_cast<std::uint16_t>(ch);
    e.Bits = static_cast<std::uint16_t>(bits);
    e.Data.resize(8);
    EXPECT_FALSE(EncodeBytes(std::move(e)).has_value());
  }
}

TEST(DeviceAudio, PlaysItsBytesExactly) {
  auto a = stereo({100, -100, 200, -200});
  played(a->Play());
  // The sound is two frames long and does not loop, so the third rendered frame is silence.
  EXPECT_EQ(device().out.Render(3), (std::vector<std::int16_t>{100, -100, 200, -200, 0, 0}));
}

TEST(DeviceAudio, LoopFlagTakesEffectFromTheNextPlay) {
  auto a = stereo({1, 1});
  played(a->Play());
  // Renders past the end of the one-frame play so that the looping play starts on silence.
  device().out.Render(2);
  *a->GetLoop() = true;
  // This Play reads the loop flag and switches the buffer to looping, so all three rendered frames
  // repeat the sample.
  played(a->Play());
  EXPECT_EQ(device().out.Render(3), (std::vector<std::int16_t>{1, 1, 1, 1, 1, 1}));
  EXPECT_FALSE(a->Stop().has_value());
  EXPECT_EQ(device().out.Render(1), (std::vector<std::int16_t>{0, 0}));
}

TEST(DeviceAudio, FilterCombinesErrorsAndReencodes) {
  auto a = stereo({1000, -1000});
  // Failures A and B surround Halve; the chain keeps going, and the errors combine newest first as
  // "B:A".
  auto [same, err] = a->Filter(
      {std::make_shared<Failing>("A"), std::make_shared<Halve>(), std::make_shared<Failing>("B")});
  // Filter returns the filtered sound itself.
  EXPECT_EQ(same.get(), static_cast<Audio*>(a.get()));
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->Text(), "B:A");
  played(a->Play());
  // The halved bytes are heard because Filter made a new buffer from them.
  EXPECT_EQ(device().out.Render(1), (std::vector<std::int16_t>{500, -500}));
}

TEST(DeviceAudio, BytesChangedWithoutFilterAreNotHeard) {
  auto a = stereo({1000, -1000});
  (*a->GetData())[0] = 0;
  // The buffer still holds the bytes from EncodeBytes time, so the zeroed byte is not heard.
  played(a->Play());
  EXPECT_EQ(device().out.Render(1), (std::vector<std::int16_t>{1000, -1000}));
}

TEST(DeviceAudio, CopyOwnsItsBytes) {
  auto a = stereo({7, 8});
  // The copy is checked through FullAudio to reach its getters.
  auto c = a->Copy();
  ASSERT_TRUE(c.has_value());
  auto* full = dynamic_cast<FullAudio*>(c->get());
  ASSERT_NE(full, nullptr);
  (*full->GetData())[0] = 9;
  // Changing the copy's bytes leaves the original's bytes as they were.
  EXPECT_EQ((*a->GetData())[0], 7);
  EXPECT_EQ(*full->GetChannels(), 2);
}

TEST(FailedPlay, HoldsTheErrorWithoutATask) {
  auto h = FailedPlay(vorn::Error("x"));
  // TryRecv does not wait; the value is already there.
  auto r = h->TryRecv();
  ASSERT_TRUE(r.has_value() && r->has_value());
  EXPECT_EQ((*r)->Text(), "x");
}

}  // namespace
}  // namespace tresk::audio
