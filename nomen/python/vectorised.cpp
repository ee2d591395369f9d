// The sheet names of arrays of points, with the GIL released while the
// library works.
//
// By default the names come back as new NumPy fixed-width unicode arrays
// (dtype <U..., as wide as the longest name among them): such an array is
// one block of UCS-4 code units that is filled here without the GIL and
// without making a Python object per name, and NumPy and pandas read it as
// text. Its fresh pages are most of what naming costs beyond the library
// itself, so a caller naming chunk after chunk can give its own array
// (out=), unicode or of objects, which is filled in place. Arrays of str
// objects (dtype=object) are slower to make than the unicode block, but
// they are what pandas holds a text column as: a caller who puts the names
// in a DataFrame saves the conversion.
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
      // Coordinates are mostly ASCII digits, which are their own UTF-8.
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else {
        sh::append_utf8(out, static_cast<char32_t>(c));
      }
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
// wide as the longest name. Each name is decoded from UTF-8 as it comes
// into a chunk of a few thousand (a buffer that stays in the cache), and a
// chunk is then laid out in its slots; a chunk with a longer name than any
// before widens the slots laid out so far, which happens a few times at
// most, early.
class NameColumn {
 public:
  static constexpr std::size_t kChunk = 4096;

  explicit NameColumn(std::size_t n) : n_(n), chunk_(kChunk * 32) { ends_.reserve(kChunk); }

  bool put(std::size_t, std::string_view name) {
    // A name has at most as many code points as bytes.
    if (used_ + name.size() > chunk_.size()) {
      flush();
      if (name.size() > chunk_.size()) chunk_.resize(name.size());
    }
    const std::size_t units = decode(name, chunk_.data() + used_);
    used_ += units;
    widest_ = std::max(widest_, units);
    ends_.push_back(used_);
    if (ends_.size() == kChunk) flush();
    return true;
  }

  std::size_t width() const { return width_; }

  // Takes back the names from the i-th point on (those not laid out yet).
  void drop_from(std::size_t i) {
    while (!ends_.empty() && done_ + ends_.size() > i) ends_.pop_back();
    used_ = ends_.empty() ? 0 : ends_.back();
    widest_ = width_;
    for (std::size_t k = 0, begin = 0; k < ends_.size(); begin = ends_[k++]) {
      widest_ = std::max(widest_, ends_[k] - begin);
    }
  }

  // Lays out the chunk's names; needs no GIL.
  void flush() {
    if (!units_ || widest_ > width_) widen(std::max<std::size_t>(widest_, 1));
    std::uint32_t* out = units_.get() + done_ * width_;
    std::size_t begin = 0;
    for (std::size_t end : ends_) {
      std::copy(chunk_.data() + begin, chunk_.data() + end, out);
      out += width_;
      begin = end;
    }
    done_ += ends_.size();
    ends_.clear();
    used_ = 0;
  }

  // Hands the slots over to a NumPy array (no copy).
  py::array release() {
    flush();
    std::uint32_t* data = units_.release();
    py::capsule free(data, [](void* p) { std::free(p); });
    const auto w = static_cast<py::ssize_t>(width_);
    return py::array(py::dtype("<U" + std::to_string(width_)), {static_cast<py::ssize_t>(n_)}, {w * 4}, data, free);
  }

