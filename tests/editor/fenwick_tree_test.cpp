/*
 * Compares FenwickTree<double> with a plain vector that is summed from scratch. The tree answers
 * two questions: the sum of the first entries, and which entry covers a given offset. The tests
 * make each change to both the tree and the vector and then compare them through
 * expectMatchesModel. The sums are compared exactly, which works because the values used are
 * binary fractions that doubles add without rounding.
 */
#include "editor/fenwick_tree.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <random>
#include <vector>

namespace lumora {
namespace {

// Reference answers computed the slow way.
double naivePrefix(const std::vector<double>& values, std::size_t count)
{
    return std::accumulate(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count), 0.0);
}

// Returns the first entry whose running sum is greater than the offset, or the size if there is
// none.
std::size_t naiveFind(const std::vector<double>& values, double offset)
{
    if (offset < 0)
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum += values[i];
        // Strictly greater, so an offset on a boundary belongs to the next entry and entries of
        // height zero are passed over.
        if (sum > offset)
            return i;
    }
    return values.size();
}

// A failed ASSERT leaves this helper but not the test that called it, so the test goes on to its
// next step.
void expectMatchesModel(const FenwickTree<double>& tree, const std::vector<double>& model)
{
    ASSERT_EQ(tree.size(), model.size());
    // Runs up to and including the size, so the empty prefix and the full sum are both checked.
    for (std::size_t i = 0; i <= model.size(); ++i)
        ASSERT_EQ(tree.prefixSum(i), naivePrefix(model, i)) << "prefix " << i;
    const double total = naivePrefix(model, model.size());
    // Starts below zero and ends past the total to cover both out-of-range sides.
    for (double offset = -1; offset <= total + 1; offset += 0.5)
        ASSERT_EQ(tree.findByOffset(offset), naiveFind(model, offset)) << "offset " << offset;
}

struct FindCase {
    const char* name;
    std::vector<double> values;
    double offset;
    std::size_t expected;
};

void PrintTo(const FindCase& c, std::ostream* os)
{
    *os << c.name;
}

class FenwickFind : public testing::TestWithParam<FindCase> {};

TEST_P(FenwickFind, FindsTheEntryCoveringTheOffset)
{
    const FindCase& c = GetParam();
    const FenwickTree<double> tree(c.values);
    EXPECT_EQ(tree.findByOffset(c.offset), c.expected);
}

// For example, {10, 0, 0, 5} at offset 10 has the running sums 10, 10, 10, 15, and the first one
// above 10 is at index 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, FenwickFind,
    testing::Values(FindCase{"start_of_first", {10, 20, 30}, 0, 0},
                    FindCase{"inside_first", {10, 20, 30}, 9.5, 0},
                    FindCase{"boundary_belongs_to_next", {10, 20, 30}, 10, 1},
                    FindCase{"inside_last", {10, 20, 30}, 59.9, 2},
                    FindCase{"at_total_is_past_end", {10, 20, 30}, 60, 3},
                    FindCase{"beyond_total", {10, 20, 30}, 1000, 3},
                    FindCase{"negative_is_first", {10, 20, 30}, -5, 0},
                    FindCase{"zero_heights_are_skipped", {0, 0, 10, 0, 5}, 0, 2},
                    FindCase{"zero_between_is_skipped", {10, 0, 0, 5}, 10, 3},
                    FindCase{"all_zero", {0, 0, 0}, 0, 3},
                    FindCase{"empty_tree", {}, 0, 0},
                    FindCase{"single", {26}, 25.99, 0},
                    FindCase{"non_power_of_two_size", {1, 1, 1, 1, 1, 1, 1}, 6.5, 6}),
    [](const testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST(FenwickTree, PrefixSumsAndUpdatesMatchANaiveModel)
{
    // A fixed seed keeps the sequence the same on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> height(0, 8);
    std::vector<double> model(37);
    for (double& v : model)
        v = height(random) * 6.5;
    FenwickTree<double> tree(model);
    expectMatchesModel(tree, model);

    for (int step = 0; step < 200; ++step) {
        const std::size_t index = static_cast<std::size_t>(random()) % model.size();
        model[index] = height(random) * 6.5;
        tree.set(index, model[index]);
    }
    expectMatchesModel(tree, model);
    EXPECT_EQ(tree.values(), model);
}

TEST(FenwickTree, InsertEraseAndResizeKeepSumsRight)
{
    std::vector<double> model = {3, 1, 4, 1, 5, 9, 2, 6};
    FenwickTree<double> tree(model);

    // The arguments are index, count and value; the vector call next to it inserts the same two
    // sevens.
    tree.insert(3, 2, 7);
    model.insert(model.begin() + 3, 2, 7);
    expectMatchesModel(tree, model);

    tree.insert(0, 1, 0.25);
    model.insert(model.begin(), 1, 0.25);
    // The size itself is a valid index and appends.
    tree.insert(tree.size(), 1, 8);
    model.push_back(8);
    expectMatchesModel(tree, model);

    // The second argument is a count, not an end index: entries 2 to 5 go.
    tree.erase(2, 4);
    model.erase(model.begin() + 2, model.begin() + 6);
    expectMatchesModel(tree, model);

    tree.resize(20, 1.5);
    model.resize(20, 1.5);
    expectMatchesModel(tree, model);

    tree.resize(3);
    model.resize(3);
    expectMatchesModel(tree, model);

    tree.erase(0, 3);
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(tree.total(), 0);
}

TEST(FenwickTree, SumsOfGridAlignedHeightsStayExactAfterManyUpdates)
{
    // Heights on a 1/64 grid: any sequence of updates must leave exactly the from-scratch sum.
    std::mt19937 random(11);
    // Heights from 0 to 200 in steps of 1/64. A thousand of them sum to at most 12,800,000 such
    // steps, far below the 2^53 up to which a double holds whole numbers exactly.
    std::uniform_int_distribution<int> units(0, 64 * 200);
    std::vector<double> model(1000, 26.0);
    FenwickTree<double> tree(model);
    for (int step = 0; step < 20000; ++step) {
        const std::size_t index = static_cast<std::size_t>(random()) % model.size();
        model[index] = units(random) / 64.0;
        tree.set(index, model[index]);
    }
    const FenwickTree<double> fresh(model);
    // A sample of the prefixes that ends at 999, so the full sum is compared separately below.
    for (std::size_t i = 0; i <= model.size(); i += 37)
        ASSERT_EQ(tree.prefixSum(i), fresh.prefixSum(i));
    EXPECT_EQ(tree.total(), fresh.total());
}

} // namespace
} // namespace lumora
