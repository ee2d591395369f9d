// Sheet names: written in each spelling, read in any.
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
//
// Reading works on the text with blanks removed, Latin letters upper-cased
// and Cyrillic letters upper-cased; what a letter means is decided by its
// position, so that «n-37-4-v-v» and «N-37-4-В-в» are the same sheet.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "sheets/grid.h"
#include "sheets/text.h"

namespace nomen::sheets {
namespace {

using grid::per_million;

// ---- levels of division -------------------------------------------------

enum class Kind {
  kNumber,       // 1:100,000: 1..144
  kRoman,        // 1:200,000: I..XXXVI
  kRomanPrefix,  // 1:300,000: I..IX, before the key
  kCapital,      // 1:500,000 and 1:50,000: А Б В Г
  kSmall,        // 1:25,000: а б в г
  kDigit,        // 1:10,000: 1..4
  kParen,        // 1:5,000: (1)..(256)
  kParenLetter,  // 1:2,000: а..и inside the 1:5,000 parentheses
};

struct Level {
  int factor;  // the parent is cut factor x factor
  Kind kind;
};

struct Chain {
  std::array<Level, 4> levels;
  int count;
};

constexpr Chain chain(Scale s) {
  constexpr Level n{12, Kind::kNumber};
  switch (s) {
    case Scale::s1000000: return {{}, 0};
    case Scale::s500000: return {{Level{2, Kind::kCapital}}, 1};
    case Scale::s300000: return {{Level{3, Kind::kRomanPrefix}}, 1};
    case Scale::s200000: return {{Level{6, Kind::kRoman}}, 1};
    case Scale::s100000: return {{n}, 1};
    case Scale::s50000: return {{n, Level{2, Kind::kCapital}}, 2};
    case Scale::s25000: return {{n, Level{2, Kind::kCapital}, Level{2, Kind::kSmall}}, 3};
    case Scale::s10000:
      return {{n, Level{2, Kind::kCapital}, Level{2, Kind::kSmall}, Level{2, Kind::kDigit}}, 4};
    case Scale::s5000: return {{n, Level{16, Kind::kParen}}, 2};
    case Scale::s2000: return {{n, Level{16, Kind::kParen}, Level{3, Kind::kParenLetter}}, 3};
  }
  return {{}, 0};
}

// A cell by its designators: the 1:1,000,000 row (0 = A) and column
// (1..60), the hemisphere, and the 0-based index at each level, counted
// row by row from the north-west corner of the parent.
struct Designators {
  int million_row = 0;
  int column = 0;
  bool south = false;
  std::array<int, 4> index{};
};

// For one scale at a time, so that every divisor is a constant: names are
// written for every point of a batch.
template <Scale s>
Designators designators_at(std::int32_t row, std::int32_t column) {
  constexpr std::int32_t m = per_million(s);
  Designators d;
  d.south = row < 0;
  const std::int32_t j = d.south ? -1 - row : row;  // rows from the equator
  d.million_row = j / m;
  // Rows inside the 1:1,000,000 sheet from its northern edge: the poleward
  // edge in the north, the equator-side edge in the south.
  const std::int32_t local_row = d.south ? j % m : m - 1 - j % m;
  const std::int32_t local_column = column % m;
  d.column = column / m + 1;
  constexpr Chain c = chain(s);
  std::int32_t rest = m;
  for (int k = 0; k < c.count; ++k) {
    const int f = c.levels[k].factor;
    rest /= f;
    d.index[k] = (local_row / rest) % f * f + (local_column / rest) % f;
  }
  return d;
}

Designators designators_of(Scale s, std::int32_t row, std::int32_t column) {
  switch (s) {
    case Scale::s1000000: return designators_at<Scale::s1000000>(row, column);
    case Scale::s500000: return designators_at<Scale::s500000>(row, column);
    case Scale::s300000: return designators_at<Scale::s300000>(row, column);
    case Scale::s200000: return designators_at<Scale::s200000>(row, column);
    case Scale::s100000: return designators_at<Scale::s100000>(row, column);
    case Scale::s50000: return designators_at<Scale::s50000>(row, column);
    case Scale::s25000: return designators_at<Scale::s25000>(row, column);
    case Scale::s10000: return designators_at<Scale::s10000>(row, column);
    case Scale::s5000: return designators_at<Scale::s5000>(row, column);
    case Scale::s2000: return designators_at<Scale::s2000>(row, column);
  }
  return {};
}

// The grid row and column of a cell from its designators.
std::pair<std::int32_t, std::int32_t> cell_of(Scale s, const Designators& d) {
  const std::int32_t m = per_million(s);
  const Chain c = chain(s);
  std::int32_t local_row = 0, local_column = 0, rest = m;
  for (int k = 0; k < c.count; ++k) {
    const int f = c.levels[k].factor;
    rest /= f;
    local_row += d.index[k] / f * rest;
    local_column += d.index[k] % f * rest;
  }
  const std::int32_t j = d.million_row * m + (d.south ? local_row : m - 1 - local_row);
  return {d.south ? -1 - j : j, (d.column - 1) * m + local_column};
}

// ---- writing --------------------------------------------------------------

constexpr std::string_view kRomans[] = {
    "I",     "II",    "III",    "IV",   "V",    "VI",    "VII",    "VIII",  "IX",
    "X",     "XI",    "XII",    "XIII", "XIV",  "XV",    "XVI",    "XVII",  "XVIII",
    "XIX",   "XX",    "XXI",    "XXII", "XXIII", "XXIV", "XXV",    "XXVI",  "XXVII",
    "XXVIII", "XXIX", "XXX",    "XXXI", "XXXII", "XXXIII", "XXXIV", "XXXV", "XXXVI"};
constexpr std::string_view kCapitals[2][4] = {{"А", "Б", "В", "Г"}, {"A", "B", "V", "G"}};
constexpr std::string_view kSmalls[2][4] = {{"а", "б", "в", "г"}, {"a", "b", "v", "g"}};
constexpr std::string_view k2000[2][9] = {{"а", "б", "в", "г", "д", "е", "ж", "з", "и"},
                                     {"a", "b", "v", "g", "d", "e", "zh", "z", "i"}};
constexpr std::string_view kSouth[2] = {" (Ю. П.)", " (Yu. P.)"};
constexpr std::string_view kRowLetters = "ABCDEFGHIJKLMNOPQRSTUV";

std::string_view old_suffix(Scale s) {
  switch (s) {
    case Scale::s500000: return " (5km)";
    case Scale::s300000: return " (3km)";
    case Scale::s200000: return " (2km)";
    case Scale::s100000: return " (1km)";
    case Scale::s50000: return " (0.5km)";
    case Scale::s25000: return " (0.25km)";
    default: return "";
  }
}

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
  // The longest is «(256-zh)» or «XXXVIII»; room beyond it for a whole
  // Text copied at the end.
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
  if (sheet.polar) refuse("polar cap");
  if (sheet.row < 0) refuse("southern sheets");
  if (static_cast<std::int32_t>(sheet.scale) < 25000) refuse("sheets of 1:10,000 and larger scales");
  const bool paired = sheet.scale == Scale::s500000 || sheet.scale == Scale::s200000 ||
                      sheet.scale == Scale::s100000;
  if (sheet.span > 2 || (sheet.span == 2 && !paired)) {
    refuse("such combined sheet: from 60° on it pairs the 1:500,000, 1:200,000 and 1:100,000 sheets");
  }
}

// ---- reading: normal form -------------------------------------------------

constexpr char32_t kBad = static_cast<char32_t>(-1);

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_cyrillic(char32_t c) { return c >= 0x0400 && c <= 0x04FF; }
bool is_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || is_cyrillic(c); }