  // The code points of a UTF-8 text into `out` (room for one a byte);
  // returns how many. The text is valid UTF-8 (a name the library made).
  // Each lead byte's length decides by a branch: on the names of random
  // points this was faster (24 ns a 1:25,000 name, 13 at every scale)
  // than a decoder without a branch on the bytes (36 and 23), whose
  // every byte waited on the one before; so were the others tried (a
  // first pass finding ASCII names, a code point formed from the bytes
  // after its lead without a branch).
  static std::size_t decode(std::string_view text, std::uint32_t* out) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t k = 0;
    for (std::size_t i = 0; i < n;) {
      const std::uint32_t lead = b[i];
      if (lead < 0x80) {
        out[k++] = lead;
        i += 1;
      } else if (lead < 0xE0) {
        out[k++] = ((lead & 0x1Fu) << 6) | (b[i + 1] & 0x3Fu);
        i += 2;
      } else if (lead < 0xF0) {
        out[k++] = ((lead & 0x0Fu) << 12) | ((b[i + 1] & 0x3Fu) << 6) | (b[i + 2] & 0x3Fu);
        i += 3;
      } else {
        out[k++] = ((lead & 0x07u) << 18) | ((b[i + 1] & 0x3Fu) << 12) | ((b[i + 2] & 0x3Fu) << 6) |
                   (b[i + 3] & 0x3Fu);
        i += 4;
      }
    }
    return k;
  }

 private:
  struct Free {
    void operator()(std::uint32_t* p) const { std::free(p); }
  };

  // A block for the slots, zero filled: calloc maps a large one fresh
  // from the kernel, which has zeroed its pages already, so that the slots'
  // padding is not written a second time. (Huge pages for it were tried:
  // fewer faults, but on this kind of machine the first call, and any call
  // while other work churns memory, got far slower.)
  static void* allocate(std::size_t slots, std::size_t width) {
    void* p = std::calloc(std::max<std::size_t>(slots * width, 1), 4);
    if (!p) throw std::bad_alloc();
    return p;
  }

  void widen(std::size_t width) {
    std::unique_ptr<std::uint32_t, Free> wider(static_cast<std::uint32_t*>(allocate(n_, width)));
    for (std::size_t i = 0; i < done_; ++i) {
      std::uint32_t* to = wider.get() + i * width;
      std::copy_n(units_.get() + i * width_, width_, to);
    }
    units_ = std::move(wider);
    width_ = width;
  }

  std::size_t n_;
  std::size_t done_ = 0;    // slots laid out
  std::size_t width_ = 0;   // code units a slot
  std::size_t widest_ = 0;  // the longest name yet, in code units
  std::unique_ptr<std::uint32_t, Free> units_;
  std::vector<std::uint32_t> chunk_;  // the chunk's names, one after the other
  std::size_t used_ = 0;              // code units of chunk_ in use
  std::vector<std::size_t> ends_;
};

// The names of one scale written into the caller's unicode array (1-D,
// any stride): each name decoded straight into its slot and the rest of
// the slot cleared, since the array holds whatever it held before. Pages
// the caller has used already are not faulted in again, which is the point
// of naming chunk after chunk into one array.
class SlotColumn {
 public:
  explicit SlotColumn(py::array& a)
      : data_(static_cast<char*>(a.mutable_data())),
        width_(static_cast<std::size_t>(a.itemsize()) / 4),
        stride_(a.ndim() ? a.strides(0) : a.itemsize()) {}

  // Returns false where the name is longer than a slot (nothing written).
  bool put(std::size_t i, std::string_view name) {
    std::uint32_t* slot = at(i);
    std::size_t units;
    if (name.size() <= width_) {
      units = NameColumn::decode(name, slot);
    } else {
      scratch_.resize(name.size());
      units = NameColumn::decode(name, scratch_.data());
      if (units > width_) return false;
      std::copy_n(scratch_.data(), units, slot);
    }
    std::fill(slot + units, slot + width_, 0u);
    return true;
  }

  void drop_from(std::size_t i) { std::fill_n(at(i), width_, 0u); }
  std::size_t width() const { return width_; }

 private:
  std::uint32_t* at(std::size_t i) const {
    return reinterpret_cast<std::uint32_t*>(data_ + static_cast<py::ssize_t>(i) * stride_);
  }

  char* data_;
  std::size_t width_;
  py::ssize_t stride_;
  std::vector<std::uint32_t> scratch_;
};

// The names of one scale as Python str objects in an object array, the
// caller's or a new one. The names of a chunk of points are decoded
// without the GIL into a buffer that stays in the cache; made into str
// objects with the GIL (the only part that needs it), each in the
// narrowest kind its characters allow, as Python itself makes them.
class ObjectColumn {
 public:
  explicit ObjectColumn(py::array a) : array_(std::move(a)) {
    items_ = static_cast<char*>(array_.mutable_data());
    stride_ = array_.ndim() ? array_.strides(0) : array_.itemsize();
    units_.resize(NameColumn::kChunk * 32);
    ends_.reserve(NameColumn::kChunk);
    bits_.reserve(NameColumn::kChunk);
  }

