/*
 * Joins statement lists and translates between line labels and positions, forwards for jumps and
 * backwards for error reports. Label 0 means unlabelled, so it is not recorded and cannot be a
 * jump target.
 */
#include "console/program.h"

#include <stdexcept>

namespace nomen {

Statements operator+(Statements a, Statements b) {
  a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
  return a;
}

Program::Program(Statements statements) : statements_(std::move(statements)) {
  for (std::size_t i = 0; i < statements_.size(); ++i) {
    if (statements_[i].label() != 0) labels_.emplace_back(statements_[i].label(), i);
  }
}

// When two statements carry the same label, the first in program order wins.
std::size_t Program::index_of(int label) const {
  for (const auto& [l, i] : labels_) {
    if (l == label) return i;
  }
  throw std::logic_error("jump to a label that no statement carries");
}

int Program::label_at(std::size_t index) const {
  // Counts down through index 0 without unsigned wrap-around. With labels 5, 0, 0, 20, index 2
  // gives 5. An index past the end skips down to the last statement.
  for (std::size_t i = index + 1; i-- > 0;) {
    if (i < statements_.size() && statements_[i].label() != 0) return statements_[i].label();
  }
  return 0;
}

}  // namespace nomen
