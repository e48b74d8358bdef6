// test-label: concurrency
#include "vorn/render/compound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vorn/render/animation.h"
#include "vorn/render/mods.h"
#include "vorn/render/sprite.h"

namespace vorn::render {
namespace {

using Px = std::array<std::uint8_t, 4>;

// A 2 by 1 sprite: left pixel (r, 0, 0), right pixel (0, 0, 99).
std::shared_ptr<Sprite> spriteOf(std::uint8_t r) {
  auto img = std::make_shared<Image>(2, 1);
  // Red on the left and blue on the right, so a FlipX shows as red moving to x = 1.
  img->SetRGBA(0, 0, {r, 0, 0, 255});
  img->SetRGBA(1, 0, {0, 0, 99, 255});
  return NewSprite(0, 0, img);
}

TEST(Compound, StateSwitchesAndErrors) {
  auto c = NewCompound("closed", {{"closed", spriteOf(10)}, {"open", spriteOf(20)}});
  c->SetPos(3, 2);
  // Sets the "open" sprite's own position, its offset inside the compound.
  c->SetOffsets("open", physics::NewVector(1, 1));
  // An unknown key is ignored silently.
  c->SetOffsets("missing", physics::NewVector(50, 50));

  Image buf(8, 8);
  c->Draw(buf);
  // The closed sprite has no offset, so it draws at the compound's (3, 2).
  EXPECT_EQ(buf.RGBAAt(3, 2), (Px{10, 0, 0, 255}));
  EXPECT_EQ(c->Get(), "closed");

  ASSERT_TRUE(c->Set("open").has_value());
  Image buf2(8, 8);
  c->DrawOffset(buf2, 1, 0);
  EXPECT_EQ(buf2.RGBAAt(5, 3), (Px{20, 0, 0, 255}));  // 3 + 1 offset + 1 sub offset
  // Dims come from the current state, now the 2 by 1 open sprite.
  EXPECT_EQ(c->GetDims(), (Dims{2, 1}));

  auto unknown = c->Set("walkNW");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().Text(), "Unknown renderable for string walkNW on compound");
  // The failed Set left the state on "open".
  EXPECT_EQ(c->Get(), "open");

  // The lock was released: Add goes through.
  auto first = c->Add("walkRT", spriteOf(30));
  // A new key succeeds.
  EXPECT_TRUE(first.has_value());
  auto replacement = spriteOf(40);
  auto second = c->Add("walkRT", replacement);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().Text(), "Key already defined. Overwriting");
  // The error still leaves the replacement stored.
  EXPECT_EQ(c->GetSub("walkRT"), replacement);
  EXPECT_EQ(c->GetSub("nothing"), nullptr);

  // Undrawing the compound leaves its sub-renderables alone.
  c->UnDraw();
  // UnDraw of the compound only moves the compound to UndrawnLayer.
  EXPECT_EQ(c->GetLayer(), UndrawnLayer);
  EXPECT_EQ(c->GetSub("open")->GetLayer(), 0);
}

TEST(Compound, CapabilitiesOfTheCurrentState) {
  // One column of one 2 by 2 frame, enough for a one-frame animation.
  auto sheet = std::make_shared<Sheet>(Sheet{{std::make_shared<Image>(2, 2)}});
  auto anim = NewAnimation(sheet, 10, {0, 0});
  ASSERT_TRUE(anim.has_value());
  (*anim)->Interruptable = false;
  auto c = NewCompound("dead", {{"dead", *anim}, {"still", spriteOf(1)}});
  // The compound answers with the animation's values: it can't be interrupted and isn't static.
  EXPECT_FALSE(c->IsInterruptable());
  EXPECT_FALSE(c->IsStatic());
  c->Pause();
  // Pause reached the animation through the compound.
  EXPECT_FALSE((*anim)->Playing());
  c->Unpause();
  EXPECT_TRUE((*anim)->Playing());
  ASSERT_TRUE(c->Set("still").has_value());
  EXPECT_TRUE(c->IsInterruptable());
  // The sprite state answers true to both.
  EXPECT_TRUE(c->IsStatic());

  // A current state naming nothing fails in an orderly way.
  auto empty = NewCompound("none", {});
  Image buf(4, 4);
  empty->Draw(buf);
  EXPECT_EQ(empty->GetRGBA(), nullptr);
  // An empty map gives no picture and the fallback 6 by 6 size.
  EXPECT_EQ(empty->GetDims(), (Dims{6, 6}));
  EXPECT_TRUE(empty->IsInterruptable());
}

