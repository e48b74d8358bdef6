/*
 * Tests the sound cache, batch loading, playback through fonts, the positional filter and the font
 * manager against an offline device whose Render returns mixed stereo samples. Each test writes
 * small WAV files into a temporary folder made in SetUp and removed in TearDown. The cache is
 * process-wide and never cleared, so each test uses file names no other test uses; a sound cached
 * by one test then cannot answer another test's lookup. Playback tests wait for a play's outcome
 * before rendering, except where Play hands back no outcome.
 */
#include "vorn/audio/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "testing/audio.h"
#include "tresk/audio/filter/filter.h"
#include "vorn/audio/pos.h"
#include "vorn/audio/testsounds.h"
#include "vorn/dlog/dlog.h"

namespace vorn::audio {
namespace {

using testing_support::GrowthOverPlays;
using testing_support::kMeasurableMemory;
using testing_support::OfflineDevice;

// Blocks until the play reports, then gives its error or nullopt.
std::optional<Error> outcome(const tresk::audio::PlayHandoff& h) {
  return *h->Recv();
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OfflineDevice();
    dir = testing::TempFolder("cache");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(AudioTest, LoadCachesByBareName) {
  testing::WriteWav(dir / "Hit.WAV", 1, {1, 2});
  auto a = Load(dir.string(), "Hit.WAV");
  ASSERT_TRUE(a.has_value()) << a.error().Text();
  EXPECT_EQ(*(*a)->GetChannels(), 1);
  // A different directory still returns the first sound, because lookups go by the bare name;
  // nothing is opened in "elsewhere".
  auto again = Load("elsewhere", "Hit.WAV");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *a);
  EXPECT_EQ(*GetSound("Hit.WAV"), *a);
}

TEST_F(AudioTest, LoadRefusesOtherEndings) {
  // "ab" is shorter than four characters, so the error shows the whole name as its ending.
  for (const std::string name : {"notes.txt", "ab"}) {
    std::ofstream(dir / name) << "x";
    auto a = Load(dir.string(), name);
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error().Text(), "Unsupported file ending " + (name == "ab" ? name : ".txt"));
  }
  // Opening the file fails first, so the ending check is never reached.
  EXPECT_FALSE(Load(dir.string(), "absent.wav").has_value());
}

TEST_F(AudioTest, BatchLoadSkipsFoldersAndOtherFiles) {
  testing::WriteWav(dir / "a.wav", 2, {1, 2});
  std::ofstream(dir / "notes.txt") << "x";
  std::filesystem::create_directory(dir / "sub.wav");
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(BatchLoad(dir.string()).has_value());
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Two spaces, because the log text ends in a space and the name follows as a separate argument.
  EXPECT_NE(out.find("Unsupported file ending for batchLoad:  notes.txt"), std::string::npos);
  EXPECT_TRUE(GetSound("a.wav").has_value());
  // sub.wav is a folder, so it is skipped and never cached despite its ending.
  EXPECT_FALSE(GetSound("sub.wav").has_value());
}

TEST_F(AudioTest, BatchLoadStopsAtAFailingFile) {
  testing::WriteWav(dir / "a1.wav", 2, {1, 2});
  // Only the four-byte tag, so decoding fails. a1 stays cached, and c1 is never reached when the
  // entries come in name order.
  std::ofstream(dir / "b1.wav") << "RIFF";
  testing::WriteWav(dir / "c1.wav", 2, {1, 2});
  EXPECT_TRUE(BatchLoad(dir.string()).has_value());
  EXPECT_TRUE(GetSound("a1.wav").has_value());
  EXPECT_FALSE(GetSound("c1.wav").has_value());
  // A folder that does not exist fails when its directory is read.
  EXPECT_TRUE(BatchLoad((dir / "missing").string()).has_value());
}

TEST_F(AudioTest, DamagedSoundsAreNamedAndCacheNothing) {
  testing::WriteWav(dir / "a2.wav", 2, {1, 2});
  // The length is given because the header holds NUL bytes that would end a plain C string. The
  // file stops right after the fmt tag, so decoding runs out of bytes.
  std::ofstream(dir / "b2.wav", std::ios::binary) << std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
  dlog::SetDebugLevel(dlog::ERROR);
  ::testing::internal::CaptureStdout();
  auto err = BatchLoad(dir.string());
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->Text(), "unexpected EOF");
  EXPECT_NE(out.find("b2.wav: unexpected EOF"), std::string::npos) << out;
  EXPECT_TRUE(GetSound("a2.wav").has_value());
  EXPECT_FALSE(GetSound("b2.wav").has_value());

  // Any mp3 decoding error is accepted; the test checks only that it has text and that nothing is
  // cached.
  std::ofstream(dir / "c2.mp3", std::ios::binary) << "ID3 but nothing more";
  auto mp3 = Load(dir.string(), "c2.mp3");
  ASSERT_FALSE(mp3.has_value());
  EXPECT_FALSE(mp3.error().Text().empty());
  EXPECT_FALSE(GetSound("c2.mp3").has_value());
}

