#include "mdlp/MDLPXmlReader.h"

#include "core/Exception.h"

#include <QXmlStreamReader>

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
    TMDLPXmlNode root;
    std::vector<TMDLPXmlNode*> open{&root};
    // Element names repeat: one shared copy of each of the first few.
    std::vector<QString> names;
    auto nameOf = [&names](QStringView Name) -> QString {
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            if (*it == Name)
                return *it;
        QString name = Name.toString();
        if (names.size() < 64)
            names.push_back(name);
        return name;
    };
    QXmlStreamReader r(Text);
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (int(open.size()) > MaxDepth)
                throw Exception(QStringLiteral("Слишком глубокая вложенность элементов XML (строка %1)").arg(r.lineNumber()));
            std::vector<TMDLPXmlNode>& siblings = open.back()->Children;
            if (siblings.capacity() == 0)
                siblings.reserve(4);
            TMDLPXmlNode& n = siblings.emplace_back();
            n.Name = nameOf(r.name());
            const QXmlStreamAttributes attributes = r.attributes();
            for (const QXmlStreamAttribute& a : attributes)
                n.Attributes.append({a.name().toString(), a.value().toString()});
            open.push_back(&n);
            break;
        }
        case QXmlStreamReader::EndElement: {
            QString& text = open.back()->Text;
            if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
                text = text.trimmed();
            open.pop_back();
            break;
        }
        case QXmlStreamReader::Characters:
            if (!r.isWhitespace()) {
                QString& text = open.back()->Text;
                if (text.isEmpty())
                    text = r.text().toString();   // one allocation of the exact size
                else
                    text += r.text();
            }
            break;
        default:
            break;
        }
    }
    if (r.hasError())
        throw Exception(QStringLiteral("Ошибка разбора XML (строка %1, позиция %2): %3")
                            .arg(r.lineNumber())
                            .arg(r.columnNumber())
                            .arg(r.errorString()));
    if (root.Children.empty())
        throw Exception(QStringLiteral("Ошибка разбора XML: нет корневого элемента"));
    return std::move(root.Children.front());
}
