// What the package's tests share: test kinds built the way the game's kinds
// are, a controllable clock for the invulnerability window, a test figure,
// and a fixture with a fresh bus, entity list, world tree and draw stack and
// a seeded generator.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "testing/world.h"
#include "trelo/characters/character.h"
#include "trelo/characters/status.h"
#include "trelo/effects/reactions.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/render/compound.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/image.h"
#include "vorn/render/sprite.h"

namespace trelo::characters {

// A human kind (the guard's and the player's shape) that counts its deaths
// and the statuses offered to it.
class TestHuman : public Character, public Human, public effects::EffectConsumer {
 public:
  bool ConsumeStatus(Label kind, double amount) override {
    offers.fetch_add(1);
    return Human::ConsumeStatus(kind, amount);
  }
  double GetX() const override { return X(); }
  double GetY() const override { return Y(); }
  void Die() override { deaths.fetch_add(1); }

  std::atomic<int> offers{0};
  std::atomic<int> deaths{0};
};

// A robot kind (the orb's and the trashcan's shape).
class TestDroid : public Character, public Droid, public Mechanoid {};

// A 16 by 32 figure: dark hair, a face, a shirt, trousers and shoes on a
// transparent ground.
inline vorn::render::ImagePtr testFigure() {
  using vorn::render::Color;
  auto img = std::make_shared<vorn::render::Image>(16, 32);
  const auto fill = [&](int x0, int y0, int x1, int y1, Color c) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) img->Set(x, y, c);
    }
  };
  fill(5, 1, 11, 3, Color::RGBA(60, 40, 20, 255));     // hair
  fill(5, 3, 11, 8, Color::RGBA(230, 190, 150, 255));  // face
  fill(6, 5, 7, 6, Color::RGBA(20, 20, 20, 255));      // eyes
  fill(9, 5, 10, 6, Color::RGBA(20, 20, 20, 255));
  fill(3, 9, 13, 19, Color::RGBA(200, 200, 200, 255));  // shirt
  fill(1, 10, 3, 18, Color::RGBA(230, 190, 150, 255));  // arms
  fill(13, 10, 15, 18, Color::RGBA(230, 190, 150, 255));
  fill(4, 19, 12, 28, Color::RGBA(40, 60, 120, 255));  // trousers
  fill(7, 22, 9, 28, vorn::render::Transparent);
  fill(3, 28, 7, 31, Color::RGBA(30, 30, 30, 255));  // shoes
  fill(9, 28, 13, 31, Color::RGBA(30, 30, 30, 255));
  fill(3, 31, 13, 32, Color::RGBA(0, 0, 0, 96));  // shadow, half transparent
  return img;
}

// An animation map of n reverting drawings of the figure, "p0" ... .
inline vorn::render::Compound::Map testPictures(int n = 1) {
  vorn::render::Compound::Map m;
  for (int i = 0; i < n; ++i) {
    m["p" + std::to_string(i)] =
        vorn::render::NewReverting(vorn::render::NewSprite(0, 0, testFigure()));
  }
  return m;
}

// A registered human at (x, y) showing "p0".
inline std::shared_ptr<TestHuman> newTestHuman(double x = 0, double y = 0) {
  auto h = std::make_shared<TestHuman>();
  const auto id = h->Init();
  static_cast<Character&>(*h) = NewCharacter(id);
  static_cast<Human&>(*h) = NewHuman(testPictures(), "p0", *h);
  h->SetPos(x, y);
  return h;
}

// A registered robot at (x, y).
inline std::shared_ptr<TestDroid> newTestDroid(double x = 0, double y = 0) {
  auto d = std::make_shared<TestDroid>();
  const auto id = d->Init();
  static_cast<Character&>(*d) = NewCharacter(id);
  static_cast<Droid&>(*d) = NewDroid(vorn::render::NewCompound("p0", testPictures()), id);
  d->SetPos(x, y);
  return d;
}

// Delayed calls on a clock that moves only when the test moves it.
class FakeDelays {
 public:
  using ms = std::chrono::milliseconds;

  void Install() {
    SetDelayFunc([this](ms d, std::function<void()> f) {
      std::lock_guard g(mu_);
      pending_.push_back({now_ + d, std::move(f)});
    });
  }
  // Moves the clock by d and runs, in the order they fall due, the calls
  // that are due.
  void Advance(ms d) {
    std::vector<std::pair<ms, std::function<void()>>> due;
    {
      std::lock_guard g(mu_);
      now_ += d;
      auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                         [&](const auto& p) { return p.first > now_; });
      due.assign(std::make_move_iterator(split), std::make_move_iterator(pending_.end()));
      pending_.erase(split, pending_.end());
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [when, f] : due) f();
  }
  std::size_t Pending() {
    std::lock_guard g(mu_);
    return pending_.size();
  }

 private:
  std::mutex mu_;
  ms now_{0};
  std::vector<std::pair<ms, std::function<void()>>> pending_;
};

class CharacterTest : public testing_support::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    vorn::alg::Seed(7);
    clock.Install();
  }
  void TearDown() override {
    SetDelayFunc(nullptr);
    SetStatusEventFunc(nullptr);
    WorldFixture::TearDown();
  }

  FakeDelays clock;
};

}  // namespace trelo::characters
