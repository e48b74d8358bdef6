// Event bus scaffolding for tests: the bus worker, a bare entity and a
// fixture that starts every test on an empty bus.
#pragma once

#include <gtest/gtest.h>

#include "vorn/event/bus.h"

namespace testing_support {

// Starts the bus worker (event::ResolvePending) once per process; later calls
// do nothing.
void StartBusWorker();

// An entity with no behaviour of its own: Init gives it the next id.
struct PlainEntity : vorn::event::Entity {
  vorn::event::CID Init() override { return vorn::event::NextID(shared_from_this()); }
};

// A fresh PlainEntity's id.
vorn::event::CID NewPlainEntity();

// A fixture whose tests run with the bus worker started and begin with an
// empty bus and no entities. Fixtures that reset more call BusFixture::SetUp
// first.
class BusFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartBusWorker(); }
  void SetUp() override {
    vorn::event::ResetBus();
    vorn::event::ResetEntities();
  }
};

}  // namespace testing_support
