// Streams of an OLE compound file (the container of .xls workbooks), read from the bytes of the
// whole file: the header, the sector allocation table and its extension, the directory, the mini
// stream. Every chain is followed at most as far as the file has sectors, so a damaged file (a
// chain in a loop, a sector beyond the end) gives an error, never a hang.
#ifndef PLATFORM_EXCEL_XLSREADER_XLSCOMPOUNDFILE_H
#define PLATFORM_EXCEL_XLSREADER_XLSCOMPOUNDFILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xlsread {

// The first eight bytes of a compound file.
bool IsCompoundFile(const unsigned char* data, size_t size);

class TCompoundFile
{
public:
    struct TEntry
    {
        std::u16string Name;
        std::uint8_t Type = 0;   // 1 storage, 2 stream, 5 root
        std::uint32_t Start = 0;
        std::uint64_t Size = 0;
    };

    // False with Error set when the file's structure is broken.
    bool Open(const unsigned char* data, size_t size);
    const std::string& Error() const { return m_error; }
    const std::vector<TEntry>& Entries() const { return m_entries; }
    // The stream entry of that name, compared without regard to letter case (ASCII); -1 when none.
    int Find(const char* name) const;
    // The stream's bytes; false with Error set when its chain is broken.
    bool Read(int entry, std::vector<unsigned char>& out);

private:
    bool Fail(const char* why);
    bool Chain(const std::vector<std::uint32_t>& table, std::uint32_t start, size_t limit, std::vector<std::uint32_t>& out);
    bool ReadSectors(std::uint32_t start, std::uint64_t size, std::vector<unsigned char>& out);

    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_sector = 512;
    size_t m_miniSector = 64;
    std::uint32_t m_cutoff = 4096;
    std::uint32_t m_miniFatStart = 0;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    std::vector<unsigned char> m_miniStream;
    bool m_miniRead = false;
    std::vector<TEntry> m_entries;
    struct TLinks { std::uint32_t Left, Right, Child; };
    std::vector<TLinks> m_tree;
    std::string m_error;
};

} // namespace xlsread

#endif // PLATFORM_EXCEL_XLSREADER_XLSCOMPOUNDFILE_H
