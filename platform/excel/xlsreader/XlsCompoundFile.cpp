/*
 * Turns the bytes of a compound file into named streams. Open checks the header, gathers the
 * sector allocation table and loads the directory; Find then searches the directory tree for a
 * name, and Read follows the chain of the entry found, through full sectors or the mini stream.
 * The caller's bytes are kept by pointer, not copied, so they must stay valid as long as streams
 * are read. Read relies on what a successful Open sets: the sector sizes, the table and the root
 * as entry 0.
 */
#include "platform/excel/xlsreader/XlsCompoundFile.h"

#include <algorithm>
#include <cstring>

namespace xlsread {

namespace {

constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
// Also stands in for table entries lost at the end of a cut file: the number lies beyond the
// table, so a chain that reaches it fails in Chain.
constexpr std::uint32_t FreeSector = 0xFFFFFFFF;
constexpr size_t HeaderSize = 512;

// Built byte by byte, low byte first, so neither the host's byte order nor the alignment of p
// matters: 01 02 00 00 gives 513.
std::uint32_t U32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t U16(const unsigned char* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

const unsigned char Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

char16_t Upper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

} // namespace

bool IsCompoundFile(const unsigned char* data, size_t size)
{
    return size >= 8 && std::memcmp(data, Signature, 8) == 0;
}

// Returns false so that callers can fail in one statement. A later success does not clear the
// text, so it counts only after a false result.
bool TCompoundFile::Fail(const char* why)
{
    m_error = why;
    return false;
}

bool TCompoundFile::Open(const unsigned char* data, size_t size)
{
    m_data = data;
    m_size = size;
    if (size < HeaderSize || !IsCompoundFile(data, size))
        return Fail("no compound file header");
    const unsigned shift = U16(data + 30);
    const unsigned miniShift = U16(data + 32);
    if (shift != 9 && shift != 12)
        return Fail("sector size");
    if (miniShift == 0 || miniShift >= shift)
        return Fail("mini sector size");
    m_sector = size_t(1) << shift;
    m_miniSector = size_t(1) << miniShift;
    // Anything but major version 4 is read as version 3, where only the low 32 bits of an entry's
    // size are used.
    const bool version3 = U16(data + 26) != 4;
    const std::uint32_t fatCount = U32(data + 44);
    const std::uint32_t dirStart = U32(data + 48);
    m_cutoff = U32(data + 56);
    m_miniFatStart = U32(data + 60);
    std::uint32_t difatNext = U32(data + 68);
    // The header takes a whole sector (512 or 4096 bytes); the sectors count from the one after it.
    const size_t base = m_sector;
    if (size <= base)
        return Fail("no sectors");
    // Rounded up, so a last sector cut short still counts: 1300 bytes with 512-byte sectors hold 2
    // sectors after the header.
    const size_t fileSectors = (size - base + m_sector - 1) / m_sector;

    // The sectors of the allocation table: 109 in the header, the rest in a chain of extension
    // sectors.
    std::vector<std::uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i) {
        const std::uint32_t s = U32(data + 76 + 4 * i);
        if (s < fileSectors)
            fatSectors.push_back(s);
    }
    const size_t perSector = m_sector / 4;
    // Each extension sector ends with the number of the next one, hence one table number fewer per
    // sector. The guard ends a chain that runs in a loop.
    for (size_t guard = 0; difatNext < fileSectors && guard <= fileSectors; ++guard) {
        const size_t at = base + size_t(difatNext) * m_sector;
        if (at + m_sector > size)
            break;
        for (size_t i = 0; i + 1 < perSector; ++i) {
            const std::uint32_t s = U32(data + at + 4 * i);
            if (s < fileSectors)
                fatSectors.push_back(s);
        }
        difatNext = U32(data + at + m_sector - 4);
    }
    if (fatCount && fatSectors.size() > fatCount)
        fatSectors.resize(fatCount);
    if (fatSectors.empty())
        return Fail("no allocation table");
    m_fat.clear();
    m_fat.reserve(fatSectors.size() * perSector);
    for (const std::uint32_t s : fatSectors) {
        const size_t at = base + size_t(s) * m_sector;
        // A sector's position in m_fat is its number, so a cut table sector must still add all its
        // entries, or those after it would shift.
        for (size_t i = 0; i < perSector; ++i)
            m_fat.push_back(at + 4 * i + 4 <= size ? U32(data + at + 4 * i) : FreeSector);
    }