TEST(Compound, CopyAndModifyAndRevertAll) {
  auto tinted = NewReverting(spriteOf(10));
  auto c = NewCompound("a", {{"a", tinted}});
  c->SetLayer(4);
  auto copy = std::dynamic_pointer_cast<Compound>(c->Copy());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetLayer(), 4);
  EXPECT_EQ(copy->Get(), "a");
  // The copy has its own copied sub-renderable, not the same pointer.
  EXPECT_NE(copy->GetSub("a"), c->GetSub("a"));

  c->Modify({FlipX});
  // c's reverting now shows the flipped picture, red at x = 1.
  EXPECT_EQ(c->GetRGBA()->RGBAAt(1, 0), (Px{10, 0, 0, 255}));
  // The copy was made before Modify and still has red at x = 0.
  EXPECT_EQ(copy->GetRGBA()->RGBAAt(0, 0), (Px{10, 0, 0, 255}));
  c->RevertAll();
  EXPECT_EQ(c->GetRGBA()->RGBAAt(0, 0), (Px{10, 0, 0, 255}));
  // RevertAll dropped the flipped entry, leaving only the first.
  EXPECT_EQ(tinted->Len(), 1u);
}

TEST(Composite, MembersOffsetsAndCopy) {
  auto a = spriteOf(10), b = spriteOf(20);
  auto comp = NewComposite({a, b});
  // Only two members, so the third vector (9, 9) is ignored.
  comp->SetOffsets({physics::NewVector(0, 0), physics::NewVector(2, 1), physics::NewVector(9, 9)});
  EXPECT_EQ(b->GetX(), 2);
  auto c = spriteOf(30);
  comp->AppendOffset(c, physics::NewVector(4, 3));
  EXPECT_EQ(comp->Get(2), c);
  EXPECT_EQ(comp->Get(3), nullptr);
  // The test expects 6 by 6 and no picture from a composite.
  EXPECT_EQ(comp->GetDims(), (Dims{6, 6}));
  EXPECT_EQ(comp->GetRGBA(), nullptr);

  comp->SetPos(1, 1);
  Image buf(8, 8);
  // The composite sits at (1, 1), so the members draw at (1, 1), (3, 2) and (5, 4).
  comp->Draw(buf);
  EXPECT_EQ(buf.RGBAAt(1, 1), (Px{10, 0, 0, 255}));
  EXPECT_EQ(buf.RGBAAt(3, 2), (Px{20, 0, 0, 255}));
  EXPECT_EQ(buf.RGBAAt(5, 4), (Px{30, 0, 0, 255}));

  // Each member's String is followed by a line break, and the members keep their append order.
  EXPECT_EQ(comp->String(),
            "Composite{X(): 0.00, Y(): 0.00, L: 0\nX(): 2.00, Y(): 1.00, L: 0\n"
            "X(): 4.00, Y(): 3.00, L: 0\n}");

  auto copy = std::dynamic_pointer_cast<Composite>(comp->Copy());
  ASSERT_NE(copy, nullptr);
  copy->SetPos(7, 7);
  EXPECT_EQ(comp->GetX(), 7);  // shared position storage
  copy->Modify({FlipX});
  // The copy's members are copies; the original sprite a is not flipped.
  EXPECT_EQ(a->GetRGBA()->RGBAAt(0, 0), (Px{10, 0, 0, 255}));
  EXPECT_EQ(copy->Get(0)->GetRGBA()->RGBAAt(1, 0), (Px{10, 0, 0, 255}));

  comp->UnDraw();
  EXPECT_EQ(comp->GetLayer(), UndrawnLayer);
  // Unlike Compound, a composite's UnDraw reaches its members.
  EXPECT_EQ(b->GetLayer(), UndrawnLayer);
}

// A failed load gives a null renderable: lists holding one are refused with
// an error where they are made or added to, and what was made before works on.
TEST(NullMembers, RefusedWhereTheListIsMadeOrAppended) {
  using ::testing::internal::CaptureStdout;
  using ::testing::internal::GetCapturedStdout;
  // The test expects the dlog errors for null members on standard output.
  CaptureStdout();
  // One null entry is enough to refuse the whole map.
  EXPECT_EQ(NewCompound("a", {{"a", spriteOf(1)}, {"b", nullptr}}), nullptr);
  EXPECT_EQ(NewComposite({spriteOf(1), nullptr}), nullptr);
  const std::string out = GetCapturedStdout();
  EXPECT_NE(out.find("Compound member is nil"), std::string::npos) << out;
  EXPECT_NE(out.find("Composite member is nil"), std::string::npos) << out;

  auto c = NewCompound("a", {{"a", spriteOf(10)}});
  auto added = c->Add("b", nullptr);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().Text(), "Compound member is nil");
  EXPECT_EQ(c->GetSub("b"), nullptr);
  EXPECT_FALSE(c->Set("b").has_value());
  // The refused Add left the compound whole, so Modify and Copy still work.
  c->Modify({FlipX});
  auto cc = std::dynamic_pointer_cast<Compound>(c->Copy());
  ASSERT_NE(cc, nullptr);
  // The copy carries the flipped picture, red at x = 1.
  EXPECT_EQ(cc->GetRGBA()->RGBAAt(1, 0), (Px{10, 0, 0, 255}));

  auto comp = NewComposite({spriteOf(20)});
  auto appended = comp->AppendOffset(nullptr, physics::NewVector(1, 1));
  ASSERT_FALSE(appended.has_value());
  EXPECT_EQ(appended.error().Text(), "Composite member is nil");
  // The refused member was never appended.
  EXPECT_EQ(comp->Get(1), nullptr);
  Image buf(4, 4);
  comp->Draw(buf);
  EXPECT_EQ(buf.RGBAAt(0, 0), (Px{20, 0, 0, 255}));
  comp->Modify({FlipX});
  EXPECT_NE(comp->Copy(), nullptr);
  EXPECT_EQ(comp->String(), "Composite{X(): 0.00, Y(): 0.00, L: 0\n}");
  comp->UnDraw();
}

