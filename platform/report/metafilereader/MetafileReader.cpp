// ostprice-metafile-reader: reads a Windows metafile (WMF or EMF) from its standard input in a
// process of its own, for the pictures of the program's reports (platform/report/QRPicture.h). A
// file from outside that finds a fault of the metafile libraries ends this process, not the
// program, and the program bounds its memory and time. Writes the picture's own size in report
// pixels ("<width> <height>" and a line break), then its SVG. Exit code 0 with a picture, 1 when the
// bytes are no metafile it can read (the reason on the standard error), 2 when the input is too
// large or the output cannot be written.
#include "platform/report/metafilereader/MetafileSvg.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t MaxInput = 64 * 1024 * 1024;

bool writeAll(const std::string& Text)
{
    size_t at = 0;
    while (at < Text.size()) {
        const ssize_t n = write(STDOUT_FILENO, Text.data() + at, Text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}

} // namespace

int main()
{
    std::string input;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 2;
        if (n == 0)
            break;
        input.append(chunk, size_t(n));
        if (input.size() > MaxInput)
            return 2;
    }
    const metafile::TSvg svg = metafile::ToSvg(input);
    if (svg.Text.empty()) {
        std::fprintf(stderr, "%s\n", svg.Error.c_str());
        return 1;
    }
    char size[64];
    std::snprintf(size, sizeof size, "%.3f %.3f\n", svg.Width, svg.Height);
    return writeAll(size) && writeAll(svg.Text) ? 0 : 2;
}
