// Windows metafiles turned into SVG: WMF by libwmf, EMF by libemf2svg. Only the metafile reader
// program (MetafileReader.cpp) and its fuzz target use it: the libraries read files from outside,
// and a fault they meet ends that program, not ours.
#ifndef PLATFORM_REPORT_METAFILEREADER_METAFILESVG_H
#define PLATFORM_REPORT_METAFILEREADER_METAFILESVG_H

#include <string>

namespace metafile {

// The longest side of the picture's drawing in the SVG, in pixels.
constexpr double MaxSide = 4000;

struct TSvg
{
    std::string Text;      // the SVG document
    double Width = 0;      // the picture's own size, report pixels (96 an inch)
    double Height = 0;
    std::string Error;     // why there is none
};

// The SVG of WMF bytes (placeable or not) or of EMF bytes; Error set when they are neither or the
// library refuses them.
TSvg ToSvg(const std::string& Bytes);

} // namespace metafile

#endif // PLATFORM_REPORT_METAFILEREADER_METAFILESVG_H
