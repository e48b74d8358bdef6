// The 43 drawings of the player and the rule that picks the moving, lying
// or standing one.
#include "vorn/render/animation.h"

#include <utility>
#include <vector>

#include "trelo/characters/player/player.h"
#include "vorn/dlog/dlog.h"
#include "vorn/render/loader.h"
#include "vorn/render/mods.h"

namespace trelo::characters::player {

namespace render = vorn::render;
using ModPtr = std::shared_ptr<render::Modifiable>;

namespace {

// Cells on this sheet are 16 wide and 32 high, the size every animationOf call on it passes; the
// crawl sheet's cells lie on their side at 32 by 16.
constexpr const char* playerSheet = "16x32/player_sheet.png";
constexpr const char* crawlSheet = "32x16/player_crawl.png";
// Used by every animation and by the walk and crawl sequences, so a three-cell action lasts 3 / 8
// = 0.375 s; only "dying" uses its own rate.
constexpr double drawingsPerSecond = 8;

// Column and row of one drawing on a sheet; mirrored asks pic for a horizontally flipped copy.
struct cell {
  int col;
  int row;
  bool mirrored = false;
};

// Both sheets are fetched when the struct is built, so each loadAnimationMap call gets them once
// and shares them across all its lookups.
struct sheets {
  render::SpriteSheet ps = render::GetSheet(playerSheet);
  render::SpriteSheet cs = render::GetSheet(crawlSheet);

