// test-label: concurrency
#include "trelo/structure/doodad/spawners.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <any>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "task/spawn.h"
#include "testing/poll.h"
#include "testing/tempdir.h"
#include "trelo/class/fonts.h"
#include "trelo/class/labels.h"
#include "trelo/effects/destructible.h"
#include "trelo/effects/pickup.h"
#include "trelo/effects/reactions.h"
#include "trelo/effects/special.h"
#include "trelo/effects/supply.h"
#include "trelo/structure/generation.h"
#include "trelo/structure/path/nodes.h"
#include "trelo/tile/catalogue.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/entities/entities.h"
#include "vorn/event/bus.h"
#include "vorn/render/compound.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/font.h"
#include "vorn/render/loader.h"
#include "vorn/render/primitives.h"
#include "vorn/render/sprite.h"
#include "vorn/render/text.h"
#include "vorn/timing/timing.h"

namespace trelo::structure::doodad {
namespace {

// Counts every global trigger of an event in n.
void countEvent(const std::string& event, std::atomic<int>& n) {
  vorn::event::GlobalBind(
      [&n](vorn::event::CID, const std::any&) {
        n.fetch_add(1);
        return vorn::event::ResultKeep;
      },
      event);
}

using testing_support::Eventually;

// A draw-stack level that keeps what was added to it, with the layer.
class recordingLevel : public vorn::render::Addable {
 public:
  struct added {
    std::shared_ptr<vorn::render::Renderable> r;
    std::int64_t layer;
  };
  std::shared_ptr<vorn::render::Renderable> Add(std::shared_ptr<vorn::render::Renderable> r,
                                                std::int64_t layer) override {
    std::lock_guard lock(mu);
    r->SetLayer(layer);
    adds.push_back({r, layer});
    return r;
  }
  std::shared_ptr<Addable> Copy() const override { return std::make_shared<recordingLevel>(); }
  void PreDraw() override {}
  void Replace(std::shared_ptr<vorn::render::Renderable>, std::shared_ptr<vorn::render::Renderable>,
               std::int64_t) override {}
  void draw(vorn::render::Image&, vorn::alg::intgeom::Point, std::int64_t, std::int64_t) override {}

  std::mutex mu;
  std::vector<added> adds;
};

// Writes a 16 by 16 picture under name in a folder of its own and loads it
// into the image cache, where the spawners find it.
void cacheImage(const std::string& name, std::int64_t w = 16, std::int64_t h = 16) {
  const testing_support::TempDir temp("doodad_spawners_test");
  const auto& dir = temp.Path();
  std::filesystem::create_directories((dir / name).parent_path());
  std::vector<unsigned char> px(static_cast<std::size_t>(w * h * 4), 200);
  const auto file = (dir / name).string();
  ASSERT_NE(stbi_write_png(file.c_str(), static_cast<int>(w), static_cast<int>(h), 4, px.data(),
                           static_cast<int>(w * 4)),
            0);
  ASSERT_TRUE(vorn::render::loadImage(dir.string(), name).has_value());
}

class Spawners : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static std::once_flag once;
    std::call_once(once, [] {
      task::Spawn(vorn::event::ResolvePending);
      cacheImage("16x16/crate.png");
      cacheImage("16x16/crate2.png");
      cacheImage("16x16/health_pickup.png");
    });
  }
  void SetUp() override {
    vorn::event::ResetBus();
    vorn::event::ResetEntities();
    vorn::collision::DefTree()->Clear();
    world = std::make_shared<recordingLevel>();
    vorn::render::SetDrawStack({vorn::render::NewHeap(false), vorn::render::NewHeap(false), world});
    path::ClearSupply();
    triggerChan.store(nullptr);
  }
  void TearDown() override { vorn::collision::DefTree()->Clear(); }

  // The space of the given label overlapping the middle of cell (x, y).
  static vorn::collision::SpacePtr at(std::int64_t x, std::int64_t y, vorn::collision::Label l) {
    return vorn::collision::HitLabel(
        vorn::collision::NewUnassignedSpace(16.0 * x + 4, 16.0 * y + 4, 8, 8), l);
  }

