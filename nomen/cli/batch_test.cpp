#include "batch.h"

#include <gtest/gtest.h>

#include <nomen/sheets.h>
#include <sys/resource.h>

#include <sstream>
#include <vector>

namespace nomen::cli {
namespace {

// The columns chosen by header name or number.
ColumnChoice cols(std::string lon, std::string lat, std::string name) {
  ColumnChoice c;
  c.lon = std::move(lon);
  c.lat = std::move(lat);
  c.name = std::move(name);
  return c;
}

// Every row of a text as "line:lon|lat" or "line:!error", or "line:name".
std::string read_all(const std::string& text, RowKind kind, ColumnChoice columns = {}) {
  std::istringstream in(text);
  RowReader reader(in, kind, std::move(columns));
  std::string out;
  InputRow row;
  while (reader.next(row)) {
    out += std::to_string(row.line) + ":";
    if (!row.error.empty())
      out += "!" + row.error;
    else if (kind == RowKind::kPoint)
      out += std::string(row.lon) + "|" + std::string(row.lat);
    else
      out += std::string(row.name);
    out += "\n";
  }
  return out;
}

TEST(RowReader, SeparatorsLineEndsAndBadRows) {
  struct Case {
    const char* input;
    const char* rows;
  } cases[] = {
      {"37.6 55.7\n-73.98   40.75\n", "1:37.6|55.7\n2:-73.98|40.75\n"},
      {"37.6,55.7\r\n 1 , 2 \r\n", "1:37.6|55.7\n2:1|2\n"},
      // A tab wins over blanks and commas, so degrees and minutes keep theirs.
      {"37 37.04\t55 45.3\n", "1:37 37.04|55 45.3\n"},
      {"\"37,5\",55\n", "1:37,5|55\n"},
      {"37.6 55.7\n\n38\n39 40", "1:37.6|55.7\n2:!no point\n3:!no latitude (column 2)\n4:39|40\n"},
      {"\xEF\xBB\xBF" "1 2\n", "1:1|2\n"},
      {"", ""},
      // A lone CR ends a line as LF and CR LF do, in any mixture.
      {"1 2\r3 4\r", "1:1|2\n2:3|4\n"},
      {"1 2\r\r\n3 4\n\r5 6", "1:1|2\n2:!no point\n3:3|4\n4:!no point\n5:5|6\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.input, RowKind::kPoint), c.rows) << c.input;
}

// The first line's separator holds for every line; beside any but the
// comma a coordinate's one decimal comma is a point, and the cell as given
// is kept for the echo.
TEST(RowReader, TheFirstLinesSeparatorAndDecimalCommas) {
  struct Case {
    const char* input;
    char separator;  // given, or 0
    const char* rows;
  } cases[] = {
      {"55,7;37,6\n\"1\";\"2\"\n3 4;5\n", 0, "1:37.6|55.7\n2:2|1\n3:5|3 4\n"},
      {"55,7\t37,6\n37 37,5\t55 45,3\n", 0, "1:37.6|55.7\n2:55 45.3|37 37.5\n"},
      {"55,7 37,6\n", ' ', "1:37.6|55.7\n"},
      // Two commas, a point beside the comma, or no number: left as given.
      {"1;2\n55,7,1;37.6,5\nx,5;2\n", 0, "1:2|1\n2:37.6,5|55,7,1\n3:2|x,5\n"},
      {"37°37'02,3\";55\n", 0, "1:55|37°37'02.3\"\n"},
      // A comma file keeps its commas: a quoted decimal comma is no number.
      {"1,2\n\"55,7\",\"37,6\"\n", 0, "1:2|1\n2:37,6|55,7\n"},
  };
  for (const auto& c : cases) {
    ColumnChoice choice;
    choice.separator = c.separator;
    choice.lat_first = true;
    EXPECT_EQ(read_all(c.input, RowKind::kPoint, choice), c.rows) << c.input;
  }
}

TEST(RowReader, CountsEveryByteReadForTheProgressLine) {
  for (const std::string& text : {std::string("lon lat\n1 2\r\n3 4\r5 6"), std::string("1 2\r\r\n\n"),
                                  std::string(kMaxLineBytes + 9, '1') + "\r\n2 3\n"}) {
    std::istringstream in(text);
    RowReader reader(in, RowKind::kPoint, {});
    InputRow row;
    while (reader.next(row)) {
    }
    EXPECT_EQ(reader.bytes_read(), text.size()) << text.substr(0, 20);
  }
}

TEST(RowReader, HeaderNamesTheColumns) {
  EXPECT_EQ(read_all("id,Latitude,Longitude\n7,55.7,37.6\n", RowKind::kPoint), "2:37.6|55.7\n");
  EXPECT_EQ(read_all("name y x\nMoscow 55.7 37.6\n", RowKind::kPoint), "2:37.6|55.7\n");
  EXPECT_EQ(read_all("id\tB\tL\n1\t55\t37\n", RowKind::kPoint, cols("L", "B", "")), "2:37|55\n");
  EXPECT_EQ(read_all("7;55,5;37,5\n", RowKind::kPoint, cols("3", "2", "")), "1:37.5|55.5\n");
}

// Header names in the forms people write them, for longitude and
// latitude or for grid coordinates; a header that does not say which
// column is which is refused with its columns listed.
TEST(RowReader, HeadersAreReadByNameOrRefused) {
  const struct {
    const char* input;
    bool grid;
    const char* rows;  // or the error
  } cases[] = {
      {"lat,lng\n55.7,37.6\n", false, "2:37.6|55.7\n"},
      {"LAT,LONG\n55.7,37.6\n", false, "2:37.6|55.7\n"},
      {"Широта,Долгота\n55.7,37.6\n", false, "2:37.6|55.7\n"},
      {"ШИРОТА (град)\tДОЛГОТА\n55.7\t37.6\n", false, "2:37.6|55.7\n"},
      {"id,lat_wgs84,lon_wgs84\n7,55.7,37.6\n", false, "2:37.6|55.7\n"},
      {"Latitude (deg)\tLongitude (deg)\n55.7\t37.6\n", false, "2:37.6|55.7\n"},
      {"x,y\n6182348.166,7413187.972\n", true, "2:7413187.972|6182348.166\n"},
      {"northing,easting\n6182348.166,7413187.972\n", true, "2:7413187.972|6182348.166\n"},
      {"a,b\n1,2\n", false,
       "the header «a», «b» names no longitude column: choose it with --lon-column (a header name or a column "
       "number from 1) (separator «,», decimal point)"},
      {"lon,x,lat\n1,2,3\n", false,
       "the header «lon», «x», «lat» names two longitude columns, «lon» and «x»: choose it with --lon-column (a "
       "header name or a column number from 1) (separator «,», decimal point)"},
      {"lon,lng_lat\n1,2\n", false,
       "the header «lon», «lng_lat» names no latitude column: choose it with --lat-column (a header name or a "
       "column number from 1) (separator «,», decimal point)"},
      {"lon,lat\n1,2\n", true,
       "the header «lon», «lat» names no easting column: choose it with --lon-column (a header name or a column "
       "number from 1) (separator «,», decimal point)"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      ColumnChoice choice;
      choice.grid = c.grid;
      got = read_all(c.input, RowKind::kPoint, choice);
    } catch (const sheets::Error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.rows) << c.input;
  }
  std::istringstream one("lon,lat\n1,2\n");
  EXPECT_THROW(RowReader(one, RowKind::kPoint, cols("lon", "1", "")), sheets::Error);
}

// Without a header or chosen columns a point is exactly two cells; a quote
// inside a quoted cell that does not end it is the cell's own.
TEST(RowReader, ExtraCellsAreRefusedAndStrayQuotesKept) {
  EXPECT_EQ(read_all("37.5 55.5 1\n37 37.04 55 45\n37.6 55.7\n", RowKind::kPoint),
            "1:!3 cells where a point has two (a longitude and a latitude): choose them with --lon-column and "
            "--lat-column\n"
            "2:!4 cells where a point has two (a longitude and a latitude): choose them with --lon-column and "
            "--lat-column\n"
            "3:37.6|55.7\n");
  EXPECT_EQ(read_all("7 37.6 55.7\n", RowKind::kPoint, cols("2", "3", "")), "1:37.6|55.7\n");
  EXPECT_EQ(read_all("\"73°59'00\"W\",40.75\n\"a\"\"b\" , 2\n", RowKind::kPoint),
            "1:73°59'00\"W|40.75\n2:a\"b|2\n");
}

TEST(RowReader, AColumnThatIsNotThereIsAnErrorBeforeAnyRow) {
  std::istringstream with_header("a,b\n1,2\n");
  EXPECT_THROW(RowReader(with_header, RowKind::kPoint, cols("lon", "", "")), sheets::Error);
  std::istringstream without("1,2\n");
  EXPECT_THROW(RowReader(without, RowKind::kPoint, cols("lon", "", "")), sheets::Error);
  std::istringstream zero("1,2\n");
  EXPECT_THROW(RowReader(zero, RowKind::kPoint, cols("0", "", "")), sheets::Error);
}

TEST(RowReader, NamesAreWholeLinesUnlessAColumnIsNamed) {
  EXPECT_EQ(read_all("P-47,48\nN-37-Б (Ю. П.)\r\n\nZ\n", RowKind::kName),
            "1:P-47,48\n2:N-37-Б (Ю. П.)\n3:!no name\n4:Z\n");
  EXPECT_EQ(read_all("id,sheet\n1,\"P-47,48\"\n2,N-37\n", RowKind::kName), "2:P-47,48\n3:N-37\n");
  EXPECT_EQ(read_all("N-37\tx\n", RowKind::kName, cols("", "", "2")), "1:x\n");
  // Under a header of one column, a combined sheet's comma is the name's,
  // quoted or not; in a spreadsheet's semicolons it is the name's too.
  EXPECT_EQ(read_all("name\nP-47,48\n\"P-49,50\"\n", RowKind::kName), "2:P-47,48\n3:P-49,50\n");
  EXPECT_EQ(read_all("id;sheet\n1;P-47,48\n", RowKind::kName), "2:P-47,48\n");
  // Beyond the header's columns a filled cell would be lost.
  EXPECT_EQ(read_all("id,sheet\n1,P-47,48\n2,N-37,\n", RowKind::kName),
            "2:!3 cells where the header has 2: a cell would be lost\n3:N-37\n");
}

// A stream of `head`, `size` bytes of 'x' and `tail`, made as it is read,
// so that the test itself holds none of it.
class LongLine : public std::streambuf {
 public:
  LongLine(std::string head, std::size_t size, std::string tail)
      : head_(std::move(head)), left_(size), tail_(std::move(tail)) {}

 protected:
  int_type underflow() override {
    if (part_ == 0) {
      part_ = 1;
      if (!head_.empty()) {
        setg(head_.data(), head_.data(), head_.data() + head_.size());
        return traits_type::to_int_type(*gptr());
      }
    }
    if (left_ > 0) {
      const std::size_t n = std::min(left_, chunk_.size());
      left_ -= n;
      setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
    } else if (part_ == 1) {
      part_ = 2;
      setg(tail_.data(), tail_.data(), tail_.data() + tail_.size());
    } else {
      return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string head_;
  std::size_t left_;
  std::string tail_;
  int part_ = 0;
  std::string chunk_ = std::string(1 << 16, 'x');
};

// A stream that hands its text over in pieces, as a pipe does, counting
// how often it was asked for more.
class Pieces : public std::streambuf {
 public:
  explicit Pieces(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  int asked() const { return asked_; }

 protected:
  int_type underflow() override {
    if (next_ == pieces_.size()) return traits_type::eof();
    ++asked_;
    std::string& p = pieces_[next_++];
    setg(p.data(), p.data(), p.data() + p.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
  int asked_ = 0;
};

std::string read_pieces(const std::string& text, std::size_t piece, RowKind kind = RowKind::kPoint) {
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < text.size(); i += piece) pieces.push_back(text.substr(i, piece));
  Pieces buf(std::move(pieces));
  std::istream in(&buf);
  RowReader reader(in, kind, {});
  std::string out;
  InputRow row;
  while (reader.next(row)) {
    out += std::to_string(row.line) + ":" +
           (row.error.empty() ? std::string(kind == RowKind::kPoint ? row.lon : row.name) : "!" + row.error) + "\n";
  }
  EXPECT_EQ(reader.bytes_read(), text.size());
  return out;
}

// Lines, CR LF pairs and the byte order mark cut anywhere between the
// pieces the input comes in, and lines across the reader's own blocks,
// read as from one piece.
TEST(RowReader, LinesAcrossPiecesAndBlocksReadAsWhole) {
  std::string many, rows;  // about 1.4 MB of lines of every length to 600 bytes
  for (int k = 0; k < 5000; ++k) {
    many += std::to_string(k % 180) + " " + std::string(static_cast<std::size_t>(k * 7 % 600), ' ') + "1" +
            (k % 3 == 0 ? "\r\n" : k % 3 == 1 ? "\n" : "\r");
    rows += std::to_string(k + 1) + ":" + std::to_string(k % 180) + "\n";
  }
  struct Case {
    std::string text, rows;
  } cases[] = {
      {"\xEF\xBB\xBF" "1 2\r\n3 4\r\r\n5 6\n\r7 8", "1:1\n2:3\n3:!no point\n4:5\n5:!no point\n6:7\n"},
      {many, rows},
      {"lon lat\n" + std::string(300000, ' ') + "1 2\n3 4", "2:1\n3:3\n"},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4096},
                              std::size_t{65537}, c.text.size()}) {
      EXPECT_EQ(read_pieces(c.text, piece), c.rows) << piece;
    }
  }
  EXPECT_EQ(read_pieces("N-37\r\nP-47,48\rn-37-4", 2, RowKind::kName), "1:N-37\n2:P-47,48\n3:n-37-4\n");
}

// A row is answered once its line has come: the reader asks the stream for
// no more than that, and says that the next row would wait.
TEST(RowReader, ALineThatHasComeIsReadWithoutWaitingForTheNext) {
  Pieces buf({"1 2\n3 4\n5", " 6\r", "\n7 8\r"});
  std::istream in(&buf);
  RowReader reader(in, RowKind::kPoint, {});
  InputRow row;
  struct Step {
    const char* lon;
    int asked;  // pieces taken once the row is read
    bool waits;
  } steps[] = {{"1", 1, false}, {"3", 1, true}, {"5", 2, true}, {"7", 3, true}};
  for (const Step& s : steps) {
    ASSERT_TRUE(reader.next(row));
    EXPECT_EQ(row.lon, s.lon);
    EXPECT_EQ(buf.asked(), s.asked) << s.lon;
    EXPECT_EQ(reader.would_wait(), s.waits) << s.lon;
  }
  EXPECT_FALSE(reader.next(row));
}

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(RowReader, ALineOverTheLimitFailsAloneInBoundedMemory) {
  const std::string refused = "the line is longer than 1 MiB (1,048,576 bytes)";
  // Exactly the limit is a line; one byte more is not. The next line is
  // read as usual, whatever ended the long one.
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string at_limit = "37 55" + std::string(kMaxLineBytes - 5, ' ');
    EXPECT_EQ(read_all(at_limit + end + "1 2\n", RowKind::kPoint), "1:37|55\n2:1|2\n");
    EXPECT_EQ(read_all(at_limit + " " + end + "1 2\n", RowKind::kPoint), "1:!" + refused + "\n2:1|2\n");
    EXPECT_EQ(read_all("N-37\n" + std::string(kMaxLineBytes + 1, 'N') + end + "N-38", RowKind::kName),
              "1:N-37\n2:!" + refused + "\n3:N-38\n");
  }
  // A 512 MiB line, the first (where the header is looked for) or a later
  // one, is passed over without being kept.
  const long before = peak_kib();
  struct Case {
    const char* head;
    std::string rows;
  } cases[] = {{"", "1:" + refused + "\n2:3\n"}, {"1 2\n", "1:1\n2:" + refused + "\n3:3\n"}};
  for (const auto& c : cases) {
    LongLine buf(c.head, std::size_t{512} << 20, "\n3 4\n");
    std::istream in(&buf);
    RowReader reader(in, RowKind::kPoint, {});
    InputRow row;
    std::string rows;
    while (reader.next(row))
      rows += std::to_string(row.line) + ":" + (row.error.empty() ? std::string(row.lon) : row.error) + "\n";
    EXPECT_EQ(rows, c.rows);
  }
  EXPECT_LT(peak_kib() - before, 64 * 1024) << "KiB more at the peak";
}

}  // namespace
}  // namespace nomen::cli
