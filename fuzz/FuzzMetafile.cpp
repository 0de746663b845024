// Windows metafiles (WMF, placeable or not, and EMF): the units of the metafile reader program
// (platform/report/metafilereader/) run in this process, so that the fuzzer sees them. A refusal
// has its reason; a picture has its SVG and a size the program can draw.
#include "platform/report/metafilereader/MetafileSvg.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const metafile::TSvg svg = metafile::ToSvg(std::string(reinterpret_cast<const char*>(data), size));
    if (svg.Text.empty() ? svg.Error.empty() : !std::isfinite(svg.Width) || !std::isfinite(svg.Height)) {
        std::fprintf(stderr, "fuzz: a refusal without a reason or a picture without a size\n");
        std::abort();
    }
    return 0;
}
