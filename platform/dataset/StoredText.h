// Texts as the memory storage keeps them. A text whose every character is in code page 1251 (the
// system's ANSI code page: Latin, Cyrillic and the usual punctuation) takes one byte a character;
// any other text stays UTF-16. TStoredText is a view of either form.
#ifndef PLATFORM_DATASET_STOREDTEXT_H
#define PLATFORM_DATASET_STOREDTEXT_H

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <algorithm>

// The one-byte form: the character of each byte and back, and what the text comparisons of
// DBValues.h need of each byte.
struct TNarrowCode
{
    char16_t toWide[256];
    char16_t fold[256];       // FoldDBChar of the character
    bool lower[256];          // QChar::isLower of the character
    uchar fromWide[65536];    // the byte of a character, 0 when the code page lacks it (and for U+0000)
    // Whether the code keeps ASCII as it is and the letters А..я (U+0410..U+044F) in order from
    // 0xC0, as code page 1251 does: runs of such characters convert without the tables.
    bool plainLetters;
    static constexpr char16_t LetterShift = 0x410 - 0xC0;
};
const TNarrowCode& NarrowCode();

class TStoredText
{
public:
    TStoredText() = default;
    TStoredText(QStringView text) : m_wide(text.utf16()), m_size(text.size()) {}
    TStoredText(const QString& text) : TStoredText(QStringView(text)) {}
    static TStoredText Narrow(const uchar* bytes, qsizetype size)
    {
        TStoredText t;
        t.m_narrow = bytes;
        t.m_size = size;
        return t;
    }

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool IsNarrow() const { return m_narrow != nullptr; }
    // The bytes of a one-byte text; the characters of a UTF-16 one.
    const uchar* NarrowData() const { return m_narrow; }
    const char16_t* WideData() const { return m_wide; }
    char16_t at(qsizetype i, const TNarrowCode& code = NarrowCode()) const
    {
        return m_narrow ? code.toWide[m_narrow[i]] : m_wide[i];
    }
    TStoredText left(qsizetype n) const
    {
        TStoredText t = *this;
        t.m_size = std::clamp<qsizetype>(n, 0, m_size);
        return t;
    }
    QString toString() const;
    // Writes the size() characters as UTF-16.
    void CopyTo(char16_t* out) const;
    bool operator==(const TStoredText& other) const;

private:
    const char16_t* m_wide = nullptr;
    const uchar* m_narrow = nullptr;
    qsizetype m_size = 0;
};

// Writes the one-byte form of text (text.size() bytes); false, with out partly written, when a
// character has none.
bool NarrowEncode(QStringView text, uchar* out, const TNarrowCode& code = NarrowCode());

#endif // PLATFORM_DATASET_STOREDTEXT_H