  std::shared_ptr<recordingLevel> world;
};

TEST_F(Spawners, OnlyTheTilesWithSpawnersHaveThem) {
  std::set<ID> tiles;
  for (const auto& [tile, f] : Functions()) {
    tiles.insert(tile);
    EXPECT_TRUE(f) << tile;
  }
  // The flag and fake parts never spawn anything.
  EXPECT_EQ(tiles, (std::set<ID>{DistillerTileID, BossTerminalTileID, BossScreenTileID,
                                 HealthPickupTileID, AmmoPickupTileID, CrateTileID, Crate2TileID,
                                 GreenEncoderTileID, BlueEncoderTileID, YellowEncoderTileID,
                                 PurpleEncoderTileID, SupplyTileID}));
  EXPECT_FALSE(Functions().contains(FlagTileID));
  EXPECT_FALSE(Functions().contains(CrateTileID + FakePartTileIDOffset));
}

TEST_F(Spawners, ACrateBreaksOnItsFifthHitAndIsCounted) {
  std::atomic<int> destroyed{0};
  countEvent("CrateDestroyed", destroyed);
  vorn::event::Settle();
  for (const ID tile : {CrateTileID, Crate2TileID}) {
    destroyed = 0;
    Functions().at(tile)(3, 4);
    const auto space = at(3, 4, class_::CrateLabel);
    ASSERT_NE(space, nullptr) << tile;
    EXPECT_EQ(space->GetX(), 48);
    EXPECT_EQ(space->GetY(), 64);
    auto crate = std::dynamic_pointer_cast<effects::Destructible>(space->GetCID().E());
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->GetMass(), tile == CrateTileID ? 50 : 45);
    for (int hit = 1; hit <= 4; ++hit) {
      effects::onHitDestructible(space->GetCID(), effects::OnHitPayload{class_::NormalLabel, 1});
    }
    EXPECT_EQ(crate->HitsLeft(), 1);
    EXPECT_NE(at(3, 4, class_::CrateLabel), nullptr);
    effects::onHitDestructible(space->GetCID(), effects::OnHitPayload{class_::NormalLabel, 1});
    EXPECT_TRUE(Eventually([&] { return destroyed.load() == 1; })) << tile;
    EXPECT_EQ(at(3, 4, class_::CrateLabel), nullptr);
  }
}

TEST_F(Spawners, TheDistillerBlocksItsBottomRowWithoutLabelOrEntity) {
  Functions().at(DistillerTileID)(2, 5);
  const auto hits = vorn::collision::Hits(vorn::collision::NewUnassignedSpace(0, 0, 200, 200));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->GetX(), 32);
  EXPECT_EQ(hits[0]->GetY(), 80);
  EXPECT_EQ(hits[0]->GetW(), 32);
  EXPECT_EQ(hits[0]->GetH(), 16);
  EXPECT_EQ(hits[0]->GetLabel(), -1);
  EXPECT_EQ(hits[0]->GetCID(), 0);
}

TEST_F(Spawners, AHealthPickupWithoutGlitter) {
  Functions().at(HealthPickupTileID)(1, 2);
  const auto space = at(1, 2, class_::PickupLabel);
  ASSERT_NE(space, nullptr);
  auto pickup = std::dynamic_pointer_cast<effects::Pickup>(space->GetCID().E());
  ASSERT_NE(pickup, nullptr);
  EXPECT_EQ(pickup->Bonus, 18);
  EXPECT_EQ(pickup->Effect(), nullptr);
  EXPECT_EQ(pickup->X(), 16);
  EXPECT_EQ(pickup->Y(), 32);
}

