// Sheet names written in each spelling.
//
// A cell's name is its 1:1,000,000 key (row letter, column) and one
// designator per level of division below it:
//
//   1:500,000  key-Б            1:50,000  key-12-Б          1:5,000  key-12-(234)
//   1:300,000  IX-key           1:25,000  key-12-Б-в        1:2,000  key-12-(234-ж)
//   1:200,000  key-XXIII        1:10,000  key-12-Б-в-4
//   1:100,000  key-12
//
// A combined sheet is written as its westernmost cell's name followed by
// the last designators of the others; where the run crosses into another
// parent, that parent's designator is repeated: T-45,46,47,48,
// T-45-А,Б,46-А,Б, T-47-12-А-а,б,Б-а,б.
#include <charconv>
#include <cstring>
#include <optional>

#include "sheets/designators.h"
#include "sheets/exact.h"

namespace nomen::sheets {
namespace {

using namespace naming;

constexpr std::string_view kCapitals[2][4] = {{"А", "Б", "В", "Г"}, {"A", "B", "V", "G"}};
constexpr std::string_view kSmalls[2][4] = {{"а", "б", "в", "г"}, {"a", "b", "v", "g"}};
constexpr std::string_view k2000[2][9] = {{"а", "б", "в", "г", "д", "е", "ж", "з", "и"},
                                     {"a", "b", "v", "g", "d", "e", "zh", "z", "i"}};
constexpr std::string_view kSouth[2] = {" (Ю. П.)", " (Yu. P.)"};
constexpr std::string_view kRowLetters = "ABCDEFGHIJKLMNOPQRSTUV";

// A designator's text in a fixed-size field, so that it is copied as one
// 8-byte word.
struct Text {
  char bytes[8];
  std::size_t size;
};

template <std::size_t N>
constexpr std::array<Text, N> texts(const std::string_view (&from)[N]) {
  std::array<Text, N> out{};
  for (std::size_t k = 0; k < N; ++k) {
    for (std::size_t i = 0; i < from[k].size(); ++i) out[k].bytes[i] = from[k][i];
    out[k].size = from[k].size();
  }
  return out;
}

constexpr auto kRomanTexts = texts(kRomans);
constexpr std::array<Text, 4> kCapitalTexts[2] = {texts(kCapitals[0]), texts(kCapitals[1])};
constexpr std::array<Text, 4> kSmallTexts[2] = {texts(kSmalls[0]), texts(kSmalls[1])};
constexpr std::array<Text, 9> k2000Texts[2] = {texts(k2000[0]), texts(k2000[1])};

// One hyphen-separated part of a name, held without allocating: names are
// written for every point of a batch.
struct Piece {
  // The longest is «(256-zh)», 8 bytes (the longest numeral, «XXXIII», has
  // 6); room beyond it for a whole Text copied at the end.
  static constexpr std::size_t kLongest = 12;
  std::array<char, kLongest + sizeof(Text::bytes)> text{};
  std::size_t size = 0;

