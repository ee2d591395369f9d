// The sheet names of arrays of points, with the GIL released while the
// library works.
//
// The names come back as NumPy fixed-width unicode arrays (dtype <U..., as
// wide as the longest name of the scale), not arrays of Python objects:
// such an array is one block of UCS-4 code units that is filled here
// without the GIL and without making a Python object per name, it keeps
// its memory to four bytes per character, and NumPy and pandas read it as
// text (pandas turns it into an object column when it is assigned).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <pybind11/stl.h>

#include "bindings.h"
#include "sheets/text.h"

namespace nomen::python {

namespace sh = nomen::sheets;

namespace {

// One coordinate column: a float array, a unicode array, or an array of
// Python objects (floats, ints and texts mixed) read into values and texts
// first, while the GIL is held.
class Coordinates {
 public:
  explicit Coordinates(const py::array& a) : array_(a) {
    data_ = static_cast<const char*>(a.data());
    itemsize_ = static_cast<std::size_t>(a.itemsize());
    const char kind = a.dtype().kind();
    if (kind == 'f' && itemsize_ == 8) {
      kind_ = Kind::kDouble;
    } else if (kind == 'f' && itemsize_ == 4) {
      kind_ = Kind::kFloat;
    } else if (kind == 'U') {
      kind_ = Kind::kUnicode;
    } else if (kind == 'O') {
      kind_ = Kind::kObjects;
      read_objects(a);
    } else {
      throw py::type_error("coordinates are floats or texts");
    }
  }

  std::size_t size() const { return static_cast<std::size_t>(array_.size()); }

  // The i-th coordinate; `text` is scratch space. Throws sheets::Error.
  sh::Angle at(std::size_t i, sh::Axis axis, std::string& text) const {
    switch (kind_) {
      case Kind::kDouble: {
        double d;
        std::memcpy(&d, data_ + i * itemsize_, sizeof d);
        return angle_of_double(d, axis);
      }
      case Kind::kFloat: {
        float f;
        std::memcpy(&f, data_ + i * itemsize_, sizeof f);
        return angle_of_double(f, axis);
      }
      case Kind::kUnicode:
        utf8_of_ucs4(data_ + i * itemsize_, itemsize_ / 4, text);
        return sh::parse_angle(text, axis);
      case Kind::kObjects:
        switch (object_kind_[i]) {
          case 0:
            return angle_of_double(values_[i], axis);
          case 1:
            return sh::parse_angle(texts_[i], axis);
          default:
            throw sh::Error(texts_[i]);
        }
    }
    return {};
  }

 private:
  enum class Kind { kDouble, kFloat, kUnicode, kObjects };

  void read_objects(const py::array& a) {
    const std::size_t n = size();
    values_.assign(n, 0);
    texts_.assign(n, {});
    object_kind_.assign(n, 0);
    auto* const* items = static_cast<PyObject* const*>(a.data());
    for (std::size_t i = 0; i < n; ++i) {
      const py::handle o(items[i]);
      if (py::isinstance<py::str>(o)) {
        texts_[i] = o.cast<std::string>();
        object_kind_[i] = 1;
      } else if (o.is_none()) {
        texts_[i] = "no coordinate (None)";
        object_kind_[i] = 2;
      } else if (!py::isinstance<py::bool_>(o) && py::hasattr(o, "__float__")) {
        values_[i] = py::float_(py::reinterpret_borrow<py::object>(o)).cast<double>();
      } else {
        texts_[i] = py::repr(o).cast<std::string>() + " is not a coordinate";
        object_kind_[i] = 2;
      }
    }
  }

  static void utf8_of_ucs4(const char* p, std::size_t chars, std::string& out) {
    out.clear();
    for (std::size_t k = 0; k < chars; ++k) {
      std::uint32_t c;
      std::memcpy(&c, p + 4 * k, 4);
      if (c == 0) break;  // NumPy pads with NULs
      sh::append_utf8(out, static_cast<char32_t>(c));
    }
  }

  py::array array_;
  const char* data_ = nullptr;
  std::size_t itemsize_ = 0;
  Kind kind_ = Kind::kDouble;
  std::vector<double> values_;
  std::vector<std::string> texts_;
  std::vector<unsigned char> object_kind_;  // 0 a number, 1 a text, 2 an error (its message in texts_)
};

// The names of one scale as n slots of UCS-4 code units, zero padded, as
// wide as the longest name. They are gathered as UTF-8 a chunk of points at
// a time (a buffer that stays in the cache), then laid out; a chunk with a
// longer name than any before widens the slots laid out so far, which
// happens a few times at most, early.
class NameColumn {
 public:
  static constexpr std::size_t kChunk = 4096;

  explicit NameColumn(std::size_t n) : n_(n) {
    utf8_.reserve(kChunk * 20);
    ends_.reserve(kChunk);
  }

  void put(std::string_view name) {
    utf8_ += name;
    ends_.push_back(utf8_.size());
    if (ends_.size() == kChunk) flush();
  }

  // Takes back the names from the i-th point on (those not laid out yet).
  void drop_from(std::size_t i) {
    while (!ends_.empty() && done_ + ends_.size() > i) ends_.pop_back();
    utf8_.resize(ends_.empty() ? 0 : ends_.back());
  }

