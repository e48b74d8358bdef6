/*
 * Tests WAV reading and loading on files built in memory with a chosen stated data length and tag:
 * header parsing, the EOF errors of short or forged streams, the same data from seekable and
 * forward-only streams, and sample-exact playback through the offline device.
 */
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

// Appends the low `bytes` bytes of v, least significant first, as WAV fields are stored.
void put(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A canonical file; `tag` replaces the four tags.
std::string wavFile(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    const std::string& data, std::uint32_t statedSize,
                    const std::string& tag = "") {
  std::string s;
  s += tag.empty() ? "RIFF" : tag;
  // ChunkSize is the 36 header bytes after it plus the stated data length, not the length of the
  // data actually appended.
  put(s, 36 + statedSize, 4);
  s += tag.empty() ? "WAVE" : tag;
  s += tag.empty() ? "fmt " : tag;
  // A 16-byte fmt chunk with format 1; byte rate and block align follow from the other fields,
  // e.g. 2 channels, 44100 Hz, 16 bits give 176400 and 4.
  put(s, 16, 4);
  put(s, 1, 2);
  put(s, channels, 2);
  put(s, rate, 4);
  put(s, rate * channels * bits / 8, 4);
  put(s, channels * bits / 8, 2);
  put(s, bits, 2);
  s += tag.empty() ? "data" : tag;
  put(s, statedSize, 4);
  // The data is appended as given, whatever statedSize says, so a caller can state more bytes than
  // it supplies.
  return s + data;
}

std::string wavFile(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    const std::string& data) {
  return wavFile(channels, rate, bits, data, static_cast<std::uint32_t>(data.size()));
}

std::string samples(const std::vector<std::int16_t>& v) {
  std::string s(v.size() * 2, '\0');
  // Copies the samples' bytes in host order; they match the file's little-endian layout only on a
  // little-endian host.
  std::memcpy(s.data(), v.data(), s.size());
  return s;
}

TEST(Read, CanonicalFileWithAnyTags) {
  const std::string data(1000, '\x07');
  // Tags are not checked, so four X's in every tag slot read the same as the real tags.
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
  // Empty fails on the first field, hence plain EOF; 43 bytes end inside the last header field; 46
  // bytes carry 2 of the 8 data bytes.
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

// A stream that can only be read forward, as a pipe is: the reader cannot
// ask it how many bytes are left.
class forwardOnly : public std::streambuf {
 public:
  // The get area points into bytes_, which holds the string for the buffer's lifetime; seekoff is
  // not overridden, so tellg reports failure and Read takes its chunked path.
  explicit forwardOnly(std::string bytes) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

 private:
  std::string bytes_;
};

// Seekable or not, a stream gives the same data, and a stated length beyond
// the bytes there fails; data longer than the reader's buffer arrives whole.
TEST(Read, SeekableAndForwardOnlyStreamsAgree) {
  std::string big(200'001, '\0');
  // 200001 bytes exceed the reader's 64 KiB buffer: the forward-only read takes three full chunks
  // and a last one of 3393 bytes, and the varying pattern would show any chunk out of place.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  const struct {
    const char* name;
    std::string bytes;
    const char* err;  // null: reads
  } cases[] = {
      {"long data", wavFile(1, 8000, 8, big), nullptr},
      {"exactly stated", wavFile(2, 44100, 16, samples({1, 2, 3, 4})), nullptr},
      {"one byte short", wavFile(2, 44100, 16, samples({1, 2}), 5), "unexpected EOF"},
      {"forged length", wavFile(1, 8000, 8, big, 0xFFFFFFF0u), "unexpected EOF"},
  };
  for (const auto& c : cases) {
    std::istringstream seekable(c.bytes);
    forwardOnly buf(c.bytes);
    std::istream forward(&buf);
    for (std::istream* in : {static_cast<std::istream*>(&seekable), &forward}) {
      const bool isSeekable = in == &seekable;
      auto d = Read(*in);
      if (c.err != nullptr) {
        ASSERT_FALSE(d.has_value()) << c.name << " seekable " << isSeekable;
        EXPECT_EQ(d.error().Text(), c.err) << c.name << " seekable " << isSeekable;
        continue;
      }
      ASSERT_TRUE(d.has_value()) << c.name << " seekable " << isSeekable << ": "
                                 << d.error().Text();
      // The data is everything after the 44-byte header.
      EXPECT_EQ(std::string(d->Data.begin(), d->Data.end()), c.bytes.substr(44))
          << c.name << " seekable " << isSeekable;
    }
  }
}

TEST(Read, EmptyDataIsFine) {
  std::istringstream in(wavFile(2, 44100, 16, ""));
  auto d = Read(in);
  // A stated length of 0 reads nothing and still succeeds.
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d->Data.empty());
}

TEST(Load, MixIsSampleExact) {
  std::vector<std::int16_t> s;
  for (int i = 0; i < 2000; ++i) s.push_back(static_cast<std::int16_t>(i * 31 - 30000));
  // OfflineDevice() is called before Load so the device is set up when Load makes the playable
  // sound.
  OfflineDevice();
  std::istringstream in(wavFile(2, 44100, 16, samples(s)));
  auto a = Load(in);
  ASSERT_TRUE(a.has_value()) << a.error().Text();
  EXPECT_FALSE(*(*a)->GetLoop());
  // 2000 samples in two channels are 1000 frames; 1000 frames at 44100 Hz last 22675736 ns, the
  // fraction of a nanosecond dropped.
  EXPECT_EQ((*a)->PlayLength(), std::chrono::nanoseconds(22675736));
  ASSERT_FALSE((*a)->Play()->Recv()->has_value());
  auto out = OfflineDevice().Render(1001);
  // One frame past the end is rendered, so the expected output ends in a silent frame of two
  // zeros.
  s.push_back(0);
  s.push_back(0);
  EXPECT_EQ(out, s);
}

// A header stating a rate far below any sound's (1 Hz) would make each
// byte 44,100 frames once resampled for the device: refused instead.
TEST(Load, RatesBelowOneHundredHertzAreRefused) {
  OfflineDevice();
  for (std::uint32_t rate : {1u, 99u}) {
    std::istringstream in(wavFile(1, rate, 8, std::string(2000, '\x40')));
    auto a = Load(in);
    ASSERT_FALSE(a.has_value()) << rate;
    EXPECT_EQ(a.error().Text(), "Unsupported wave format") << rate;
  }
  std::istringstream in(wavFile(1, 100, 8, std::string(2000, '\x40')));
  auto a = Load(in);
  ASSERT_TRUE(a.has_value()) << a.error().Text();
  // 2000 one-byte mono frames at 100 Hz last 20 seconds.
  EXPECT_EQ((*a)->PlayLength(), std::chrono::seconds(20));
}

TEST(Load, LoopingSoundPlaysPastTwiceItsLength) {
  OfflineDevice();
  std::istringstream in(wavFile(1, 44100, 16, samples({5, 6, 7, 8})));
  auto a = Load(in);
  ASSERT_TRUE(a.has_value());
  ASSERT_FALSE((*a)->Filter({audio::filter::LoopOn()}).Err.has_value());
  ASSERT_FALSE((*a)->Play()->Recv()->has_value());
  // Eight frames are twice the four-frame sound, so the next two frames start the third pass, each
  // mono sample heard on both channels.
  OfflineDevice().Render(8);
  EXPECT_EQ(OfflineDevice().Render(2), (std::vector<std::int16_t>{5, 5, 6, 6}));
  EXPECT_EQ(OfflineDevice().Voices(), 1u);
  EXPECT_FALSE((*a)->Stop().has_value());
  EXPECT_EQ(OfflineDevice().Voices(), 0u);
}

}  // namespace
}  // namespace tresk::wav