// Each ammunition pickup takes its kind from one draw of generation's own
// stream, in spawn order, and wears that kind's image; the process-wide
// generator plays no part.
TEST_F(Spawners, AmmunitionPickupsOfRandomKinds) {
  const std::vector<std::string> images = {"16x16/normal_pickup.png", "16x16/pierce_pickup.png",
                                           "16x16/smoke_pickup.png", "16x16/extinguish_pickup.png",
                                           "16x16/fire_pickup.png"};
  for (const auto& image : images) cacheImage(image);
  constexpr std::int64_t n = 40;
  SeedGeneration(11);
  std::vector<std::pair<std::int64_t, std::string>> want;
  for (std::int64_t i = 0; i < n; ++i) want.push_back(tools::firearms::RandomTypeOf(Uniform()));

  SeedGeneration(11);
  vorn::alg::Seed(99);
  for (std::int64_t i = 0; i < n; ++i) Functions().at(AmmoPickupTileID)(i % 8, 2 + i / 8);
  std::set<std::int64_t> kinds;
  for (std::int64_t i = 0; i < n; ++i) {
    const auto space = at(i % 8, 2 + i / 8, class_::PickupLabel);
    ASSERT_NE(space, nullptr) << i;
    auto pickup = std::dynamic_pointer_cast<effects::Pickup>(space->GetCID().E());
    ASSERT_NE(pickup, nullptr) << i;
    EXPECT_EQ(pickup->Bonus, want[i].first) << i;
    EXPECT_EQ(pickup->Effect(), nullptr) << i;
    EXPECT_EQ(pickup->X(), 16.0 * static_cast<double>(i % 8)) << i;
    EXPECT_EQ(pickup->Y(), 16.0 * static_cast<double>(2 + i / 8)) << i;
    const auto sprite = std::dynamic_pointer_cast<vorn::render::Sprite>(pickup->R);
    ASSERT_NE(sprite, nullptr) << i;
    EXPECT_EQ(sprite->GetRGBA(), vorn::render::LoadSprite(want[i].second)->GetRGBA()) << i;
    kinds.insert(pickup->Bonus);
  }
  EXPECT_EQ(kinds.size(), images.size());
}

TEST_F(Spawners, ASupplyStationOnlyWithItsSheet) {
  Functions().at(SupplyTileID)(3, 4);  // the sheet is not loaded: nothing, logged
  EXPECT_TRUE(path::SupplyNodes().empty());
  EXPECT_EQ(vorn::collision::DefTree()->Size(), 0);

  const testing_support::TempDir temp("doodad_spawners_test");
  const auto& dir = temp.Path();
  std::filesystem::create_directories(dir / "8x16");
  std::vector<unsigned char> px(16 * 16 * 4, 180);
  ASSERT_NE(stbi_write_png((dir / effects::SupplySheet).string().c_str(), 16, 16, 4, px.data(), 64),
            0);
  ASSERT_TRUE(vorn::render::LoadSheet(dir.string(), effects::SupplySheet, 8, 16, 0).has_value());
  Functions().at(SupplyTileID)(3, 4);
  EXPECT_EQ(path::SupplyNodes().size(), 1u);
  EXPECT_NE(vorn::collision::HitLabel(vorn::collision::NewUnassignedSpace(52, 100, 8, 8),
                                      class_::SupplyLabel),
            nullptr);
}

