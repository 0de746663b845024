#include "platform/dataset/StoredText.h"

#include "core/kmStringUtilsCodePage.h"
#include "platform/dataset/DBValues.h"

#include <bit>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const TNarrowCode& NarrowCode()
{
    static const std::unique_ptr<TNarrowCode> code = [] {
        auto c = std::make_unique<TNarrowCode>();
        QByteArray bytes(256, '\0');
        for (int b = 0; b < 256; ++b)
            bytes[b] = char(b);
        const QString chars = AnsiToString(bytes);
        std::memset(c->fromWide, 0, sizeof c->fromWide);
        for (int b = 0; b < 256; ++b) {
            const char16_t u = chars.at(b).unicode();
            c->toWide[b] = u;
            c->fold[b] = FoldDBChar(u);
            c->lower[b] = QChar::isLower(u);
            if (b != 0 && c->fromWide[u] == 0)
                c->fromWide[u] = uchar(b);
        }
        c->plainLetters = true;
        for (int b = 0; b < 256; ++b)
            if (b < 0x80 ? c->toWide[b] != b : b >= 0xC0 && c->toWide[b] != b + TNarrowCode::LetterShift)
                c->plainLetters = false;
        return c;
    }();
    return *code;
}

QString TStoredText::toString() const
{
    if (!m_narrow)
        return QString(reinterpret_cast<const QChar*>(m_wide), m_size);
    QString out(m_size, Qt::Uninitialized);
    CopyTo(reinterpret_cast<char16_t*>(out.data()));
    return out;
}

void TStoredText::CopyTo(char16_t* out) const
{
    if (!m_narrow) {
        std::memcpy(out, m_wide, size_t(m_size) * sizeof(char16_t));
        return;
    }
    const TNarrowCode& code = NarrowCode();
    const uchar* q = m_narrow;
    const qsizetype n = m_size;
#if defined(__SSE2__)
    // Sixteen bytes at a time: ASCII stays, the letters from 0xC0 move up to U+0410, and only the
    // other bytes go through the table. Few instructions and no branch a byte, so that a reader
    // going through many records keeps several of them in flight.
    if (code.plainLetters) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i high = _mm_set1_epi8(char(0xC0));
        const __m128i other = _mm_set1_epi8(char(0x80));
        const __m128i shift = _mm_set1_epi16(short(TNarrowCode::LetterShift));
        for (qsizetype i = 0; i < n; i += 16) {
            const qsizetype m = std::min<qsizetype>(16, n - i);
            alignas(16) uchar in[16] = {};
            __m128i b;
            if (m == 16) {
                b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
            } else {
                std::memcpy(in, q + i, size_t(m));
                b = _mm_load_si128(reinterpret_cast<const __m128i*>(in));
            }
            const __m128i top = _mm_and_si128(b, high);
            const __m128i letters = _mm_cmpeq_epi8(top, high);
            const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(b, zero),
                                             _mm_and_si128(_mm_unpacklo_epi8(letters, letters), shift));
            const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(b, zero),
                                             _mm_and_si128(_mm_unpackhi_epi8(letters, letters), shift));
            if (m == 16) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), lo);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), hi);
            } else {
                alignas(16) char16_t wide[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(wide), lo);
                _mm_store_si128(reinterpret_cast<__m128i*>(wide + 8), hi);
                std::memcpy(out + i, wide, size_t(m) * 2);
            }
            unsigned rest = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(top, other))) & ((1u << m) - 1);
            while (rest) {
                const int k = std::countr_zero(rest);
                out[i + k] = code.toWide[q[i + k]];
                rest &= rest - 1;
            }
        }
        return;
    }
#endif
    for (qsizetype i = 0; i < n; ++i)
        out[i] = code.toWide[q[i]];
}

bool TStoredText::operator==(const TStoredText& other) const
{
    if (m_size != other.m_size)
        return false;
    if (m_size == 0)
        return true; // the data of empty texts may be null
    if (m_narrow && other.m_narrow)
        return std::memcmp(m_narrow, other.m_narrow, size_t(m_size)) == 0;
    if (!m_narrow && !other.m_narrow)
        return std::memcmp(m_wide, other.m_wide, size_t(m_size) * sizeof(char16_t)) == 0;
    const TNarrowCode& code = NarrowCode();
    for (qsizetype i = 0; i < m_size; ++i)
        if (at(i, code) != other.at(i, code))
            return false;
    return true;
}

namespace {

bool NarrowEncodeTail(const char16_t* p, qsizetype n, uchar* out, const TNarrowCode& code)
{
    bool lacking = false;
    for (qsizetype i = 0; i < n; ++i) {
        const uchar b = code.fromWide[p[i]];
        lacking |= (b == 0) & (p[i] != 0);
        out[i] = b;
    }
    return !lacking;
}

} // namespace

bool NarrowEncode(QStringView text, uchar* out, const TNarrowCode& code)
{
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
#if defined(__SSE2__)
    // Sixteen characters at a time, as CopyTo() reads them back.
    if (code.plainLetters) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i notAscii = _mm_set1_epi16(short(0xFF80));
        const __m128i notLetter = _mm_set1_epi16(short(0xFFC0));
        const __m128i firstLetter = _mm_set1_epi16(short(0x410));
        const __m128i shift = _mm_set1_epi16(short(TNarrowCode::LetterShift));
        qsizetype i = 0;
        for (; i + 16 <= n; i += 16) {
            __m128i half[2];
            half[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            half[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
            __m128i plain[2];
            for (int h = 0; h < 2; ++h) {
                const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(half[h], notAscii), zero);
                const __m128i letter = _mm_cmpeq_epi16(_mm_and_si128(_mm_sub_epi16(half[h], firstLetter), notLetter), zero);
                plain[h] = _mm_or_si128(ascii, letter);
                half[h] = _mm_sub_epi16(half[h], _mm_and_si128(letter, shift));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(half[0], half[1]));
            unsigned rest = ~unsigned(_mm_movemask_epi8(_mm_packs_epi16(plain[0], plain[1]))) & 0xFFFF;
            while (rest) {
                const int k = std::countr_zero(rest);
                const uchar b = code.fromWide[p[i + k]];
                if (b == 0)
                    return false;
                out[i + k] = b;
                rest &= rest - 1;
            }
        }
        return NarrowEncodeTail(p + i, n - i, out + i, code);
    }
#endif
    return NarrowEncodeTail(p, n, out, code);
}
