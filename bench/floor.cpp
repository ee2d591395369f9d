// The least work a batch run can do, the floor each benchmark case is
// measured against: read each line with fgets, parse its numbers, and write
// a line of about the length of the program's own output lines, all
// through stdio with 64 KiB buffers.
//
//   floor answers        the old programs' floor: each answer line parsed
//                        with strtof, one 46-character line written with
//                        snprintf
//   floor points         nomen's floor: each "lon lat" line's two numbers
//                        parsed with strtod, a CSV line of the input (formed
//                        with snprintf) and one sheet name, as `nomen sheet
//                        --scale 25000 --format csv` writes
//   floor points every   the same with ten names a line, as nomen writes at
//                        every scale
//
// So that the points floor writes about as many bytes as nomen does (not
// the combined names from 60° on, which are longer), the names are those of
// a typical sheet at each scale, with the southern marker where the
// latitude is negative, as nomen writes it there.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kNames[] = {"N-37",           "N-37-Б",           "IX-N-37",         "N-37-XXIII",
                              "N-37-104",       "N-37-104-В",       "N-37-104-В-а",    "N-37-104-В-а-1",
                              "N-37-104-(123)", "N-37-104-(123-ж)"};
const char* const kHeader[] = {"sheet_1000000", "sheet_500000", "sheet_300000", "sheet_200000",
                               "sheet_100000",  "sheet_50000",  "sheet_25000",  "sheet_10000",
                               "sheet_5000",    "sheet_2000"};
constexpr int k25000 = 6;
constexpr char kSouth[] = " (Ю. П.)";

char inbuf[1 << 16];
char outbuf[1 << 16];

int answers() {
    char line[512];
    char out[128];
    unsigned long n = 0;
    while (std::fgets(line, sizeof line, stdin)) {
        float v = std::strtof(line, nullptr);
        int len = std::snprintf(out, sizeof out,
                                "Eto fragment lista N-37-129,130-V-a %9.4f\n",
                                static_cast<double>(v));
        std::fwrite(out, 1, static_cast<std::size_t>(len), stdout);
        ++n;
    }
    std::fflush(stdout);
    return (n > 0 && !std::ferror(stdout)) ? 0 : 1;
}

int points(bool every) {
    const int first = every ? 0 : k25000, last = every ? 9 : k25000;
    char line[512];
    char out[1024];
    unsigned long n = 0;
    std::fputs("lon,lat", stdout);
    for (int k = first; k <= last; ++k) std::fprintf(stdout, ",%s", kHeader[k]);
    std::fputs("\n", stdout);
    while (std::fgets(line, sizeof line, stdin)) {
        // Each number is parsed and then copied as its own text, as nomen
        // echoes the input.
        char* lon_end = nullptr;
        char* lat_end = nullptr;
        std::strtod(line, &lon_end);
        const double lat_value = std::strtod(lon_end, &lat_end);
        const char* lat = lon_end + std::strspn(lon_end, " ");
        std::size_t len = static_cast<std::size_t>(
            std::snprintf(out, sizeof out, "%.*s,%.*s", static_cast<int>(lon_end - line), line,
                          static_cast<int>(lat_end - lat), lat));
        const auto put = [&](const char* text, std::size_t size) {
            std::memcpy(out + len, text, size);
            len += size;
        };
        for (int k = first; k <= last; ++k) {
            put(",", 1);
            put(kNames[k], std::strlen(kNames[k]));
            if (lat_value < 0) put(kSouth, sizeof kSouth - 1);
        }
        put("\n", 1);
        std::fwrite(out, 1, len, stdout);
        ++n;
    }
    std::fflush(stdout);
    return (n > 0 && !std::ferror(stdout)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdin, inbuf, _IOFBF, sizeof inbuf);
    std::setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "answers") == 0) return answers();
    if (std::strcmp(mode, "points") == 0) return points(argc > 2 && std::strcmp(argv[2], "every") == 0);
    std::fprintf(stderr, "usage: floor answers | floor points [every]\n");
    return 2;
}
