#include "transport/handle_set.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// A step of a case: insert (+id), erase (-id), or ask for an id (?id).
struct Op {
    char kind;
    ObjectHandle id;
};

struct HandleSetCase {
    const char* what;
    std::vector<Op> ops;
};

// The set answers every step as the ordered tree set it stands in for, and
// lists its handles in the same ascending order (the order saved games
// write them in).
class HandleSetTest : public testing::TestWithParam<HandleSetCase> {};

TEST_P(HandleSetTest, AnswersAsAnOrderedSet) {
    HandleSet set;
    std::set<ObjectHandle> reference;
    size_t step = 0;
    for (const Op& op : GetParam().ops) {
        const std::string where =
            std::string(1, op.kind) + std::to_string(op.id) + " at " + std::to_string(step++);
        switch (op.kind) {
        case '+':
            EXPECT_EQ(set.insert(op.id), reference.insert(op.id).second) << where;
            break;
        case '-':
            EXPECT_EQ(set.erase(op.id), reference.erase(op.id)) << where;
            break;
        default:
            EXPECT_EQ(set.count(op.id), reference.count(op.id)) << where;
            break;
        }
        ASSERT_EQ(set.size(), reference.size()) << where;
        EXPECT_EQ(set.empty(), reference.empty()) << where;
        EXPECT_TRUE(std::equal(set.begin(), set.end(), reference.begin(), reference.end())) << where;
    }
    set.clear();
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(set.count(GetParam().ops.empty() ? 0 : GetParam().ops.front().id), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandleSetTest,
    testing::Values(
        HandleSetCase{"empty", {{'?', 5}, {'-', 5}}},
        HandleSetCase{"out of order", {{'+', 30}, {'+', 10}, {'+', 20}, {'?', 20}, {'?', 15}, {'+', 5}}},
        HandleSetCase{"twice", {{'+', 7}, {'+', 7}, {'-', 7}, {'?', 7}, {'-', 7}}},
        HandleSetCase{
            "ends and middle",
            {{'+', 1}, {'+', 2}, {'+', 3}, {'+', 4}, {'-', 1}, {'-', 4}, {'-', 2}, {'?', 3}, {'+', 2}}},
        HandleSetCase{"extreme handles",
                      {{'+', 0xFFFFFFFFu}, {'+', 0}, {'?', 0}, {'-', 0xFFFFFFFFu}, {'?', 1}}},
        HandleSetCase{"missing erase", {{'+', 40}, {'+', 60}, {'-', 50}, {'-', 70}, {'-', 30}, {'?', 60}}}),
    [](const testing::TestParamInfo<HandleSetCase>& param) {
        std::string name = param.param.what;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

} // namespace
