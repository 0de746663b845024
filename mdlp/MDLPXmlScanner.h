// A streaming scanner of well-formed XML 1.0 over UTF-8 bytes, as MDLP notifications and tickets
// use it: the XML declaration, comments, processing instructions, CDATA, the five predefined
// entities and character references. A DOCTYPE is refused (nothing is ever expanded). Names are the
// bytes as written, prefix included; texts and attribute values are decoded only when asked for.
// Malformed input raises Exception "Ошибка разбора XML (строка L, позиция C): ...".
#ifndef MDLP_MDLPXMLSCANNER_H
#define MDLP_MDLPXMLSCANNER_H

#include <QByteArrayView>
#include <QString>
#include <vector>

class TMDLPXmlScanner
{
public:
    enum class TToken { StartElement, EndElement, Text, EndDocument };

    explicit TMDLPXmlScanner(QByteArrayView Utf8);

    // The next token; EndDocument once the document element is closed and the rest is read.
    TToken Next();

    // StartElement, EndElement: the name as written. A self-closing element gives both.
    QByteArrayView Name() const { return m_name; }
    // StartElement: its attributes in the order written.
    qsizetype AttributeCount() const { return qsizetype(m_attributes.size()); }
    QByteArrayView AttributeName(qsizetype I) const { return m_attributes[size_t(I)].Name; }
    QString AttributeValue(qsizetype I) const;

    // Text: a run of character data between two pieces of markup, or one CDATA section.
    bool IsCData() const { return m_cdata; }
    // Nothing but blanks (space, tab, CR, LF) as written; never a CDATA section.
    bool IsWhitespace() const;
    // The text with references resolved and line ends as LF.
    QString Text() const;
    // Text() appended to To (taken over when To is empty).
    void AppendText(QString& To) const;
    // The text's bytes as written; with IsPlain() they are the text, nothing to resolve.
    QByteArrayView RawText() const { return m_text; }
    bool IsPlain() const { return m_textPlain; }

    // The line of the token last read, from 1.
    int Line() const;

private:
    struct TRaw
    {
        QByteArrayView Name;
        QByteArrayView Value;
        bool Plain = true;   // no reference, no CR, tab or LF: the bytes are the value
    };

    [[noreturn]] void fail(const char* At, const QString& Message) const;
    QString decode(QByteArrayView Raw, bool Plain, bool Attribute, bool References) const;
    const char* reference(const char* P, char32_t* Code) const;
    const char* utf8(const char* P) const;
    const char* chars(const char* P, const char* End) const;
    const char* name(const char* P) const;
    const char* blanks(const char* P) const;
    const char* find(const char* P, const char* What, const char* Missing) const;
    TToken startTag(const char* P);
    TToken endTag(const char* P);
    TToken text(const char* P);
    void markup(const char* P);
    void declaration(const char* P);

    const char* m_begin;
    const char* m_end;
    const char* m_p;
    const char* m_token = nullptr;   // where the token last read starts
    QByteArrayView m_name;
    std::vector<TRaw> m_attributes;
    std::vector<QByteArrayView> m_open;
    QByteArrayView m_text;
    bool m_textPlain = true;        // the bytes are the text
    bool m_textReferences = false;  // it holds a reference
    bool m_cdata = false;
    bool m_pendingEnd = false;   // a self-closing element's end comes next
    bool m_rootSeen = false;
};

#endif // MDLP_MDLPXMLSCANNER_H
