// test-label: concurrency
// Clicks handled at the same time as each other and as the screen opening
// and closing: the redraws never interleave, and a closed screen stays
// closed.
#include <thread>
#include <vector>

#include "trelo/characters/inventory/fixture_test.h"

namespace trelo::characters::inventory {
namespace {

TEST_F(InventoryTest, RacingClicksLeaveOneScreenOrNone) {
  auto p = stockedPlayer("levelSelect");
  const CID id(p->id);
  open(p);
  const std::size_t oneScreen = boxes(p);
  ASSERT_GT(oneScreen, 0u);

  constexpr int rounds = 40;
  {
    std::vector<std::jthread> clickers;
    for (int t = 0; t < 6; ++t) {
      clickers.emplace_back([id, t] {
        for (int i = 0; i < rounds; ++i) {
          switch ((t + i) % 4) {
            case 0:
              playerSwapFirearm(id, {});
              break;
            case 1:
              playerSwapDevice(id, {});
              break;
            case 2:
              playerSwapGrenade(id, std::int64_t{i % 4});
              break;
            default:
              playerSwapAmmo(id, firearms::ammoTypes[static_cast<std::size_t>(i % 5)]);
              break;
          }
        }
      });
    }
    clickers.emplace_back([id] {
      for (int i = 0; i < rounds / 4; ++i) {
        hideInventory(id, {});
        showInventory(id, {});
      }
    });
  }
  // Open at the end: exactly one drawing's boxes, each filed once.
  ASSERT_TRUE(isOpen(p));
  EXPECT_EQ(boxes(p), oneScreen);
  EXPECT_EQ(mouseSpaces(), oneScreen);

  // Closed while clicks still arrive: nothing is left drawn.
  {
    std::vector<std::jthread> late;
    late.emplace_back([id] { hideInventory(id, {}); });
    for (int t = 0; t < 4; ++t) {
      late.emplace_back([id] {
        for (int i = 0; i < rounds; ++i) playerSwapFirearm(id, {});
      });
    }
  }
  EXPECT_FALSE(isOpen(p));
  EXPECT_EQ(boxes(p), 0u);
  EXPECT_EQ(drawn(p), 0u);
  EXPECT_EQ(mouseSpaces(), 0u);
}

}  // namespace
}  // namespace trelo::characters::inventory