TEST_F(Spawners, TheBossScreenShowsTheTerminalsLeft) {
  if (!class_::Fonts()) {
    auto fonts = vorn::render::NewFontManager();
    (void)fonts->NewFont("terminalScreen", vorn::render::FontGenerator{.Size = 12});
    class_::SetFonts(fonts);
  }
  ASSERT_NE(class_::Fonts()->Get("terminalScreen"), nullptr);
  Terminals = 4;
  Functions().at(BossScreenTileID)(2, 3);
  std::shared_ptr<vorn::render::Text> text;
  std::shared_ptr<vorn::render::Renderable> box;
  std::int64_t textLayer = 0, boxLayer = 0;
  {
    std::lock_guard lock(world->mu);
    ASSERT_EQ(world->adds.size(), 2u);
    for (const auto& a : world->adds) {
      if (auto t = std::dynamic_pointer_cast<vorn::render::Text>(a.r)) {
        text = t;
        textLayer = a.layer;
      } else {
        box = a.r;
        boxLayer = a.layer;
      }
    }
  }
  ASSERT_NE(text, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(textLayer, 16 * 3 + 50);
  EXPECT_EQ(boxLayer, 16 * 3 + 49);
  EXPECT_EQ(text->GetX(), 56);
  EXPECT_EQ(text->GetY(), 72);
  EXPECT_EQ(box->GetX(), 36);
  EXPECT_EQ(box->GetY(), 52);
  EXPECT_EQ(text->Current(), "4");
  // The level scene counts down on its own task; the text follows without
  // being drawn again.
  task::Spawn([] { Terminals.fetch_sub(1); });
  EXPECT_TRUE(Eventually([&] { return text->Current() == "3"; }));
  Terminals = 4;
}

TEST_F(Spawners, AnEncoderHandlerSetsItsKeycardAtEveryHit) {
  std::mutex mu;
  std::vector<std::int64_t> keycards;
  vorn::event::GlobalBind(
      [&](vorn::event::CID, const std::any& payload) {
        std::lock_guard lock(mu);
        if (const auto* k = std::any_cast<std::int64_t>(&payload)) keycards.push_back(*k);
        return vorn::event::ResultKeep;
      },
      "PlayerKeycardSet");
  vorn::event::Settle();
  const auto handler = EncoderFunc(3);
  EXPECT_EQ(handler(vorn::event::CID(5), {}), vorn::event::ResultKeep);
  EXPECT_EQ(handler(vorn::event::CID(5), {}), vorn::event::ResultKeep);
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard lock(mu);
    return keycards.size() == 2;
  }));
  std::lock_guard lock(mu);
  EXPECT_EQ(keycards, (std::vector<std::int64_t>{3, 3}));
}

// A terminal as the level scene sees it: a registered solid whose picture is
// the compound of "inactive" and "active".
TEST_F(Spawners, OnlyAnActiveTerminalGoesDownWhenHit) {
  std::atomic<int> down{0};
  countEvent("TerminalDown", down);
  vorn::event::Settle();
  auto terminal = std::make_shared<vorn::entities::Solid>();
  auto picture = vorn::render::NewCompound(
      "inactive",
      {{"inactive", vorn::render::NewColorBox(32, 32, vorn::render::Color::RGBA(9, 9, 9, 255))},
       {"active", vorn::render::NewColorBox(32, 32, vorn::render::Color::RGBA(0, 200, 0, 255))}});
  terminal->R = picture;
  const vorn::event::CID id = terminal->Init();

  EXPECT_EQ(TerminalHit(id, {}), vorn::event::ResultKeep);
  // Armed from another task, as the level scene does.
  task::Spawn([picture] { (void)picture->Set("active"); });
  ASSERT_TRUE(Eventually([&] { return picture->Get() == "active"; }));
  for (int hit = 0; hit < 3; ++hit) EXPECT_EQ(TerminalHit(id, {}), vorn::event::ResultKeep);
  EXPECT_TRUE(Eventually([&] { return down.load() == 3; }));

  // Ids without a terminal picture change nothing.
  auto plain = std::make_shared<vorn::entities::Solid>();
  plain->R = vorn::render::NewColorBox(16, 16, vorn::render::Color::RGBA(1, 1, 1, 255));
  for (const vorn::event::CID other : {plain->Init(), vorn::event::CID(0), vorn::event::CID(999)}) {
    EXPECT_EQ(TerminalHit(other, {}), vorn::event::ResultKeep);
  }
  (void)picture->Set("inactive");
  EXPECT_EQ(TerminalHit(id, {}), vorn::event::ResultKeep);
  // A trigger runs on a task of its own: give stray ones time to arrive
  // before the count is checked (generous; a pass never depends on it).
  vorn::event::Trigger("TerminalDown");
  EXPECT_TRUE(Eventually([&] { return down.load() >= 4; }));
  EXPECT_EQ(down.load(), 4);
}

