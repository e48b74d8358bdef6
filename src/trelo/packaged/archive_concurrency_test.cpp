// test-label: concurrency
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "trelo/packaged/catalogue.h"
#include "trelo/packaged/packaged.h"

namespace trelo::packaged {
const Catalogue& FixtureCatalogue();  // the packed testdata/assets tree
}

namespace {

using trelo::packaged::Archive;
using trelo::packaged::FixtureCatalogue;

// Many tasks read and list at once, including the first calls into the
// program's own archive (which builds its tables on first use).
TEST(ArchiveConcurrency, ManyTasksReadAndListAtOnce) {
  // The expected bytes are read once, before any task starts, so every task compares against the
  // same buffer.
  const Archive fixture(FixtureCatalogue());
  const auto wantFile = fixture.Asset("assets/images/raw/notes.txt");
  ASSERT_TRUE(wantFile.has_value());

  constexpr int kTasks = 16;
  constexpr int kRounds = 50;
  std::atomic<int> failures{0};
  std::atomic<std::size_t> embeddedRoot{0};
  task::WaitGroup wg;
  wg.Add(kTasks);
  for (int t = 0; t < kTasks; ++t) {
    // The tasks capture by reference, so failures, embeddedRoot, wg and fixture must outlive them;
    // wg.Wait below guarantees this.
    task::Spawn([&, t] {
      // Each task lists the root of the program's own archive, so that archive's first call can
      // race with other tasks' first calls.
      const auto root = trelo::packaged::AssetDir("");
      if (root) embeddedRoot.fetch_add(root->size());
      for (int r = 0; r < kRounds; ++r) {
        // The slash style alternates with the parity of r + t, so in every round half the tasks
        // use forward slashes and half use backslashes.
        const auto file = fixture.Asset((r + t) % 2 ? "assets/images/raw/notes.txt"
                                                    : "assets\\images\\raw\\notes.txt");
        if (!file || *file != *wantFile) failures.fetch_add(1);
        const auto dir = fixture.AssetDir("assets/audio");
        if (!dir || dir->size() != 3) failures.fetch_add(1);
        const auto missing = fixture.Asset("assets/none.txt");
        // A missing path must fail, and its message must name the path exactly as it was passed.
        if (missing || missing.error().Text() != "Asset assets/none.txt not found") {
          failures.fetch_add(1);
        }
      }
      // Done is reached on every path, because failures are counted and never returned early.
      wg.Done();
    });
  }
  wg.Wait();
  EXPECT_EQ(failures.load(), 0);
  // Each root listing holds one name, so 16 tasks must add up to 16.
  EXPECT_EQ(embeddedRoot.load(), static_cast<std::size_t>(kTasks));  // each saw {"assets"}
}

}  // namespace
