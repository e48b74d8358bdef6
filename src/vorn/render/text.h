// Text: a renderable showing a value's current text in a font, its position
// the start of the baseline.
//
//   auto score = std::make_shared<std::atomic<std::int64_t>>(0);
//   auto t = font->NewIntText(score, 10, 20);   // shows the value at each draw
//   t->Center();
//
// The text is laid out at every draw, so a changing value costs nothing
// extra. Texts of one font share its face: draws and measurements of one
// font are serialised by the font's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "task/shared_slot.h"
#include "vorn/render/font.h"
#include "vorn/render/renderable.h"

namespace vorn::render {

// A value that yields a text on request.
class Stringer {
 public:
  virtual ~Stringer() = default;
  virtual std::string String() const = 0;
};

// A fixed text.
class stringStringer : public Stringer {
 public:
  explicit stringStringer(std::string s) : s_(std::move(s)) {}
  std::string String() const override { return s_; }

 private:
  const std::string s_;
};

// The current decimal value of an integer variable.
class stringerIntPointer : public Stringer {
 public:
  explicit stringerIntPointer(std::shared_ptr<const std::atomic<std::int64_t>> v)
      : v_(std::move(v)) {}
  std::string String() const override;

 private:
  const std::shared_ptr<const std::atomic<std::int64_t>> v_;
};

class Text : public LayeredPoint {
 public:
  // Use the font's NewStrText, NewIntText or NewText.
  Text(double x, double y, std::shared_ptr<const Stringer> text, std::shared_ptr<Font> d);

  // From now on the text shows s.
  void SetString(std::string s);
  // Draws the current text with its baseline at (int(GetX()), int(GetY()))
  // (plus the offset, truncated toward zero).
  void Draw(Image& buff) override;
  void DrawOffset(Image& buff, double xOff, double yOff) override;
  // Moves the stored x left by half the measured width in whole pixels.
  void Center();
  // "Text[" + the current text + "]".
  std::string String() const override;
  // The current text cut every charLimit bytes into new texts vertInc apart
  // (n / charLimit + 1 of them; the last is empty when n is a whole multiple).
  // A limit below 1 gives one text of the whole, logged as an error.
  std::vector<std::shared_ptr<Text>> Wrap(std::int64_t charLimit, double vertInc) const;

  // The current text.
  std::string Current() const { return text_.load()->String(); }
  std::shared_ptr<Font> GetFont() const { return d_; }

 private:
  task::SharedSlot<const Stringer> text_;
  const std::shared_ptr<Font> d_;
};

}  // namespace vorn::render