// The catalogue's pictures of terminals and encoders, built once per process.
void catalogueSpecials() {
  static std::once_flag once;
  std::call_once(once, [] {
    const testing_support::TempDir temp("doodad_spawners_specials");
    const auto& dir = temp.Path();
    for (const auto& [name, w, h] :
         std::vector<std::tuple<std::string, int, int>>{{"16x8/terminal_screen.png", 16, 16},
                                                        {"32x32/boss_terminal.png", 32, 32},
                                                        {"16x16/green_encoder.png", 16, 16},
                                                        {"16x16/blue_encoder.png", 16, 16},
                                                        {"16x16/yellow_encoder.png", 16, 16},
                                                        {"16x16/purple_encoder.png", 16, 16}}) {
      std::filesystem::create_directories((dir / name).parent_path());
      std::vector<unsigned char> px(static_cast<std::size_t>(w * h * 4), 150);
      ASSERT_NE(stbi_write_png((dir / name).string().c_str(), w, h, 4, px.data(), w * 4), 0);
    }
    ASSERT_TRUE(vorn::render::BatchLoad(dir.string()).has_value());
    tile::InitTiles();
  });
}

// An encoder hangs on the wall cell below its wall-hung tile, reports itself
// and sets its keycard at every hit; a terminal stands on its bottom row with
// its picture a row higher, reports itself and goes down only when armed.
TEST_F(Spawners, EncodersAndTerminalsInALiveScene) {
  catalogueSpecials();
  auto reports = std::make_shared<ReportQueue>();
  triggerChan.store(reports);
  std::mutex mu;
  std::vector<std::int64_t> keycards;
  std::atomic<int> down{0};
  vorn::event::GlobalBind(
      [&](vorn::event::CID, const std::any& payload) {
        std::lock_guard lock(mu);
        if (const auto* k = std::any_cast<std::int64_t>(&payload)) keycards.push_back(*k);
        return vorn::event::ResultKeep;
      },
      "PlayerKeycardSet");
  countEvent("TerminalDown", down);
  vorn::event::Settle();
  // A spawner has queued its report by the time it returns.
  const auto receive = [&] { return reports->TryRecv(); };

  const ID encoders[] = {GreenEncoderTileID, BlueEncoderTileID, YellowEncoderTileID,
                         PurpleEncoderTileID};
  for (std::int64_t k = 1; k <= 4; ++k) {
    const ID tile = encoders[k - 1];
    const std::int64_t x = 2 * k, y = 3;
    Functions().at(tile)(x, y);
    const auto r = receive();
    ASSERT_TRUE(r.has_value()) << tile;
    EXPECT_EQ(r->ID, tile);
    ASSERT_NE(r->Sd, nullptr);
    const auto& space = r->Sd->Space;
    EXPECT_EQ(space->GetPos(), std::make_pair(16.0 * x, 16.0 * y + 16));
    EXPECT_EQ(space->GetW(), 16);
    EXPECT_EQ(space->GetH(), 16);
    EXPECT_EQ(r->Sd->R->GetX(), 16.0 * x);
    EXPECT_EQ(r->Sd->R->GetY(), 16.0 * y + 16);
    vorn::event::Settle();  // the doodad's "onHit" binding takes effect
    static_cast<vorn::event::CID>(*r->Sd).Trigger("onHit", effects::OnHitPayload{23, 10});
    EXPECT_TRUE(Eventually([&] {
      std::lock_guard lock(mu);
      return keycards.size() == static_cast<std::size_t>(k);
    }));
  }
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(keycards, (std::vector<std::int64_t>{1, 2, 3, 4}));
  }

  Functions().at(BossTerminalTileID)(5, 6);
  const auto r = receive();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->ID, BossTerminalTileID);
  ASSERT_NE(r->Sd, nullptr);
  EXPECT_EQ(r->Sd->Space->GetPos(), std::make_pair(80.0, 96.0));
  EXPECT_EQ(r->Sd->Space->GetW(), 32);
  EXPECT_EQ(r->Sd->Space->GetH(), 16);
  const auto picture = std::dynamic_pointer_cast<vorn::render::Compound>(r->Sd->R);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetY(), 80);
  EXPECT_EQ(picture->Get(), "inactive");
  const vorn::event::CID id = *r->Sd;
  (void)picture->Set("active");  // armed, as the level scene does
  vorn::event::Settle();
  id.Trigger("onHit", effects::OnHitPayload{23, 10});
  EXPECT_TRUE(Eventually([&] { return down.load() == 1; }));
  (void)picture->Set("inactive");
  id.Trigger("onHit", effects::OnHitPayload{23, 10});
  // A stray "TerminalDown" from the unarmed hit would come before this one's.
  vorn::event::Trigger("TerminalDown");
  EXPECT_TRUE(Eventually([&] { return down.load() >= 2; }));
  EXPECT_EQ(down.load(), 2);
  triggerChan.store(nullptr);
}