TEST(Reverting, RevertRestoresEarlierPicturesWhereTheCurrentOneWas) {
  auto r = NewReverting(spriteOf(10));
  r->Modify({FlipX});  // once: red on the right
  r->Modify({FlipX});  // twice: red back on the left
  ASSERT_EQ(r->Len(), 3u);
  // Sets the position of the current entry, the second flip.
  r->SetPos(5, 6);
  // Drops the second flip: red is back on the right, and (5, 6) is carried over to the new current
  // entry.
  r->Revert(1);
  EXPECT_EQ(r->Len(), 2u);
  EXPECT_EQ(r->GetRGBA()->RGBAAt(1, 0), (Px{10, 0, 0, 255}));
  EXPECT_EQ(r->GetX(), 5);
  EXPECT_EQ(r->GetY(), 6);

  // A negative n does nothing.
  r->Revert(-1);
  EXPECT_EQ(r->Len(), 2u);
  r->Modify({FlipY});
  // Three entries again, and n = 10 is clamped to 2, leaving only the first.
  r->Revert(10);
  EXPECT_EQ(r->Len(), 1u);
  EXPECT_EQ(r->GetRGBA()->RGBAAt(0, 0), (Px{10, 0, 0, 255}));
  EXPECT_EQ(r->GetX(), 5);

  r->Current()->SetPos(1, 1);
  r->RevertAll();  // nothing to drop: only the position is set again
  EXPECT_EQ(r->GetX(), 1);
  EXPECT_EQ(r->Len(), 1u);

  EXPECT_EQ(NewReverting(nullptr), nullptr);
}

TEST(Reverting, CopyAndCapabilitiesOfTheFirstEntry) {
  auto sheet = std::make_shared<Sheet>(Sheet{{std::make_shared<Image>(2, 2)}});
  auto anim = NewAnimation(sheet, 10, {0, 0});
  ASSERT_TRUE(anim.has_value());
  (*anim)->Interruptable = false;
  auto r = NewReverting(*anim);
  r->Modify({FlipX});
  EXPECT_FALSE(r->IsInterruptable());
  EXPECT_FALSE(r->IsStatic());
  r->Pause();
  // Pause reaches the first entry, the original animation.
  EXPECT_FALSE((*anim)->Playing());
  const auto current = std::dynamic_pointer_cast<Animation>(r->Current());
  ASSERT_NE(current, nullptr);
  // The current entry, the flipped copy, is paused too.
  EXPECT_FALSE(current->Playing());

  auto copy = std::dynamic_pointer_cast<Reverting>(r->Copy());
  ASSERT_NE(copy, nullptr);
  // Both entries were copied, so the current ones differ.
  EXPECT_EQ(copy->Len(), 2u);
  EXPECT_NE(copy->Current(), r->Current());
}

// The draw task draws a compound and a reverting while game tasks switch
// states, tint and revert.
TEST(Compound, SwitchingAndTintingWhileDrawn) {
  auto tint = NewReverting(spriteOf(10));
  auto c = NewCompound("a", {{"a", tint}, {"b", spriteOf(20)}});
  auto comp = NewComposite({spriteOf(5)});
  std::atomic<bool> stop{false};
  std::thread drawer([&] {
    Image buf(8, 8);
    while (!stop) {
      c->Draw(buf);
      comp->Draw(buf);
      (void)c->GetDims();
      (void)c->IsInterruptable();
    }
  });
  // No expectations: the test passes when all 300 rounds finish and the drawer joins.
  for (int i = 0; i < 300; ++i) {
    (void)c->Set(i % 2 ? "a" : "b");
    // Each round adds an entry only to the reverting "a"; RevertAll every third round drops them
    // again.
    c->Modify({ApplyColor(Color::RGBA(0, 0, 255, 255))});
    if (i % 3 == 0) c->RevertAll();
    (void)c->Add("x" + std::to_string(i % 5), spriteOf(1));
    // The composite grows by one member each round while the drawer iterates older snapshots.
    comp->AppendOffset(spriteOf(2), physics::NewVector(i % 4, 0));
  }
  stop = true;
  drawer.join();
}

}  // namespace
}  // namespace vorn::render
