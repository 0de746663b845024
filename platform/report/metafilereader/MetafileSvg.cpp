/*
 * Recognises a metafile by its header, checks the sizes that the header claims against the bytes
 * at hand, and has libwmf or libemf2svg write the SVG into memory. ToSvg picks wmf or emf; each
 * runs its own check, recordsFit or headerFits, before its library sees the data. An empty Text
 * comes with Error set, so callers can judge success by the text. Width and Height give the
 * picture's full size, while the size asked for the drawing is held to MaxSide.
 */
#include "platform/report/metafilereader/MetafileSvg.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace metafile {
namespace {

// The caller must make sure that At + 1 lies inside Data. The cast to uint8_t keeps a byte such as
// 0xFF from being widened as a negative char.
uint16_t le16(const std::string& Data, size_t At)
{
    return uint16_t(uint8_t(Data[At]) | (uint8_t(Data[At + 1]) << 8));
}

// Put together unsigned, because the top byte may reach the sign bit. Fields that are counts or
// offsets are cast back to uint32_t by the callers.
int32_t le32(const std::string& Data, size_t At)
{
    return int32_t(uint32_t(uint8_t(Data[At])) | (uint32_t(uint8_t(Data[At + 1])) << 8)
                   | (uint32_t(uint8_t(Data[At + 2])) << 16) | (uint32_t(uint8_t(Data[At + 3])) << 24));
}

bool placeable(const std::string& Data)
{
    // The key 0x9AC6CDD7 in little-endian order. The 22 bytes are the whole placeable header, so
    // the later reads at offsets 6 to 15 stay inside the data.
    return Data.size() >= 22 && Data.compare(0, 4, "\xD7\xCD\xC6\x9A", 4) == 0;
}

bool isWmf(const std::string& Data)
{
    // A plain WMF has no signature, so three fields must agree: type 1 or 2, a header of 9 words
    // (18 bytes) and version 1.0 or 3.0.
    return placeable(Data)
        || (Data.size() >= 18 && (le16(Data, 0) == 1 || le16(Data, 0) == 2) && le16(Data, 2) == 9
            && (le16(Data, 4) == 0x0100 || le16(Data, 4) == 0x0300));
}

bool isEmf(const std::string& Data)
{
    return Data.size() >= 88 && le32(Data, 0) == 1 && Data.compare(40, 4, " EMF") == 0;
}

// The header's largest record (in 16-bit words) fits in the file: libwmf allocates it before it
// reads a record.
bool recordsFit(const std::string& Data)
{
    const size_t header = placeable(Data) ? 22 : 0;
    if (Data.size() < header + 18)
        return false;
    const uint32_t maxRecord = uint32_t(le16(Data, header + 12)) | (uint32_t(le16(Data, header + 14)) << 16);
    // Doubled in 64 bits: in 32 bits a claim of 0x80000000 words would wrap to 0 and pass.
    return uint64_t(maxRecord) * 2 <= Data.size();
}

TSvg wmf(const std::string& Data)
{
    TSvg out;
    if (!recordsFit(Data)) {
        out.Error = "not a readable WMF";
        return out;
    }
    wmfAPI* api = nullptr;
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_svg_function;
    if (wmf_api_create(&api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_DEBUG | WMF_OPT_NO_ERROR, &options)
        != wmf_E_None) {
        // A failed start may still leave an api object behind that has to be released.
        if (api)
            wmf_api_destroy(api);
        out.Error = "libwmf does not start";
        return out;
    }
    // libwmf takes a pointer to writable bytes and reads from them while playing, so the copy must
    // outlive wmf_play.
    std::string bytes = Data;
    wmfD_Rect box{};
    bool ok = wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), long(bytes.size())) == wmf_E_None
        && wmf_scan(api, 0, &box) == wmf_E_None;
    if (ok && placeable(Data)) {
        // The placeable header's frame in its units an inch: the picture is that frame, blank edges
        // included (the scan finds only what is drawn).
        const double inch = le16(Data, 14) > 0 ? le16(Data, 14) : 1440;
        // The coordinates are signed, since a frame may begin left of or above zero. A side of
        // 1440 at 1440 units an inch gives 72 points, which become 96 pixels below.
        const auto side = [&](size_t At) { return double(int16_t(le16(Data, At))) / inch * 72; };
        box.TL.x = float(side(6));
        box.TL.y = float(side(8));
        box.BR.x = float(side(10));
        box.BR.y = float(side(12));
    }
    // Points to report pixels.
    out.Width = double(box.BR.x - box.TL.x) * 96 / 72;
    out.Height = double(box.BR.y - box.TL.y) * 96 / 72;
    if (ok && out.Width > 0 && out.Height > 0) {
        wmf_svg_t* device = WMF_SVG_GetData(api);
        device->out = wmf_stream_create(api, nullptr);
        device->Description = const_cast<char*>("");
        device->bbox = box;
        // The lower bound matters as well: a width of 0.4 would turn into 0 as an unsigned number.
        device->width = unsigned(std::clamp(out.Width, 1.0, MaxSide));
        device->height = unsigned(std::clamp(out.Height, 1.0, MaxSide));
        device->flags |= WMF_SVG_INLINE_IMAGES;
        ok = wmf_play(api, 0, &box) == wmf_E_None;
        char* text = nullptr;
        unsigned long length = 0;
        // Closes the stream and hands over its buffer, also after a failed play, so the buffer is
        // freed either way.
        wmf_stream_destroy(api, device->out, &text, &length);
        if (ok && text)
            out.Text.assign(text, length);
        // The buffer belongs to the api's memory and must be freed before wmf_api_destroy.
        if (text)
            wmf_free(api, text);
    }
    wmf_api_destroy(api);
    if (out.Text.empty())
        out.Error = "not a readable WMF";
    return out;
}

