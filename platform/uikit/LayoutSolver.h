// A linear system of equations over a fixed number of unknowns, grown one equation at a
// time and kept in reduced row echelon form, so each new equation is known at once to
// fix one more unknown, to add nothing, or to contradict the ones before it. The layout
// pass (UIViewLayout.cpp) is its user: each view placed by constraints is four unknowns.
//
// Tolerances are relative to an equation's own scale (its largest coefficient or
// constant, at least 1): a coefficient left below 1e-9 of it counts as zero, and an
// equation reduced to a constant below 1e-7 of it counts as already satisfied.
#pragma once

#include <cstddef>
#include <vector>

class LayoutSolver {
 public:
  // sum(coef[j] · unknown j) + constant = 0; coef has one entry per unknown.
  struct Equation {
    std::vector<double> coef;
    double constant = 0;
  };
  enum class Added { Fixed, Redundant, Conflict };

  explicit LayoutSolver(std::size_t unknowns);
  std::size_t unknowns() const { return rowOfPivot_.size(); }

  // An equation with every coefficient zero, to fill in.
  Equation equation() const;
  // unknown = value.
  Equation fixing(std::size_t unknown, double value) const;

  // Fixed: kept, one more unknown decided. Redundant or Conflict: left out, the system
  // unchanged.
  Added add(Equation equation);
  // Whether the system decides the unknown whatever values the free ones take.
  bool isFixed(std::size_t unknown) const;
  // A solution: each unknown the system leaves free takes its value from `free` (one
  // entry per unknown; the entries of the others are ignored).
  std::vector<double> solve(const std::vector<double>& free) const;

 private:
  std::vector<Equation> rows_;              // reduced: each pivot appears in its own row only
  std::vector<std::size_t> pivotOf_;        // per row
  std::vector<std::ptrdiff_t> rowOfPivot_;  // per unknown; -1 when it is no pivot
};