// Reports of special doodads, as the level scene sees them on its queue.
class Reports : public testing::Test {
 protected:
  void SetUp() override {
    q = std::make_shared<ReportQueue>();
    triggerChan.store(q);
  }
  void TearDown() override {
    q->Close();
    triggerChan.store(nullptr);
    EXPECT_TRUE(Eventually([&] { return ended.load() == started; }));
  }

  // Starts a receiver of the running scene on a task of its own that takes
  // reports from q until it gets none; ended counts it once it has returned.
  void receiver() {
    ++started;
    task::Spawn([this, q = q, scene = vorn::timing::ClearDelayCh.Epoch()] {
      while (const auto r = q->Recv(scene)) {
        std::lock_guard lock(mu);
        got.push_back(r->ID);
      }
      ended.fetch_add(1);
    });
  }
  std::vector<ID> received() {
    std::lock_guard lock(mu);
    return got;
  }

  std::shared_ptr<ReportQueue> q;
  std::mutex mu;
  std::vector<ID> got;  // what the receivers took, in order
  int started = 0;
  std::atomic<int> ended{0};
};

TEST_F(Reports, AReceiverTakesEveryReportOnceInTheOrderMade) {
  // The level scene starts receiving only after the level is built: the
  // reports wait for it.
  const std::vector<ID> made = {BossTerminalTileID, BossTerminalTileID, GreenEncoderTileID,
                                PurpleEncoderTileID};
  for (const ID id : made) Report({nullptr, id});
  EXPECT_EQ(PendingReports(), 4);
  std::vector<ID> got;
  for (std::size_t i = 0; i < made.size(); ++i) {
    const auto r = q->Recv();
    ASSERT_TRUE(r.has_value());
    got.push_back(r->ID);
  }
  EXPECT_EQ(got, made);
  EXPECT_EQ(PendingReports(), 0);
  EXPECT_FALSE(q->TryRecv().has_value());
}

// A waiting report holds no task: a level's worth of them made where nobody
// receives leaves the pool as it was.
TEST_F(Reports, WaitingReportsHoldNoTask) {
  const std::size_t threads = task::PoolThreads();
  for (int i = 0; i < 500; ++i) Report({nullptr, BlueEncoderTileID});
  EXPECT_EQ(PendingReports(), 500);
  EXPECT_LE(task::PoolThreads(), threads + 8);  // other tests' stray tasks at most
}

// Outside boss levels nobody receives: at the scene's end every waiting
// report is dropped, every receiver waiting in the scene returns with none,
// and the next scene's receiver sees only the next scene's reports.
TEST_F(Reports, TheSceneEndDropsItsReportsAndReleasesItsReceivers) {
  for (int i = 0; i < 3; ++i) receiver();
  Report({nullptr, GreenEncoderTileID});
  ASSERT_TRUE(Eventually([&] { return received().size() == 1; }));
  // Receivers busy elsewhere: these wait in the queue.
  auto held = std::make_shared<ReportQueue>();
  triggerChan.store(held);
  for (const ID id : {BlueEncoderTileID, BossTerminalTileID, YellowEncoderTileID}) {
    Report({nullptr, id});
  }
  EXPECT_EQ(PendingReports(), 3);

  vorn::timing::ClearDelayCh.Broadcast();  // the scene loop's end of scene
  EXPECT_EQ(PendingReports(), 0);
  EXPECT_FALSE(held->TryRecv().has_value());
  EXPECT_TRUE(Eventually([&] { return ended.load() == 3; }));  // nothing left blocked
  EXPECT_EQ(received(), std::vector<ID>{GreenEncoderTileID});

  // The next scene.
  Report({nullptr, PurpleEncoderTileID});
  const auto r = held->Recv();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->ID, PurpleEncoderTileID);
  EXPECT_EQ(PendingReports(), 0);
  held->Close();
}