  void append(char c) { text[size++] = c; }
  void append(const Text& t) {
    std::memcpy(text.data() + size, t.bytes, sizeof t.bytes);
    size += t.size;
  }
  void append(int v) {
    const auto r = std::to_chars(text.data() + size, text.data() + text.size(), v);
    size = static_cast<std::size_t>(r.ptr - text.data());
  }
  std::string_view view() const { return {text.data(), size}; }
  friend bool operator==(const Piece& a, const Piece& b) { return a.view() == b.view(); }
};

// The parts of a cell's name after the 1:300,000 prefix: key, then one per
// level (the 1:2,000 letter inside the 1:5,000 parentheses).
struct Pieces {
  std::array<Piece, 6> part;
  std::size_t count = 0;
};

Pieces parts_of(Scale s, const Designators& d, Spelling spelling) {
  const int latin = spelling == Spelling::kCyrillic ? 0 : 1;
  const bool old = spelling == Spelling::kOldPrograms;
  Pieces p;
  p.part[0].append(kRowLetters[static_cast<std::size_t>(d.million_row)]);
  p.part[1].append(d.column);
  p.count = 2;
  const Chain c = chain(s);
  for (int k = 0; k < c.count; ++k) {
    const int i = d.index[k];
    Piece& next = p.part[p.count];
    switch (c.levels[k].kind) {
      case Kind::kNumber:
      case Kind::kDigit: next.append(i + 1); break;
      case Kind::kRoman: old ? next.append(i + 1) : next.append(kRomanTexts[i]); break;
      case Kind::kRomanPrefix: continue;
      case Kind::kCapital: next.append(kCapitalTexts[latin][i]); break;
      case Kind::kSmall: next.append(kSmallTexts[latin][i]); break;
      case Kind::kParen:
        next.append('(');
        next.append(i + 1);
        next.append(')');
        break;
      case Kind::kParenLetter: {
        Piece& paren = p.part[p.count - 1];
        --paren.size;  // reopen «(234)»
        paren.append('-');
        paren.append(k2000Texts[latin][i]);
        paren.append(')');
        continue;
      }
    }
    ++p.count;
  }
  return p;
}

void append_parts(std::string& out, const Pieces& p, std::size_t from) {
  // Gathered with copies of a fixed size, appended once.
  constexpr std::size_t kCopy = 16;
  static_assert(Piece::kLongest <= kCopy && kCopy <= sizeof(Piece::text));
  char text[std::tuple_size_v<decltype(p.part)> * (kCopy + 1)];
  std::size_t size = 0;
  for (std::size_t k = from; k < p.count; ++k) {
    if (k > from) text[size++] = '-';
    std::memcpy(text + size, p.part[k].text.data(), kCopy);
    size += p.part[k].size;
  }
  out.append(text, size);
}

// The old programs have the sheets below 60° north of the equator, from
// 1:1,000,000 to 1:25,000, and from 60° on their pairs of 1:500,000,
// 1:200,000 and 1:100,000 sheets, which are the doubled sheets.
void check_old_form(const Sheet& sheet) {
  const auto refuse = [&](const char* why) {
    throw Error(name(sheet) + ": the old programs' form has no " + why);
  };
  if (sheet.polar()) refuse("polar cap");
  if (sheet.row() < 0) refuse("southern sheets");
  if (static_cast<std::int32_t>(sheet.scale()) < 25000) refuse("sheets of 1:10,000 and larger scales");
  const bool paired = sheet.scale() == Scale::k500000 || sheet.scale() == Scale::k200000 ||
                      sheet.scale() == Scale::k100000;
  if (sheet.span() > 2 || (sheet.span() == 2 && !paired)) {
    refuse("such combined sheet: from 60° on it pairs the 1:500,000, 1:200,000 and 1:100,000 sheets");
  }
}
}  // namespace

void append_name(std::string& out, const Sheet& sheet, Spelling spelling) {
  if (spelling == Spelling::kOldPrograms) check_old_form(sheet);
  const int latin = spelling == Spelling::kCyrillic ? 0 : 1;
  const std::string_view south = sheet.row() < 0 ? kSouth[latin] : "";
  if (sheet.polar()) {
    out += 'Z';
    out += south;
    return;
  }
  const std::string_view end = spelling == Spelling::kOldPrograms ? old_suffix(sheet.scale()) : south;
  if (sheet.span() == 1 && sheet.scale() != Scale::k300000) {
    // Most sheets: one cell, no prefix.
    append_parts(out, parts_of(sheet.scale(), designators_of(sheet.scale(), sheet.row(), sheet.column()), spelling), 0);
    out += end;
    return;
  }
  std::array<Pieces, 4> members;
  for (std::int32_t k = 0; k < sheet.span(); ++k) {
    members[k] = parts_of(sheet.scale(), designators_of(sheet.scale(), sheet.row(), sheet.column() + k), spelling);
  }
  if (sheet.scale() == Scale::k300000) {
    const int i = designators_of(sheet.scale(), sheet.row(), sheet.column()).index[0];
    Piece prefix;
    spelling == Spelling::kOldPrograms ? prefix.append(i + 1) : prefix.append(kRomanTexts[i]);
    out += prefix.view();
    out += spelling == Spelling::kOldPrograms ? ' ' : '-';
  }
  append_parts(out, members[0], 0);
  const std::size_t last = members[0].count - 1;
  for (std::int32_t m = 1; m < sheet.span(); ++m) {
    if (spelling == Spelling::kOldPrograms && sheet.scale() == Scale::k500000) {
      out += members[m].part[last].view();  // «P-37-AB»
      continue;
    }
    // Where the member leaves the parent of the one before it, its parts
    // from the first that differs within the run are written again.
    std::size_t from = last;
    while (from > 0 && !(members[m].part[from - 1] == members[m - 1].part[from - 1])) --from;
    out += ',';
    append_parts(out, members[m], from);
  }
  out += end;
}

std::optional<Scale> scale_named_above(Scale s) {
  switch (s) {
    case Scale::k500000:
    case Scale::k300000:
    case Scale::k200000:
    case Scale::k100000: return Scale::k1000000;
    case Scale::k50000:
    case Scale::k5000: return Scale::k100000;
    case Scale::k25000: return Scale::k50000;
    case Scale::k10000: return Scale::k25000;
    case Scale::k2000: return Scale::k5000;
    default: return std::nullopt;
  }
}

void append_name_below(std::string& out, const Sheet& sheet, const Sheet& above, std::string_view above_name,
                       Spelling spelling) {
  const std::optional<Scale> named_above = scale_named_above(sheet.scale());
  // A sheet whose cells all lie in the westernmost cell of the sheet above
  // is named by extension: that cell's name is the above name up to its
  // first comma (all of it for a single sheet). The old programs' form ends
  // in its scale.
  bool extends = named_above && *named_above == above.scale() && spelling != Spelling::kOldPrograms &&
                 !sheet.polar() && !above.polar();
  const Chain c = chain(sheet.scale());
  const Kind kind = c.levels[c.count - 1].kind;
  if (extends) {
    const std::int32_t f = per_million(sheet.scale()) / per_million(above.scale());
    extends = floor_div(sheet.row(), f) == above.row() && sheet.column() / f == above.column() &&
              (sheet.column() + sheet.span() - 1) / f == above.column();
    // A combined sheet's members are its first cell's name and the last
    // designator of each other one; the prefix and the 1:2,000 letter are
    // extended only from and into single sheets.
    if (sheet.span() > 1 && (kind == Kind::kRomanPrefix || kind == Kind::kParenLetter)) extends = false;
    if (above.span() > 1 && kind == Kind::kParenLetter) extends = false;
  }
  const int latin = spelling == Spelling::kCyrillic ? 0 : 1;
  const std::string_view south = sheet.row() < 0 ? kSouth[latin] : "";
  if (!extends || !above_name.ends_with(south)) {
    append_name(out, sheet, spelling);
    return;
  }
  // The last designator's text, as it follows the name above (the prefix
  // of 1:300,000 goes before it, and is written where it is met).
  auto last_designator = [&](Piece& last, int i) {
    switch (kind) {
      case Kind::kNumber:
      case Kind::kDigit: last.append(i + 1); break;
      case Kind::kRoman: last.append(kRomanTexts[i]); break;
      case Kind::kCapital: last.append(kCapitalTexts[latin][i]); break;
      case Kind::kSmall: last.append(kSmallTexts[latin][i]); break;
      case Kind::kParen:
        last.append('(');
        last.append(i + 1);
        last.append(')');
        break;
      case Kind::kParenLetter:
        last.append(k2000Texts[latin][i]);
        last.append(')');
        break;
      case Kind::kRomanPrefix: break;
    }
  };
  std::string_view base = above_name;
  base.remove_suffix(south.size());
  if (above.span() > 1) base = base.substr(0, base.find(','));
  if (sheet.span() > 1) {
    out += base;
    for (std::int32_t m = 0; m < sheet.span(); ++m) {
      Piece last;
      last_designator(last, designators_of(sheet.scale(), sheet.row(), sheet.column() + m).index[c.count - 1]);
      out += m == 0 ? '-' : ',';
      out += last.view();
    }
    out += south;
    return;
  }
  const int i = designators_of(sheet.scale(), sheet.row(), sheet.column()).index[c.count - 1];
  if (kind == Kind::kRomanPrefix) {
    // Before the key: «IX-N-37».
    out += kRomans[i];
    out += '-';
    out += base;
    out += south;
    return;
  }
  Piece last;
  last_designator(last, i);
  // «(234)» is reopened for the 1:2,000 letter: «(234-ж)».
  if (kind == Kind::kParenLetter) base.remove_suffix(1);
  out += base;
  out += '-';
  out += last.view();
  out += south;
}

std::string name(const Sheet& sheet, Spelling spelling) {
  std::string out;
  out.reserve(40);
  append_name(out, sheet, spelling);
  return out;
}
}  // namespace nomen::sheets