  // Lays out the gathered names; needs no GIL.
  void flush() {
    std::size_t width = width_, begin = 0;
    for (std::size_t end : ends_) {
      std::size_t units = 0;
      for (std::size_t b = begin; b < end; ++b) units += (static_cast<unsigned char>(utf8_[b]) & 0xC0) != 0x80;
      width = std::max(width, units);
      begin = end;
    }
    if (!units_ || width > width_) widen(std::max<std::size_t>(width, 1));
    std::uint32_t* out = units_.get() + done_ * width_;
    begin = 0;
    for (std::size_t end : ends_) {
      std::size_t k = 0;
      for (std::size_t b = begin; b < end;) {
        const auto c0 = static_cast<unsigned char>(utf8_[b]);
        const int len = c0 < 0x80 ? 1 : c0 < 0xE0 ? 2 : c0 < 0xF0 ? 3 : 4;
        std::uint32_t c = len == 1 ? c0 : len == 2 ? c0 & 0x1F : len == 3 ? c0 & 0x0F : c0 & 0x07;
        for (int j = 1; j < len; ++j) c = (c << 6) | (static_cast<unsigned char>(utf8_[b + j]) & 0x3F);
        out[k++] = c;
        b += len;
      }
      std::fill(out + k, out + width_, 0);
      out += width_;
      begin = end;
    }
    done_ += ends_.size();
    ends_.clear();
    utf8_.clear();
  }

  // Hands the slots over to a NumPy array (no copy).
  py::array release() {
    flush();
    std::uint32_t* data = units_.release();
    py::capsule free(data, [](void* p) { std::free(p); });
    const auto w = static_cast<py::ssize_t>(width_);
    return py::array(py::dtype("<U" + std::to_string(width_)), {static_cast<py::ssize_t>(n_)}, {w * 4}, data, free);
  }

 private:
  struct Free {
    void operator()(std::uint32_t* p) const { std::free(p); }
  };

  void widen(std::size_t width) {
    std::unique_ptr<std::uint32_t, Free> wider(
        static_cast<std::uint32_t*>(std::malloc(std::max<std::size_t>(n_ * width, 1) * 4)));
    if (!wider) throw std::bad_alloc();
    for (std::size_t i = 0; i < done_; ++i) {
      std::uint32_t* to = wider.get() + i * width;
      std::copy_n(units_.get() + i * width_, width_, to);
      std::fill(to + width_, to + width, 0);
    }
    units_ = std::move(wider);
    width_ = width;
  }

  std::size_t n_;
  std::size_t done_ = 0;   // slots laid out
  std::size_t width_ = 0;  // code units a slot
  std::unique_ptr<std::uint32_t, Free> units_;
  std::string utf8_;  // the chunk's names
  std::vector<std::size_t> ends_;
};

// _names(lon, lat, scales, every, spelling, coerce) ->
//   (list of name arrays, one per scale; ok: bool array; error index or
//   -1; error message)
//
// lon and lat are 1-D contiguous arrays of one length. With `every`, a
// scale that has no sheet at a point (inside a polar cap) or no name in the
// spelling gets an empty name, as `nomen sheet` without --scale does;
// otherwise that is the point's error. A point's error stops the work
// (the index and the message are returned, for the caller to raise), or
// with `coerce` marks the point as not ok and leaves its names empty.
py::tuple names(const py::array& lon_array, const py::array& lat_array, const std::vector<py::object>& scale_args,
                bool every, std::string_view spelling_text, bool coerce) {
  const Coordinates lon(lon_array), lat(lat_array);
  const std::size_t n = lon.size();
  if (lat.size() != n) throw py::value_error("the longitudes and the latitudes differ in length");
  std::vector<sh::Scale> scales;
  for (const auto& s : scale_args) scales.push_back(scale_arg(s));
  const sh::Spelling spelling = spelling_arg(spelling_text);

  std::vector<NameColumn> columns;
  columns.reserve(scales.size());
  for (std::size_t j = 0; j < scales.size(); ++j) columns.emplace_back(n);
  py::array_t<bool> ok(static_cast<py::ssize_t>(n));
  bool* ok_data = ok.mutable_data();
  std::optional<std::size_t> failed;
  std::string message;
  {
    py::gil_scoped_release release;
    std::string text, name;
    for (std::size_t i = 0; i < n; ++i) {
      ok_data[i] = true;
      try {
        const sh::Point p{lon.at(i, sh::Axis::kLongitude, text), lat.at(i, sh::Axis::kLatitude, text)};
        for (std::size_t j = 0; j < scales.size(); ++j) {
          name.clear();
          try {
            sh::append_name(name, sh::sheet_at(p, scales[j]), spelling);
          } catch (const sh::Error&) {
            if (!every) throw;
            name.clear();
          }
          columns[j].put(name);
        }
      } catch (const sh::Error& e) {
        ok_data[i] = false;
        // The names of the scales before the failing one are taken back.
        for (auto& c : columns) c.drop_from(i);
        for (auto& c : columns) c.put({});
        if (!coerce) {
          failed = i;
          message = e.what();
          break;
        }
      }
    }
    if (!failed) {
      for (auto& c : columns) c.flush();
    }
  }
  py::list arrays;
  if (!failed) {
    for (auto& c : columns) arrays.append(c.release());
  }
  return py::make_tuple(arrays, ok, failed ? static_cast<py::ssize_t>(*failed) : py::ssize_t{-1}, message);
}

}  // namespace

void bind_vectorised(py::module_& m) {
  m.def("_names", &names, py::arg("lon"), py::arg("lat"), py::arg("scales"), py::arg("every"),
        py::arg("spelling"), py::arg("coerce"));
}

}  // namespace nomen::python