    std::vector<unsigned char> dir;
    // The directory's length is not taken from the header: size -1 reads to the end of the chain.
    if (!ReadSectors(dirStart, std::uint64_t(-1), dir))
        return Fail("directory");
    m_entries.clear();
    m_tree.clear();
    for (size_t at = 0; at + 128 <= dir.size(); at += 128) {
        const unsigned char* e = dir.data() + at;
        TEntry entry;
        // The length is in bytes and counts the closing zero: "Book" has 10. The cap of 64 keeps
        // the loop inside the name field.
        const unsigned length = std::min<unsigned>(U16(e + 64), 64);
        for (unsigned i = 0; i + 1 < length; i += 2) {
            const char16_t c = char16_t(U16(e + i));
            if (c == 0)
                break;
            entry.Name.push_back(c);
        }
        entry.Type = e[66];
        entry.Start = U32(e + 116);
        entry.Size = version3 ? U32(e + 120) : std::uint64_t(U32(e + 120)) | std::uint64_t(U32(e + 124)) << 32;
        m_entries.push_back(std::move(entry));
        // Left, right and child of the tree, kept in the same order as the entries.
        m_tree.push_back({U32(e + 68), U32(e + 72), U32(e + 76)});
    }
    if (m_entries.empty() || m_entries[0].Type != 5)
        return Fail("no root entry");
    m_miniRead = false;
    return true;
}

// Each table element holds the number of the sector after it. With {1, 2, EndOfChain}, start 0 and
// limit 5 give 0, 1, 2, while limit 1 stops after 0, 1. A chain may thus come back one longer than
// the limit, or shorter and still true, so callers check the count themselves.
bool TCompoundFile::Chain(const std::vector<std::uint32_t>& table, std::uint32_t start, size_t limit,
                          std::vector<std::uint32_t>& out)
{
    out.clear();
    std::uint32_t s = start;
    while (s != EndOfChain) {
        if (s >= table.size() || out.size() > table.size())
            return false;
        out.push_back(s);
        if (out.size() > limit)
            break;
        s = table[s];
    }
    return true;
}

bool TCompoundFile::ReadSectors(std::uint32_t start, std::uint64_t size, std::vector<unsigned char>& out)
{
    out.clear();
    if (size == 0)
        return true;
    std::vector<std::uint32_t> chain;
    // 1000 bytes need 2 sectors of 512; the surplus is cut off at the end. Read refuses sizes
    // above the file's before calling, so the rounding cannot overflow.
    const size_t wanted = size == std::uint64_t(-1) ? m_fat.size() : size_t((size + m_sector - 1) / m_sector);
    if (!Chain(m_fat, start, wanted, chain))
        return false;
    if (size != std::uint64_t(-1) && chain.size() < wanted)
        return false;
    out.reserve(std::min<std::uint64_t>(chain.size() * m_sector, m_size));
    for (size_t i = 0; i < chain.size() && i < wanted; ++i) {
        // Sector 0 follows the header's sector: with 512-byte sectors, sector 3 starts at 2048.
        const size_t at = m_sector + size_t(chain[i]) * m_sector;
        if (at >= m_size)
            return false;
        const size_t n = std::min(m_sector, m_size - at);
        out.insert(out.end(), m_data + at, m_data + at + n);
        // A file cut inside its last sector: the rest reads as zeros.
        out.resize(out.size() + (m_sector - n));
    }
    if (size != std::uint64_t(-1))
        out.resize(size_t(size));
    return true;
}

int TCompoundFile::Find(const char* name) const
{
    // The streams of the root storage: the tree under the root's child, each entry visited once.
    std::vector<bool> seen(m_entries.size(), false);
    std::vector<std::uint32_t> stack;
    if (!m_tree.empty())
        stack.push_back(m_tree[0].Child);
    while (!stack.empty()) {
        const std::uint32_t i = stack.back();
        stack.pop_back();
        if (i >= m_entries.size() || seen[i])
            continue;
        seen[i] = true;
        // Both sides are visited whatever the name, so the search does not depend on the tree
        // being sorted. An entry's own child is not followed, which leaves out streams inside
        // nested storages. Links to no entry are dropped when popped.
        stack.push_back(m_tree[i].Left);
        stack.push_back(m_tree[i].Right);
        const TEntry& e = m_entries[i];
        if (e.Type != 2)
            continue;
        size_t k = 0;
        while (name[k] && k < e.Name.size() && Upper(e.Name[k]) == Upper(char16_t(name[k])))
            ++k;
        // Both names must end together, or "Book" would match "Book1".
        if (!name[k] && k == e.Name.size())
            return int(i);
    }
    return -1;
}

bool TCompoundFile::Read(int entry, std::vector<unsigned char>& out)
{
    out.clear();
    if (entry < 0 || size_t(entry) >= m_entries.size())
        return Fail("no such stream");
    const TEntry& e = m_entries[size_t(entry)];
    // No stream is longer than the file that holds it.
    if (e.Size > m_size)
        return Fail("stream longer than the file");
    // With a cutoff of 4096, a stream of 4096 bytes has sectors of its own and one of 4095 lies in
    // the mini stream.
    if (e.Size >= m_cutoff) {
        if (!ReadSectors(e.Start, e.Size, out))
            return Fail("stream chain");
        return true;
    }
    // The root entry's chain holds the mini stream. It is loaded with its table at the first short
    // stream and kept for the next ones; the flag is set only after both reads succeed, so a
    // failure is not taken for loaded data.
    if (!m_miniRead) {
        const TEntry& root = m_entries[0];
        if (root.Size > m_size || !ReadSectors(root.Start, root.Size, m_miniStream))
            return Fail("mini stream");
        std::vector<unsigned char> table;
        if (!ReadSectors(m_miniFatStart, std::uint64_t(-1), table))
            return Fail("mini stream table");
        m_miniFat.clear();
        for (size_t i = 0; i + 4 <= table.size(); i += 4)
            m_miniFat.push_back(U32(table.data() + i));
        m_miniRead = true;
    }
    std::vector<std::uint32_t> chain;
    const size_t wanted = size_t((e.Size + m_miniSector - 1) / m_miniSector);
    if (!Chain(m_miniFat, e.Start, wanted, chain) || chain.size() < wanted)
        return Fail("mini stream chain");
    out.reserve(size_t(e.Size));
    for (size_t i = 0; i < wanted; ++i) {
        // Mini sectors count from the start of the mini stream, with no header to skip. 100 bytes
        // in 64-byte mini sectors copy 128 bytes, then shrink to 100.
        const size_t at = size_t(chain[i]) * m_miniSector;
        if (at + m_miniSector > m_miniStream.size())
            return Fail("mini stream chain");
        out.insert(out.end(), m_miniStream.begin() + std::ptrdiff_t(at), m_miniStream.begin() + std::ptrdiff_t(at + m_miniSector));
    }
    out.resize(size_t(e.Size));
    return true;
}

} // namespace xlsread
