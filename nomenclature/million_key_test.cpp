#include "nomenclature/million_key.h"

#include <gtest/gtest.h>

#include <string>

namespace nomen {
namespace {

// The row letter of a latitude, formed as key forming forms it.
Text letter_of(Single latitude) { return row_letter(row_index(latitude)); }

struct LetterCase {
  Single latitude;
  int code;  // character code of the row letter
};

// North of the equator a band holds its southern edge, south of it its
// northern edge; the two bands next to the equator are both row 0.
const LetterCase kLetters[] = {
    {0.0f, 65},      {3.9f, 65},      {-3.9f, 65},  // A on both sides
    {-0.0f, 65},
    {4.0f, 66},      {7.99f, 66},                    // B
    {52.0f, 78},     {55.75f, 78},    {55.99f, 78},  // N
    {56.0f, 79},                                     // O
    {88.0f, 87},     {90.0f, 87},     {91.99f, 87},  // W
    {100.0f, 90},                                    // Z
    {104.0f, 91},                                    // [
    {760.0f, 255},   {763.99f, 255},                 // last code
    {-4.0f, 64},     {-7.99f, 64},                   // @
    {-8.0f, 63},     {-11.99f, 63},                  // ?
    {-132.0f, 32},   {-135.99f, 32},                 // a blank
    {-136.0f, 31},                                   // control characters
    {-260.0f, 0},    {-263.99f, 0},                  // code 0
};

TEST(MillionKey, RowLetterByLatitude) {
  for (const LetterCase& c : kLetters) {
    EXPECT_EQ(letter_of(c.latitude), std::string(1, static_cast<char>(c.code)))
        << "latitude " << c.latitude;
  }
}

TEST(MillionKey, RowIndexTruncatesTowardZero) {
  EXPECT_EQ(row_index(55.75f), 13.0f);
  EXPECT_EQ(row_index(-3.9f), 0.0f);  // not -1
  EXPECT_EQ(row_index(-4.0f), -1.0f);
  EXPECT_EQ(row_index(-10.5f), -2.0f);
}

struct ErrorCase {
  Single latitude;
  Err error;
};

// 764 and -264 are the first codes outside 0..255; 130812 and -131336 the
// first sums outside the 16-bit range. A latitude 0.01 short of each 16-bit
// threshold still rounds (codes 32767 and -32768) and fails only at the
// character code.
const ErrorCase kErrors[] = {
    {764.0f, Err::kIllegalFunctionCall},
    {-264.0f, Err::kIllegalFunctionCall},
    {130811.99f, Err::kIllegalFunctionCall},   // code 32767
    {-131335.99f, Err::kIllegalFunctionCall},  // code -32768
    {130812.0f, Err::kOverflow},               // code 32768
    {-131336.0f, Err::kOverflow},              // code -32769
    {1e38f, Err::kOverflow},
    {-3.4028235e38f, Err::kOverflow},
};

TEST(MillionKey, RowLetterOutOfRange) {
  for (const ErrorCase& c : kErrors) {
    try {
      letter_of(c.latitude);
      ADD_FAILURE() << "no error at latitude " << c.latitude;
    } catch (const RunError& e) {
      EXPECT_EQ(e.number, static_cast<int>(c.error)) << "latitude " << c.latitude;
    }
  }
}

struct KeyCase {
  Single latitude;
  Single column;
  const char* key;
};

const KeyCase kKeys[] = {
    {55.75f, 37.0f, "N-37"},
    {0.0f, 0.0f, "A-0"},
    {0.0f, -0.0f, "A-0"},            // number text of -0 is " 0"
    {0.0f, -5.0f, "A--5"},           // the column's own "-" stays
    {0.0f, 100000032.0f, "A-1E+08"},  // exponent form of " 1E+08"
    {-132.0f, 37.0f, " -37"},        // row letter is a blank
    {-10.5f, 37.0f, "?-37"},
};

TEST(MillionKey, KeyForming) {
  for (const KeyCase& c : kKeys) {
    EXPECT_EQ(million_key(letter_of(c.latitude), c.column), c.key)
        << "latitude " << c.latitude << ", column " << c.column;
  }
}

TEST(MillionKey, FragmentLine) {
  EXPECT_EQ(Text(kFragmentPrefix) + million_key(letter_of(55.75f), 37.0f),
            "Eto fragment lista N-37");
}

}  // namespace
}  // namespace nomen