// The header record and its description lie inside the file: libemf2svg reads the description
// without looking (none given: up to its terminating zero).
bool headerFits(const std::string& Data)
{
    // isEmf has already made sure of 88 bytes, so these fixed offsets can be read.
    const uint32_t header = uint32_t(le32(Data, 4));
    if (header < 88 || header > Data.size() || uint32_t(le32(Data, 48)) > Data.size())
        return false;
    // 64-bit values keep at + chars * 2 from wrapping. In a header of 108 bytes, 10 characters at
    // 88 end at 108 and fit, while 11 end at 110 and are refused.
    const uint64_t chars = uint32_t(le32(Data, 60)), at = uint32_t(le32(Data, 64));
    if (chars == 0 && at == 0)
        return true;
    if (at < 88 || at + chars * 2 > header)
        return false;
    if (chars > 0)
        return true;
    for (uint64_t i = at; i + 1 < header; i += 2)
        if (Data[i] == 0 && Data[i + 1] == 0)
            return true;
    return false;
}

TSvg emf(const std::string& Data)
{
    TSvg out;
    if (!headerFits(Data)) {
        out.Error = "not a readable EMF";
        return out;
    }
    // The frame (hundredths of a millimetre) gives the size.
    const double mm = 96.0 / 25.4 / 100.0;
    // Subtracted in 64 bits, as the difference of two 32-bit edges may overflow. A frame 2540 wide
    // is 25.4 mm, or 96 pixels.
    out.Width = double(int64_t(le32(Data, 32)) - le32(Data, 24)) * mm;
    out.Height = double(int64_t(le32(Data, 36)) - le32(Data, 28)) * mm;
    generatorOptions options;
    std::memset(&options, 0, sizeof options);
    options.nameSpace = const_cast<char*>("");
    options.svgDelimiter = true;
    options.emfplus = true;
    // With an empty frame both sizes stay 0 from the memset and the conversion is still tried,
    // unlike in wmf.
    if (out.Width > 0 && out.Height > 0) {
        options.imgWidth = std::min(out.Width, MaxSide);
        options.imgHeight = std::min(out.Height, MaxSide);
    }
    std::string bytes = Data;
    char* text = nullptr;
    size_t length = 0;
    if (emf2svg(bytes.data(), bytes.size(), &text, &length, &options) == 1 && text)
        out.Text.assign(text, length);
    // Runs after a failure too; free accepts a null pointer.
    std::free(text);
    if (out.Text.empty())
        out.Error = "not a readable EMF";
    return out;
}

} // namespace

TSvg ToSvg(const std::string& Bytes)
{
    // The two tests cannot both pass: a plain WMF has 9 in its second word, where an EMF has 0.
    if (isWmf(Bytes))
        return wmf(Bytes);
    if (isEmf(Bytes))
        return emf(Bytes);
    TSvg none;
    none.Error = "not a metafile";
    return none;
}

} // namespace metafile
