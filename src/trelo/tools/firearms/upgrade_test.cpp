// test-label: unit
#include "trelo/tools/firearms/upgrade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "trelo/class/labels.h"
#include "trelo/tools/firearms/fixture_test.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/render/golden.h"
#include "vorn/render/sprite.h"

namespace trelo::tools::firearms {
namespace {

namespace c = class_;

// Builds the prototypes before each test; proto reads the prototype of one kind.
class UpgradeTest : public testing::FirearmTest {
 protected:
  void SetUp() override {
    FirearmTest::SetUp();
    InitFirearms();
  }

  static const Upgrade& proto(Label kind) { return *Upgrades()[static_cast<std::size_t>(kind)]; }

  // A pistol with known stats.
  static Firearm pistol() {
    // Stats chosen so each upgrade's effect is plain: damage 7 + 5 = 12, spread 1 and delay 1
    // halve to 0, volume 3 - 1.5 = 1.5.
    Firearm f = NewPistol();
    f.Damage = 7;
    f.Spread = 1;
    f.Delay = 1;
    f.Volume = 3;
    f.AmmoTypes = std::make_shared<LabelSet>(std::initializer_list<Label>{c::NormalLabel});
    f.AmmoType = c::NormalLabel;
    return f;
  }
};

// Applies the five kinds in all 5! = 120 orders, each on a fresh pistol, and expects the same
// stats from every order.
TEST_F(UpgradeTest, FiveUpgradesInEveryOrder) {
  std::array<Label, 5> order = {ScopeUpgrade, StockUpgrade, TreloMagazineUpgrade, CylinderUpgrade,
                                SilencerUpgrade};
  int orders = 0;
  do {
    Firearm f = pistol();
    for (Label k : order) ASSERT_TRUE(f.AddUpgrade(proto(k))) << k;
    EXPECT_EQ(f.Damage, 12);
    EXPECT_EQ(f.Spread, 0);
    EXPECT_EQ(f.Delay, 0);
    EXPECT_EQ(f.AmmoTypes->Labels(), (std::vector<Label>{c::NormalLabel, c::TreloLabel}));
    // The trelo magazine only adds an accepted kind; the selected kind stays normal.
    EXPECT_EQ(f.AmmoType, c::NormalLabel);
    EXPECT_DOUBLE_EQ(f.Volume, 1.5);
    // The icons in the order applied, each the firearm's own copy.
    const auto applied = f.Upgrades->Items();
    ASSERT_EQ(applied.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      const Upgrade& p = proto(order[i]);
      EXPECT_EQ(applied[i]->fn, p.fn);
      EXPECT_EQ(applied[i]->X(), p.X());
      EXPECT_EQ(applied[i]->Y(), p.Y());
      // The stored upgrade keeps the prototype's function and offset but holds its own icon copy.
      EXPECT_NE(applied[i]->R, p.R);
    }
    // A second of any kind is refused and changes nothing.
    for (Label k : order) EXPECT_FALSE(f.AddUpgrade(proto(k))) << k;
    EXPECT_EQ(f.Damage, 12);
    EXPECT_DOUBLE_EQ(f.Volume, 1.5);
    EXPECT_EQ(f.Upgrades->Len(), 5u);
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 120);
}

// Spread 9 halves to 4 and delay 3 to 1 by integer division toward zero; the shared force value is
// left as it was.
TEST_F(UpgradeTest, HalvingRoundsTowardZeroAndForceStays) {
  Firearm f = pistol();
  f.Spread = 9;
  f.Delay = 3;
  const double force = f.force->load();
  EXPECT_TRUE(AddStock(f));
  EXPECT_TRUE(EnhanceCylinder(f));
  EXPECT_EQ(f.Spread, 4);
  EXPECT_EQ(f.Delay, 1);
  EXPECT_FALSE(AddStock(f));  // refused though the spread could still change
  EXPECT_EQ(f.Spread, 4);
  EXPECT_EQ(f.force->load(), force);
}

TEST_F(UpgradeTest, TheKnifeAndTheEmptyFirearmRefuseUpgrades) {
  for (Firearm f : {NewKnife(), NoFirearm()}) {
    SCOPED_TRACE(f.Name);
    // Both have null sets, so AddUpgrade returns false at its first check and no kind is applied.
    for (Label k = 0; k < UpgradeKinds; ++k) EXPECT_FALSE(f.AddUpgrade(proto(k))) << k;
    EXPECT_EQ(f.Damage, 0);
    EXPECT_EQ(f.Upgraded, nullptr);
    EXPECT_EQ(f.Upgrades, nullptr);
    EXPECT_EQ(f.AmmoTypes, nullptr);
  }
}

TEST_F(UpgradeTest, CopiesShareSetsListAndForceButNotStats) {
  Firearm a = pistol();
  // b is a copy of a: the Upgraded set, Upgrades list, AmmoTypes set and force are shared
  // pointers, while Damage and AmmoType belong to each copy. So b's scope leaves a's damage at 7
  // yet makes a refuse a scope, and a's magazine adds trelo to b's accepted kinds.
  Firearm b = a;
  EXPECT_TRUE(b.AddUpgrade(proto(ScopeUpgrade)));
  EXPECT_EQ(b.Damage, 12);
  EXPECT_EQ(a.Damage, 7);
  EXPECT_TRUE(a.Upgraded->Has(ScopeUpgrade));
  EXPECT_EQ(a.Upgrades->Len(), 1u);
  EXPECT_FALSE(a.AddUpgrade(proto(ScopeUpgrade)));
  EXPECT_TRUE(a.AddUpgrade(proto(TreloMagazineUpgrade)));
  EXPECT_TRUE(b.AmmoTypes->Has(c::TreloLabel));
  a.force->store(99);
  EXPECT_EQ(b.force->load(), 99);
  b.AmmoType = c::PierceLabel;
  EXPECT_EQ(a.AmmoType, c::NormalLabel);
}

TEST_F(UpgradeTest, PrototypesAndTheirIcons) {
  const struct {
    Label kind;
    const char* golden;
    double x, y;
    UpgradeFunc fn;
  } cases[] = {{ScopeUpgrade, "upgrade_scope", 5, 5, AddScope},
               {StockUpgrade, "upgrade_stock", 5, 40, AddStock},
               {TreloMagazineUpgrade, "upgrade_trelo_magazine", 40, 40, AddTrelo},
               {CylinderUpgrade, "upgrade_cylinder", 20, 20, EnhanceCylinder},
               {SilencerUpgrade, "upgrade_silencer", 40, 5, AddSilencer}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.golden);
    // Each prototype's icon offset, function and icon picture, the picture against a golden image.
    const Upgrade& u = proto(k.kind);
    EXPECT_EQ(u.X(), k.x);
    EXPECT_EQ(u.Y(), k.y);
    EXPECT_EQ(u.fn, k.fn);
    ASSERT_NE(u.R, nullptr);
    ASSERT_NE(u.R->GetRGBA(), nullptr);
    vorn::render::testing::ExpectGolden(*u.R->GetRGBA(), k.golden);
  }
  // Each offset has storage of its own, and so has every copy.
  EXPECT_NE(proto(TreloMagazineUpgrade).Xp(), proto(CylinderUpgrade).Xp());
  Upgrade copy = proto(ScopeUpgrade).Copy();
  // Moving the copy's offset and icon leaves the prototype at x 5 and its icon at x 0.
  copy.ShiftX(100);
  copy.R->SetPos(3, 4);
  EXPECT_EQ(proto(ScopeUpgrade).X(), 5);
  EXPECT_EQ(proto(ScopeUpgrade).R->GetX(), 0);
  EXPECT_EQ(copy.fn, AddScope);
}

TEST_F(UpgradeTest, TwoPickupsOfAKindShareOnePicture) {
  // Two pickups of one kind share one renderable, so its position is that of the later pickup, 64.
  auto a = NewUpgrade(16, 16, StockUpgrade);
  auto b = NewUpgrade(64, 32, StockUpgrade);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->Bonus, UpgradeBonus);
  EXPECT_EQ(a->Effect(), nullptr);  // no shine
  EXPECT_EQ(std::any_cast<std::shared_ptr<const Upgrade>>(a->Payload), Upgrades()[StockUpgrade]);
  EXPECT_EQ(a->R, b->R);
  EXPECT_EQ(a->R, LoadedImages()->upgradePickupRenderables[StockUpgrade]);
  EXPECT_EQ(a->R->GetX(), 64);  // where the later one lies

  // The world level holds the picture twice and draws it, then drops both
  // entries once either pickup is collected.
  vorn::render::Image frame(128, 64);
  vorn::render::PreDraw();
  vorn::render::GlobalDrawStack()->Draw(frame, {0, 0}, 128, 64);
  EXPECT_NE(frame.RGBAAt(72, 40)[3], 0);
  // Destroying one pickup takes the shared picture off the draw stack for both, leaving the other
  // pickup undrawn.
  a->Destroy();
  EXPECT_EQ(b->R->GetLayer(), vorn::render::UndrawnLayer);
  vorn::render::Image after(128, 64);
  vorn::render::PreDraw();
  vorn::render::GlobalDrawStack()->Draw(after, {0, 0}, 128, 64);
  EXPECT_EQ(after.RGBAAt(72, 40)[3], 0);

  // Kinds below 0 or from UpgradeKinds on give null.
  EXPECT_EQ(NewUpgrade(0, 0, -1), nullptr);
  EXPECT_EQ(NewUpgrade(0, 0, UpgradeKinds), nullptr);
}

}  // namespace
}  // namespace trelo::tools::firearms
