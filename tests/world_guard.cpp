// Every test runs on a world of its own, bound to the test's thread from its
// start to its end: code under test that reaches the current world finds a
// fresh one, and nothing a test leaves in it reaches the next test. A test
// that makes its own world (tests/world/world_fixture.h) or game binds that
// one over it.
#include "world/world.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

class WorldGuard final : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        world_ = std::make_unique<World>();
        hold_.emplace(*world_);
    }
    void OnTestEnd(const testing::TestInfo&) override {
        hold_.reset();
        world_.reset();
    }

    std::unique_ptr<World> world_;
    std::optional<WorldHold> hold_;
};

const bool kWorldGuardInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new WorldGuard);
    return true;
}();

} // namespace
