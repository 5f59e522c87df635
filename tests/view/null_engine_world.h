// A test on the Null render device with a world of its own made current
// for the test's whole run.
#pragma once

#include "tests/engine/null_engine.h"
#include "world/world.h"

#include <memory>
#include <optional>

class NullEngineWorldTest : public NullEngineTest {
protected:
    void SetUp() override {
        NullEngineTest::SetUp();
        world_ = std::make_unique<World>();
        scope_.emplace(*world_);
    }
    void TearDown() override {
        scope_.reset();
        world_.reset();
        NullEngineTest::TearDown();
    }

    std::unique_ptr<World> world_;
    std::optional<WorldScope> scope_;
};