TEST_F(AudioTest, GetSoundsNeedsEveryName) {
  testing::WriteWav(dir / "g.wav", 2, {1, 2});
  ASSERT_TRUE(Load(dir.string(), "g.wav").has_value());
  auto none = GetSounds({});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Text(), "Zero input filenames");
  auto some = GetSounds({"g.wav", "missing.wav"});
  ASSERT_FALSE(some.has_value());
  EXPECT_EQ(some.error(), vornerr::NotLoadedError());
  // A name may repeat, and each occurrence gets its own entry.
  auto both = GetSounds({"g.wav", "g.wav"});
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->size(), 2u);
}

TEST_F(AudioTest, DefPlayPlaysUnfiltered) {
  testing::WriteWav(dir / "d.wav", 2, {300, -300});
  ASSERT_TRUE(Load(dir.string(), "d.wav").has_value());
  EXPECT_FALSE(DefPlay("d.wav").has_value());
  // The play runs on a task of its own; the voice shows up shortly.
  for (int i = 0; i < 5000 && OfflineDevice().Voices() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One stereo frame with the samples as written, since the default font has no filters. The loop
  // above polls up to 5000 one-millisecond sleeps because DefPlay returns before the voice exists.
  EXPECT_EQ(OfflineDevice().Render(1), (std::vector<std::int16_t>{300, -300}));
  auto err = DefPlay("nothere.wav");
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->Text(), "File not loaded");
}

TEST_F(AudioTest, PlayFiltersACopyThroughTheFont) {
  testing::WriteWav(dir / "f.wav", 2, {1000, -1000});
  auto data = Load(dir.string(), "f.wav");
  auto f = font::New();
  f->Filter({tresk::audio::filter::Volume(0.5)});
  auto s = New(f, *data);
  EXPECT_FALSE(outcome(s->Play()).has_value());
  // Volume 0.5 halves 1000 to 500. The second frame is silence because the sound has only one
  // frame.
  EXPECT_EQ(OfflineDevice().Render(2), (std::vector<std::int16_t>{500, -500, 0, 0}));
  // The cached bytes still start with the low byte of 1000, so the filter worked on a copy.
  EXPECT_EQ((*data)->GetData()->at(0), 1000 & 0xFF);
  // Replaces the font's filters: the next play is at full volume and loops, so both rendered
  // frames repeat the sound.
  f->Filter({tresk::audio::filter::LoopOn()});
  EXPECT_FALSE(outcome(s->Play()).has_value());
  EXPECT_EQ(OfflineDevice().Render(2), (std::vector<std::int16_t>{1000, -1000, 1000, -1000}));
  // Stops the looping copy remembered by the last Play, after which the device renders silence.
  EXPECT_FALSE(s->Stop().has_value());
  EXPECT_EQ(OfflineDevice().Render(1), (std::vector<std::int16_t>{0, 0}));
}

TEST_F(AudioTest, CopyFollowsTheSameCells) {
  testing::WriteWav(dir / "c.wav", 2, {1, 1});
  auto x = physics::NewCell(1);
  auto y = physics::NewCell(2);
  auto s = New(DefFont, *Load(dir.string(), "c.wav"), x, y);
  auto c = s->Copy();
  ASSERT_TRUE(c.has_value());
  auto* pos = dynamic_cast<SupportsPos*>(c->get());
  ASSERT_NE(pos, nullptr);
  // The copy shares the cell with the original, so a store through x shows in the copy.
  x->store(40);
  EXPECT_EQ(pos->GetX()->load(), 40);
  EXPECT_EQ(pos->GetY(), y);
  auto one = New(DefFont, *GetSound("c.wav"), x);
  EXPECT_EQ(one->GetX(), x);
  // Only x is given, so y stays null.
  EXPECT_EQ(one->GetY(), nullptr);
}

TEST(Ears, PanAndVolumeAroundTheListener) {
  // The listener is at (100, 100). The cases fit a pan of dx/320 kept within -1..1 and a volume of
  // 1 - distance/500 floored at 0. For example, x=420 gives a pan of 320/320 = 1 and a volume of 1
  // - 320/500 = 0.36, and x=-60 gives -160/320 = -0.5 and 0.68.
  Ears ears{physics::NewCell(100), physics::NewCell(100), 320, 500};
  struct Case {
    double x, y, pan, volume;
  };
  for (auto c : {Case{420, 100, 1, 0.36}, Case{-60, 100, -0.5, 0.68}, Case{100, 700, 0, 0},
                 Case{1100, 100, 1, 0}, Case{100, 100, 0, 1}}) {
    EXPECT_DOUBLE_EQ(ears.CalculatePan(c.x), c.pan) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(ears.CalculateVolume(physics::NewVector(c.x, c.y)), c.volume)
        << c.x << "," << c.y;
  }
  // A width of 0 with the sound on the listener divides 0 by 0, so the pan is NaN.
  Ears narrow{physics::NewCell(5), physics::NewCell(0), 0, 1};
  EXPECT_TRUE(std::isnan(narrow.CalculatePan(5)));
}

