#include "nomen/linear_rule.h"

#include "console/scripted_terminal.h"
#include "console/number_text.h"
#include "console/runtime.h"
#include "console/text.h"
#include "nomenclature/designation.h"
#include "rectangular/entry.h"

namespace nomen::geodesy {

std::optional<LinearResult> linear_rule(std::string_view horizontal_km, std::string_view vertical_km) {
  // The two answers of the entry stage's prompts, one per line; the stage
  // ends after the fragment line, without the scale dialogue.
  ScriptedTerminal term(std::string(horizontal_km) + "\n" + std::string(vertical_km) + "\n");
  Point point;
  RectangularVariables vars(point);
  // The module is the rectangular program's own (it only names the code
  // addresses of an error report, which is not shown).
  const int status = run_program({"RECTNOM", 0x1F21}, [&](Io& io) { return rectangular_entry(io, vars); }, term);
  // A refused answer is asked again and finds the input at its end.
  if (status != 0 || term.output_text().find("Redo from start") != std::string::npos) return std::nullopt;
  return LinearResult{point.latitude, point.longitude, left_trim(number_text(point.latitude)),
                      left_trim(number_text(point.longitude))};
}

}  // namespace nomen::geodesy
