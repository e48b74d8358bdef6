// test-label: concurrency
#include "vorn/physics/vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"

namespace vorn::physics {
namespace {

// Checks the stored values, offsets not added.
void expectPos(const Vector& v, double x, double y) {
  const auto [sx, sy] = v.GetPos();
  EXPECT_DOUBLE_EQ(sx, x);
  EXPECT_DOUBLE_EQ(sy, y);
}

TEST(VectorTest, OffsetsDetachAndCopy) {
  // Stored (10, 20) with offsets (5, -5), so X and Y are both 15.
  const Vector v(NewCell(10), NewCell(20), 5, -5);
  EXPECT_EQ(v.X(), 15);
  EXPECT_EQ(v.Y(), 15);
  EXPECT_EQ(v.GetX(), 15);
  EXPECT_EQ(v.GetY(), 15);
  expectPos(v, 10, 20);

  // Detach bakes the offsets in: new cells at (15, 15).
  const Vector d = v.Detach();
  expectPos(d, 15, 15);
  EXPECT_EQ(d.X(), 15);
  EXPECT_NE(d.Xp(), v.Xp());

  const Vector c = v.Copy();
  expectPos(c, 10, 20);
  EXPECT_EQ(c.X(), 10);
  EXPECT_NE(c.Xp(), v.Xp());

  // Copies of the value share the cells.
  Vector same = v;
  // Stored becomes (1, 2), so v reads 1 + 5 and 2 - 5.
  same.SetPos(1, 2);
  EXPECT_EQ(v.X(), 6);
  EXPECT_EQ(v.Y(), -3);
}

TEST(VectorTest, UnownedSharesCellsWithoutHoldingThem) {
  const Vector v(NewCell(10), NewCell(20), 5, -5);
  // Reference count before Unowned; neither u nor its copy may raise it.
  const long held = v.Xp().use_count();
  Vector u = v.Unowned();
  const Vector copied = u;
  EXPECT_EQ(v.Xp().use_count(), held);
  EXPECT_EQ(v.Yp().use_count(), held);
  EXPECT_EQ(u.Xp().get(), v.Xp().get());
  EXPECT_EQ(u.Yp().get(), v.Yp().get());
  EXPECT_EQ(copied.X(), 15);
  EXPECT_EQ(copied.Y(), 15);
  // Writes through it reach every vector over the cells, and back.
  u.Add(NewVector(1, 2));
  expectPos(v, 11, 22);
  // Vec() returns a copy over the same cells: stored x goes from 11 to 15, so copied.X() is 15 +
  // 5.
  v.Vec().ShiftX(4);
  EXPECT_EQ(copied.X(), 20);
}

TEST(VectorTest, AttachedVectorsFollow) {
  Vector a = NewVector(0, 0);
  const Vector b(NewCell(100), NewCell(100), 7, 7);

  // r follows a's cells with offsets (4, 0); b's cells and offsets are ignored.
  const Vector r = b.Attach(a, 4);
  a.SetPos(1, 2);
  EXPECT_EQ(r.X(), 5);
  EXPECT_EQ(r.Y(), 2);
  EXPECT_EQ(r.Xp(), a.Xp());

  // a's own offsets are not carried over.
  const Vector shifted(a.Xp(), a.Yp(), 50, 50);
  // shifted's offsets of 50 are dropped: X is 1 + 1, Y is 2 + 2.
  const Vector r2 = b.Attach(shifted, 1, 2);
  EXPECT_EQ(r2.X(), 2);
  EXPECT_EQ(r2.Y(), 4);

  const Vector ax = b.AttachX(a, 3);
  const Vector ay = b.AttachY(a, 3);
  a.ShiftX(10).ShiftY(20);
  EXPECT_EQ(ax.X(), 14);   // a's x (11) + 3
  EXPECT_EQ(ax.Y(), 100);  // b's y cell, no offset
  EXPECT_EQ(ay.X(), 100);
  EXPECT_EQ(ay.Y(), 25);  // a's y (22) + 3

  // Detached vectors stop following.
  const Vector d = r.Detach();
  a.SetPos(0, 0);
  EXPECT_EQ(d.X(), 15);
  EXPECT_EQ(d.Y(), 22);
}

TEST(VectorTest, ArithmeticSnaps) {
  struct Case {
    const char* name;
    Vector got;
    double x, y;
  };
  // Scaling (0.01, 1) by 0.05 makes x 0.0005, which snaps to 0. Add and Scale with no arguments
  // still snap, so in add none 0.0005 also becomes 0.
  const Case cases[] = {
      {"add small", NewVector(0, 0).Add(NewVector(0.0004, 3)), 0, 3},
      {"add keeps 0.001", NewVector(0, 0).Add(NewVector(0.001, -0.001)), 0.001, -0.001},
      {"add several", NewVector(1, 1).Add(NewVector(1, 2), NewVector(3, 4)), 5, 7},
      {"add itself",
       [] {
         Vector v = NewVector(1.5, -0.0004);
         return v.Add(v);
       }(),
       3, 0},
      {"add none", NewVector(0.0005, 2).Add(), 0, 2},
      {"scale", NewVector(0.01, 1).Scale(0.05), 0, 0.05},
      {"scale product", NewVector(1, 2).Scale(2, 3), 6, 12},
      {"scale none", NewVector(1, 2).Scale(), 1, 2},
      {"normalize zero", NewVector(0, 0).Normalize(), 0, 0},
      {"normalize", NewVector(3, 4).Normalize(), 0.6, 0.8},
      {"normalize tiny", NewVector(0.0009, 0.0009).Normalize(), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectPos(c.got, c.x, c.y);
  }
}

TEST(VectorTest, ArithmeticIgnoresOffsets) {
  Vector v(NewCell(1), NewCell(1), 100, 100);
  const Vector w(NewCell(2), NewCell(3), 100, 100);
  // Offsets of 100 play no part: stored (1, 1) + (2, 3) is (3, 4), with magnitude 5. The distance
  // to w's (2, 3) is the length of (1, 1).
  v.Add(w);
  expectPos(v, 3, 4);
  EXPECT_EQ(v.Magnitude(), 5);
  EXPECT_DOUBLE_EQ(v.Distance(w), std::sqrt(2.0));
}

TEST(VectorTest, RotateAngleAndDirection) {
  Vector v = NewVector(1, 0);
  v.Rotate(90);
  const auto [x, y] = v.GetPos();
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NE(x, 0);  // not snapped
  EXPECT_DOUBLE_EQ(y, 1);

  Vector w = NewVector(2, 0);
  // The angles sum to 180 degrees, turning (2, 0) to point along negative x.
  w.Rotate(45, 45, 90);
  EXPECT_NEAR(w.Angle(), 180, 1e-9);
  EXPECT_NEAR(w.Magnitude(), 2, 1e-12);

  // atan2(-3, 0) is -pi/2, so -90 degrees.
  EXPECT_DOUBLE_EQ(NewVector(0, -3).Angle(), -90);
  const Vector a = AngleVector(60);
  EXPECT_DOUBLE_EQ(a.X(), std::cos(60 * 0.017453292519943295));
  EXPECT_DOUBLE_EQ(a.Y(), std::sin(60 * 0.017453292519943295));
}

TEST(VectorTest, MaxVectorAndDistance) {
  const Vector a = NewVector(3, 4);
  const Vector b = NewVector(0, 5);
  EXPECT_EQ(MaxVector(a, b).Xp(), b.Xp());  // equal magnitudes give b
  // Magnitude 6 beats b's 5.
  EXPECT_EQ(MaxVector(NewVector(0, 6), b).Y(), 6);
  EXPECT_EQ(MaxVector(a, NewVector(1, 1)).Xp(), a.Xp());

  // Difference (3, 4), length 5.
  EXPECT_EQ(NewVector(4, 6).Distance(NewVector(1, 2)), 5);
  // Distance leaves both vectors alone.
  const Vector p = NewVector(4, 6);
  p.Distance(a);
  expectPos(p, 4, 6);
  expectPos(a, 3, 4);
}

TEST(VectorTest, ForceVectors) {
  Vector delta = NewVector(3, 4);
  const ForceVector f = DefaultForceVector(delta, 2);
  // Force is mass 2 times magnitude 5. A plain Vector's GetForce gives force 0, and a
  // ForceVector's returns itself with the same Force cell.
  EXPECT_EQ(f.Force->load(), 10);
  EXPECT_EQ(f.Xp(), delta.Xp());
  EXPECT_EQ(delta.GetForce().Force->load(), 0);
  EXPECT_EQ(f.GetForce().Force, f.Force);
}

// Positions are written by game tasks while the draw task reads them.
TEST(VectorTest, ConcurrentWritersAndReaders) {
  const Vector pos = NewVector(0, 0);
  constexpr int writers = 4;
  constexpr int shifts = 1000;
  task::WaitGroup wg;
  // Counts the reader as well as each writer.
  wg.Add(writers + 1);
  for (int w = 0; w < writers; ++w) {
    task::Spawn([pos, &wg] {
      // Offsets of 1 do not affect the stored values; each writer adds 1000 to x and 2000 to y,
      // 4000 and 8000 in all.
      Vector mine = pos.Attach(pos, 1, 1);
      for (int i = 0; i < shifts; ++i) mine.ShiftX(1).ShiftY(2);
      wg.Done();
    });
  }
  task::Spawn([pos, &wg] {
    double seen = 0;
    // Stored x only grows and pos has no offsets, so no read exceeds the final 4000.
    for (int i = 0; i < shifts; ++i) seen = std::max(seen, pos.X());
    EXPECT_LE(seen, writers * shifts);
    wg.Done();
  });
  wg.Wait();
  expectPos(pos, writers * shifts, 2 * writers * shifts);
}

}  // namespace
}  // namespace vorn::physics
