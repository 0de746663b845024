// Notifications and tickets of MDLP read in one pass into a small tree of elements; names are
// found without regard to case.
#ifndef MDLP_MDLPXMLREADER_H
#define MDLP_MDLPXMLREADER_H

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <functional>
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
// The same, but the children of the list element at Path (the steps from the document element, each
// the first child of its name, as ByPath finds it) are handed to Each one at a time, complete and
// in document order, and are not kept: the list element stays in the tree without children. A
// position list of a hundred thousand elements is read in the memory of one. Each may throw; an
// error of the XML after the elements handed over still raises.
TMDLPXmlNode ReadMDLPXml(QByteArrayView Utf8, QStringView Path, const std::function<void(TMDLPXmlNode&)>& Each);

#endif // MDLP_MDLPXMLREADER_H
