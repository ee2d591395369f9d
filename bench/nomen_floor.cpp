// The least work a batch run of `nomen sheet` can do: read each point line,
// parse its two numbers, and write one CSV line of the input and a sheet
// name, through stdio with large buffers. nomen's batch speed is measured
// against this.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
    static char inbuf[1 << 16];
    static char outbuf[1 << 16];
    std::setvbuf(stdin, inbuf, _IOFBF, sizeof inbuf);
    std::setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);

    char line[512];
    char out[640];
    unsigned long n = 0;
    std::fputs("lon,lat,sheet_25000\n", stdout);
    while (std::fgets(line, sizeof line, stdin)) {
        // Each number is parsed and then copied as its own text, as nomen
        // echoes the input.
        char* lon_end = nullptr;
        char* lat_end = nullptr;
        std::strtod(line, &lon_end);
        std::strtod(lon_end, &lat_end);
        const char* lat = lon_end + std::strspn(lon_end, " ");
        int len = std::snprintf(out, sizeof out, "%.*s,%.*s,N-37-4-В-а\n",
                                static_cast<int>(lon_end - line), line,
                                static_cast<int>(lat_end - lat), lat);
        std::fwrite(out, 1, static_cast<std::size_t>(len), stdout);
        ++n;
    }
    std::fflush(stdout);
    return (n > 0 && !std::ferror(stdout)) ? 0 : 1;
}
