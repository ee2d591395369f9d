// The least work a batch run can do: read each answer line, parse it as a
// float, and write one line of about the length of the programs' output
// lines, all through stdio with large buffers. The programs' batch speed is
// measured against this.
#include <cstdio>
#include <cstdlib>

int main() {
    static char inbuf[1 << 16];
    static char outbuf[1 << 16];
    std::setvbuf(stdin, inbuf, _IOFBF, sizeof inbuf);
    std::setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);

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
