/*
 * Builds the player's two props and runs the helicopter's departure. NewHelicopter registers the
 * entity and puts a rotor-wind sequence (from up to three rows of one sheet) and a shadow into a
 * composite. That composite is wrapped in a reverting renderable and drawn on the floor level.
 * heliLeave, called once a frame with the frame count, first records the start frame, then shrinks
 * and drifts the picture every third frame, then fades it until the fade count is reached and
 * unbinds itself. NewHologramProjector registers a doodad carrying a cyan box.
 */
#include "trelo/characters/player/props.h"

#include <utility>

#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/animation.h"
#include "vorn/render/loader.h"
#include "vorn/render/mods.h"
#include "vorn/render/primitives.h"

namespace trelo::characters::player {

namespace render = vorn::render;

vorn::event::CID Helicopter::Init() {
  CID = vorn::event::NextID(shared_from_this());
  return CID;
}

std::shared_ptr<Helicopter> NewHelicopter(double x, double y) {
  auto h = std::make_shared<Helicopter>();
  h->Init();
  auto shadow = render::LoadSprite("128x64/hellecopter_shadow.png");
  const auto sheet = render::GetSheet("128x64/hellecopter_wind.png");
  render::Sequence::Members frames;
  for (int row = 0; row < 3; ++row) {
    if (auto s = sheet.At(0, row)) frames.push_back(s->Copy());
  }
  std::shared_ptr<render::Modifiable> wind;
  // Rows the sheet lacks are skipped. If no sequence can be made from what is left, the composite
  // gets the shadow alone.
  if (auto seq = render::NewSequence(frames, 8); seq.has_value()) wind = *seq;
  render::Composite::Members members;
  if (wind) members.push_back(wind);
  if (shadow) members.push_back(shadow);
  auto comp = render::NewComposite(members);
  // If NewComposite yields nothing for these members, an empty composite still gives the reverting
  // renderable something to wrap.
  if (!comp) comp = render::NewComposite({});
  h->anim = render::NewReverting(comp);
  h->anim->SetPos(x - 32, y - 32);
  ui::FloorDraw(h->anim, vorn::alg::TruncToInt64(y) + 48);
  return h;
}

std::int64_t heliLeave(vorn::event::CID id, const std::any& payload) {
  auto h = std::dynamic_pointer_cast<Helicopter>(id.E());
  const auto* frame = std::any_cast<std::int64_t>(&payload);
  if (!h || frame == nullptr || !h->anim) return vorn::event::ResultKeep;
  const std::int64_t f = *frame;
  std::int64_t start = 0;
  // The exchange succeeds only while leaveFrame is still 0, so the first call stores its frame and
  // returns. Later calls fail it and get start filled with the stored frame. A payload of 0 leaves
  // leaveFrame at 0, so the next call becomes the start again.
  if (h->leaveFrame.compare_exchange_strong(start, f)) return vorn::event::ResultKeep;
  if (f - start > heliShrinkFrames) {
    h->anim->Modify({render::Fade(heliFadeStep)});
    // fetch_add returns the count before this fade, so the +1 counts this one. With heliFades 51,
    // the calls at 1101 to 1150 after a start of 1000 keep the handler, and 1151 undraws it.
    if (h->fades.fetch_add(1) + 1 >= heliFades) {
      // Fully transparent: nothing more to show or to copy.
      h->anim->UnDraw();
      return vorn::event::ResultUnbindSelf;
    }
    return vorn::event::ResultKeep;
  }
  if (f % 3 != 0) return vorn::event::ResultKeep;
  h->anim->Modify({render::Scale(0.995, 0.999)});
  h->anim->ShiftX(0.5);
  h->anim->ShiftY(0.1);
  return vorn::event::ResultKeep;
}

std::shared_ptr<HologramProjector> NewHologramProjector(double x, double y) {
  auto p = std::make_shared<HologramProjector>();
  const auto id = p->Init();
  auto box = render::NewColorBox(16, 32, render::Color::RGBA(0, 200, 200, 200));
  // Only the Doodad base is overwritten, from NewDoodad with the id Init returned, so the object
  // keeps its HologramProjector type.
  static_cast<vorn::entities::Doodad&>(*p) = vorn::entities::NewDoodad(x, y, box, id);
  box->SetPos(x, y);
  ui::Draw(box, vorn::alg::TruncToInt64(y) + 32);
  return p;
}

}  // namespace trelo::characters::player
