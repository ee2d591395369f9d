/*
 * Builds the program's dialogue as lists of statements, small closures that run later in list
 * order unless one returns a jump to a label. The closures hold references, so the variables
 * passed in must outlive the run of the list. Values pass between statements through those
 * variables.
 */
#include "nomenclature/point_loop.h"

#include "nomenclature/million_key.h"

namespace nomen {

namespace {

// These seven values are exact in binary, so point_loop can compare with == and no tolerance: an
// msh of 0.25 equals k025.
constexpr Single k10 = 10.0f;
constexpr Single k5 = 5.0f;
constexpr Single k3 = 3.0f;
constexpr Single k2 = 2.0f;
constexpr Single k1 = 1.0f;
constexpr Single k05 = 0.5f;
constexpr Single k025 = 0.25f;

void print_designation(Io& io, ScaleRule rule, const Point& p) {
  thread_local Text body;  // its room kept from line to line
  const std::string_view prefix = designation(rule, p, body);
  io.console.print_text(prefix);
  io.console.print_line(body);
}

}  // namespace

Statements key_forming(const Single& latitude, const Single& column, Single& row, Text& letter,
                       Text& key) {
  // Each statement reads what the one before it stored, so row, letter and key must keep this
  // order.
  return {
      {[&] { row = row_index(latitude); }},
      {[&] { letter = row_letter(row); }},
      {[&] { key = million_key(letter, column); }},
  };
}

// The key is read when the statement runs, so the list can be built before the key is formed.
Statements fragment_line(Io& io, const Text& key) {
  return {
      {[&] { io.console.print_text(kFragmentPrefix); }},
      {[&] { io.console.print_line(key); }},
  };
}

bool is_yes(const Text& answer) { return text_equal(answer, "y") || text_equal(answer, "Y"); }

Statements point_loop(Statements entry, Io& io, const Point& p, ScaleVariables& v) {
  // Rule selection compares msh exactly with each scale value in turn; an
  // unlisted value writes nothing.
  Statements scale_loop = {
      {kScaleLabel,
       [&] { v.msh = io.input.single("vvedi predpolagaemyj maschtab msh 10,5,3,2,1,0.5,0.25"); }},
      {[&] { if (v.msh == k10) print_designation(io, ScaleRule::k10, p); }},
      {[&] { if (v.msh == k5) print_designation(io, ScaleRule::k5, p); }},
      {[&] { if (v.msh == k3) print_designation(io, ScaleRule::k3, p); }},
      {[&] { if (v.msh == k2) print_designation(io, ScaleRule::k2, p); }},
      {[&] { if (v.msh == k1) print_designation(io, ScaleRule::k1, p); }},
      {[&] { if (v.msh == k05) print_designation(io, ScaleRule::k05, p); }},
      {[&] { if (v.msh == k025) print_designation(io, ScaleRule::k025, p); }},
      {[&] { v.another = io.input.text("Posmotret' drugoj mashtab Y/N"); }},
      {[&] { return is_yes(v.another) ? Flow::go_to(kScaleLabel) : Flow::next(); }},
      {[&] { v.go_on = io.input.text("Prodolzhit'pabotu s drugim fragmentom Y/N"); }},
      {[&] { return is_yes(v.go_on) ? Flow::go_to(kEntryLabel) : Flow::next(); }},
      {[] { return Flow::end(); }},
  };
  // The entry goes first so that control falls from its last statement into the scale prompt. It
  // must carry kEntryLabel, which scale_loop jumps to but does not define.
  return std::move(entry) + std::move(scale_loop);
}

}  // namespace nomen
