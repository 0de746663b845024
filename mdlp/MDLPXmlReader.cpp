#include "mdlp/MDLPXmlReader.h"

#include "core/Exception.h"
#include "mdlp/MDLPXmlScanner.h"

namespace {

constexpr int MaxDepth = 200;
constexpr size_t MaxNames = 64;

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
    return ReadMDLPXml(Utf8, {}, {});
}

TMDLPXmlNode ReadMDLPXml(QByteArrayView Utf8, QStringView Path, const std::function<void(TMDLPXmlNode&)>& Each)
{
    // Element names repeat, and so do the values of many (a price, a code of each pack of a
    // batch): one shared copy of each of the first few names and of the last text of each.
    struct TName
    {
        QByteArrayView Bytes;
        QString Name;
        QByteArrayView LastBytes;
        QString LastText;
    };
    std::vector<TName> names;
    names.reserve(MaxNames);
    TMDLPXmlNode root;
    std::vector<TMDLPXmlNode*> open{&root};
    std::vector<int> openNames{-1};   // the entry of names of each open element, -1 for none

    // The streamed list: the steps of Path, how many of the open elements below the document
    // element follow them, and whether the element of each step was met (only the first counts).
    std::vector<QStringView> steps;
    if (Each)
        for (const QStringView step : Path.tokenize(u';'))
            steps.push_back(step.trimmed());
    std::vector<bool> stepMet(steps.size(), false);
    size_t onPath = 0;
    TMDLPXmlNode* list = nullptr;   // while it is open
    const auto follows = [&](const TMDLPXmlNode& N) {
        // N was just opened: its parent is the document element (open.size() == 3) or on the path.
        const size_t level = open.size() - 3;
        if (steps.empty() || open.size() < 3 || level != onPath || level >= steps.size() || stepMet[level])
            return;
        if (!sameName(N.Name, steps[level]))
            return;
        stepMet[level] = true;
        ++onPath;
        if (onPath == steps.size())
            list = open.back();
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
            const QByteArrayView name = s.Name();
            int entry = int(names.size()) - 1;
            while (entry >= 0 && names[size_t(entry)].Bytes != name)
                --entry;
            if (entry < 0 && names.size() < MaxNames) {
                names.push_back({name, QString::fromUtf8(name), {}, {}});
                entry = int(names.size()) - 1;
            }
            n.Name = entry >= 0 ? names[size_t(entry)].Name : QString::fromUtf8(name);
            const qsizetype attributes = s.AttributeCount();
            if (attributes > 0) {
                n.Attributes.reserve(attributes);
                for (qsizetype i = 0; i < attributes; ++i)
                    n.Attributes.append({QString::fromUtf8(s.AttributeName(i)), s.AttributeValue(i)});
            }
            open.push_back(&n);
            openNames.push_back(entry);
            follows(n);
            break;
        }
        case TMDLPXmlScanner::TToken::EndElement: {
            TMDLPXmlNode* closed = open.back();
            QString& text = closed->Text;
            if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
                text = text.trimmed();
            open.pop_back();
            openNames.pop_back();
            if (onPath > 0 && open.size() - 2 == onPath - 1 && closed != list) {
                // An element on the path closed: the path ends above it (its steps stay met).
                --onPath;
            } else if (closed == list) {
                list = nullptr;
                --onPath;
            } else if (list && open.back() == list) {
                Each(list->Children.back());
                list->Children.clear();
            }
            break;
        }
        case TMDLPXmlScanner::TToken::Text: {
            // Blanks between elements are no text; outside the document element the scanner
            // allows nothing else.
            if (open.size() == 1 || s.IsWhitespace())
                break;
            QString& text = open.back()->Text;
            const int entry = openNames.back();
            if (!text.isEmpty() || entry < 0 || !s.IsPlain()) {
                s.AppendText(text);
                break;
            }
            TName& e = names[size_t(entry)];
            if (e.LastBytes != s.RawText() || e.LastText.isNull()) {
                e.LastText = s.Text();
                e.LastBytes = s.RawText();
            }
            text = e.LastText;
            break;
        }
        case TMDLPXmlScanner::TToken::EndDocument:
            return std::move(root.Children.front());
        }
    }
}
