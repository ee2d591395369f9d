// The program logic as a plain sequence of statements.
//
// Each program is a list of statements in program order. A statement may
// carry a line label (the error report names the nearest label at or before
// the failing statement) and may jump to a label or end the program. The
// runner performs the statement check before every statement, so keyboard
// requests take effect between any two statements, and it knows which
// statement is running when a run-time error is raised.
//
//     Statements s = {
//         {5, [&] { console.clear(); }},
//         {[&] { console.print_line("title"); }},
//         {[&] { return answer == "y" ? Flow::go_to(5) : Flow::end(); }},
//     };
#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace nomen {

// Where control goes after a statement.
struct Flow {
  enum Kind { kNext, kGoTo, kEnd };
  Kind kind = kNext;
  int label = 0;
  static Flow next() { return {}; }
  static Flow go_to(int label) { return {kGoTo, label}; }
  static Flow end() { return {kEnd, 0}; }
};

class Statement {
 public:
  // An unlabelled statement; the body returns void or a Flow.
  template <class F>
  Statement(F body) : Statement(0, std::move(body)) {}  // NOLINT: plain lists read best
  // A statement carrying line label `label`.
  template <class F>
  Statement(int label, F body) : label_(label), body_(wrap(std::move(body))) {}

  int label() const { return label_; }
  Flow run() const { return body_(); }

 private:
  template <class F>
  static std::function<Flow()> wrap(F body) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      return [body = std::move(body)]() mutable { body(); return Flow::next(); };
    } else {
      return body;
    }
  }

  int label_;
  std::function<Flow()> body_;
};

using Statements = std::vector<Statement>;

// Appends b to a: program order is a's statements, then b's.
Statements operator+(Statements a, Statements b);

class Program {
 public:
  explicit Program(Statements statements);

  // Runs from the first statement until one ends the program (or the last
  // one is done), calling check() before every statement.
  template <class Check>
  void run(Check&& check) {
    // The list does not change while it runs: its start and length are
    // read once, not again after every statement.
    const Statement* const statements = statements_.data();
    const std::size_t count = statements_.size();
    pc_ = 0;
    while (pc_ < count) {
      check();
      const Flow f = statements[pc_].run();
      switch (f.kind) {
        case Flow::kNext:
          ++pc_;
          break;
        case Flow::kGoTo:
          pc_ = index_of(f.label);
          break;
        case Flow::kEnd:
          return;
      }
    }
  }

  // Index in program order of the statement running now.
  std::size_t current() const { return pc_; }
  // The line label a statement reports: the nearest label at or before it
  // in program order (0 when none).
  int label_at(std::size_t index) const;

 private:
  std::size_t index_of(int label) const;

  Statements statements_;
  // The labelled statements: (label, index), in program order.
  std::vector<std::pair<int, std::size_t>> labels_;
  std::size_t pc_ = 0;
};

}  // namespace nomen