// Blanks dropped, dashes made hyphens, letters upper-cased.
std::u32string normal_form(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = next_char(text, i);
    if (c == U' ' || c == U'\t' || c == 0xA0 || c == 0x2009 || c == 0x202F) continue;
    if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212) c = U'-';
    if (c >= U'a' && c <= U'z') c -= 0x20;
    if (c >= 0x0430 && c <= 0x044F) c -= 0x20;
    if (c >= 0x0450 && c <= 0x045F) c -= 0x50;
    const bool known = is_digit(c) || is_letter(c) || c == U'-' || c == U',' || c == U'(' ||
                       c == U')' || c == U'.';
    if (!known) {
      std::string bad;
      append_utf8(bad, c == kBad ? U'?' : c);
      throw Error(shown(text) + ": «" + shown(bad) + "» is not part of a sheet name");
    }
    out += c;
  }
  return out;
}

bool all_digits(const std::u32string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

bool all_letters(const std::u32string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_letter);
}

// The value of a digit string; a large value for one too long to matter.
int number_of(const std::u32string& s) {
  long v = 0;
  for (char32_t c : s) {
    v = v * 10 + (c - U'0');
    if (v > 100000) return 100000;
  }
  return static_cast<int>(v);
}

std::string utf8_of(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

// The letters I, V, X (Cyrillic Х and І read as X and I), or empty.
std::string roman_letters(const std::u32string& s) {
  std::string latin;
  for (char32_t c : s) {
    if (c == U'I' || c == 0x0406) {
      latin += 'I';
    } else if (c == U'X' || c == 0x0425) {
      latin += 'X';
    } else if (c == U'V') {
      latin += 'V';
    } else {
      return {};
    }
  }
  return latin;
}

// 1..36 for a Roman numeral, else 0.
int roman_of(const std::u32string& s) {
  const std::string latin = roman_letters(s);
  for (int k = 0; k < 36; ++k) {
    if (latin == kRomans[k]) return k + 1;
  }
  return 0;
}

// 0..3 for А Б В Г in Cyrillic or A B V G in Latin (either case), else -1.
int quarter_of(const std::u32string& s) {
  if (s.size() != 1) return -1;
  switch (s[0]) {
    case 0x0410: case U'A': return 0;
    case 0x0411: case U'B': return 1;
    case 0x0412: case U'V': return 2;
    case 0x0413: case U'G': return 3;
    default: return -1;
  }
}

// 0..8 for а..и in Cyrillic or a b v g d e zh z i in Latin, else -1.
int letter_2000_of(const std::u32string& s) {
  if (s.size() == 1 && s[0] >= 0x0410 && s[0] <= 0x0418) return static_cast<int>(s[0] - 0x0410);
  static constexpr const char32_t* kLatin[] = {U"A", U"B", U"V", U"G", U"D", U"E", U"ZH", U"Z", U"I"};
  for (int k = 0; k < 9; ++k) {
    if (s == kLatin[k]) return k;
  }
  return -1;
}

// 0..21 for a row letter A..V; Cyrillic letters that look like Latin ones
// (as typed by mistake) read as those; -1 otherwise.
int row_of(const std::u32string& s) {
  if (s.size() != 1) return -1;
  char32_t c = s[0];
  static constexpr char32_t kLookalikes[][2] = {{0x0410, U'A'}, {0x0412, U'B'}, {0x0415, U'E'},
                                                {0x041A, U'K'}, {0x041C, U'M'}, {0x041D, U'H'},
                                                {0x041E, U'O'}, {0x0420, U'P'}, {0x0421, U'C'},
                                                {0x0422, U'T'}};
  for (const auto& pair : kLookalikes) {
    if (c == pair[0]) c = pair[1];
  }
  return c >= U'A' && c <= U'V' ? static_cast<int>(c - U'A') : -1;
}

// ---- reading: the parser --------------------------------------------------

struct Part {
  std::u32string text;  // for a parenthesised part, what is inside
  bool paren = false;
};
using Parts = std::vector<Part>;

class NameReader {
 public:
  NameReader(std::string_view text, std::optional<Spelling> hint) : text_(text), hint_(hint) {}

  Sheet read() {
    s_ = normal_form(text_);
    for (const char32_t* prefix : {U"ETOFRAGMENTLISTA", U"ETOLIST"}) {
      const std::u32string p = prefix;
      if (s_.starts_with(p)) s_.erase(0, p.size());
    }
    read_suffixes();
    if (s_.empty()) fail("no sheet name");
    if (s_[0] == U'Z') {
      if (s_.size() > 1) fail("no sheet is cut from the polar cap Z, and it has no column");
      if (old_scale_) fail("the old programs' form has no polar cap");
      return grid::cap(south_);
    }
    read_prefix();
    std::vector<Parts> items = split();
    refuse_old_pairs_below_100k(items);
    std::vector<Parts> members = expand(items);
    const Scale s = scale_of_parts(members);
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;
    for (const Parts& m : members) cells.push_back(cell(m, s));
    return combined(s, cells);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const { throw Error(shown(text_) + ": " + what); }

  Spelling message_spelling() const {
    return hint_ == Spelling::kLatin ? Spelling::kLatin : Spelling::kCyrillic;
  }

  // The southern marker «(Ю. П.)» / «(Yu. P.)» and the old programs' scale
  // mark «(2km)» at the end.
  void read_suffixes() {
    for (int k = 0; k < 2 && !s_.empty() && s_.back() == U')'; ++k) {
      const std::size_t open = s_.rfind(U'(');
      if (open == std::u32string::npos) return;
      std::u32string inside = s_.substr(open + 1, s_.size() - open - 2);
      std::u32string letters = inside;
      std::erase(letters, U'.');
      if (letters == U"\u042E\u041F" || letters == U"YUP") {
        if (south_) fail("two southern markers");
        south_ = true;
      } else if (inside.ends_with(U"KM")) {
        if (old_scale_) fail("two scale marks");
        const std::u32string km = inside.substr(0, inside.size() - 2);
        static constexpr std::pair<const char32_t*, Scale> kMarks[] = {
            {U"5", Scale::s500000},   {U"3", Scale::s300000},  {U"2", Scale::s200000},
            {U"1", Scale::s100000},   {U"0.5", Scale::s50000}, {U"0.25", Scale::s25000}};
        for (const auto& [mark, scale] : kMarks) {
          if (km == mark) old_scale_ = scale;
        }
        if (!old_scale_) fail("the old programs' scale marks are (5km), (3km), (2km), (1km), (0.5km), (0.25km)");
      } else {
        return;
      }
      s_.erase(open);
    }
    if (south_ && old_scale_) fail("the old programs' form has no southern sheets");
  }

  // The 1:300,000 number before the key: «IX-N-37», or the old programs'
  // «9 N-37» (blanks are gone: «9N-37»).
  void read_prefix() {
    std::size_t i = 0;
    while (i < s_.size() && is_digit(s_[i])) ++i;
    if (i > 0 && i < s_.size() && is_letter(s_[i])) {
      prefix_ = s_.substr(0, i);
      prefix_digits_ = true;
      s_.erase(0, i);
      return;
    }
    i = 0;
    while (i < s_.size() && is_letter(s_[i])) ++i;
    if (i > 0 && i + 1 < s_.size() && s_[i] == U'-' && is_letter(s_[i + 1])) {
      prefix_ = s_.substr(0, i);
      s_.erase(0, i + 1);
    }
  }

  // The comma-separated items, each split into its hyphen-separated parts.
  std::vector<Parts> split() const {
    std::vector<Parts> items(1);
    std::u32string current;
    bool in_paren = false, closed = false;
    const auto end_part = [&] {
      if (current.empty() && !closed) fail("an empty part of the name");
      items.back().push_back({current, closed});
      current.clear();
      closed = false;
    };
    for (char32_t c : s_) {
      if (in_paren) {
        if (c == U')') {
          in_paren = false;
          closed = true;
        } else if (c == U'(' || c == U',') {
          fail("«" + utf8_of(std::u32string(1, c)) + "» inside parentheses");
        } else {
          current += c;
        }
      } else if (c == U'(') {
        if (!current.empty() || closed) end_part();
        in_paren = true;
      } else if (c == U')') {
        fail("«)» without «(»");
      } else if (closed && c != U'-' && c != U',') {
        end_part();
        current += c;
      } else if (c == U'-') {
        end_part();
      } else if (c == U',') {
        end_part();
        items.emplace_back();
      } else {
        current += c;
      }
    }
    if (in_paren) fail("«(» without «)»");
    end_part();
    // «N37»: the row letter may run into the column.
    for (Parts& item : items) {
      const std::u32string& t = item[0].text;
      if (t.size() > 1 && is_letter(t[0]) && all_digits(t.substr(1))) {
        item.insert(item.begin() + 1, Part{t.substr(1), false});
        item[0].text.resize(1);
      }
    }
    return items;
  }

  // The old programs' names of 1:50,000 and 1:25,000 sheets from 60° on
  // («Q-37-129,130-V») pair the 1:100,000 numbers but name one quarter: the
  // sheet may be either of two.
  void refuse_old_pairs_below_100k(const std::vector<Parts>& items) const {
    if (items.size() != 2 || items[0].size() != 3 || items[1].size() < 2 ||
        !all_digits(items[0][2].text) || !all_digits(items[1][0].text) ||
        !all_letters(items[1][1].text)) {
      return;
    }
    std::string choices;
    for (const Part& number : {items[0][2], items[1][0]}) {
      Parts p{items[0][0], items[0][1], number};
      p.insert(p.end(), items[1].begin() + 1, items[1].end());
      const Scale s = items[1].size() == 2 ? Scale::s50000 : Scale::s25000;
      Sheet sheet;
      try {
        const auto [row, column] = cell(p, s);
        sheet = grid::sheet_of_cell(s, row, column);
      } catch (const Error&) {
        return;  // not the old form: the general reading says what is wrong
      }
      choices += (choices.empty() ? "" : " or ") + name(sheet, message_spelling());
    }
    fail("the old programs' name pairs the 1:100,000 sheets but not the quarters, so it may be " + choices);
  }

  // The members of a combined name: each item after the first replaces the
  // last parts of the one before it.
  std::vector<Parts> expand(const std::vector<Parts>& items) const {
    std::vector<Parts> members{items[0]};
    if (members[0].size() < 2) fail("a sheet name starts with a row letter and a column: N-37");
    for (std::size_t k = 1; k < items.size(); ++k) {
      Parts next = members.back();
      if (items[k].size() > next.size()) fail("a part after a comma is longer than the name before it");
      std::copy(items[k].begin(), items[k].end(), next.end() - static_cast<std::ptrdiff_t>(items[k].size()));
      members.push_back(next);
    }
    // The old programs' 1:500,000 pairs: «P-37-AB», «P-37-VG».
    if (members.size() == 1 && members[0].size() == 3) {
      const std::u32string t = members[0][2].text;
      if (t == U"AB" || t == U"VG" || t == U"\u0410\u0411" || t == U"\u0412\u0413") {
        members.push_back(members[0]);
        members[0][2].text = t.substr(0, 1);
        members[1][2].text = t.substr(1, 1);
      }
    }
    return members;
  }

  // The parts after the key, with a parenthesised 1:2,000 designator split
  // in two: «(234-Б)» -> «234», «Б».
  Parts levels(const Parts& m) const {
    Parts out;
    for (std::size_t k = 2; k < m.size(); ++k) {
      if (!m[k].paren) {
        out.push_back(m[k]);
        continue;
      }
      const std::size_t dash = m[k].text.find(U'-');
      out.push_back({m[k].text.substr(0, dash), true});
      if (dash != std::u32string::npos) out.push_back({m[k].text.substr(dash + 1), false});
      if (!all_digits(out[out.size() - (dash == std::u32string::npos ? 1 : 2)].text)) {
        fail("the parentheses hold a 1:5,000 number 1..256, and for 1:2,000 a hyphen and a letter");
      }
    }
    return out;
  }

  Scale scale_of_parts(const std::vector<Parts>& members) const {
    const Parts t = levels(members[0]);
    Scale s = Scale::s1000000;
    if (!prefix_.empty()) {
      if (!t.empty()) fail("a 1:300,000 number stands before a 1:1,000,000 key only: IX-N-37");
      s = Scale::s300000;
    } else if (t.empty()) {
      s = Scale::s1000000;
    } else if (t[0].paren) {
      fail("a 1:5,000 number in parentheses follows a 1:100,000 number: F-36-34-(234)");
    } else if (all_digits(t[0].text)) {
      const bool old_200k = old_scale_ == Scale::s200000 || (!old_scale_ && hint_ == Spelling::kOldPrograms);
      if (t.size() == 1) {
        s = old_200k ? Scale::s200000 : Scale::s100000;
      } else if (t[1].paren) {
        s = t.size() == 2 ? Scale::s5000 : Scale::s2000;
      } else {
        s = t.size() == 2 ? Scale::s50000 : t.size() == 3 ? Scale::s25000 : Scale::s10000;
      }
    } else if (roman_letters(t[0].text).empty() && quarter_of(t[0].text) < 0) {
      fail("after the key comes a 1:500,000 letter, a 1:200,000 numeral or a 1:100,000 number");
    } else {
      s = roman_or_quarter(members) ? Scale::s200000 : Scale::s500000;
    }
    if (t.size() > static_cast<std::size_t>(chain(s).count)) {
      fail("nothing follows the " + scale_text(s) + " designator");
    }
    if (old_scale_ && *old_scale_ != s) {
 fail("«" + std::string(old_suffix(*old_scale_).substr(1)) + "» marks a " + scale_text(*old_scale_) +
           " sheet, and this is the name of a " + scale_text(s) + " sheet");
    }
    return s;
  }

  // True for a 1:200,000 numeral after the key, false for a 1:500,000
  // letter: only Latin «V» can be both; the other members, the old
  // programs' scale mark or the spelling hint decide.
  bool roman_or_quarter(const std::vector<Parts>& members) const {
    int verdict = 0;  // +1 Roman, -1 quarter letter
    for (const Parts& m : members) {
      const Parts t = levels(m);
      const bool roman = !roman_letters(t[0].text).empty(), quarter = quarter_of(t[0].text) >= 0;
      if (roman != quarter) verdict = roman ? 1 : -1;
    }
    if (verdict != 0) return verdict > 0;
    if (old_scale_) return *old_scale_ == Scale::s200000;
    return hint_ != Spelling::kLatin && hint_ != Spelling::kOldPrograms;
  }

  // The grid cell of one member at the scale.
  std::pair<std::int32_t, std::int32_t> cell(const Parts& m, Scale s) const {
    Designators d;
    d.south = south_;
    d.million_row = row_of(m[0].text);
    if (d.million_row < 0) {
      if (m[0].text == U"Z") fail("the polar cap Z has no column number");
      fail("the row letter is A..V, or Z for the polar cap");
    }
    if (!all_digits(m[1].text) || number_of(m[1].text) < 1 || number_of(m[1].text) > 60) {
      fail("the column is 1..60");
    }
    d.column = number_of(m[1].text);
    const Parts t = levels(m);
    const Chain c = chain(s);
    if (t.size() != static_cast<std::size_t>(c.count - (s == Scale::s300000 ? 1 : 0))) {
      fail("the sheets of a combined name are of one scale");
    }
    const bool old = old_scale_.has_value() || hint_ == Spelling::kOldPrograms;
    for (int k = 0; k < c.count; ++k) {
      const std::u32string& v = c.levels[k].kind == Kind::kRomanPrefix ? prefix_ : t[k].text;
      int i = -1;
      std::string range;
      switch (c.levels[k].kind) {
        case Kind::kNumber:
          i = all_digits(v) && number_of(v) <= 144 ? number_of(v) - 1 : -1;
          range = "number is 1..144";
          break;
        case Kind::kRoman:
          if (all_digits(v) && old) {
            i = number_of(v) <= 36 ? number_of(v) - 1 : -1;
            range = "number is 1..36";
          } else {
            i = roman_of(v) - 1;
            range = "number is I..XXXVI";
          }
          break;
        case Kind::kRomanPrefix:
          if (prefix_digits_) {
            i = number_of(v) <= 9 ? number_of(v) - 1 : -1;
            range = "number is 1..9";
          } else {
            i = roman_of(v) <= 9 ? roman_of(v) - 1 : -1;
            range = "number is I..IX";
          }
          break;
        case Kind::kCapital:
          i = quarter_of(v);
          range = "letter is А, Б, В or Г (Latin A, B, V, G)";
          break;
        case Kind::kSmall:
          i = quarter_of(v);
          range = "letter is а, б, в or г (Latin a, b, v, g)";
          break;
        case Kind::kDigit:
          i = all_digits(v) && number_of(v) <= 4 ? number_of(v) - 1 : -1;
          range = "number is 1..4";
          break;
        case Kind::kParen:
          i = t[k].paren && all_digits(v) && number_of(v) <= 256 ? number_of(v) - 1 : -1;
          range = "number is (1)..(256)";
          break;
        case Kind::kParenLetter:
          i = letter_2000_of(v);
          range = "letter is а..и (Latin a, b, v, g, d, e, zh, z, i)";
          break;
      }
      const int levels_count = c.levels[k].factor * c.levels[k].factor;
      if (i < 0 || i >= levels_count) fail("the " + scale_text(s) + " " + range);
      d.index[k] = i;
    }
    return cell_of(s, d);
  }

  // The sheet made of the cells, which must be exactly one published run.
  Sheet combined(Scale s, const std::vector<std::pair<std::int32_t, std::int32_t>>& cells) const {
    const std::int32_t row = cells[0].first;
    const std::int32_t n = grid::span(s, row);
    std::vector<std::int32_t> columns;
    for (const auto& [r, c] : cells) {
      if (r != row) fail("the sheets of a combined name lie in one row");
      columns.push_back(c);
    }
    std::sort(columns.begin(), columns.end());
    const Sheet sheet = grid::sheet_of_cell(s, row, columns[0]);
    bool exact = static_cast<std::int32_t>(columns.size()) == n;
    for (std::size_t k = 0; exact && k < columns.size(); ++k) {
      exact = columns[k] == sheet.column + static_cast<std::int32_t>(k);
    }
    if (exact) return sheet;

    std::vector<Sheet> runs;
    for (std::int32_t c : columns) {
      const Sheet r = grid::sheet_of_cell(s, row, c);
      if (std::find(runs.begin(), runs.end(), r) == runs.end()) runs.push_back(r);
    }
    std::string names;
    for (const Sheet& r : runs) names += (names.empty() ? "" : " and ") + name(r, message_spelling());
    const std::string sheets = "the " + scale_text(s) + " sheets are ";
    if (s == Scale::s300000 || s == Scale::s5000 || s == Scale::s2000) {
      fail(sheets + "never combined: " + names);
    }
    static constexpr const char* kBands[] = {"", "below 60° ", "between 60° and 76° ",
                                             "between 76° and 88° ", "between 76° and 88° "};
    static constexpr const char* kHow[] = {"", "single", "doubled", "tripled", "quadrupled"};
    fail(kBands[n] + sheets + kHow[n] + ": " + names);
  }

  std::string_view text_;
  std::optional<Spelling> hint_;
  std::u32string s_;
  bool south_ = false;
  std::optional<Scale> old_scale_;
  std::u32string prefix_;
  bool prefix_digits_ = false;
};

}  // namespace

void append_name(std::string& out, const Sheet& sheet, Spelling spelling) {
  grid::check(sheet);
  if (spelling == Spelling::kOldPrograms) check_old_form(sheet);
  const int latin = spelling == Spelling::kCyrillic ? 0 : 1;
  const std::string_view south = sheet.row < 0 ? kSouth[latin] : "";
  if (sheet.polar) {
    out += 'Z';
    out += south;
    return;
  }
  const std::string_view end = spelling == Spelling::kOldPrograms ? old_suffix(sheet.scale) : south;
  if (sheet.span == 1 && sheet.scale != Scale::s300000) {
    // Most sheets: one cell, no prefix.
    append_parts(out, parts_of(sheet.scale, designators_of(sheet.scale, sheet.row, sheet.column), spelling), 0);
    out += end;
    return;
  }
  std::array<Pieces, 4> members;
  for (std::int32_t k = 0; k < sheet.span; ++k) {
    members[k] = parts_of(sheet.scale, designators_of(sheet.scale, sheet.row, sheet.column + k), spelling);
  }
  if (sheet.scale == Scale::s300000) {
    const int i = designators_of(sheet.scale, sheet.row, sheet.column).index[0];
    Piece prefix;
    spelling == Spelling::kOldPrograms ? prefix.append(i + 1) : prefix.append(kRomanTexts[i]);
    out += prefix.view();
    out += spelling == Spelling::kOldPrograms ? ' ' : '-';
  }
  append_parts(out, members[0], 0);
  const std::size_t last = members[0].count - 1;
  for (std::int32_t m = 1; m < sheet.span; ++m) {
    if (spelling == Spelling::kOldPrograms && sheet.scale == Scale::s500000) {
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
    case Scale::s500000:
    case Scale::s300000:
    case Scale::s200000:
    case Scale::s100000: return Scale::s1000000;
    case Scale::s50000:
    case Scale::s5000: return Scale::s100000;
    case Scale::s25000: return Scale::s50000;
    case Scale::s10000: return Scale::s25000;
    case Scale::s2000: return Scale::s5000;
    default: return std::nullopt;
  }
}

namespace {

std::int32_t floor_div(std::int32_t a, std::int32_t b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); }

}  // namespace

void append_name_below(std::string& out, const Sheet& sheet, const Sheet& above, std::string_view above_name,
                       Spelling spelling) {
  const std::optional<Scale> named_above = scale_named_above(sheet.scale);
  // Only single sheets under a single sheet are named by extension; the
  // old programs' form ends in its scale.
  bool extends = named_above && *named_above == above.scale && spelling != Spelling::kOldPrograms &&
                 sheet.span == 1 && above.span == 1 && !sheet.polar && !above.polar;
  if (extends) {
    const std::int32_t f = per_million(sheet.scale) / per_million(above.scale);
    extends = floor_div(sheet.row, f) == above.row && sheet.column / f == above.column;
  }
  if (!extends) {
    append_name(out, sheet, spelling);
    return;
  }
  grid::check(sheet);
  const int latin = spelling == Spelling::kCyrillic ? 0 : 1;
  const std::string_view south = sheet.row < 0 ? kSouth[latin] : "";
  std::string_view base = above_name;
  if (!base.ends_with(south)) {
    append_name(out, sheet, spelling);
    return;
  }
  base.remove_suffix(south.size());
  const Chain c = chain(sheet.scale);
  const Kind kind = c.levels[c.count - 1].kind;
  const int i = designators_of(sheet.scale, sheet.row, sheet.column).index[c.count - 1];
  Piece last;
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
    case Kind::kRomanPrefix:
      // Before the key: «IX-N-37».
      out += kRomans[i];
      out += '-';
      out += base;
      out += south;
      return;
  }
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

Sheet parse_name(std::string_view text) { return NameReader(text, std::nullopt).read(); }

Sheet parse_name(std::string_view text, Spelling hint) { return NameReader(text, hint).read(); }

}  // namespace nomen::sheets
