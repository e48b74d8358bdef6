/*
 * Renderables whose picture steps on draws. A frameClock holds the current index, the last step
 * time and the entity id to notify, and each playing draw asks it to step before drawing. An
 * Animation maps the index through its (column, row) list into its own sheet, which Modify
 * replaces whole rather than edits; a Sequence maps it to a member and delegates drawing. The
 * factories validate their input and start each clock at index 0 and the current render time.
 */
#include "vorn/render/animation.h"

#include <cmath>

#include "vorn/alg/numeric.h"
#include "vorn/alg/pool.h"
#include "vorn/render/clock.h"

namespace vorn::render {

namespace {

Result<std::int64_t> frameTimeOf(double fps) {
  // The negated test also refuses NaN; 10 fps gives 1e9 / 10 = 100000000 ns, truncated to an
  // integer.
  if (!(fps > 0)) return Fail("Frame rate must be above 0");
  return alg::TruncToInt64(1e9 / fps);
}

// The draw does not wait for the handlers: Trigger runs them on a task.
void reportEnd(event::CID id) {
  // Id 0 is the factories' default; no event is triggered for it.
  if (id != 0) id.Trigger("AnimationEnd");
}

}  // namespace

bool frameClock::advance(std::size_t n) {
  const std::int64_t now = NowNanos();
  // Strictly more than one frame time must pass. lastChange becomes now rather than lastChange
  // plus frameTime, so a late draw steps once and missed frames are not made up.
  if (now - lastChange_.load(std::memory_order_relaxed) <= frameTime_) return false;
  lastChange_.store(now, std::memory_order_relaxed);
  // n must be non-zero, and the factories refuse empty lists. With 3 frames, index 2 wraps to 0.
  sheetPos_.store((sheetPos_.load(std::memory_order_relaxed) + 1) % static_cast<std::int64_t>(n),
                  std::memory_order_relaxed);
  return true;
}

Animation::Animation(physics::Vector pos, std::int64_t layer, std::shared_ptr<const Sheet> sheet,
                     std::shared_ptr<const Frames> frames, std::int64_t frameTime,
                     std::int64_t lastChange, std::int64_t sheetPos, event::CID cID, bool playing,
                     bool interruptable)
    : LayeredPoint(std::move(pos), layer),
      Interruptable(interruptable),
      clock_(frameTime, lastChange, sheetPos, cID),
      frames_(std::move(frames)),
      sheet_(std::move(sheet)) {
  if (!playing) Pause();
}

ImagePtr Animation::GetRGBA() const {
  const auto sheet = sheet_.load();
  // Frames were checked against the sheet when made, and Modify keeps every column's length, so
  // the pair stays in range.
  const auto& [col, row] = (*frames_)[static_cast<std::size_t>(clock_.sheetPos())];
  return (*sheet)[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
}

Dims Animation::GetDims() const {
  const ImagePtr img = GetRGBA();
  return {img->Bounds().MaxX, img->Bounds().MaxY};
}

void Animation::Draw(Image& buff) {
  DrawOffset(buff, 0, 0);
}

void Animation::DrawOffset(Image& buff, double xOff, double yOff) {
  // Playing is checked first, so a paused animation never steps. AnimationEnd fires only on a step
  // that lands on index 0, which with a single frame is every step.
  if (Playing() && clock_.advance(frames_->size()) && clock_.sheetPos() == 0) {
    reportEnd(clock_.cID());
  }
  // The sum of offset and position is truncated to whole pixels.
  ShinyDraw(buff, *GetRGBA(), alg::TruncToInt64(xOff + GetX()), alg::TruncToInt64(yOff + GetY()));
}

Modifiable& Animation::Modify(const std::vector<Modification>& ms) {
  const auto sheet = sheet_.load();
  // Copies the column lists so images are replaced in the copy, not in a sheet a draw may be
  // reading.
  auto out = std::make_shared<Sheet>(*sheet);
  for (auto& col : *out) {
    for (ImagePtr& img : col) {
      // Modifications apply in order, each to the previous one's result.
      for (const Modification& m : ms) img = std::make_shared<Image>(m(*img));
    }
  }
  sheet_.store(std::move(out));
  return *this;
}

std::shared_ptr<Modifiable> Animation::Copy() const {
  const auto sheet = sheet_.load();
  auto out = std::make_shared<Sheet>(*sheet);
  for (auto& col : *out) {
    for (ImagePtr& img : col) img = std::make_shared<Image>(*img);
  }
  // The position gets new cells and the frame list is shared, as it never changes.
  return std::make_shared<Animation>(Vec().Copy(), GetLayer(), std::move(out), frames_,
                                     clock_.frameTime(), clock_.lastChange(), clock_.sheetPos(),
                                     clock_.cID(), Playing(), IsInterruptable());
}

Result<std::shared_ptr<Animation>> NewAnimation(std::shared_ptr<const Sheet> sheet, double fps,
                                                const std::vector<std::int64_t>& frames) {
  if (frames.size() % 2 != 0) return Fail("Uneven number of animation coordinates");
  if (frames.empty()) return Fail("Animation needs at least one frame");
  if (!sheet) return Fail("Animation needs a sheet");
  auto frameTime = frameTimeOf(fps);
  if (!frameTime) return std::unexpected(frameTime.error());
  auto pairs = std::make_shared<Animation::Frames>();
  for (std::size_t i = 0; i < frames.size(); i += 2) {
    const std::int64_t col = frames[i], row = frames[i + 1];
    // Each pair needs a column inside the sheet, a row inside that column and a non-null image
    // there; {0, 0, 1, 0} gives frames (0, 0) and (1, 0).
    if (col < 0 || row < 0 || static_cast<std::size_t>(col) >= sheet->size() ||
        static_cast<std::size_t>(row) >= (*sheet)[static_cast<std::size_t>(col)].size() ||
        !(*sheet)[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)]) {
      return Fail("Animation frame outside the sheet");
    }
    pairs->emplace_back(col, row);
  }
  // The animation's own column lists: modifying it must never touch the
  // cached sheet other sprites and animations are cut from.
  return std::make_shared<Animation>(physics::Vector(), 0, std::make_shared<const Sheet>(*sheet),
                                     std::move(pairs), *frameTime, NowNanos(), 0, 0, true, true);
}

Result<std::shared_ptr<Animation>> LoadAnimation(std::shared_ptr<const Sheet> sheet, std::int64_t,
                                                 std::int64_t, std::int64_t, double fps,
                                                 const std::vector<std::int64_t>& frames) {
  return NewAnimation(std::move(sheet), fps, frames);
}

Result<std::shared_ptr<Animation>> LoadSheetAnimation(const std::string& fileName, std::int64_t w,
                                                      std::int64_t h, std::int64_t pad, double fps,
                                                      const std::vector<std::int64_t>& frames) {
  auto sheet = LoadSheet(ImageDir(), fileName, w, h, pad);
  if (!sheet) return std::unexpected(sheet.error());
  // LoadSheet's error is passed on unchanged.
  return LoadAnimation(*sheet, w, h, pad, fps, frames);
}

Sequence::Sequence(physics::Vector pos, std::int64_t layer, Members rs, std::int64_t frameTime,
                   std::int64_t lastChange, std::int64_t sheetPos, event::CID cID, bool playing,
                   bool interruptable)
    : LayeredPoint(std::move(pos), layer),
      Interruptable(interruptable),
      clock_(frameTime, lastChange, sheetPos, cID),
      rs_(std::move(rs)) {
  if (!playing) Pause();
}

void Sequence::Draw(Image& buff) {
  DrawOffset(buff, 0, 0);
}

void Sequence::DrawOffset(Image& buff, double xOff, double yOff) {
  // A sequence reports as it steps onto its last member: with 3 members, the step to index 2.
  if (Playing() && clock_.advance(rs_.size()) &&
      clock_.sheetPos() == static_cast<std::int64_t>(rs_.size()) - 1) {
    reportEnd(clock_.cID());
  }
  rs_[static_cast<std::size_t>(clock_.sheetPos())]->DrawOffset(buff, xOff + GetX(), yOff + GetY());
}

ImagePtr Sequence::GetRGBA() const {
  return rs_[static_cast<std::size_t>(clock_.sheetPos())]->GetRGBA();
}

Modifiable& Sequence::Modify(const std::vector<Modification>& ms) {
  for (const auto& m : rs_) m->Modify(ms);
  return *this;
}

std::shared_ptr<Modifiable> Sequence::Copy() const {
  Members rs;
  rs.reserve(rs_.size());
  for (const auto& m : rs_) rs.push_back(m->Copy());
  // Unlike Animation::Copy, the position shares this sequence's cells, and the copy is made with
  // alg::MakeKept.
  return alg::MakeKept<Sequence>(Vec(), GetLayer(), std::move(rs), clock_.frameTime(),
                                 clock_.lastChange(), clock_.sheetPos(), clock_.cID(), Playing(),
                                 IsInterruptable());
}

std::shared_ptr<Modifiable> Sequence::Get(std::int64_t i) const {
  // Negative or past-the-end indexes give null rather than failing.
  if (i < 0 || static_cast<std::size_t>(i) >= rs_.size()) return nullptr;
  return rs_[static_cast<std::size_t>(i)];
}

Result<std::shared_ptr<Sequence>> NewSequence(Sequence::Members members, double fps) {
  if (members.empty()) return Fail("Sequence needs at least one member");
  for (const auto& m : members) {
    if (!m) return Fail("Sequence member is nil");
  }
  auto frameTime = frameTimeOf(fps);
  if (!frameTime) return std::unexpected(frameTime.error());
  // Starts playing and interruptable at index 0 with no trigger id; the first step waits more than
  // a frame time from now.
  return std::make_shared<Sequence>(physics::Vector(), 0, std::move(members), *frameTime,
                                    NowNanos(), 0, 0, true, true);
}

}  // namespace vorn::render