  // A chunk starts at the i-th point.
  void start(std::size_t i) {
    first_ = i;
    ends_.clear();
    bits_.clear();
  }

  bool put(std::size_t, std::string_view name) {
    const std::size_t used = ends_.empty() ? 0 : ends_.back();
    if (used + name.size() > units_.size()) units_.resize(std::max(2 * units_.size(), used + name.size()));
    const std::size_t units = NameColumn::decode(name, units_.data() + used);
    // The OR of the code points falls in the same kind (< 128, < 256,
    // < 65536) as their largest, which is all that PyUnicode_New needs.
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < units; ++k) bits |= units_[used + k];
    ends_.push_back(used + units);
    bits_.push_back(bits);
    return true;
  }

  std::size_t width() const { return 0; }

  void drop_from(std::size_t i) {
    while (!ends_.empty() && first_ + ends_.size() > i) {
      ends_.pop_back();
      bits_.pop_back();
    }
  }

  // The chunk's names into the array; needs the GIL.
  void emit() {
    std::size_t begin = 0;
    for (std::size_t k = 0; k < ends_.size(); ++k) {
      const std::size_t end = ends_[k];
      const std::uint32_t bits = bits_[k];
      const auto length = static_cast<Py_ssize_t>(end - begin);
      PyObject* s = PyUnicode_New(length, bits < 0x80 ? 0x7F : bits < 0x100 ? 0xFF : bits < 0x10000 ? 0xFFFF : 0x10FFFF);
      if (!s) throw py::error_already_set();
      const std::uint32_t* from = units_.data() + begin;
      switch (PyUnicode_KIND(s)) {
        case PyUnicode_1BYTE_KIND:
          std::copy_n(from, length, PyUnicode_1BYTE_DATA(s));
          break;
        case PyUnicode_2BYTE_KIND:
          std::copy_n(from, length, PyUnicode_2BYTE_DATA(s));
          break;
        default:
          std::copy_n(from, length, PyUnicode_4BYTE_DATA(s));
          break;
      }
      auto** slot = reinterpret_cast<PyObject**>(items_ + static_cast<py::ssize_t>(first_ + k) * stride_);
      Py_XSETREF(*slot, s);
      begin = end;
    }
    start(first_ + ends_.size());
  }

  py::array release() { return std::move(array_); }

 private:
  py::array array_;
  char* items_ = nullptr;
  py::ssize_t stride_ = 0;
  std::size_t first_ = 0;
  std::vector<std::uint32_t> units_;
  std::vector<std::size_t> ends_;
  std::vector<std::uint32_t> bits_;
};

// The characters of a UTF-8 text.
std::size_t name_length(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct Failure {
  std::size_t index;
  std::string message;
};

// Names the points [begin, end) into one column per scale, the GIL
// released (the columns' put and drop_from need none). A point's error
// takes back its names of every scale, then either stops the work or
// (with `coerce`) leaves its names empty and marks it not ok. A name too
// long for its column stops the work whatever `coerce` says: it is the
// caller's array that is wrong, not the point.
template <class Column>
std::optional<Failure> name_points(const Coordinates& lon, const Coordinates& lat,
                                   const std::vector<sh::Scale>& scales, sh::Spelling spelling, bool every,
                                   bool coerce, std::vector<Column>& columns, bool* ok, std::size_t begin,
                                   std::size_t end) {
  py::gil_scoped_release release;
  std::string text, name;
  for (std::size_t i = begin; i < end; ++i) {
    ok[i] = true;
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
        if (!columns[j].put(i, name)) {
          for (auto& c : columns) c.drop_from(i);
          const std::size_t width = columns[j].width();
          return Failure{i, name + ": too long for out: " + std::to_string(name_length(name)) +
                                " characters, and its dtype <U" + std::to_string(width) + " holds " +
                                std::to_string(width)};
        }
      }
    } catch (const sh::Error& e) {
      ok[i] = false;
      for (auto& c : columns) c.drop_from(i);
      if (!coerce) return Failure{i, e.what()};
      for (auto& c : columns) c.put(i, {});
    }
  }
  return std::nullopt;
}

