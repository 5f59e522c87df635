// Every test finds the game data's tables as the test before it found them:
// the row records are copied before each test and put back after it, so a
// test that changes rows (a test vehicle type, a cheaper station) works on
// its own copy, whatever order the tests run in.
#include "data/generated/tables.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class TableGuard final : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { snapshot_ = std::make_unique<TablesSnapshot>(); }
    void OnTestEnd(const testing::TestInfo&) override {
        if (snapshot_)
            snapshot_->Restore();
        snapshot_.reset();
    }

    std::unique_ptr<TablesSnapshot> snapshot_;
};

const bool kTableGuardInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TableGuard);
    return true;
}();

} // namespace
