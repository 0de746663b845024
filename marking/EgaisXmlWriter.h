// The writer of the EGAIS documents we send: UTF-8 text with the declaration, elements opened and
// closed in order, every text and attribute value escaped, numbers always with "." whatever the
// program's format settings say.
#ifndef MARKING_EGAISXMLWRITER_H
#define MARKING_EGAISXMLWRITER_H

#include "core/Currency.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TEgaisXmlWriter
{
public:
    // Indented: CRLF and two blanks a level between the elements; Lines: CRLF without indentation;
    // OneLine: no line breaks at all.
    enum class TLayout { Indented, Lines, OneLine };
    using TAttributes = QList<QPair<QString, QString>>;

    // AfterDeclaration: what stands between the declaration and the root; the layout's line
    // break when null.
    explicit TEgaisXmlWriter(TLayout Layout, const QString& AfterDeclaration = QString());

    // Opens Name; attribute values are escaped.
    void Start(const QString& Name, const TAttributes& Attributes = {});
    // Closes the element opened last.
    void End();
    // <Name>Text</Name> with the text escaped.
    void Element(const QString& Name, const QString& Text);
    // <Name attributes/>.
    void Empty(const QString& Name, const TAttributes& Attributes);
    // Closes what is still open; the text and its UTF-8 bytes.
    QString Text();
    QByteArray Utf8() { return Text().toUtf8(); }

    // A value for an element or an attribute: the five XML entities, CR, LF and TAB as character
    // references, and the characters XML does not allow dropped.
    static QString Escape(const QString& Value);
    // "." always, no thousands separator, no trailing zeros: 0.75, 12, 40.
    static QString Number(double Value);
    // Exactly Decimals decimals with ".": 350.00, 0.5000.
    static QString Fixed(const Currency& Value, int Decimals);

private:
    void breakLine();

    TLayout m_layout;
    QString m_text;
    QStringList m_open;
    bool m_started = false;    // the root has been opened
    bool m_justOpened = false; // an element closed at once stays on one line
};

#endif // MARKING_EGAISXMLWRITER_H
