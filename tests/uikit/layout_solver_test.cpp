// The layout's linear system on its own, without views: what each equation does to it
// (fixes an unknown, adds nothing, contradicts), which unknowns end up decided, and the
// solution with the undecided ones at the values given for them.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "uikit/LayoutSolver.h"

namespace {

using Added = LayoutSolver::Added;

struct Step {
  std::vector<double> coef;
  double constant;
  Added expected;
};

struct SolverCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<double> free;  // the values of the unknowns left undecided
  std::vector<double> solution;
  std::vector<bool> fixed;
};

class LayoutSolverCases : public ::testing::TestWithParam<SolverCase> {};

TEST_P(LayoutSolverCases, AddsFixesAndSolves) {
  const SolverCase& c = GetParam();
  LayoutSolver system(c.free.size());
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    LayoutSolver::Equation e = system.equation();
    e.coef = c.steps[i].coef;
    e.constant = c.steps[i].constant;
    EXPECT_EQ(system.add(e), c.steps[i].expected) << "equation " << i;
  }
  const std::vector<double> value = system.solve(c.free);
  ASSERT_EQ(value.size(), c.solution.size());
  for (std::size_t j = 0; j < value.size(); ++j) {
    EXPECT_NEAR(value[j], c.solution[j], 1e-12) << "unknown " << j;
    EXPECT_EQ(system.isFixed(j), c.fixed[j]) << "unknown " << j;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Systems, LayoutSolverCases,
    ::testing::Values(
        SolverCase{"NothingAddedKeepsTheGivenValues", {}, {3, 4}, {3, 4}, {false, false}},
        SolverCase{"OneEquationFixesOneUnknown",
                   {{{1, 0}, -5, Added::Fixed}},
                   {0, 7},
                   {5, 7},
                   {true, false}},
        // x0 + x1 = 10 alone decides neither; x0 follows the given x1 until x0 - x1 = 2.
        SolverCase{"ASumDecidesNeitherTerm",
                   {{{1, 1}, -10, Added::Fixed}},
                   {0, 3},
                   {7, 3},
                   {false, false}},
        SolverCase{"ASecondEquationDecidesBoth",
                   {{{1, 1}, -10, Added::Fixed}, {{1, -1}, -2, Added::Fixed}},
                   {0, 0},
                   {6, 4},
                   {true, true}},
        // Each later equation is substituted back into the earlier rows.
        SolverCase{"AChainIsSolvedBackwards",
                   {{{0, -1, 1}, -3, Added::Fixed},
                    {{-2, 1, 0}, 0, Added::Fixed},
                    {{1, 0, 0}, -4, Added::Fixed}},
                   {0, 0, 0},
                   {4, 8, 11},
                   {true, true, true}},
        SolverCase{"AMultipleIsRedundant",
                   {{{1, 0}, -5, Added::Fixed}, {{2, 0}, -10, Added::Redundant}},
                   {0, 1},
                   {5, 1},
                   {true, false}},
        SolverCase{"AContradictionIsLeftOut",
                   {{{1, 0}, -5, Added::Fixed}, {{1, 0}, -6, Added::Conflict}},
                   {0, 1},
                   {5, 1},
                   {true, false}},
        // The tolerance is 1e-7 of the equation's scale (here about 1000): 1e-5 apart
        // is the same value, 1e-3 apart a contradiction.
        SolverCase{"ADifferenceInsideTheToleranceIsRedundant",
                   {{{1}, -1000, Added::Fixed}, {{1}, -(1000 + 1e-5), Added::Redundant}},
                   {0},
                   {1000},
                   {true}},
        SolverCase{"ADifferenceOutsideTheToleranceContradicts",
                   {{{1}, -1000, Added::Fixed}, {{1}, -(1000 + 1e-3), Added::Conflict}},
                   {0},
                   {1000},
                   {true}},
        SolverCase{"AnEquationWithoutUnknowns",
                   {{{0, 0}, 0, Added::Redundant}, {{0, 0}, 1, Added::Conflict}},
                   {2, 3},
                   {2, 3},
                   {false, false}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LayoutSolver, FixingMakesTheEquationUnknownEqualsValue) {
  LayoutSolver system(3);
  EXPECT_EQ(system.add(system.fixing(1, 2.5)), Added::Fixed);
  EXPECT_EQ(system.add(system.fixing(1, 2.5)), Added::Redundant);
  EXPECT_EQ(system.add(system.fixing(1, 3)), Added::Conflict);
  EXPECT_EQ(system.solve({9, 9, 9}), (std::vector<double>{9, 2.5, 9}));
}

}  // namespace
