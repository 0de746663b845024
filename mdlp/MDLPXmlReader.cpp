#include "mdlp/MDLPXmlReader.h"

#include "core/Exception.h"
#include "mdlp/MDLPXmlScanner.h"

namespace {

constexpr int MaxDepth = 200;

// Case folding keeps the length of a UTF-16 text, so names of other lengths differ at once.
bool sameName(QStringView A, QStringView B)
{
    return A.size() == B.size() && (A == B || A.compare(B, Qt::CaseInsensitive) == 0);
}

} // namespace

const TMDLPXmlNode* TMDLPXmlNode::Child(QStringView Name) const
{
    for (const TMDLPXmlNode& c : Children)
        if (sameName(c.Name, Name))
            return &c;
    return nullptr;
}

const TMDLPXmlNode* TMDLPXmlNode::ByPath(QStringView Path) const
{
    if (Path.isEmpty())
        return nullptr;
    const TMDLPXmlNode* n = this;
    for (const QStringView step : Path.tokenize(u';')) {
        n = n->Child(step.trimmed());
        if (!n)
            return nullptr;
    }
    return n;
}

QString TMDLPXmlNode::TextAt(QStringView Path) const
{
    const TMDLPXmlNode* n = ByPath(Path);
    return n ? n->Text : QString();
}

QString TMDLPXmlNode::Attribute(QStringView Name) const
{
    for (const auto& a : Attributes)
        if (sameName(a.first, Name))
            return a.second;
    return {};
}

TMDLPXmlNode ParseMDLPXml(const QString& Text)
{
    const QByteArray utf8 = Text.toUtf8();
    return ParseMDLPXml(QByteArrayView(utf8));
}

TMDLPXmlNode ParseMDLPXml(QByteArrayView Utf8)
{
    TMDLPXmlNode root;
    std::vector<TMDLPXmlNode*> open{&root};
    // Element names repeat: one shared copy of each of the first few.
    std::vector<std::pair<QByteArrayView, QString>> names;
    auto nameOf = [&names](QByteArrayView Name) -> QString {
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            if (it->first == Name)
                return it->second;
        QString name = QString::fromUtf8(Name);
        if (names.size() < 64)
            names.emplace_back(Name, name);
        return name;
    };
    TMDLPXmlScanner s(Utf8);
    for (;;) {
        switch (s.Next()) {
        case TMDLPXmlScanner::TToken::StartElement: {
            if (int(open.size()) > MaxDepth)
                throw Exception(QStringLiteral("Слишком глубокая вложенность элементов XML (строка %1)").arg(s.Line()));
            std::vector<TMDLPXmlNode>& siblings = open.back()->Children;
            if (siblings.capacity() == 0)
                siblings.reserve(4);
            TMDLPXmlNode& n = siblings.emplace_back();
            n.Name = nameOf(s.Name());
            const qsizetype attributes = s.AttributeCount();
            if (attributes > 0) {
                n.Attributes.reserve(attributes);
                for (qsizetype i = 0; i < attributes; ++i)
                    n.Attributes.append({QString::fromUtf8(s.AttributeName(i)), s.AttributeValue(i)});
            }
            open.push_back(&n);
            break;
        }
        case TMDLPXmlScanner::TToken::EndElement: {
            QString& text = open.back()->Text;
            if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
                text = text.trimmed();
            open.pop_back();
            break;
        }
        case TMDLPXmlScanner::TToken::Text:
            // Blanks between elements are no text; outside the document element the scanner
            // allows nothing else.
            if (open.size() > 1 && !s.IsWhitespace())
                s.AppendText(open.back()->Text);
            break;
        case TMDLPXmlScanner::TToken::EndDocument:
            return std::move(root.Children.front());
        }
    }
}
