// Sheet names read in any spelling.
//
// Reading works on the text with blanks removed, Latin letters upper-cased
// and Cyrillic letters upper-cased; what a letter means is decided by its
// position, so that «n-37-4-v-v» and «N-37-4-В-в» are the same sheet.
#include <algorithm>
#include <optional>

#include "sheets/designators.h"
#include "sheets/text.h"

namespace nomen::sheets {
namespace {

using namespace naming;

// ---- reading: normal form -------------------------------------------------

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_cyrillic(char32_t c) { return c >= 0x0400 && c <= 0x04FF; }
bool is_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || is_cyrillic(c); }

// Blanks dropped, dashes made hyphens, letters upper-cased.
std::u32string normal_form(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  bool blank = false;  // blanks since the last character kept
  while (i < text.size()) {
    char32_t c = next_char(text, i);
    if (c == U' ' || c == U'\t' || c == 0xA0 || c == 0x2009 || c == 0x202F) {
      blank = !out.empty();
      continue;
    }
    // «N-37-1 44» is not N-37-144: a blank never joins two digits.
    if (blank && is_digit(c) && is_digit(out.back())) throw Error(shown(text) + ": a blank inside a number");
    blank = false;
    if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212) c = U'-';
    if (c >= U'a' && c <= U'z') c -= 0x20;
    if (c >= 0x0430 && c <= 0x044F) c -= 0x20;
    if (c >= 0x0450 && c <= 0x045F) c -= 0x50;
    const bool known = is_digit(c) || is_letter(c) || c == U'-' || c == U',' || c == U'(' ||
                       c == U')' || c == U'.';
    if (!known) {
      std::string bad;
      append_utf8(bad, c);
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

// The Cyrillic row letters that read two ways: as the Latin letter they
// look like (Н as H, how a Cyrillic text prints the Latin letters) or as
// the Latin letter they stand for (Н as N, how a Russian keyboard types
// it). 0 for the others.
char32_t sound_of_lookalike(const std::u32string& s) {
  if (s.size() != 1) return 0;
  switch (s[0]) {
    case 0x041D: return U'N';  // Н: H or N
    case 0x0421: return U'S';  // С: C or S
    case 0x0412: return U'V';  // В: B or V
    case 0x0420: return U'R';  // Р: P or R
    default: return 0;
  }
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
    // The marker without its parentheses: «N-37 ЮП», «N-37 Ю.П.».
    for (const char32_t* bare : {U"\u042E\u041F", U"\u042E.\u041F.", U"\u042E.\u041F"}) {
      const std::u32string b = bare;
      if (s_.size() > b.size() && s_.ends_with(b) && s_[s_.size() - b.size() - 1] != U'(') {
        s_.erase(s_.size() - b.size());
        south_ = true;
        break;
      }
    }
    for (int k = 0; k < 2 && !s_.empty() && s_.back() == U')'; ++k) {
      const std::size_t open = s_.rfind(U'(');
      if (open == std::u32string::npos) return;
      std::u32string inside = s_.substr(open + 1, s_.size() - open - 2);
      std::u32string letters = inside;
      std::erase(letters, U'.');
      if (letters == U"\u042E\u041F" || letters == U"YUP") {
        if (south_) fail("two southern markers");
        south_ = true;
        latin_marker_ = letters == U"YUP";
      } else if (inside.ends_with(U"KM")) {
        if (old_scale_) fail("two scale marks");
        // The number of the mark the name writer ends the old form with,
        // « (0.25km)» without « (» and «km)».
        const std::string km = utf8_of(inside.substr(0, inside.size() - 2));
        for (Scale scale : kScales) {
          const std::string_view mark = old_suffix(scale);
          if (!mark.empty() && mark.substr(2, mark.size() - 5) == km) old_scale_ = scale;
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
      const Scale s = items[1].size() == 2 ? Scale::k50000 : Scale::k25000;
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
    Scale s = Scale::k1000000;
    if (!prefix_.empty()) {
      if (!t.empty()) fail("a 1:300,000 number stands before a 1:1,000,000 key only: IX-N-37");
      s = Scale::k300000;
    } else if (t.empty()) {
      s = Scale::k1000000;
    } else if (t[0].paren) {
      fail("a 1:5,000 number in parentheses follows a 1:100,000 number: F-36-34-(234)");
    } else if (all_digits(t[0].text)) {
      const bool old_200k = old_scale_ == Scale::k200000 || (!old_scale_ && hint_ == Spelling::kOldPrograms);
      if (t.size() == 1) {
        s = old_200k ? Scale::k200000 : Scale::k100000;
      } else if (t[1].paren) {
        s = t.size() == 2 ? Scale::k5000 : Scale::k2000;
      } else {
        s = t.size() == 2 ? Scale::k50000 : t.size() == 3 ? Scale::k25000 : Scale::k10000;
      }
    } else if (roman_letters(t[0].text).empty() && quarter_of(t[0].text) < 0) {
      fail("after the key comes a 1:500,000 letter, a 1:200,000 numeral or a 1:100,000 number");
    } else {
      s = roman_or_quarter(members) ? Scale::k200000 : Scale::k500000;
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
    if (old_scale_) return *old_scale_ == Scale::k200000;
    return hint_ != Spelling::kLatin && hint_ != Spelling::kOldPrograms;
  }

  // The grid cell of one member at the scale.
  std::pair<std::int32_t, std::int32_t> cell(const Parts& m, Scale s) const {
    Designators d;
    d.south = south_;
    d.million_row = row_of(m[0].text);
    if (const char32_t sound = sound_of_lookalike(m[0].text)) {
      const std::string cyr = utf8_of(m[0].text), latin = utf8_of(std::u32string(1, sound));
      const std::string look = std::string(1, static_cast<char>(U'A' + d.million_row));
      if (!hint_) {
        fail("Cyrillic " + cyr + " reads two ways, as the row letter " + latin + " (--from cyrillic) or as " + look +
             ", the Latin letter it looks like (--from latin)");
      }
      if (hint_ == Spelling::kCyrillic) d.million_row = static_cast<int>(sound - U'A');
    }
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
    if (t.size() != static_cast<std::size_t>(c.count - (s == Scale::k300000 ? 1 : 0))) {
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
          i = v == U"B" ? latin_b(t, true) : quarter_of(v);
          range = "letter is А, Б, В or Г (Latin A, B, V, G)";
          break;
        case Kind::kSmall:
          i = v == U"B" ? latin_b(t, false) : quarter_of(v);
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
          i = v == U"B" ? latin_b(t, false) : letter_2000_of(v);
          range = "letter is а..и (Latin a, b, v, g, d, e, zh, z, i)";
          break;
      }
      const int levels_count = c.levels[k].factor * c.levels[k].factor;
      if (i < 0 || i >= levels_count) fail("the " + scale_text(s) + " " + range);
      d.index[k] = i;
    }
    return cell_of(s, d);
  }

  // A Latin B among the letters after the key reads two ways: as Б, the
  // Latin spelling's B (A B V G), or as Cyrillic В, which it looks like.
  // The old programs' scale mark, the Latin southern marker, the name's
  // other letters (a Latin-only V, G, D, Z, ZH or I, or a Cyrillic letter),
  // or the spelling hint decide; else it is refused. 1 for Б, 2 for В.
  int latin_b(const Parts& t, bool capital) const {
    if (old_scale_ || latin_marker_) return 1;
    bool latin = false, cyrillic = false;
    for (const Part& p : t) {
      for (char32_t c : p.text) cyrillic = cyrillic || is_cyrillic(c);
      for (const char32_t* only : {U"V", U"G", U"D", U"Z", U"ZH", U"I"}) latin = latin || p.text == only;
    }
    if (latin != cyrillic) return latin ? 1 : 2;
    if (hint_) return hint_ == Spelling::kCyrillic ? 2 : 1;
    const std::string b = capital ? "Б" : "б", v = capital ? "В" : "в";
    fail("Latin B reads two ways, as " + b + " in the Latin spelling (--from latin) or as " + v +
         ", the Cyrillic letter it looks like (--from cyrillic)");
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
      exact = columns[k] == sheet.column() + static_cast<std::int32_t>(k);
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
    if (s == Scale::k300000 || s == Scale::k5000 || s == Scale::k2000) {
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
  bool latin_marker_ = false;  // «(Yu. P.)»: the name is in Latin letters
  std::optional<Scale> old_scale_;
  std::u32string prefix_;
  bool prefix_digits_ = false;
};

}  // namespace
Sheet parse_name(std::string_view text) { return NameReader(text, std::nullopt).read(); }

Sheet parse_name(std::string_view text, Spelling hint) { return NameReader(text, hint).read(); }

}  // namespace nomen::sheets
