#include "tresk/mp3/mp3.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/audio/device.h"

namespace tresk::mp3 {
namespace {

// MPEG-1 Layer III frames at 128 kbit/s and 44.1 kHz whose side information
// is all zero: each decodes to 1152 frames of silence.
std::string silentFrames(int count, bool mono) {
  std::string frame(417, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  frame[3] = mono ? '\xC0' : '\x00';
  std::string s;
  for (int i = 0; i < count; ++i) s += frame;
  return s;
}

TEST(Decode, AnyChannelCountGivesStereo16) {
  for (bool mono : {false, true}) {
    std::istringstream in(silentFrames(20, mono));
    auto e = Decode(in);
    ASSERT_TRUE(e.has_value()) << e.error().Text();
    EXPECT_EQ(e->Channels, 2);
    EXPECT_EQ(e->Bits, 16);
    EXPECT_EQ(e->SampleRate, 44100u);
    EXPECT_FALSE(e->Loop);
    EXPECT_GT(e->Data.size(), 0u);
    EXPECT_LE(e->Data.size(), 20u * 1152 * 4);
    EXPECT_EQ(e->Data.size() % 4, 0u);
  }
}

TEST(Decode, RefusesWhatIsNotMp3) {
  for (const std::string& bytes : {std::string(), std::string(5000, 'x')}) {
    std::istringstream in(bytes);
    EXPECT_FALSE(Decode(in).has_value());
  }
}

// A 1.2 KB file whose Xing header claims millions of frames: the decoder's
// length estimate believed it and the output reserved 21 GB (found by the
// fuzzer; it also replays with the corpus).
TEST(Decode, OverstatedLengthReservesNoMoreThanTheFileHolds) {
  std::ifstream file("testdata/fuzz/mp3_fuzz/xing_overstated.mp3", std::ios::binary);
  ASSERT_TRUE(file.is_open());
  auto e = Decode(file);
  ASSERT_TRUE(e.has_value()) << e.error().Text();
  EXPECT_LE(e->Data.capacity(), std::size_t{1} << 20);
  EXPECT_EQ(e->Data.size() % 4, 0u);
}

TEST(Load, GivesAPlayableSound) {
  audio::UseDevice(std::make_shared<platform::audio::Offline>());
  std::istringstream in(silentFrames(5, false));
  auto a = Load(in);
  ASSERT_TRUE(a.has_value()) << a.error().Text();
  EXPECT_EQ(*(*a)->GetChannels(), 2);
}

}  // namespace
}  // namespace tresk::mp3
