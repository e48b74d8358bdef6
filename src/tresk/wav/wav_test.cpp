#include "tresk/wav/wav.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>

#include "platform/audio/device.h"
#include "testing/audio.h"
#include "tresk/audio/filter/filter.h"

namespace tresk::wav {
namespace {

using testing_support::OfflineDevice;

void put(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A canonical file; `tag` replaces the four tags.
std::string wavFile(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    const std::string& data, std::uint32_t statedSize,
                    const std::string& tag = "") {
  std::string s;
  s += tag.empty() ? "RIFF" : tag;
  put(s, 36 + statedSize, 4);
  s += tag.empty() ? "WAVE" : tag;
  s += tag.empty() ? "fmt " : tag;
  put(s, 16, 4);
  put(s, 1, 2);
  put(s, channels, 2);
  put(s, rate, 4);
  put(s, rate * channels * bits / 8, 4);
  put(s, channels * bits / 8, 2);
  put(s, bits, 2);
  s += tag.empty() ? "data" : tag;
  put(s, statedSize, 4);
  return s + data;
}

std::string wavFile(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    const std::string& data) {
  return wavFile(channels, rate, bits, data, static_cast<std::uint32_t>(data.size()));
}

std::string samples(const std::vector<std::int16_t>& v) {
  std::string s(v.size() * 2, '\0');
  std::memcpy(s.data(), v.data(), s.size());
  return s;
}

TEST(Read, CanonicalFileWithAnyTags) {
  const std::string data(1000, '\x07');
  for (const std::string tag : {"", "XXXX"}) {
    std::istringstream in(wavFile(1, 22050, 16, data, 1000, tag));
    auto d = Read(in);
    ASSERT_TRUE(d.has_value()) << d.error().Text();
    EXPECT_EQ(d->NumChannels, 1);
    EXPECT_EQ(d->SampleRate, 22050u);
    EXPECT_EQ(d->BitsPerSample, 16);
    EXPECT_EQ(d->Data, std::vector<std::uint8_t>(1000, 7));
  }
}

TEST(Read, ShortStreamsFail) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* err;
  };
  const std::string full = wavFile(2, 44100, 16, samples({1, 2, 3, 4}));
  const std::vector<Case> cases = {
      {"empty", "", "EOF"},
      {"43-byte header", full.substr(0, 43), "unexpected EOF"},
      {"cut inside the data", full.substr(0, 46), "unexpected EOF"},
      // A stated length far beyond the file must not reserve 4 GiB first.
      {"forged length", wavFile(2, 44100, 16, samples({1, 2}), 0xFFFFFFFFu), "unexpected EOF"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.bytes);
    auto d = Read(in);
    ASSERT_FALSE(d.has_value()) << c.name;
    EXPECT_EQ(d.error().Text(), c.err) << c.name;
  }
}

TEST(Read, EmptyDataIsFine) {
  std::istringstream in(wavFile(2, 44100, 16, ""));
  auto d = Read(in);
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d->Data.empty());
}

TEST(Load, MixIsSampleExact) {
  std::vector<std::int16_t> s;
  for (int i = 0; i < 2000; ++i) s.push_back(static_cast<std::int16_t>(i * 31 - 30000));
  OfflineDevice();
  std::istringstream in(wavFile(2, 44100, 16, samples(s)));
  auto a = Load(in);
  ASSERT_TRUE(a.has_value()) << a.error().Text();
  EXPECT_FALSE(*(*a)->GetLoop());
  EXPECT_EQ((*a)->PlayLength(), std::chrono::nanoseconds(22675736));
  ASSERT_FALSE((*a)->Play()->Recv()->has_value());
  auto out = OfflineDevice().Render(1001);
  s.push_back(0);
  s.push_back(0);
  EXPECT_EQ(out, s);
}

TEST(Load, LoopingSoundPlaysPastTwiceItsLength) {
  OfflineDevice();
  std::istringstream in(wavFile(1, 44100, 16, samples({5, 6, 7, 8})));
  auto a = Load(in);
  ASSERT_TRUE(a.has_value());
  ASSERT_FALSE((*a)->Filter({audio::filter::LoopOn()}).Err.has_value());
  ASSERT_FALSE((*a)->Play()->Recv()->has_value());
  OfflineDevice().Render(8);
  EXPECT_EQ(OfflineDevice().Render(2), (std::vector<std::int16_t>{5, 5, 6, 6}));
  EXPECT_EQ(OfflineDevice().Voices(), 1u);
  EXPECT_FALSE((*a)->Stop().has_value());
  EXPECT_EQ(OfflineDevice().Voices(), 0u);
}

}  // namespace
}  // namespace tresk::wav
