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
    // A suite's own set-up and tear-down (SetUpTestSuite) run on a world of
    // the suite's, under each test's.
    void OnTestSuiteStart(const testing::TestSuite&) override {
        suiteWorld_ = std::make_unique<World>();
        suiteHold_.emplace(*suiteWorld_);
    }
    void OnTestSuiteEnd(const testing::TestSuite&) override {
        suiteHold_.reset();
        suiteWorld_.reset();
    }
    void OnTestStart(const testing::TestInfo&) override {
        world_ = std::make_unique<World>();
        hold_.emplace(*world_);
    }
    void OnTestEnd(const testing::TestInfo&) override {
        hold_.reset();
        world_.reset();
    }

    std::unique_ptr<World> suiteWorld_, world_;
    std::optional<WorldHold> suiteHold_, hold_;
};

const bool kWorldGuardInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new WorldGuard);
    return true;
}();

} // namespace
