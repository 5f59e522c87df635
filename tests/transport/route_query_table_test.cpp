/*
 * Runs scripted steps against a RouteQueryTable and a std::map side by side and requires the same
 * answers after every step. The cases build their scripts with Many and Joined, and the test body
 * plays each one from an empty table. A separate vector keeps the values in the order they were
 * added, which the map, sorted by key, cannot tell. Each step changes the table and its references
 * together, since the checks after the switch compare them at once.
 */
#include "transport/route_query_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Key = RouteQueryTable<uint32_t>::Key;

// A step of a case: add a value (+), look a key up (?), drop the values
// divisible by `value` (/), or empty the table (0).
struct QueryOp {
    char kind;
    // Looked up after every step, whatever its kind: after '/' 3, key {7, 7, 7, 7, 3} from Many
    // holds 4 and must still be found.
    Key key;
    // The value stored by '+' and the divisor for '/', where it must not be zero; 1 drops
    // everything.
    uint32_t value;
};

struct QueryTableCase {
    const char* what;
    std::vector<QueryOp> ops;
};

// Keys apart in one word only, many of them: the index grows past its
// first size and probes past taken places.
std::vector<QueryOp> Many(uint32_t count, uint32_t word) {
    std::vector<QueryOp> ops;
    for (uint32_t i = 0; i < count; ++i) {
        Key key = {7, 7, 7, 7, 7};
        key[word] = i;
        ops.push_back({'+', key, i + 1});
    }
    // Runs one past the last key added, so the final lookup must miss: Many(40, 0) adds 0 to 39
    // and also asks for 40.
    for (uint32_t i = 0; i <= count; ++i) {
        Key key = {7, 7, 7, 7, 7};
        key[word] = i;
        ops.push_back({'?', key, 0});
    }
    return ops;
}

std::vector<QueryOp> Joined(std::vector<QueryOp> a, const std::vector<QueryOp>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Finds missing or wrong entries only; surplus ones show in the size comparison made after each
// step.
void ExpectEveryKey(RouteQueryTable<uint32_t>& table, const std::map<Key, uint32_t>& reference,
                    const std::string& where) {
    for (const auto& [key, value] : reference) {
        const uint32_t* found = table.Find(key);
        ASSERT_NE(found, nullptr) << where;
        EXPECT_EQ(*found, value) << where;
    }
}

// The table answers every step as the ordered map it stands in for, and a
// walk through EraseIf meets the values in the order they were added.
class RouteQueryTableTest : public testing::TestWithParam<QueryTableCase> {};

TEST_P(RouteQueryTableTest, AnswersAsAMap) {
    RouteQueryTable<uint32_t> table;
    std::map<Key, uint32_t> reference;
    std::vector<uint32_t> added;
    size_t step = 0;
    for (const QueryOp& op : GetParam().ops) {
        const std::string where = std::string(1, op.kind) + " at " + std::to_string(step++);
        switch (op.kind) {
        case '+':
            // A key already present is not added again, but the checks below still run. Many runs
            // over different words share the key of five sevens.
            if (reference.count(op.key))
                break;
            EXPECT_EQ(table.Add(op.key, op.value), op.value) << where;
            reference[op.key] = op.value;
            added.push_back(op.value);
            break;
        case '/': {
            std::vector<uint32_t> met;
            table.EraseIf([&](const uint32_t& v) {
                met.push_back(v);
                return v % op.value == 0;
            });
            // Compared before `added` is trimmed, because the walk meets the dropped values too.
            EXPECT_EQ(met, added) << where;
            std::erase_if(reference, [&](const auto& e) { return e.second % op.value == 0; });
            std::erase_if(added, [&](uint32_t v) { return v % op.value == 0; });
            break;
        }
        case '0':
            table.clear();
            reference.clear();
            added.clear();
            break;
        default:
            break;
        }
        ASSERT_EQ(table.size(), reference.size()) << where;
        EXPECT_EQ(table.empty(), reference.empty()) << where;
        const uint32_t* found = table.Find(op.key);
        const auto it = reference.find(op.key);
        ASSERT_EQ(found != nullptr, it != reference.end()) << where;
        if (found) {
            EXPECT_EQ(*found, it->second) << where;
        }
        // A removal may disturb keys other than op.key, so all the remaining ones are looked up.
        if (op.kind == '/' || op.kind == '0')
            ExpectEveryKey(table, reference, where);
    }
    ExpectEveryKey(table, reference, "at the end");
}

// In the case with drops, divisors 3 and 2 leave 67 of 200 values; the second Many then adds 233
// keys and skips those 67.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteQueryTableTest,
    testing::Values(
        QueryTableCase{"empty", {{'?', {1, 2, 3, 4, 5}, 0}, {'/', {1, 2, 3, 4, 5}, 1}, {'0', {}, 0}}},
        QueryTableCase{"words in another order are another key",
                       {{'+', {1, 2, 3, 4, 0}, 1},
                        {'+', {3, 4, 1, 2, 0}, 2},
                        {'+', {1, 2, 3, 4, 1}, 3},
                        {'?', {2, 1, 3, 4, 0}, 0},
                        {'?', {3, 4, 1, 2, 0}, 0}}},
        QueryTableCase{"each word counts", Joined(Joined(Many(40, 0), Many(40, 2)), Many(40, 4))},
        QueryTableCase{"grows past its first index", Many(3000, 1)},
        QueryTableCase{"drops keep the others findable",
                       Joined(Joined(Many(200, 3), {{'/', {7, 7, 7, 7, 3}, 3}, {'/', {}, 2}}), Many(300, 3))},
        QueryTableCase{"dropping all, then adding again",
                       Joined(Joined(Many(50, 0), {{'/', {}, 1}, {'?', {1, 7, 7, 7, 7}, 0}}), Many(60, 0))},
        QueryTableCase{"emptied, then adding again",
                       Joined(Joined(Many(90, 4), {{'0', {}, 0}, {'?', {7, 7, 7, 7, 3}, 0}}), Many(10, 4))}));

} // namespace
