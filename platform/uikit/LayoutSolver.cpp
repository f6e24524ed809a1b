/*
 * Gauss-Jordan elimination done one equation at a time. add() reduces the new row by the kept
 * rows, takes a pivot from what is left and clears that pivot from the kept rows, so isFixed() and
 * solve() can read a row directly without back substitution. rows_ and pivotOf_ grow together, and
 * rowOfPivot_ is the inverse map.
 */
#include "uikit/LayoutSolver.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
double scaleOf(const LayoutSolver::Equation& e) {
  double s = std::abs(e.constant);
  for (double c : e.coef) s = std::max(s, std::abs(c));
  return std::max(s, 1.0);
}
}  // namespace

LayoutSolver::LayoutSolver(std::size_t unknowns) : rowOfPivot_(unknowns, -1) {}

LayoutSolver::Equation LayoutSolver::equation() const {
  return Equation{std::vector<double>(unknowns(), 0.0), 0};
}

LayoutSolver::Equation LayoutSolver::fixing(std::size_t unknown, double value) const {
  Equation e = equation();
  e.coef[unknown] = 1;
  e.constant = -value;
  return e;
}

LayoutSolver::Added LayoutSolver::add(Equation row) {
  // Taken before elimination, so what cancellation leaves is judged against the original size:
  // coefficients 1 and -1 with constant -500 give scale 500 and a pivot threshold of 5e-7.
  const double scale = scaleOf(row);
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    double f = row.coef[pivotOf_[r]];
    if (f == 0) continue;
    const Equation& e = rows_[r];
    for (std::size_t j = 0; j < row.coef.size(); ++j) row.coef[j] -= f * e.coef[j];
    row.constant -= f * e.constant;
  }
  std::ptrdiff_t pivot = -1;
  double best = 1e-9 * scale;
  // The largest coefficient becomes the pivot, which limits rounding error in the division below.
  // On a tie the lowest index wins.
  for (std::size_t j = 0; j < row.coef.size(); ++j) {
    if (std::abs(row.coef[j]) > best) {
      best = std::abs(row.coef[j]);
      pivot = static_cast<std::ptrdiff_t>(j);
    }
  }
  if (pivot < 0) return std::abs(row.constant) <= 1e-7 * scale ? Added::Redundant : Added::Conflict;
  const auto p = static_cast<std::size_t>(pivot);
  // Copied, because the loop turns row.coef[p] itself into 1 partway through.
  const double divisor = row.coef[p];
  for (double& c : row.coef) c /= divisor;
  row.constant /= divisor;
  // isFixed() and solve() compare coefficients with exact zero, so rounding residue here would
  // look like a dependency.
  for (auto& c : row.coef)
    if (std::abs(c) < 1e-15) c = 0;
  for (Equation& e : rows_) {
    double f = e.coef[p];
    if (f == 0) continue;
    for (std::size_t j = 0; j < e.coef.size(); ++j) e.coef[j] -= f * row.coef[j];
    e.constant -= f * row.constant;
  }
  rowOfPivot_[p] = static_cast<std::ptrdiff_t>(rows_.size());
  rows_.push_back(std::move(row));
  pivotOf_.push_back(p);
  return Added::Fixed;
}

// An unknown is fixed when it is a pivot whose row mentions no free unknown.
bool LayoutSolver::isFixed(std::size_t unknown) const {
  std::ptrdiff_t r = rowOfPivot_[unknown];
  if (r < 0) return false;
  const Equation& e = rows_[static_cast<std::size_t>(r)];
  for (std::size_t j = 0; j < e.coef.size(); ++j)
    if (j != unknown && e.coef[j] != 0 && rowOfPivot_[j] < 0) return false;
  return true;
}

std::vector<double> LayoutSolver::solve(const std::vector<double>& free) const {
  std::vector<double> value = free;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const Equation& e = rows_[r];
    const std::size_t p = pivotOf_[r];
    double v = -e.constant;
    // For x + y - 10 = 0 with pivot x and y free at 4, v starts at 10 and ends at 6.
    for (std::size_t j = 0; j < e.coef.size(); ++j)
      if (j != p && e.coef[j] != 0 && rowOfPivot_[j] < 0) v -= e.coef[j] * free[j];
    value[p] = v;
  }
  return value;
}