// Clear drops the waiting reports at once; later ones queue as before.
TEST_F(Reports, ClearDropsWhatWaits) {
  Report({nullptr, GreenEncoderTileID});
  Report({nullptr, BlueEncoderTileID});
  q->Clear();
  EXPECT_EQ(PendingReports(), 0);
  Report({nullptr, BossTerminalTileID});
  const auto r = q->TryRecv();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->ID, BossTerminalTileID);
}

// The scene may end before its receiver's task has begun to wait (the signal
// reaches only tasks waiting at that moment): such a receiver ends too, and
// leaves the next scene's reports alone.
TEST_F(Reports, AReceiverWhoseSceneEndsAtOnceEndsToo) {
  for (int round = 1; round <= 20; ++round) {
    receiver();
    vorn::timing::ClearDelayCh.Broadcast();
    Report({nullptr, GreenEncoderTileID});  // the next scene's
    ASSERT_TRUE(Eventually([&] { return ended.load() == round; })) << round;
    // Still there for the next scene's receiver.
    EXPECT_TRUE(q->TryRecv().has_value()) << round;
  }
  EXPECT_TRUE(received().empty());
}

TEST_F(Reports, ClosingTheQueueEndsReceiversAndDropsReports) {
  receiver();
  Report({nullptr, BossTerminalTileID});
  Report({nullptr, GreenEncoderTileID});
  ASSERT_TRUE(Eventually([&] { return received().size() == 2; }));
  receiver();  // both wait now
  Report({nullptr, BlueEncoderTileID});
  q->Close();
  EXPECT_EQ(PendingReports(), 0);
  EXPECT_TRUE(Eventually([&] { return ended.load() == 2; }));
  receiver();  // after the close: returns at once
  EXPECT_TRUE(Eventually([&] { return ended.load() == 3; }));
  Report({nullptr, BossTerminalTileID});
  EXPECT_EQ(PendingReports(), 0);
  EXPECT_TRUE(q->Closed());
  const auto r = received();
  ASSERT_GE(r.size(), 2u);
  EXPECT_LE(r.size(), 3u);  // the blue encoder only if a receiver took it before the close
  EXPECT_EQ(std::vector<ID>(r.begin(), r.begin() + 2),
            (std::vector<ID>{BossTerminalTileID, GreenEncoderTileID}));
}

TEST_F(Reports, WithoutAQueueAReportIsDropped) {
  triggerChan.store(nullptr);
  Report({nullptr, BossTerminalTileID});
  EXPECT_EQ(PendingReports(), 0);
  EXPECT_FALSE(q->TryRecv().has_value());
}

// Spawners on several tasks report while receivers take: every report made
// is received exactly once, and at the scene's end nothing is left waiting.
TEST_F(Reports, ManyReportersAndReceivers) {
  constexpr int reporters = 4, each = 300;
  auto reported = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < 3; ++i) receiver();
  for (int t = 0; t < reporters; ++t) {
    task::Spawn([t, reported] {
      for (int i = 0; i < each; ++i) {
        Report({nullptr, static_cast<ID>(t * each + i)});
        reported->fetch_add(1);
      }
    });
  }
  ASSERT_TRUE(Eventually([&] { return reported->load() == reporters * each; }));
  ASSERT_TRUE(
      Eventually([&] { return received().size() == static_cast<std::size_t>(reporters * each); }));
  vorn::timing::ClearDelayCh.Broadcast();
  EXPECT_TRUE(Eventually([&] { return ended.load() == 3; }));
  const auto r = received();
  EXPECT_EQ(std::set<ID>(r.begin(), r.end()).size(), r.size());
  EXPECT_EQ(PendingReports(), 0);
}

}  // namespace
}  // namespace trelo::structure::doodad