  // Returns a copy, so flipping it leaves the sheet's own sprite as it was; a cell the sheet does
  // not have gives null, and the map loop later logs and drops that name.
  ModPtr pic(const render::SpriteSheet& s, cell c) const {
    auto sp = s.At(c.col, c.row);
    if (!sp) return nullptr;
    auto copy = sp->Copy();
    if (c.mirrored) copy->Modify({render::FlipX});
    return copy;
  }
};

// A null drawing stays null, so a missing right-facing drawing also leaves its left-facing twin
// missing.
ModPtr mirror(const ModPtr& m) {
  if (!m) return nullptr;
  auto copy = m->Copy();
  copy->Modify({render::FlipX});
  return copy;
}

// An animation of the file's cells, 8 a second, with its trigger id and
// interruption setting.
ModPtr animationOf(const char* file, std::int64_t w, std::int64_t h, const std::vector<cell>& cells,
                   CID trigger, bool interruptable) {
  // The loader takes the cells as flat col, row pairs: {{0, 0}, {0, 1}} becomes 0, 0, 0, 1.
  std::vector<std::int64_t> flat;
  for (const auto& c : cells) {
    flat.push_back(c.col);
    flat.push_back(c.row);
  }
  // On failure the error is logged with the file, and the null result makes the map loop drop the
  // name.
  auto a = render::LoadSheetAnimation(file, w, h, 0, drawingsPerSecond, flat);
  if (!a.has_value()) {
    vorn::dlog::Error("Player animation not loaded:", file, a.error().Text());
    return nullptr;
  }
  (*a)->SetTriggerID(trigger);
  (*a)->Interruptable.store(interruptable);
  return *a;
}

// A single null drawing voids the whole sequence, so the name is dropped from the map instead of
// playing with a gap.
ModPtr sequenceOf(std::vector<ModPtr> pics, double fps, CID trigger) {
  for (const auto& p : pics) {
    if (!p) return nullptr;
  }
  auto s = render::NewSequence(std::move(pics), fps);
  if (!s.has_value()) return nullptr;
  (*s)->SetTriggerID(trigger);
  return *s;
}

// A mirrored animation keeps the settings of the one it copies.
ModPtr mirrorAnimation(const ModPtr& m, CID trigger, bool interruptable) {
  // The trigger id and interruption flag are set again on the copy; a copy that is not an
  // Animation is returned without them.
  auto copy = mirror(m);
  if (auto a = std::dynamic_pointer_cast<render::Animation>(copy)) {
    a->SetTriggerID(trigger);
    a->Interruptable.store(interruptable);
  }
  return copy;
}

}  // namespace

// Keys are an action plus LT, RT, DN or UP, plus the plain names "dying", "dead" and "rappeling".
// The stab, crawlstab, throw and dying entries carry id as their trigger, and walk and crawl carry
// none. Each drawing that loaded is wrapped with NewReverting.
render::Compound::Map loadAnimationMap(CID id) {
  const sheets s;
  const CID none = 0;
  std::unordered_map<std::string, ModPtr> m;
  const auto ps = [&](int c, int r, bool mir = false) { return s.pic(s.ps, {c, r, mir}); };
  const auto cs = [&](int c, int r) { return s.pic(s.cs, {c, r}); };
  // LT is mirrored from rt before rt is moved into RT; in the other order the mirror would get an
  // empty pointer and LT would be missing.
  const auto four = [&](const std::string& action, ModPtr rt, ModPtr dn, ModPtr up) {
    m[action + "LT"] = mirror(rt);
    m[action + "RT"] = std::move(rt);
    m[action + "DN"] = std::move(dn);
    m[action + "UP"] = std::move(up);
  };

  // Row 0 holds the standing poses: right in column 0, down in 1, up in 2.
  four("stand", ps(0, 0), ps(1, 0), ps(2, 0));
  {
    // The stride returns to the standing cell between steps. It is interruptable so
    // UpdateAnimation can switch it at any frame.
    auto rt = animationOf(playerSheet, 16, 32, {{0, 0}, {0, 1}, {0, 0}, {1, 1}}, none, true);
    m["walkLT"] = mirrorAnimation(rt, none, true);
    m["walkRT"] = rt;
    // The fourth frame is the second one flipped, which gives the other leg's step without a
    // drawing of its own.
    m["walkDN"] =
        sequenceOf({ps(1, 0), ps(2, 1), ps(1, 0), ps(2, 1, true)}, drawingsPerSecond, none);
    m["walkUP"] =
        sequenceOf({ps(2, 0), ps(3, 1), ps(2, 0), ps(3, 1, true)}, drawingsPerSecond, none);
  }
  {
    auto rt = animationOf(crawlSheet, 32, 16, {{0, 0}, {0, 1}}, none, true);
    m["crawlLT"] = mirrorAnimation(rt, none, true);
    m["crawlRT"] = rt;
    m["crawlDN"] = sequenceOf({ps(1, 3), ps(1, 3, true)}, drawingsPerSecond, none);
    m["crawlUP"] = sequenceOf({ps(0, 3), ps(0, 3, true)}, drawingsPerSecond, none);
  }
  // Lying still reuses the first crawl cell and the down and up crawl drawings.
  four("prone", cs(0, 0), ps(1, 3), ps(0, 3));
  {
    // Not interruptable, so UpdateAnimation leaves it alone unless forced. DN and UP repeat one
    // cell three times so they last as long as RT's three frames.
    auto rt = animationOf(playerSheet, 16, 32, {{0, 2}, {1, 2}, {0, 2}}, id, false);
    m["stabLT"] = mirrorAnimation(rt, id, false);
    m["stabRT"] = rt;
    m["stabDN"] = animationOf(playerSheet, 16, 32, {{3, 2}, {3, 2}, {3, 2}}, id, false);
    m["stabUP"] = animationOf(playerSheet, 16, 32, {{2, 2}, {2, 2}, {2, 2}}, id, false);
  }
  {
    auto rt = animationOf(crawlSheet, 32, 16, {{0, 3}, {0, 3}, {0, 3}}, id, false);
    m["crawlstabLT"] = mirrorAnimation(rt, id, false);
    m["crawlstabRT"] = rt;
    m["crawlstabDN"] = animationOf(playerSheet, 16, 32, {{3, 3}, {3, 3}, {3, 3}}, id, false);
    m["crawlstabUP"] = animationOf(playerSheet, 16, 32, {{2, 3}, {2, 3}, {2, 3}}, id, false);
  }
  {
    // Unlike the stabs, throws are interruptable, so a move can cut them short.
    auto rt = animationOf(playerSheet, 16, 32, {{0, 4}, {1, 4}, {2, 4}}, id, true);
    m["throwLT"] = mirrorAnimation(rt, id, true);
    m["throwRT"] = rt;
    m["throwDN"] = animationOf(playerSheet, 16, 32, {{0, 6}, {1, 6}, {2, 6}}, id, true);
    m["throwUP"] = animationOf(playerSheet, 16, 32, {{0, 5}, {1, 5}, {2, 5}}, id, true);
  }
  four("pistol", ps(0, 7), ps(1, 7), ps(2, 7));
  four("crawlpistol", cs(0, 4), ps(3, 3), ps(2, 3));
  four("rifle", ps(0, 8), ps(1, 8), ps(2, 8));
  // Three frames at 1 a second keep the dying drawing up for about 3 s before it ends.
  m["dying"] = sequenceOf({ps(3, 8), ps(3, 8), ps(3, 8)}, 1, id);
  m["dead"] = cs(0, 2);
  m["rappeling"] = ps(3, 7);

  render::Compound::Map out;
  // Missing drawings are logged by name and left out of the returned map.
  for (auto& [name, d] : m) {
    if (!d) {
      vorn::dlog::Error("Player drawing missing:", name);
      continue;
    }
    out[name] = render::NewReverting(d);
  }
  return out;
}

// Unless forced, a running action that is not interruptable (a stab) is kept. Moving with MoveDir
// above 0.01 gives walk or crawl, lying still gives prone, and otherwise stand. The name ends with
// GetDir, so crawling to the right gives "crawlRT".
void Player::UpdateAnimation(bool force) {
  if (!anim) return;
  if (!force && !anim->IsInterruptable()) return;
  std::string action;
  // The 0.01 threshold keeps a tiny leftover MoveDir from counting as movement.
  if (moving.load() && MoveDir.Magnitude() > 0.01) {
    action = crawling.load() ? "crawl" : "walk";
  } else if (crawling.load()) {
    action = "prone";
  } else if (anim->Get() == "dead") {
    return;
  } else {
    action = "stand";
  }
  (void)anim->Set(action + GetDir());
}

std::string Player::Animation() const {
  // Empty when the player has no animation set.
  return anim ? anim->Get() : std::string();
}

void Player::SetAnimation(const std::string& name) {
  if (anim) (void)anim->Set(name);
}

}  // namespace trelo::characters::player
