// Notifications and tickets of MDLP read in one pass into a small tree of elements; names are
// found without regard to case.
#ifndef MDLP_MDLPXMLREADER_H
#define MDLP_MDLPXMLREADER_H

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <vector>

class TMDLPXmlNode
{
public:
    QString Name;
    QString Text;   // the element's own text, trimmed
    QList<QPair<QString, QString>> Attributes;
    std::vector<TMDLPXmlNode> Children;

    // The first child of that name; nullptr when there is none.
    const TMDLPXmlNode* Child(QStringView Name) const;
    // Each step of "a;b;c" the first child of that name; nullptr when a step fails or for "".
    const TMDLPXmlNode* ByPath(QStringView Path) const;
    // The text at Path, empty when it is missing.
    QString TextAt(QStringView Path) const;
    QString Attribute(QStringView Name) const;
};

// The document element; names keep their prefixes as written. A text that is no well-formed XML
// 1.0, holds a DOCTYPE, or nests deeper than 200 elements, raises Exception with the parser's message.
TMDLPXmlNode ParseMDLPXml(const QString& Text);
// The same over the document's UTF-8 bytes; a byte sequence that is no UTF-8 is refused.
TMDLPXmlNode ParseMDLPXml(QByteArrayView Utf8);

#endif // MDLP_MDLPXMLREADER_H