// _names(lon, lat, scales, every, spelling, coerce, out) ->
//   (list of name arrays, one per scale; ok: bool array; error index or
//   -1; error message)
//
// lon and lat are 1-D contiguous arrays of one length. With `every`, a
// scale that has no sheet at a point (inside a polar cap) or no name in the
// spelling gets an empty name, as `nomen sheet` without --scale does;
// otherwise that is the point's error. A point's error stops the work
// (the index and the message are returned, for the caller to raise), or
// with `coerce` marks the point as not ok and leaves its names empty.
//
// `out` is "unicode" (new fixed-width arrays, as wide as the longest
// name), "object" (new arrays of str), or a list of the caller's 1-D
// arrays, one per scale, of a unicode or the object dtype (checked by the
// caller for shape and writability), which are filled and returned.
py::tuple names(const py::array& lon_array, const py::array& lat_array, const std::vector<py::object>& scale_args,
                bool every, std::string_view spelling_text, bool coerce, const py::object& out) {
  const Coordinates lon(lon_array), lat(lat_array);
  const std::size_t n = lon.size();
  if (lat.size() != n) throw py::value_error("the longitudes and the latitudes differ in length");
  std::vector<sh::Scale> scales;
  for (const auto& s : scale_args) scales.push_back(scale_arg(s));
  const sh::Spelling spelling = spelling_arg(spelling_text);

  py::array_t<bool> ok(static_cast<py::ssize_t>(n));
  bool* ok_data = ok.mutable_data();
  std::optional<Failure> failed;
  py::list arrays;
  auto result = [&] {
    return py::make_tuple(arrays, ok, failed ? static_cast<py::ssize_t>(failed->index) : py::ssize_t{-1},
                          failed ? failed->message : std::string());
  };

  std::vector<py::array> given;
  const bool objects = py::isinstance<py::str>(out) && out.cast<std::string>() == "object";
  if (py::isinstance<py::list>(out)) {
    for (const auto& a : out.cast<py::list>()) given.push_back(a.cast<py::array>());
    if (given.size() != scales.size()) throw py::value_error("out: one array for each scale");
    for (const auto& a : given) {
      if (static_cast<std::size_t>(a.size()) != n || a.ndim() > 1) throw py::value_error("out: one slot a point");
    }
  }
  const bool given_objects = !given.empty() && given.front().dtype().kind() == 'O';
  if (!given.empty() && !given_objects) {
    std::vector<SlotColumn> columns;
    columns.reserve(scales.size());
    for (auto& a : given) {
      if (a.dtype().kind() != 'U') throw py::type_error("out: unicode or object arrays");
      columns.emplace_back(a);
    }
    failed = name_points(lon, lat, scales, spelling, every, coerce, columns, ok_data, 0, n);
    for (auto& a : given) arrays.append(a);
  } else if (objects || given_objects) {
    std::vector<ObjectColumn> columns;
    columns.reserve(scales.size());
    for (std::size_t j = 0; j < scales.size(); ++j) {
      if (given_objects && given[j].dtype().kind() != 'O') throw py::type_error("out: all unicode or all objects");
      columns.emplace_back(given_objects ? given[j] : py::array(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(n)}));
    }
    // A chunk at a time without the GIL, then its str objects with it.
    for (std::size_t begin = 0; begin < n && !failed; begin += NameColumn::kChunk) {
      for (auto& c : columns) c.start(begin);
      failed = name_points(lon, lat, scales, spelling, every, coerce, columns, ok_data, begin,
                           std::min(n, begin + NameColumn::kChunk));
      for (auto& c : columns) c.emit();
    }
    if (!failed || given_objects) {
      for (auto& c : columns) arrays.append(c.release());
    }
  } else {
    std::vector<NameColumn> columns;
    columns.reserve(scales.size());
    for (std::size_t j = 0; j < scales.size(); ++j) columns.emplace_back(n);
    failed = name_points(lon, lat, scales, spelling, every, coerce, columns, ok_data, 0, n);
    if (!failed) {
      for (auto& c : columns) arrays.append(c.release());
    }
  }
  return result();
}

}  // namespace

void bind_vectorised(py::module_& m) {
  m.def("_names", &names, py::arg("lon"), py::arg("lat"), py::arg("scales"), py::arg("every"),
        py::arg("spelling"), py::arg("coerce"), py::arg("out"));
}

}  // namespace nomen::python
