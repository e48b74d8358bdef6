// The strings that a list of renderables shows, in order; renderables that
// are not texts are skipped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vorn/render/renderable.h"
#include "vorn/render/text.h"

namespace testing_support {

inline std::vector<std::string> TextsOf(
    const std::vector<std::shared_ptr<vorn::render::Renderable>>& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs) {
    if (auto t = std::dynamic_pointer_cast<vorn::render::Text>(r)) out.push_back(t->Current());
  }
  return out;
}

}  // namespace testing_support
