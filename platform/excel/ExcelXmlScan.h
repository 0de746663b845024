// A pull scanner of a package part's XML as UTF-8 bytes, for the large parts (a sheet's cells):
// it reads the part in chunks and hands out tags and raw text as views into its buffer, decoding
// nothing until asked. It checks what a reader of cells relies on (tags nested and closed, known
// entities, the document not cut short); a DTD's internal subset is refused.
#ifndef PLATFORM_EXCEL_EXCELXMLSCAN_H
#define PLATFORM_EXCEL_EXCELXMLSCAN_H

#include <QString>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;

class TExcelXmlScan
{
public:
    enum TToken { Eof, Text, Start, End };

    // Reads from Device, which stays the caller's.
    explicit TExcelXmlScan(QIODevice* Device);

    // The next token; the views below stay valid until the next call. A start tag written as
    // "<a/>" comes as Start with EmptyElement set, and no End follows it. A fault of the XML
    // comes as Eof with Error() set, and so does the end of a document whose tags are not all closed.
    TToken Next();

    std::string_view Name;    // local name of the tag (the prefix cut off)
    std::string_view Attrs;   // the start tag's attributes, raw
    std::string_view Chars;   // text, raw (entities not yet decoded) unless IsCData
    bool EmptyElement = false;
    bool IsCData = false;
    int Depth() const { return int(m_open.size()); }
    const QString& Error() const { return m_error; }

    // The value of the attribute named Name (as written, prefix included) in Attrs, decoded into
    // Out; false when there is none (or it cannot be decoded).
    static bool Attribute(std::string_view Attrs, std::string_view Name, std::string& Out);
    // Appends Raw with its entities and line ends decoded; false for an unknown or bad entity.
    static bool AppendDecoded(std::string& Out, std::string_view Raw);
    // Appends the current text (CDATA as it stands, other text decoded); false on a bad reference.
    bool AppendText(std::string& Out) const { return IsCData ? (Out.append(Chars), true) : AppendDecoded(Out, Chars); }

private:
    bool Fill();
    bool Find(std::string_view What, size_t From, size_t& At);
    bool FindTagEnd(size_t& At);
    TToken Fail(const QString& Why);

    QIODevice* m_device;
    std::string m_buf;
    size_t m_pos = 0;
    bool m_eof = false;
    bool m_sawElement = false;
    std::vector<std::string> m_open;   // names of the open elements
    QString m_error;
};

#endif // PLATFORM_EXCEL_EXCELXMLSCAN_H
