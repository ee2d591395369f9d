// Names: each spelling written, forgiving reading, precise refusals.
#include <gtest/gtest.h>

#include "nomen/sheets.h"

namespace nomen::sheets {
namespace {

std::string error_of(std::string_view text) {
  try {
    const Sheet s = parse_name(text);
    return "read as " + name(s);
  } catch (const Error& e) {
    return e.what();
  }
}

// One sheet per scale in the three spellings.
TEST(Name, Spellings) {
  const struct {
    const char* cyrillic;
    const char* latin;
    const char* old;
  } cases[] = {
      {"N-37", "N-37", "N-37"},
      {"N-37-Б", "N-37-B", "N-37-B (5km)"},
      {"N-37-В", "N-37-V", "N-37-V (5km)"},
      {"IX-N-37", "IX-N-37", "9 N-37 (3km)"},
      {"N-37-XXIII", "N-37-XXIII", "N-37-23 (2km)"},
      {"N-37-144", "N-37-144", "N-37-144 (1km)"},
      {"N-37-4-Г", "N-37-4-G", "N-37-4-G (0.5km)"},
      {"N-37-4-В-б", "N-37-4-V-b", "N-37-4-V-b (0.25km)"},
      {"P-37-А,Б", "P-37-A,B", "P-37-AB (5km)"},
      {"P-37-В,Г", "P-37-V,G", "P-37-VG (5km)"},
      {"P-37-III,IV", "P-37-III,IV", "P-37-3,4 (2km)"},
      {"P-37-143,144", "P-37-143,144", "P-37-143,144 (1km)"},
      {"I-P-37", "I-P-37", "1 P-37 (3km)"},
  };
  for (const auto& c : cases) {
    const Sheet s = parse_name(c.cyrillic);
    EXPECT_EQ(name(s, Spelling::kCyrillic), c.cyrillic);
    EXPECT_EQ(name(s, Spelling::kLatin), c.latin);
    EXPECT_EQ(name(s, Spelling::kOldPrograms), c.old);
  }
  // The 1:2,000 letters and the southern marker in Latin.
  const char* cyrillic[] = {"а", "б", "в", "г", "д", "е", "ж", "з", "и"};
  const char* latin[] = {"a", "b", "v", "g", "d", "e", "zh", "z", "i"};
  for (int k = 0; k < 9; ++k) {
    const Sheet s = parse_name(std::string("F-36-34-(234-") + cyrillic[k] + ")");
    EXPECT_EQ(name(s, Spelling::kLatin), std::string("F-36-34-(234-") + latin[k] + ")");
  }
  EXPECT_EQ(name(parse_name("N-37-Б (Ю. П.)"), Spelling::kLatin), "N-37-B (Yu. P.)");
  EXPECT_EQ(name(parse_name("Z (Ю. П.)"), Spelling::kLatin), "Z (Yu. P.)");
}

// The old programs' form exists for their own sheets only.
TEST(Name, OldProgramsFormHasTheirSheetsOnly) {
  for (const char* n : {"N-37-4-В-а-1", "N-37-4-(1)", "P-47,48", "P-47-9-А,Б", "T-47-I,II,III",
                        "T-45-А,Б,46-А,Б", "Z", "N-37 (Ю. П.)"}) {
    EXPECT_THROW(name(parse_name(n), Spelling::kOldPrograms), Error) << n;
  }
  EXPECT_EQ(error_of("P-47"), "P-47: between 60° and 76° the 1:1,000,000 sheets are doubled: P-47,48");
}

// What a user may type for the same sheet.
TEST(ParseName, Forgiving) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"n-37-4-v-a", "N-37-4-В-а"},                  // case, Latin letters
      {" N - 37 - 4 - В - а ", "N-37-4-В-а"},        // blanks
      {"N37-4-В-а", "N-37-4-В-а"},                   // no hyphen after the row letter
      {"N-37-004", "N-37-4"},                        // padding
      {"N-037-4", "N-37-4"},
      {"N–37—4", "N-37-4"},                          // dashes
      {"А-37", "A-37"},                              // a Cyrillic row letter, read as its look-alike
      {"Т-45, 46, 47, 48", "T-45,46,47,48"},
      {"T-37-А,Б,T-38-А,Б", "T-37-А,Б,38-А,Б"},      // the key repeated
      {"P-47-9-Б,А", "P-47-9-А,Б"},                  // members in any order
      {"N-37-B (Yu. P.)", "N-37-Б (Ю. П.)"},          // Latin B in a Latin name is Б
      {"N-37-4-V-b", "N-37-4-В-б"},
      {"N-37-4-B-в", "N-37-4-В-в"},                  // and among Cyrillic letters В
      {"N-37 ЮП", "N-37 (Ю. П.)"},                    // the marker without its parentheses
      {"N-37 Ю.П.", "N-37 (Ю. П.)"},
      {"N-37-ХХIII", "N-37-XXIII"},                  // Cyrillic Х in a numeral
      {"N-37-27(241)", "N-37-27-(241)"},
      {"N-37-27(241-ж)", "N-37-27-(241-ж)"},
      {"N-37-4-(180)-и", "N-37-4-(180-и)"},
      {"F-36-34-(234-ZH)", "F-36-34-(234-ж)"},
      {"N-37(ЮП)", "N-37 (Ю. П.)"},
      {"N-37 (Ю.П.)", "N-37 (Ю. П.)"},
      {"n-37 (yu. p.)", "N-37 (Ю. П.)"},
      {"z(ЮП)", "Z (Ю. П.)"},
      // The old programs' lines and names, as LATLONOM prints them.
      {"Eto list N-37", "N-37"},
      {"Eto fragment lista N-37-A (5km)", "N-37-А"},
      {"Eto fragment lista  1 N-37 (3km)", "I-N-37"},
      {"N-37-2 (2km)", "N-37-II"},
      {"N-37-2 (1km)", "N-37-2"},
      {"N-37-4-V-v (0.25km)", "N-37-4-В-в"},
      {"Q-37-AB (5km)", "Q-37-А,Б"},
      {"Q-37-35,36 (2km)", "Q-37-XXXV,XXXVI"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), std::string("read as ") + c.name) << c.text;
}

