/*
 * Implements Text and the integer Stringer. Each draw, measurement and String call loads the
 * current Stringer from the slot, so a SetString or a changed integer shows at the next call. Draw
 * positions are truncated toward zero, and Wrap splits the current text into new Texts that share
 * this font.
 */
#include "vorn/render/text.h"

#include <string>

#include "vorn/alg/numeric.h"
#include "vorn/dlog/dlog.h"

namespace vorn::render {

std::string stringerIntPointer::String() const {
  return std::to_string(v_->load(std::memory_order_relaxed));
}

Text::Text(double x, double y, std::shared_ptr<const Stringer> text, std::shared_ptr<Font> d)
    : LayeredPoint(x, y), text_(std::move(text)), d_(std::move(d)) {}

void Text::SetString(std::string s) {
  text_.store(std::make_shared<stringStringer>(std::move(s)));
}

void Text::Draw(Image& buff) {
  DrawOffset(buff, 0, 0);
}

void Text::DrawOffset(Image& buff, double xOff, double yOff) {
  d_->DrawString(buff, Current(), alg::TruncToInt64(xOff + GetX()),
                 alg::TruncToInt64(yOff + GetY()));
}

void Text::Center() {
  // Adding 32 before the shift rounds the measure to the nearest multiple of 64 instead of down:
  // 95 gives (95+32)>>6 = 1, and 96 gives 2.
  const std::int64_t px = (d_->MeasureString(Current()) + 32) >> 6;
  const std::int64_t shift = -px / 2;
  ShiftX(static_cast<double>(shift));
}

std::string Text::String() const {
  return "Text[" + Current() + "]";
}

std::vector<std::shared_ptr<Text>> Text::Wrap(std::int64_t charLimit, double vertInc) const {
  const std::string s = Current();
  const double x = GetX(), y = GetY();
  if (charLimit < 1) {
    dlog::Error("Wrap needs a character limit of at least 1, got ", charLimit);
    return {std::make_shared<Text>(x, y, std::make_shared<stringStringer>(s), d_)};
  }
  const auto n = static_cast<std::int64_t>(s.size());
  std::vector<std::shared_ptr<Text>> out;
  // The loop runs n / charLimit + 1 times, and from never exceeds n. For example, "abcdef" with
  // limit 3 gives "abc", "def" and an empty third piece.
  for (std::int64_t i = 0; i <= n / charLimit; ++i) {
    const std::int64_t from = i * charLimit;
    const std::string piece = s.substr(static_cast<std::size_t>(from),
                                       static_cast<std::size_t>(std::min(charLimit, n - from)));
    out.push_back(std::make_shared<Text>(x, y + static_cast<double>(i) * vertInc,
                                         std::make_shared<stringStringer>(piece), d_));
  }
  return out;
}

}  // namespace vorn::render
