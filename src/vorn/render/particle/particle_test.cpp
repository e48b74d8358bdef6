#include "vorn/render/particle/particle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vorn::render::particle {
namespace {

// Whatever the allocator hands out, a state starts a cache line, so what a
// frame changes never shares a line with anything else, and starts at 0.
TEST(ParticleStateTest, EachStateHasALineOfItsOwn) {
  std::vector<std::shared_ptr<ParticleState>> states;
  for (int i = 0; i < 64; ++i) {
    // Allocations of other sizes in between shift where the next one lands.
    auto filler = std::make_unique<char[]>(static_cast<std::size_t>(8 + 16 * (i % 5)));
    states.push_back(NewParticleState());
    const auto& st = *states.back();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&st) % 64, 0u);
    EXPECT_EQ(st.Life.load(), 0);
    EXPECT_EQ(st.Layer.load(), 0);
    EXPECT_EQ(st.PX.load(), 0);
    EXPECT_EQ(st.VY.load(), 0);
  }
}

// A kind wraps a prepared base particle by copying it: the copy is the same
// particle, so a change through either shows through both, and the original
// record may go while the copy lives on.
TEST(BaseParticleTest, CopySharesPositionVelocityLifeAndLayer) {
  auto original = std::make_unique<BaseParticle>(std::weak_ptr<Source>{}, physics::NewVector(3, 4),
                                                 physics::NewVector(1, 2), 30, 7);
  const BaseParticle copy(*original);
  EXPECT_EQ(copy.Life.load(), 30);
  EXPECT_EQ(copy.TotalLife(), 30);
  EXPECT_EQ(copy.PID(), 7);

  original->Life.store(12);
  original->SetLayer(5);
  original->ShiftX(2);
  original->Vel().SetPos(-1, 0);
  EXPECT_EQ(copy.Life.load(), 12);
  EXPECT_EQ(copy.GetLayer(), 5);
  EXPECT_EQ(copy.GetX(), 5);
  EXPECT_EQ(copy.Vel().X(), -1);

  original.reset();
  copy.Life.store(0);
  EXPECT_EQ(copy.Life.load(), 0);
  EXPECT_EQ(copy.GetY(), 4);
}

}  // namespace
}  // namespace vorn::render::particle
