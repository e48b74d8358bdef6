/*
 * Checks the conversion of PCM bytes to the device's 16-bit stereo frames and the Offline device's
 * mixing. Each test builds buffers from hand-made bytes, plays them and compares the exact samples
 * Render returns, which are known in advance because rendering is the only thing that moves an
 * Offline buffer.
 */
#include "platform/audio/device.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/audio/mixer.h"

namespace platform::audio {
namespace {

WaveFormat pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  WaveFormat f;
  f.Channels = channels;
  f.SamplesPerSec = rate;
  f.BitsPerSample = bits;
  f.BlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  f.AvgBytesPerSec = rate * f.BlockAlign;
  return f;
}

// Copies the samples in host byte order, while the converter reads 16-bit samples as
// little-endian.
std::vector<std::uint8_t> bytes16(const std::vector<std::int16_t>& s) {
  std::vector<std::uint8_t> out(s.size() * 2);
  std::memcpy(out.data(), s.data(), out.size());
  return out;
}

TEST(ToDeviceFrames, ConvertsEachLayoutToStereo16) {
  struct Case {
    const char* name;
    WaveFormat format;
    std::vector<std::uint8_t> data;
    std::vector<std::int16_t> want;
  };
  // Worked values: 8-bit 128, 255 and 0 become (v - 128) * 256 = 0, 32512 and -32768; frames
  // (1,2,3),(4,5,6) keep 1,2 and 4,5; five bytes of 16-bit stereo hold one whole frame; 24-bit
  // bytes 0xAA 0x34 0x12 keep their top two, 0x1234.
  const std::vector<Case> cases = {
      {"16-bit stereo is copied",
       pcm(2, 44100, 16),
       bytes16({1, -2, 300, -400}),
       {1, -2, 300, -400}},
      {"16-bit mono on both sides", pcm(1, 44100, 16), bytes16({7, -9}), {7, 7, -9, -9}},
      {"8-bit is unsigned", pcm(1, 44100, 8), {128, 255, 0}, {0, 0, 32512, 32512, -32768, -32768}},
      {"extra channels dropped", pcm(3, 44100, 16), bytes16({1, 2, 3, 4, 5, 6}), {1, 2, 4, 5}},
      {"partial frame ignored", pcm(2, 44100, 16), {1, 0, 2, 0, 3}, {1, 2}},
      {"24-bit keeps the high bytes", pcm(1, 44100, 24), {0xAA, 0x34, 0x12}, {0x1234, 0x1234}},
  };
  for (const auto& c : cases) {
    auto got = ToDeviceFrames(c.format, c.data, 44100);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(ToDeviceFrames, ResamplesToTheDeviceRate) {
  // At half the device rate each step is 0.5 input frames, so 3 input frames give (3 * 44100 +
  // 22049) / 22050 = 6 output frames; halfway points are interpolated (500, 1500), and position
  // 2.5 is held at the last sample, 2000.
  auto got = ToDeviceFrames(pcm(1, 22050, 16), bytes16({0, 1000, 2000}), 44100);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (std::vector<std::int16_t>{0, 0, 500, 500, 1000, 1000, 1500, 1500, 2000, 2000,
                                             2000, 2000}));
}

TEST(ToDeviceFrames, RefusesFormatsItCannotPlay) {
  // Zero channels, zero rate, 4- and 12-bit samples, and the rates 99 and 1, below kMinSampleRate,
  // are each refused.
  for (auto f : {pcm(0, 44100, 16), pcm(2, 0, 16), pcm(2, 44100, 4), pcm(2, 44100, 12),
                 pcm(1, 99, 8), pcm(2, 1, 16)}) {
    auto got = ToDeviceFrames(f, bytes16({1, 2}), 44100);
    ASSERT_FALSE(got.has_value()) << f.SamplesPerSec << " Hz, " << f.Channels << " channels";
    EXPECT_EQ(got.error().Text(), "Unsupported wave format");
  }
  // The slowest rate played: each frame becomes 441 at 44100 Hz.
  const std::vector<std::uint8_t> two{128, 128};
  auto slow = ToDeviceFrames(pcm(1, 100, 8), two, 44100);
  ASSERT_TRUE(slow.has_value());
  // Two 8-bit mono frames at 100 Hz give (2 * 44100 + 99) / 100 = 882 stereo frames.
  EXPECT_EQ(slow->size(), 2u * 882);
}

TEST(Offline, MixesClampsAndFinishes) {
  Offline dev;
  auto a = dev.CreateSoundBuffer(pcm(2, 44100, 16), 0, bytes16({30000, -30000, 5, 6}));
  auto b = dev.CreateSoundBuffer(pcm(2, 44100, 16), 0, bytes16({10000, -10000}));
  ASSERT_TRUE(a && b);
  ASSERT_TRUE((*a)->Play(0));
  ASSERT_TRUE((*b)->Play(0));
  EXPECT_EQ(dev.Voices(), 2u);
  // Frame 0 sums to 40000 and -40000 and is clamped; frame 1 comes from a alone, since b has
  // ended; frame 2 is silence.
  EXPECT_EQ(dev.Render(3), (std::vector<std::int16_t>{32767, -32768, 5, 6, 0, 0}));
  EXPECT_EQ(dev.Voices(), 0u);
  EXPECT_FALSE((*a)->Playing());
}

TEST(Offline, LoopsUntilStoppedAndRestartsFromPosition) {
  Offline dev;
  auto a = dev.CreateSoundBuffer(pcm(1, 44100, 16), 0, bytes16({1, 2, 3}));
  ASSERT_TRUE(a);
  ASSERT_TRUE((*a)->Play(PlayLooping));
  // The 3-frame looping buffer wraps inside a single Render: 7 frames give 1,2,3,1,2,3,1, each on
  // both sides.
  EXPECT_EQ(dev.Render(7), (std::vector<std::int16_t>{1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 1, 1}));
  ASSERT_TRUE((*a)->Stop());
  EXPECT_EQ(dev.Render(1), (std::vector<std::int16_t>{0, 0}));
  ASSERT_TRUE((*a)->SetCurrentPosition(2));  // byte 2 = second frame
  ASSERT_TRUE((*a)->Play(0));
  EXPECT_EQ(dev.Render(3), (std::vector<std::int16_t>{2, 2, 3, 3, 0, 0}));
}

TEST(Offline, PlayingBufferOutlivesItsOwner) {
  Offline dev;
  std::weak_ptr<Buffer> weak;
  {
    auto a = dev.CreateSoundBuffer(pcm(1, 44100, 16), 0, bytes16({4, 5}));
    ASSERT_TRUE(a);
    ASSERT_TRUE((*a)->Play(0));
    weak = *a;
  }
  // While it plays, the mixer's voice list holds the buffer although its owner has let go.
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(dev.Render(2), (std::vector<std::int16_t>{4, 4, 5, 5}));
  EXPECT_TRUE(weak.expired());
}

TEST(Offline, RefusesVoicesBeyondTheLimit) {
  Offline dev;
  std::vector<std::shared_ptr<Buffer>> held;
  for (std::size_t i = 0; i < Mixer::kMaxVoices; ++i) {
    auto b = dev.CreateSoundBuffer(pcm(1, 44100, 16), 0, bytes16({1}));
    ASSERT_TRUE(b && (*b)->Play(0));
    held.push_back(*b);
  }
  auto extra = dev.CreateSoundBuffer(pcm(1, 44100, 16), 0, bytes16({1}));
  ASSERT_TRUE(extra);
  EXPECT_FALSE((*extra)->Play(0));
  // Every held buffer is one frame long, so a single rendered frame finishes them all and frees
  // their slots; holding a buffer does not keep its slot.
  dev.Render(1);
  EXPECT_TRUE((*extra)->Play(0));
}

// A buffer may outlive its device. Played after the device closed, it is
// refused and stays silent, and it goes with its last owner: as a voice it
// would keep itself and the mixer alive for good, with nothing left to mix.
TEST(Offline, ABufferPlayedAfterItsDeviceClosedIsRefusedAndFreed) {
  std::shared_ptr<Buffer> kept;
  {
    Offline dev;
    auto a = dev.CreateSoundBuffer(pcm(1, 44100, 16), 0, bytes16({4, 5}));
    ASSERT_TRUE(a);
    kept = *a;
  }
  // The device is gone; the refusal comes before the buffer could join any voice list.
  const auto played = kept->Play(0);
  ASSERT_FALSE(played.has_value());
  EXPECT_EQ(played.error().Text(), "Sound device closed");
  EXPECT_FALSE(kept->Playing());
  const std::weak_ptr<Buffer> weak = kept;
  // The buffer still holds the mixer, but nothing holds the buffer, so dropping this last
  // reference destroys it.
  kept.reset();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace platform::audio
