/*
 * Tests the soundgen parsers, renderers and WAV encoder. Effect-library and song text must either
 * parse or fail with a message naming the line and the fault. Shipped assets, loaded through
 * Asset, must parse, and rendered effects and songs must match on repeat renders and stay within
 * length and peak bounds. Encoded WAV bytes are read back field by field with U32At and U16At.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "audio.h"
#include "dsp.h"
#include "effect.h"
#include "song.h"
#include "wav_fields_test.h"

namespace soundgen {
namespace {

// Reads a file under SOUNDGEN_ASSETS. A missing file records a non-fatal failure naming the path
// and yields an empty string, so the caller's parse fails with its own message rather than the
// test stopping here.
std::string Asset(const std::string& rel) {
  auto text = ReadFile(std::string(SOUNDGEN_ASSETS) + "/" + rel);
  EXPECT_TRUE(text.has_value()) << rel;
  return text.value_or("");
}

TEST(Library, BadLinesNameTheirLineAndFault) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"# c\nA: | wave=sine\nB: | wave=sine zap=1\n", "line 3: layer 1: unknown layer key 'zap'"},
      {"A: | f=12x\n", "line 1: layer 1: bad number '12x' for f"},
      {"A: | wave=banjo\n", "line 1: layer 1: unknown wave 'banjo'"},
      {"A | wave=sine\n", "line 1: expected 'Name: settings'"},
      {"A: | wave=sine\n\nA: | wave=saw\n", "line 3: effect A defined twice"},
      {"../x: | wave=sine\n", "line 1: bad effect name '../x'"},
      {"A: ch=3 | wave=sine\n", "line 1: ch must be 1 or 2"},
      {"A: ch=2\n", "line 1: effect A has no layer"},
      {"A: | rep=100\n", "line 1: layer 1: rep must lie in 1..64"},
      {"A: | wave=voice\n", "line 1: layer 1: a voice needs 1 to 4 formants"},
      {"A: | d=-1\n", "line 1: layer 1: times must lie in 0..10 s"},
  };
  for (const Case& c : cases) {
    auto lib = ParseLibrary(c.text);
    ASSERT_FALSE(lib.has_value()) << c.text;
    EXPECT_EQ(lib.error().Text(), c.want) << c.text;
  }
}

TEST(Library, ShippedEffectsRenderTheSameEveryTimeAndStayShort) {
  auto lib = ParseLibrary(Asset("mervo_sfx_work.bfxrlibrary"));
  ASSERT_TRUE(lib.has_value()) << lib.error().Text();
  // The exact count catches effects silently dropped or duplicated by the parser.
  EXPECT_EQ(lib->size(), 42u);
  for (const Effect& fx : *lib) {
    const Audio a = RenderEffect(fx);
    // Rendering twice and comparing channels exactly requires RenderEffect to be deterministic for
    // a given effect.
    const Audio b = RenderEffect(fx);
    EXPECT_EQ(a.channels, b.channels) << fx.name;
    EXPECT_EQ(static_cast<int>(a.channels.size()), fx.channels) << fx.name;
    // Bounds are a twentieth of a second up to three seconds, expressed in frames through
    // kSampleRate.
    EXPECT_GT(a.Frames(), kSampleRate / 20) << fx.name;
    EXPECT_LT(a.Frames(), 3 * kSampleRate) << fx.name;
    double peak = 0.0;
    for (const auto& ch : a.channels)
      for (double v : ch) peak = std::max(peak, std::abs(v));
    // The loudest sample across all channels must equal the effect's own peak field, within 1e-9.
    EXPECT_NEAR(peak, fx.peak, 1e-9) << fx.name;
    // A cut must not click: the last sample is silent.
    for (const auto& ch : a.channels) EXPECT_LT(std::abs(ch.back()), 1e-3) << fx.name;
  }
}

TEST(Library, EffectIsCutAtItsMaximumLengthWithAFade) {
  auto fx = ParseEffect("Hum: maxlen=0.5 | wave=sine f=220 a=0.01 s=1 sl=3 r=0.1");
  ASSERT_TRUE(fx.has_value()) << fx.error().Text();
  const Audio a = RenderEffect(*fx);
  // The frame count must equal maxlen times the sample rate, truncated by the cast, so the maxlen
  // cut sets the length here.
  EXPECT_EQ(a.Frames(), static_cast<size_t>(0.5 * kSampleRate));
  EXPECT_LT(std::abs(a.channels[0].back()), 1e-3);
}

TEST(Wav, HeaderIsTheCanonicalFortyFourBytes) {
  Audio a;
  a.channels = {{0.0, 1.0, -1.0}, {0.5, 2.0, -2.0}};
  const std::string w = EncodeWav(a);
  // Two channels of three frames at 16 bits each give 3 × 2 × 2 = 12 data bytes after the 44-byte
  // header.
  ASSERT_EQ(w.size(), 44u + 12u);
  EXPECT_EQ(w.substr(0, 4), "RIFF");
  // The RIFF size excludes the 8 bytes of the tag and the size field itself.
  EXPECT_EQ(U32At(w, 4), w.size() - 8);
  EXPECT_EQ(w.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32At(w, 16), 16u);
  EXPECT_EQ(U16At(w, 20), 1u);
  EXPECT_EQ(U16At(w, 22), 2u);
  EXPECT_EQ(U32At(w, 24), 44100u);
  // Byte rate is the sample rate times the block align of 4, which is 2 channels × 2 bytes.
  EXPECT_EQ(U32At(w, 28), 44100u * 4);
  EXPECT_EQ(U16At(w, 32), 4u);
  EXPECT_EQ(U16At(w, 34), 16u);
  EXPECT_EQ(w.substr(36, 4), "data");
  EXPECT_EQ(U32At(w, 40), 12u);
  // Interleaved, clipped to the 16-bit range.
  EXPECT_EQ(static_cast<int16_t>(U16At(w, 44 + 2)), 16384);
  EXPECT_EQ(static_cast<int16_t>(U16At(w, 44 + 6)), 32767);
  // The third frame's second channel, -2.0, clips to -32767 rather than -32768, so clipping is
  // symmetric.
  EXPECT_EQ(static_cast<int16_t>(U16At(w, 44 + 10)), -32767);
}

// A one-bar song with an echo and a long note that rings past the end.
std::string TinySong(int bars) {
  std::string s =
      "1,4410,4,2,1,80,2,50,40,30,"
      "2,"
      "3,5,100,70,800,100,-50,0,71,0,0,0,"
      "5,0,200,0,50,100,0,0,71,0,0,0,"
      "2,"
      "0,2,0,60,1,100,3,67,1,90,"
      "1,1,0,36,1,100,";
  // One '0,1,' entry is appended per bar, so TinySong(2) is the one-bar arrangement played twice.
  s += std::to_string(bars) + ",2,";
  for (int b = 0; b < bars; ++b) s += "0,1,";
  return s;
}

TEST(Song, LoopWrapsItsTailsSoThatItRepeatsWithoutASeam) {
  auto once = ParseSong(TinySong(1));
  auto twice = ParseSong(TinySong(2));
  ASSERT_TRUE(once.has_value()) << once.error().Text();
  ASSERT_TRUE(twice.has_value()) << twice.error().Text();
  const Audio a = RenderSong(*once);
  const Audio b = RenderSong(*twice);
  // A bar of 4 steps at 4410 samples per step gives 17640 frames.
  ASSERT_EQ(a.Frames(), 4u * 4410u);
  ASSERT_EQ(b.Frames(), 2u * a.Frames());
  // Played twice in a row, the one-bar render must sound like the two-bar one.
  double worst = 0.0;
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < b.Frames(); ++i)
      worst = std::max(worst, std::abs(a.channels[c][i % a.Frames()] - b.channels[c][i]));
  EXPECT_LT(worst, 1e-3);
  // The released note really does ring into the start.
  EXPECT_GT(std::abs(a.channels[0][10]), 1e-4);
}

TEST(Song, BadFilesAreRefusedWithTheReason) {
  struct Case {
    std::string text;
    const char* want;
  };
  const std::string tiny = TinySong(1);
  const Case cases[] = {
      {"", "line 1: song ends before version"},
      {"2,", "line 1: version 2 outside 1..1"},
      {tiny.substr(0, tiny.size() - 4), "line 1: song ends before pattern index"},
      {tiny + "7", "line 1: extra numbers after the last bar"},
      {"1,4410,4,2,1,80,0,0,0,0,1,0,5,100,0,10,100,0,0,71,0,0,0,1,0,1,4,60,1,100,1,1,0",
       "line 1: note step 4 outside 0..3"},
      {"1,4410,4,2,1,80,0,0,0,0,1,0,5,100,0,10,100,0,0,71,0,0,0,1,0,0,1,1,1",
       "line 1: pattern index 1 outside -1..0"},
      {"1,4410;4", "line 1: expected ',' after samples per step at offset 6"},
      {"1,x", "line 1: bad number for samples per step at offset 2"},
      // A typo further down names its own line.
      {"1,\n4410,\n4,\nx", "line 4: bad number for channels at offset 12"},
      {"1,\n4410,\n  4,\n3,", "line 4: channels 3 outside 1..2"},
  };
  for (const Case& c : cases) {
    auto song = ParseSong(c.text);
    ASSERT_FALSE(song.has_value()) << c.text;
    EXPECT_EQ(song.error().Text(), c.want) << c.text;
  }
}

TEST(Song, ShippedSongsParseWithTheirLengths) {
  struct Case {
    const char* file;
    double seconds;  // 0: any length
    int channels;
  };
  const Case cases[] = {
      {"music/level3.ceol", 67.0, 2}, {"music/alert1.ceol", 37.0, 2},
      {"music/blusey3.ceol", 6.0, 1}, {"music/alert back.ceol", 0, 2},
      {"music/blusey.ceol", 0, 2},    {"music/blusey2.ceol", 0, 2},
      {"music/level1.ceol", 0, 2},    {"music/level2.ceol", 0, 2},
      {"music/workfile.ceol", 0, 2},
  };
  for (const Case& c : cases) {
    auto song = ParseSong(Asset(c.file));
    ASSERT_TRUE(song.has_value()) << c.file << ": " << song.error().Text();
    EXPECT_EQ(song->channels, c.channels) << c.file;
    // A zero length skips the duration check. Otherwise the song must last the given seconds to
    // within 0.05 s.
    if (c.seconds > 0) {
      EXPECT_NEAR(static_cast<double>(song->Frames()) / kSampleRate, c.seconds, 0.05) << c.file;
    }
  }
}

}  // namespace
}  // namespace soundgen
