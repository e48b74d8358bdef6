/*
 * Exercises the filters directly on raw encodings from testing_support. Each Encoding filter is
 * called as a function, so no device or buffer is involved. The tables pin down rounding and
 * wrap-around, stereo mixing, Pan's match with VolumeBalance, and mono duplication. They also
 * cover the Unsupported texts for a sound without getters, and the manip helpers for reading,
 * writing and splitting samples.
 */
#include "tresk/audio/filter/filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "testing/audio.h"
#include "tresk/audio/manip/manip.h"

namespace tresk::audio::filter {
namespace {

using Raw = testing_support::RawEncoding;

// A sound that offers neither getter.
class Opaque final : public Audio {
 public:
  // Opaque derives only from Audio, so both dynamic_casts in Apply fail on it.
  vorn::Result<std::shared_ptr<Audio>> Copy() override { return nullptr; }
  Outcome Filter(const Filters&) override { return {}; }
  std::shared_ptr<Audio> MustCopy() override { return nullptr; }
  std::shared_ptr<Audio> MustFilter(const Filters&) override { return nullptr; }
  PlayHandoff Play() override { return nullptr; }
  std::chrono::nanoseconds PlayLength() override { return {}; }
  std::optional<vorn::Error> Stop() override { return std::nullopt; }
};

TEST(Volume, ScalesRoundsAndWraps) {
  struct Case {
    double mult;
    std::int16_t in, out;
  };
  // Wrap-around example: 2 × 20000 = 40000, which wraps to 40000 − 65536 = −25536.
  for (auto c : {Case{0.6, 1001, 601}, Case{0.6, -1001, -601}, Case{2, 20000, -25536},
                 Case{0.5, 3, 2}, Case{0.5, -3, -2}, Case{0, 12345, 0}}) {
    Raw r = Raw::Of16(1, {c.in});
    (*Volume(c.mult))(r);
    EXPECT_EQ(r.Samples()[0], c.out) << c.mult << " x " << c.in;
  }
}

TEST(Volume, LeavesOtherDepthsAndOddTailsAlone) {
  Raw r;
  r.bits = 8;
  r.data = {10, 20, 30};
  (*Volume(0.5))(r);
  EXPECT_EQ(r.data, (std::vector<std::uint8_t>{10, 20, 30}));
  // 500 is stored little-endian as F4 01. The stray byte 99 is not a whole sample, so it stays.
  Raw odd = Raw::Of16(1, {1000});
  odd.data.push_back(99);
  (*Volume(0.5))(odd);
  // Volume(0.5) turns the sample 1000 into 500, and the trailing 99 is untouched.
  EXPECT_EQ(odd.data, (std::vector<std::uint8_t>{0xF4, 0x01, 99}));
}

TEST(VolumeBalance, MixesTheSampleValues) {
  struct Case {
    double l, r;
    std::vector<std::int16_t> in, out;
  };
  // {4, 2} mixes to 3, so the left side gets 0.5 × 3 = 1.5, rounded to 2, and the right gets 3.
  // {-3, 0} mixes to -2, giving -2 and -1. Two -32768 samples still mix to -32768, because the sum
  // is taken in 32 bits.
  const std::vector<Case> cases = {
      {0.5, 1, {100, 100}, {50, 100}},
      {0.5, 1, {4, 2}, {2, 3}},
      // Opposite samples cancel; averaging their bytes apart gave +32640.
      {1, 1, {-1, 1}, {0, 0}},
      {1, 1, {-32768, -32768}, {-32768, -32768}},
      {1, 0.5, {-3, 0, 8, 8}, {-2, -1, 8, 4}},
  };
  for (const auto& c : cases) {
    Raw r = Raw::Of16(2, c.in);
    (*VolumeBalance(c.l, c.r))(r);
    EXPECT_EQ(r.Samples(), c.out) << c.l << "," << c.r;
  }
  // A mono sound fails VolumeBalance's channel check and keeps its samples.
  Raw mono = Raw::Of16(1, {4, 2});
  (*VolumeBalance(0.5, 1))(mono);
  EXPECT_EQ(mono.Samples(), (std::vector<std::int16_t>{4, 2}));
}

TEST(Pan, MatchesVolumeBalance) {
  struct Case {
    double f, l, r;
  };
  // Each row gives the VolumeBalance factors Pan should produce; f = -1 silences the right side.
  for (auto c : {Case{0.25, 0.75, 1}, Case{-1, 1, 0}, Case{1, 0, 1}, Case{-0.5, 1, 0.5}}) {
    // The 32767, 32767 frame checks that mixing at full scale gives the same result both ways.
    Raw a = Raw::Of16(2, {1000, -600, 32767, 32767});
    Raw b = a;
    (*Pan(c.f))(a);
    (*VolumeBalance(c.l, c.r))(b);
    EXPECT_EQ(a.data, b.data) << c.f;
  }
}

TEST(Pan, CentreAveragesEachFrame) {
  // Both 0 and NaN take the centre path.
  for (double f : {0.0, std::numeric_limits<double>::quiet_NaN()}) {
    Raw r = Raw::Of16(2, {-1, 1, 10, 20, 7, 7});
    (*Pan(f))(r);
    EXPECT_EQ(r.Samples(), (std::vector<std::int16_t>{0, 0, 15, 15, 7, 7}));
  }
  Raw eight;
  eight.bits = 8;
  // 8-bit bytes average as unsigned values: 0 and 255 give 127, and 100 and 101 give 100.
  eight.data = {0, 255, 100, 101};
  (*Pan(0))(eight);
  EXPECT_EQ(eight.data, (std::vector<std::uint8_t>{127, 127, 100, 100}));
  Raw mono = Raw::Of16(1, {5, 9});
  (*Pan(0))(mono);
  EXPECT_EQ(mono.Samples(), (std::vector<std::int16_t>{5, 9}));
}

TEST(AssertStereo, DuplicatesMonoSamples) {
  Raw r = Raw::Of16(1, {1, -2});
  (*AssertStereo())(r);
  EXPECT_EQ(r.channels, 2);
  EXPECT_EQ(r.Samples(), (std::vector<std::int16_t>{1, 1, -2, -2}));
  Raw s = Raw::Of16(2, {1, 2});
  (*AssertStereo())(s);
  EXPECT_EQ(s.Samples(), (std::vector<std::int16_t>{1, 2}));
  // Three bytes do not form whole samples; the last byte is still written twice.
  Raw partial;
  partial.channels = 1;
  partial.data = {1, 2, 3};
  (*AssertStereo())(partial);
  EXPECT_EQ(partial.data, (std::vector<std::uint8_t>{1, 2, 1, 2, 3, 3}));
}

TEST(Apply, ReportsUnsupportedKinds) {
  auto s = std::make_shared<Opaque>();
  auto [a, err] = LoopOn()->Apply(s);
  EXPECT_EQ(a, s);
  ASSERT_TRUE(err.has_value());
  // Each kind name in the text is followed by a space, as the two-name case below also shows.
  EXPECT_EQ(err->Text(), "Unsupported filters: Loop ");
  auto e = Volume(1)->Apply(s).Err;
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->Text(), "Unsupported filters: Encoding ");
  EXPECT_EQ(supports::Unsupported({"Pos", "Loop"}).Text(), "Unsupported filters: Pos Loop ");
}

TEST(Manip, SampleHelpers) {
  // FF FF reads as -1, and 01 80 reads as 0x8001, which is -32767.
  std::vector<std::uint8_t> b = {0xFF, 0xFF, 0x01, 0x80, 0x40};
  EXPECT_EQ(manip::GetInt16(b, 0), -1);
  EXPECT_EQ(manip::GetInt16(b, 2), -32767);
  // The expectations show that depth 3 yields 0 rather than a value.
  EXPECT_DOUBLE_EQ(manip::GetFloat64(b, 4, 1), 0.5);
  EXPECT_DOUBLE_EQ(manip::GetFloat64(b, 0, 2), -1.0 / 32768);
  EXPECT_EQ(manip::GetFloat64(b, 0, 3), 0);
  // Only the low 16 bits of 0x12345 are stored.
  manip::SetInt16(b, 0, 0x12345);
  EXPECT_EQ(manip::GetInt16(b, 0), 0x2345);
  // -0.5 is written as -16384, and NaN as 0.
  manip::SetInt16_f64(b, 0, -0.5);
  EXPECT_EQ(manip::GetInt16(b, 0), -16384);
  manip::SetInt16_f64(b, 0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(manip::GetInt16(b, 0), 0);
}

TEST(Manip, BytesToF64) {
  Raw r = Raw::Of16(2, {16384, -16384, 8192, 0});
  // One value is taken per frame from the channel given; each expected list ends with one extra 0.
  EXPECT_EQ(manip::BytesToF64(r.data, 2, 16, 0), (std::vector<double>{0.5, 0.25, 0}));
  EXPECT_EQ(manip::BytesToF64(r.data, 2, 16, 1), (std::vector<double>{-0.5, 0, 0}));
  r.data.resize(7);  // the last right sample cut in half
  EXPECT_EQ(manip::BytesToF64(r.data, 2, 16, 1), (std::vector<double>{-0.5, 0}));
  // Zero channels, or a depth without whole bytes, give only the single 0.
  EXPECT_EQ(manip::BytesToF64(r.data, 0, 16, 0), (std::vector<double>{0}));
  EXPECT_EQ(manip::BytesToF64(r.data, 2, 4, 0), (std::vector<double>{0}));
}

}  // namespace
}  // namespace tresk::audio::filter