TEST_F(AudioTest, PosFilterPansAndAttenuates) {
  testing::WriteWav(dir / "p.wav", 1, {1000});
  auto ears = std::make_shared<Ears>(Ears{physics::NewCell(100), physics::NewCell(100), 320, 500});
  auto f = font::New();
  f->Filter({PosFilter(ears)});
  struct Case {
    double x;
    std::optional<double> y;
    std::vector<std::int16_t> heard;
  };
  // A mono sample of 1000 is heard as left then right. Pan 1 at volume 0.36 puts all 360 on the
  // right; pan -0.5 at volume 0.68 keeps 680 on the left and halves the right to 340.
  const std::vector<Case> cases = {
      {420, 100, {0, 360}},            // right, 320 away
      {-60, 100, {680, 340}},          // half left, 160 away
      {420, std::nullopt, {0, 1000}},  // panned, volume kept
      {100, 700, {0, 0}},              // beyond the silence radius
  };
  for (const auto& c : cases) {
    auto s = New(f, *Load(dir.string(), "p.wav"), physics::NewCell(c.x),
                 c.y ? physics::NewCell(*c.y) : nullptr);
    EXPECT_FALSE(outcome(s->Play()).has_value());
    EXPECT_EQ(OfflineDevice().Render(1), c.heard) << c.x;
  }
  // Without position the sound is only made stereo.
  auto plain = New(f, *GetSound("p.wav"));
  EXPECT_FALSE(outcome(plain->Play()).has_value());
  // Without cells, the filter still turns the mono sound into two equal channels.
  EXPECT_EQ(OfflineDevice().Render(1), (std::vector<std::int16_t>{1000, 1000}));
}

TEST_F(AudioTest, PosFilterNeedsPositionGetters) {
  testing::WriteWav(dir / "u.wav", 2, {10, 10});
  auto data = Load(dir.string(), "u.wav");
  auto ears = std::make_shared<Ears>(Ears{physics::NewCell(0), physics::NewCell(0), 1, 1});
  // A copy of the bare data offers no position getters, so the filter is refused and the sound is
  // returned unchanged with the error.
  auto copy = (*data)->Copy();
  ASSERT_TRUE(copy.has_value());
  auto [same, err] = (*copy)->Filter({PosFilter(ears)});
  EXPECT_EQ(same, *copy);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->Text(), "Unsupported filters: Pos ");
  auto viaFont = font::New();
  viaFont->Filter({PosFilter(ears)});
  // A font::Audio, rather than this engine's Audio, lacks the getters too, so the play fails with
  // the same error.
  auto bound = std::make_shared<font::Audio>(viaFont, *data);
  auto failed = outcome(bound->Play());
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->Text(), "Unsupported filters: Pos ");
}

TEST_F(AudioTest, ManyPositionalPlaysKeepMemoryFlat) {
  // 4410 stereo frames of constant samples, rendered whole after each play.
  testing::WriteWav(dir / "m.wav", 2, std::vector<std::int16_t>(2 * 4410, 100));  // 0.1 s
  auto ears = std::make_shared<Ears>(Ears{physics::NewCell(0), physics::NewCell(0), 320, 500});
  auto f = font::New();
  f->Filter({PosFilter(ears)});
  auto s = New(f, *Load(dir.string(), "m.wav"), physics::NewCell(10), physics::NewCell(10));
  auto playOnce = [&] {
    ASSERT_FALSE(outcome(s->Play()).has_value());
    OfflineDevice().Render(4410);
  };
  // The test runs only where the allocator's memory can be measured.
  if (!kMeasurableMemory) GTEST_SKIP() << "memory held in quarantine";
  // Each play makes two copies, and the memory growth over many plays must stay under 20 MiB.
  EXPECT_LT(GrowthOverPlays(playOnce), 20u * 1024 * 1024);
}

TEST(FontManager, DefAndReplacement) {
  auto m = NewSoundFontManager();
  auto def = m->Get("def");
  ASSERT_NE(def, nullptr);
  // The "def" font starts with no filters.
  EXPECT_TRUE(def->Filters()->empty());
  EXPECT_EQ(m->Get("game"), nullptr);
  auto other = font::New();
  // Filing under an existing name replaces the font filed there.
  m->NewFont("def", other);
  EXPECT_EQ(m->Get("def"), other);
}

}  // namespace
}  // namespace vorn::audio
