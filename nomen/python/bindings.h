// What the parts of the extension share: the conversions of Python values
// to the library's types, and each part's binding function.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>

#include <charconv>
#include <cmath>
#include <nomen/geodesy.h>
#include <nomen/sheets.h>
#include <string>
#include <string_view>

namespace py = pybind11;

namespace nomen::python {

// An int denominator (25000) as a scale; nomen.Error for one that is none.
sheets::Scale scale_arg(const py::handle& h);
// "cyrillic", "latin" or "old".
sheets::Spelling spelling_arg(std::string_view s);
// A float's exact value as an angle, or for one out of range (or NaN) the
// error its text gets from the reader.
sheets::Angle angle_of_double(double d, sheets::Axis axis);
// A coordinate given as a float, an int or a text.
sheets::Angle angle_arg(const py::handle& h, sheets::Axis axis);
// The calling thread's PROJ objects.
geodesy::Geodesy& geodesy();

void bind_vectorised(py::module_& m);

}  // namespace nomen::python
