// The least work a batch run of `nomen` can do for its output: read each
// point line of standard input, parse its two numbers, and write the very
// bytes nomen wrote for it (taken from ANSWERS, nomen's own output of the
// same input, read a block at a time beside the input):
// its header lines (1 by default: CSV's header, GeoJSON's opening; 0 for
// JSON lines), then for each input line its answer line. The input is read
// and the output written in blocks of a mebibyte with read(2) and
// write(2), numbers parsed with std::from_chars. nomen's batch speed is
// measured against this; a copy of ANSWERS alone (cat) is the limit of
// writing those bytes at all.
//
//   exact_floor ANSWERS [HEADER_LINES] < POINTS > OUT
//
// Exit status 0 when every input line had its answer line and the output
// was written, 1 otherwise.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kBlock = 1 << 20;

bool write_all(const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(1, p, n);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// A file read a block at a time, handed out line by line.
class Lines {
  public:
    explicit Lines(int fd) : fd_(fd), buf_(kBlock + 1) {}
    // The next line with its end, or an empty view at the end of the file;
    // `whole` false for a last line without an end.
    std::string_view next(bool& whole) {
        for (;;) {
            const char* eol = static_cast<const char*>(std::memchr(buf_.data() + at_, '\n', size_ - at_));
            if (eol) {
                const std::string_view line(buf_.data() + at_, static_cast<std::size_t>(eol + 1 - buf_.data()) - at_);
                at_ += line.size();
                whole = true;
                return line;
            }
            std::memmove(buf_.data(), buf_.data() + at_, size_ - at_);
            size_ -= at_;
            at_ = 0;
            if (size_ == buf_.size()) buf_.resize(2 * buf_.size());  // a line longer than a block
            const ssize_t r = ::read(fd_, buf_.data() + size_, buf_.size() - size_);
            if (r <= 0) {
                whole = false;
                const std::string_view rest(buf_.data(), size_);
                at_ = size_;
                return rest;
            }
            size_ += static_cast<std::size_t>(r);
        }
    }

  private:
    int fd_;
    std::vector<char> buf_;
    std::size_t at_ = 0, size_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: exact_floor ANSWERS [HEADER_LINES] < POINTS > OUT\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) return 1;
    Lines input(0), answers(fd);
    std::vector<char> out;
    out.reserve(2 * kBlock);
    bool whole = false;
    for (int k = argc == 3 ? std::atoi(argv[2]) : 1; k > 0; --k) {
        const std::string_view header = answers.next(whole);
        out.insert(out.end(), header.begin(), header.end());
    }
    double sum = 0;  // keeps the parsing from being optimised away
    for (;;) {
        const std::string_view line = input.next(whole);
        if (line.empty()) break;
        double lon = 0, lat = 0;
        const char* const end = line.data() + line.size();
        const char* q = std::from_chars(line.data(), end, lon).ptr;
        while (q < end && (*q == ' ' || *q == ',' || *q == '\t')) ++q;
        std::from_chars(q, end, lat);
        sum += lon + lat;
        // The answer line of this input line.
        const std::string_view answer = answers.next(whole);
        if (!whole) return 1;
        out.insert(out.end(), answer.begin(), answer.end());
        if (out.size() >= kBlock) {
            if (!write_all(out.data(), out.size())) return 1;
            out.clear();
        }
    }
    // Whatever answers remain (a GeoJSON collection's closing line).
    for (std::string_view rest; !(rest = answers.next(whole)).empty();) out.insert(out.end(), rest.begin(), rest.end());
    if (!write_all(out.data(), out.size())) return 1;
    return sum == sum ? 0 : 1;
}
