/*
 * Tests that SetMass refuses every value that is not above zero and keeps the old mass. It checks
 * Push against a table of masses and forces, and checks that a force vector's offsets and a plain
 * vector's zero force do not move a body. Each Body starts with delta (1,1), so an unmoved body
 * reads back (1,1).
 */
#include "vorn/physics/mass.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorn::physics {
namespace {

struct Body : Pushable {
  Vector delta = NewVector(1, 1);
  Mass mass;
  explicit Body(double m) : mass(m) {}
  Vector GetDelta() override { return delta; }
  double GetMass() const override { return mass.GetMass(); }
};

TEST(MassTest, SetMass) {
  Mass m(5);
  // ImmovableMass is refused here, though Push accepts a body that already has it.
  for (double bad : {0.0, -1.0, ImmovableMass, std::nan("")}) {
    const auto r = m.SetMass(bad);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), "Tried to set mass 0 or below");
    EXPECT_EQ(m.GetMass(), 5);
  }
  EXPECT_TRUE(m.SetMass(2).has_value());
  EXPECT_EQ(m.GetMass(), 2);
}

TEST(MassTest, Push) {
  struct Case {
    const char* name;
    double mass;
    ForceVector force;
    bool ok;
    double dx, dy;  // expected delta afterwards
  };
  // For "heavier moves less", force 10 on mass 10 gives 1 along (0,−1), so (1,1) becomes (1,0).
  // For a zero-length force vector, the expected delta stays at (1,1).
  const Case cases[] = {
      {"force over mass", 2, ForceVector(NewVector(3, 4), 10), true, 4, 5},
      {"heavier moves less", 10, ForceVector(NewVector(0, -2), 10), true, 1, 0},
      {"zero length moves nothing", 2, ForceVector(NewVector(0, 0), 10), true, 1, 1},
      {"immovable", ImmovableMass, ForceVector(NewVector(3, 4), 10), true, 1, 1},
      {"mass 0", 0, ForceVector(NewVector(3, 4), 10), false, 1, 1},
      {"negative mass", -1, ForceVector(NewVector(3, 4), 10), false, 1, 1},
      {"NaN mass", std::nan(""), ForceVector(NewVector(3, 4), 10), false, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Body b(c.mass);
    const auto r = Push(c.force, b);
    EXPECT_EQ(r.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.error().Text(), "Pushed an object with invalid mass");
    }
    // The delta must also stay at (1,1) on every failed push.
    const auto [x, y] = b.delta.GetPos();
    EXPECT_DOUBLE_EQ(x, c.dx);
    EXPECT_DOUBLE_EQ(y, c.dy);
  }
}

TEST(MassTest, PushDropsForceOffsetsAndPlainVectorsHaveNoForce) {
  Body b(1);
  const Vector offset(NewCell(0), NewCell(2), 100, 0);
  // Force 3 on mass 1 along (0,2) normalized to (0,1) adds (0,3), giving (1,4). The offset
  // arguments 100 and 0 do not affect the direction.
  EXPECT_TRUE(Push(ForceVector(offset, 3), b).has_value());
  EXPECT_DOUBLE_EQ(b.delta.X(), 1);
  EXPECT_DOUBLE_EQ(b.delta.Y(), 4);
  // A plain vector pushes with force 0.
  EXPECT_TRUE(Push(NewVector(5, 5), b).has_value());
  // The delta is still (1,4) from the push above.
  EXPECT_DOUBLE_EQ(b.delta.X(), 1);
  EXPECT_DOUBLE_EQ(b.delta.Y(), 4);
}

}  // namespace
}  // namespace vorn::physics
