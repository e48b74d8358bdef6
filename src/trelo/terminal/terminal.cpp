/*
 * Builds the level terminals and their icons. InitLevelTerms copies up to four columns of the
 * loaded icon sheet into a process-wide list, guarded by a mutex; it must run before any parse
 * function, or icon logs an error and returns an empty renderable. NewLevelTerminal puts together
 * a desk sprite, a two-state colour screen and a paused scroll box, all drawn at layers taken from
 * y. It also files a blocking wall space and a deeper trigger space, both bound to the terminal's
 * id. SetData lays the name and four banded icon copies on the line. The collision handlers react
 * only to the player's label, switching the screen and pausing or resuming the line.
 */
#include "trelo/terminal/terminal.h"

#include <cstddef>
#include <mutex>
#include <utility>

#include "trelo/class/labels.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/render/loader.h"
#include "vorn/render/primitives.h"

namespace trelo::terminal {

namespace render = vorn::render;
namespace collision = vorn::collision;
namespace event = vorn::event;

namespace {

// The two states of the screen's compound: "inactive" while no player stands in the trigger zone,
// "active" while one does.
constexpr render::Color inactiveColor = render::Color::RGBA(136, 20, 0, 250);
constexpr render::Color activeColor = render::Color::RGBA(20, 0, 136, 250);

using IconLists = std::vector<std::vector<std::shared_ptr<render::Modifiable>>>;

// Guards every read and write of icons(), since InitLevelTerms and the icon lookups may run on
// different tasks.
std::mutex iconMu;
IconLists& icons() {
  // Never destroyed: terminals may still be made while the process exits.
  static IconLists& l = *new IconLists;
  return l;
}

// A copy of icon (col, row); row 0 when the column is shorter, an empty
// renderable when the column is missing.
std::shared_ptr<render::Renderable> icon(std::size_t col, std::size_t row) {
  // Only the pointer is picked under the lock; the copy is made after it is released.
  std::shared_ptr<render::Modifiable> m;
  {
    std::lock_guard l(iconMu);
    const IconLists& ls = icons();
    if (col < ls.size() && !ls[col].empty()) m = ls[col][row < ls[col].size() ? row : 0];
  }
  if (!m) {
    vorn::dlog::Error("No level icon in column ", static_cast<std::int64_t>(col));
    return render::EmptyRenderable();
  }
  // Each caller gets its own copy, so positioning one icon on a line never moves the stored frame
  // or another terminal's icon.
  return m->Copy();
}

std::size_t band(std::int64_t v, std::int64_t low, std::int64_t high) {
  // For example, band(5, 5, 10) is 1 and band(10, 5, 10) is 2: low falls in the middle band and
  // high in the top one.
  return v < low ? 0 : (v < high ? 1 : 2);
}

std::shared_ptr<LevelTerminal> terminalOf(event::CID id) {
  // Null when the id's entity is not a LevelTerminal, and the handlers then do nothing.
  return std::dynamic_pointer_cast<LevelTerminal>(id.E());
}

bool isPlayer(const std::any& payload) {
  const auto* l = std::any_cast<collision::Label>(&payload);
  // The payload must hold a collision::Label itself; any other payload type counts as not the
  // player.
  return l != nullptr && *l == class_::PlayerLabel;
}

std::int64_t layerOf(double y) {
  // For y = 208 this gives 240, and the desk frame drawn at y + 16 gets 256.
  return vorn::alg::TruncToInt64(y) + 32;
}

}  // namespace

event::CID LevelTerminal::Init() {
  // shared_from_this needs the terminal to be owned by a shared_ptr already, which is why
  // NewLevelTerminal calls this right after make_shared.
  CID = event::NextID(shared_from_this());
  return CID;
}

std::shared_ptr<render::Compound> LevelTerminal::Screen() const {
  // Null before NewLevelTerminal has filled Rs, or when slot 1 is not a Compound.
  return Rs.size() > 1 ? std::dynamic_pointer_cast<render::Compound>(Rs[1]) : nullptr;
}

std::shared_ptr<render::ScrollBox> LevelTerminal::Line() const {
  return Rs.size() > 2 ? std::dynamic_pointer_cast<render::ScrollBox>(Rs[2]) : nullptr;
}

void LevelTerminal::SetData(const std::shared_ptr<render::Font>& f, std::int64_t size,
                            std::int64_t airdrop, std::int64_t enemyCount,
                            const std::vector<double>& enemyFreq, const std::string& name) {
  // Without a line there is nothing to fill, so the call does nothing.
  auto line = Line();
  if (!line) return;
  std::int64_t w = 0;
  render::ScrollBox::Members add;
  if (f) {
    const std::int64_t fixed = f->MeasureString(name);
    // MeasureString is in 64ths of a pixel, and the added 32 rounds to the nearest pixel: 3840
    // gives 60.
    w = (fixed + 32) / 64;  // whole pixels; the width is never negative
    add.push_back(f->NewStrText(name, 0, 10));
  }
  const double wd = static_cast<double>(w);
  // The offsets step by 16, one icon's width, starting 8 past the name. A 60-pixel name puts the
  // icons 68, 84, 100 and 116 pixels along the line.
  add.push_back(seticonPos(parseSize(size), -(wd + 8), 2));
  add.push_back(seticonPos(parseGoodies(airdrop), -(wd + 24), 2));
  add.push_back(seticonPos(parseEnemyCt(enemyCount), -(wd + 40), 2));
  add.push_back(seticonPos(parseEnemyFreq(enemyFreq), -(wd + 56), 2));
  (void)line->SetReappearPos(wd + 80, 10);  // positive against a leftward scroll: succeeds
  (void)line->AddRenderable(add);
}

void InitLevelTerms() {
  // The sheet must already be loaded and cut; InitLevelTerms reads it but does not load it.
  const render::SpriteSheet sheet = render::GetSheet(levelIconSheet);
  const std::int64_t rows = static_cast<std::int64_t>(sheet.Rows(0));
  vorn::dlog::Info(static_cast<std::int64_t>(sheet.Columns()), rows);
  // Four lists are made even when the sheet has fewer columns, so a missing column leaves an empty
  // list, which icon reports as missing.
  IconLists add(4);
  for (std::size_t i = 0; i < 4 && i < sheet.Columns(); ++i) {
    const auto& col = sheet.Cols()[i];
    for (std::size_t j = 0; j < static_cast<std::size_t>(rows) && j < col.size(); ++j) {
      add[i].push_back(col[j]->Copy());
    }
  }
  std::lock_guard l(iconMu);
  // The lists are appended rather than replacing what is there, so only a first call fills the
  // four columns that icon reads.
  for (auto& list : add) icons().push_back(std::move(list));
}

std::vector<std::vector<std::shared_ptr<render::Modifiable>>> levelIconRs() {
  std::lock_guard l(iconMu);
  // Returns a copy of the lists taken under the lock; the icons inside are the same shared
  // objects, not copies.
  return icons();
}

std::shared_ptr<LevelTerminal> NewLevelTerminal(double x, double y) {
  auto t = std::make_shared<LevelTerminal>();
  const event::CID id = t->Init();
  t->Vector = vorn::physics::NewVector(x, y);

  std::shared_ptr<render::Renderable> frame = render::LoadSprite("128x32/level_terminal.png");
  if (!frame) frame = render::EmptyRenderable();  // the loader has logged why
  frame->SetPos(x, y);
  // The screen starts "inactive", matching the paused line, until the player enters the zone.
  auto screen = render::NewCompound(
      "inactive", {{"inactive", render::NewColorBox(screenWidth, screenHeight, inactiveColor)},
                   {"active", render::NewColorBox(screenWidth, screenHeight, activeColor)}});
  // The screen and the line share the offset (20, 1) inside the desk frame and overlap exactly.
  screen->SetPos(x + 20, y + 1);
  // The line starts with no members; SetData adds the name and icons later.
  auto line = render::NewScrollBox({}, scrollRate, 0, screenWidth, screenHeight);
  (void)line->SetReappearPos(190, 10);
  line->SetPos(x + 20, y + 1);
  // The line stays paused until levelTerminalStartCollision sees the player.
  line->Pause();
  t->Rs = {frame, screen, line};

  // For y = 208 the layers are 256 for the frame, 240 for the screen and 252 for the line.
  ui::Draw(frame, layerOf(y + 16));
  ui::Draw(screen, layerOf(y));
  ui::Draw(line, layerOf(y + 12));

  // The desk's own space carries the wall label, so it blocks like a wall but also carries the
  // terminal's id.
  auto body = collision::NewFullSpace(x, y, deskWidth, deskHeight, class_::WallLabel, id);
  collision::Add(body);
  // The trigger space starts 16 pixels down and is 48 tall, so it covers the desk's lower half and
  // 32 pixels in front of it.
  t->TriggerSpace = collision::NewFullSpace(x, y + 16, deskWidth, deskHeight + 16,
                                            class_::TerminalTriggerLabel, id);
  collision::Add(t->TriggerSpace);
  (void)collision::PhaseCollision(t->TriggerSpace);  // the terminal embeds Phase

  // Both handlers are bound to the terminal's id, so they receive the collisions of the spaces
  // filed with that id.
  id.Bind(levelTerminalStartCollision, "CollisionStart");
  id.Bind(levelTerminalStopCollision, "CollisionStop");
  return t;
}

std::shared_ptr<render::Renderable> parseSize(std::int64_t size) {
  return icon(0, band(size, 5, 10));
}

std::shared_ptr<render::Renderable> parseGoodies(std::int64_t airdrop) {
  return icon(1, band(airdrop, 10, 20));
}

std::shared_ptr<render::Renderable> parseEnemyCt(std::int64_t enemyCount) {
  return icon(2, band(enemyCount, 5, 10));
}

std::shared_ptr<render::Renderable> parseEnemyFreq(const std::vector<double>& enemyFreq) {
  // With fewer than four weights there is nothing to compare, so row 0 is used.
  if (enemyFreq.size() < 4) return icon(3, 0);
  // The comparisons are strict, so a tie for first place, as in {0.4, 0.4, 0.1, 0.1}, gives row 1.
  const bool guards =
      enemyFreq[0] > enemyFreq[1] && enemyFreq[0] > enemyFreq[2] && enemyFreq[0] > enemyFreq[3];
  return icon(3, guards ? 0 : 1);
}

std::shared_ptr<render::Renderable> seticonPos(std::shared_ptr<render::Renderable> r, double x,
                                               double y) {
  // A null renderable is passed through unchanged.
  if (r) r->SetPos(x, y);
  return r;
}

std::int64_t levelTerminalStartCollision(event::CID id, const std::any& payload) {
  // Every path returns 0, whether the payload is the player or not.
  if (!isPlayer(payload)) return 0;
  auto t = terminalOf(id);
  if (!t) return 0;
  if (auto s = t->Screen()) (void)s->Set("active");
  if (auto l = t->Line()) l->Unpause();
  return 0;
}

std::int64_t levelTerminalStopCollision(event::CID id, const std::any& payload) {
  if (!isPlayer(payload)) return 0;
  auto t = terminalOf(id);
  if (!t) return 0;
  if (auto s = t->Screen()) (void)s->Set("inactive");
  if (auto l = t->Line()) l->Pause();
  return 0;
}

}  // namespace trelo::terminal