// Look-alike letters with two readings are refused without a hint, and
// the hint decides them; a blank never joins the digits of a number.
TEST(ParseName, TwoReadingsAreRefusedUnlessTheHintDecides) {
  const struct {
    const char* text;
    const char* error;             // without a hint
    const char* cyrillic, *latin;  // with each hint
  } cases[] = {
      {"Н-37-4-В-а", "Cyrillic Н reads two ways, as the row letter N (--from cyrillic) or as H, the Latin letter it looks like (--from latin)",
       "N-37-4-В-а", "H-37-4-В-а"},
      {"I-С-37", "Cyrillic С reads two ways, as the row letter S (--from cyrillic) or as C, the Latin letter it looks like (--from latin)",
       "I-S-37", "I-C-37"},
      {"Р-47, 48", "Cyrillic Р reads two ways, as the row letter R (--from cyrillic) or as P, the Latin letter it looks like (--from latin)",
       "R-47,48", "P-47,48"},
      {"N-37-B", "Latin B reads two ways, as Б in the Latin spelling (--from latin) or as В, the Cyrillic letter it looks like (--from cyrillic)",
       "N-37-В", "N-37-Б"},
      {"N-37-4-B-a", "Latin B reads two ways, as Б in the Latin spelling (--from latin) or as В, the Cyrillic letter it looks like (--from cyrillic)",
       "N-37-4-В-а", "N-37-4-Б-а"},
      {"F-36-34-(234-B)", "Latin B reads two ways, as б in the Latin spelling (--from latin) or as в, the Cyrillic letter it looks like (--from cyrillic)",
       "F-36-34-(234-в)", "F-36-34-(234-б)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.text), std::string(c.text) + ": " + c.error);
    EXPECT_EQ(name(parse_name(c.text, Spelling::kCyrillic)), c.cyrillic) << c.text;
    EXPECT_EQ(name(parse_name(c.text, Spelling::kLatin)), c.latin) << c.text;
  }
  EXPECT_EQ(name(parse_name("N-37-B (5km)")), "N-37-Б");  // the old programs write Latin letters
  for (const char* text : {"N-37-1 44", "N-3 7", "N-37-4-(12 3)"}) {
    EXPECT_EQ(error_of(text), std::string(text) + ": a blank inside a number");
  }
}

// Readings that depend on the spelling, decided by the text or the hint.
TEST(ParseName, SpellingHint) {
  EXPECT_EQ(name(parse_name("N-37-V")), "N-37-V");  // the 1:200,000 numeral
  EXPECT_EQ(name(parse_name("N-37-V", Spelling::kLatin)), "N-37-В");
  EXPECT_EQ(name(parse_name("N-37-V", Spelling::kCyrillic)), "N-37-V");
  EXPECT_EQ(name(parse_name("P-37-V,G")), "P-37-В,Г");    // G is a letter: the pair decides
  EXPECT_EQ(name(parse_name("P-37-V,VI")), "P-37-V,VI");  // VI is a numeral
  EXPECT_EQ(name(parse_name("N-37-2")), "N-37-2");
  EXPECT_EQ(name(parse_name("N-37-2", Spelling::kOldPrograms)), "N-37-II");
  EXPECT_EQ(name(parse_name("N-37-2 (1km)", Spelling::kOldPrograms)), "N-37-2");
  EXPECT_EQ(name(parse_name("N-37-V", Spelling::kOldPrograms)), "N-37-В");
}

TEST(ParseName, PreciseErrors) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", ": no sheet name"},
      {"N-37-145", "N-37-145: the 1:100,000 number is 1..144"},
      {"N-37-0", "N-37-0: the 1:100,000 number is 1..144"},
      {"N-61", "N-61: the column is 1..60"},
      {"W-37", "W-37: the row letter is A..V, or Z for the polar cap"},
      {"Z-37", "Z-37: no sheet is cut from the polar cap Z, and it has no column"},
      {"N-37-XXXVII", "N-37-XXXVII: the 1:200,000 number is I..XXXVI"},
      {"X-N-37", "X-N-37: the 1:300,000 number is I..IX"},
      {"N-37-Д", "N-37-Д: after the key comes a 1:500,000 letter, a 1:200,000 numeral or a 1:100,000 number"},
      {"N-37-4-Д", "N-37-4-Д: the 1:50,000 letter is А, Б, В or Г (Latin A, B, V, G)"},
      {"N-37-4-C", "N-37-4-C: the 1:50,000 letter is А, Б, В or Г (Latin A, B, V, G)"},
      {"N-37-4-А-д", "N-37-4-А-д: the 1:25,000 letter is а, б, в or г (Latin a, b, v, g)"},
      {"N-37-4-А-а-5", "N-37-4-А-а-5: the 1:10,000 number is 1..4"},
      {"N-37-4-А-а-1-2", "N-37-4-А-а-1-2: nothing follows the 1:10,000 designator"},
      {"N-37-4-(257)", "N-37-4-(257): the 1:5,000 number is (1)..(256)"},
      {"N-37-4-(2-к)", "N-37-4-(2-к): the 1:2,000 letter is а..и (Latin a, b, v, g, d, e, zh, z, i)"},
      {"N-37-4-(2", "N-37-4-(2: «(» without «)»"},
      {"N-37-(2)", "N-37-(2): a 1:5,000 number in parentheses follows a 1:100,000 number: F-36-34-(234)"},
      {"N-37--4", "N-37--4: an empty part of the name"},
      {"N-37;4", "N-37;4: «;» is not part of a sheet name"},
      {"N-37\x1b[1m", "N-37\uFFFD[1m: «\uFFFD» is not part of a sheet name"},
      // A byte that is not UTF-8 is quoted as one U+FFFD, as the text around it.
      {"N-3\xff" "7", "N-3\uFFFD" "7: «\uFFFD» is not part of a sheet name"},
      // Combined sheets where the rule publishes other ones.
      {"P-47", "P-47: between 60° and 76° the 1:1,000,000 sheets are doubled: P-47,48"},
      {"P-48,49", "P-48,49: between 60° and 76° the 1:1,000,000 sheets are doubled: P-47,48 and P-49,50"},
      {"T-45,46", "T-45,46: between 76° and 88° the 1:1,000,000 sheets are quadrupled: T-45,46,47,48"},
      {"T-47-I,II", "T-47-I,II: between 76° and 88° the 1:200,000 sheets are tripled: T-47-I,II,III"},
      {"N-37,38", "N-37,38: below 60° the 1:1,000,000 sheets are single: N-37 and N-38"},
      {"P-47-9,9", "P-47-9,9: between 60° and 76° the 1:100,000 sheets are doubled: P-47-9,10"},
      {"IX-N-37,38", "IX-N-37,38: the 1:300,000 sheets are never combined: IX-N-37 and IX-N-38"},
      {"P-47,O-47", "P-47,O-47: the sheets of a combined name lie in one row"},
      // The old programs' forms that name no published sheet.
      {"T-45-AB (5km)", "T-45-AB (5km): between 76° and 88° the 1:500,000 sheets are quadrupled: T-45-А,Б,46-А,Б"},
      {"Q-37-129,130-V (0.5km)",
       "Q-37-129,130-V (0.5km): the old programs' name pairs the 1:100,000 sheets but not the quarters, so it "
       "may be Q-37-129-В,Г or Q-37-130-В,Г"},
      {"N-37-4-V (5km)", "N-37-4-V (5km): «(5km)» marks a 1:500,000 sheet, and this is the name of a 1:50,000 sheet"},
      {"N-37 (7km)", "N-37 (7km): the old programs' scale marks are (5km), (3km), (2km), (1km), (0.5km), (0.25km)"},
      {"N-37-2 (2km) (Ю. П.)", "N-37-2 (2km) (Ю. П.): the old programs' form has no southern sheets"},
      {"N-37-37", "read as N-37-37"},
      {"N-37-37 (2km)", "N-37-37 (2km): the 1:200,000 number is 1..36"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

}  // namespace
}  // namespace nomen::sheets
