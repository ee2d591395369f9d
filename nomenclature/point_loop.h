// The point loop: the program's entry stage, then the scale loop (scale
// prompt, designation line, another-scale question), then the continue
// question, over and over until the continue question gets no yes answer.
#pragma once

#include "console/io.h"
#include "console/program.h"
#include "console/runtime.h"
#include "nomenclature/designation.h"

namespace nomen {

// Line labels of the program logic: the entry stage starts at 5, the scale
// prompt at 10.
inline constexpr int kEntryLabel = 5;
inline constexpr int kScaleLabel = 10;

// The variables of the scale loop and the continue question.
struct ScaleVariables {
  Single msh = 0;
  Text another;   // answer to the another-scale question
  Text go_on;     // answer to the continue question
};

// Key forming, three statements: the row index of the latitude, its row
// letter, and the million-sheet key of the letter and the column number.
// Both entry stages form the key so, over their own variables.
Statements key_forming(const Single& latitude, const Single& column, Single& row, Text& letter,
                       Text& key);

// The fragment line, two statements: "Eto fragment lista " and the key.
Statements fragment_line(Io& io, const Text& key);

// A yes answer: exactly "y" or "Y", as prompted input delivers it.
bool is_yes(const Text& answer);

// The whole program logic: `entry` (its first statement labelled 5, it sets
// the point and prints the fragment line), then the scale loop and the
// continue question over the same point.
Statements point_loop(Statements entry, Io& io, const Point& point, ScaleVariables& v);

// Runs a whole program: `entry(io, variables)` gives its entry stage over
// the variables EntryVariables (built on the point), then the point loop.
// Runs on `term`; returns the exit status.
template <class EntryVariables, class Entry>
int run_point_program(const Module& module, Entry entry, Terminal& term) {
  Point point;
  EntryVariables variables(point);
  ScaleVariables scale;
  const ProgramBuilder build = [&](Io& io) {
    return point_loop(entry(io, variables), io, point, scale);
  };
  return run_program(module, build, term);
}

}  // namespace nomen
