// MDLP notifications and tickets through the one-pass reader of the MDLP client: the tree walked
// to the end, every name, text and attribute looked up as the notification and ticket parsers do.
// The bytes are read as they stand and as the text the database gives back; a document of UTF-8
// reads the same both ways. The bytes are read once more with a list streamed (as a shipment's
// positions are read), by a fixed path and by the path of the tree's own first elements: it reads,
// or fails, as the tree does, and its elements put back give the same tree.
#include "fuzz/FuzzSupport.h"
#include "mdlp/MDLPXmlReader.h"

#include <QFile>
#include <optional>

namespace {

void walk(const TMDLPXmlNode& N)
{
    fuzz::Keep(N.Name.size() + N.Text.size() + N.Attribute(QStringLiteral("action_id")).size());
    fuzz::Keep(qsizetype(N.ByPath(QStringLiteral("result;operation_result")) != nullptr));
    fuzz::Keep(N.TextAt(QStringLiteral("order_details;union;sscc_detail;sscc")).size());
    for (const TMDLPXmlNode& c : N.Children)
        walk(c);
}

bool same(const TMDLPXmlNode& A, const TMDLPXmlNode& B)
{
    if (A.Name != B.Name || A.Text != B.Text || A.Attributes != B.Attributes || A.Children.size() != B.Children.size())
        return false;
    for (size_t i = 0; i < A.Children.size(); ++i)
        if (!same(A.Children[i], B.Children[i]))
            return false;
    return true;
}

// The path of the first element of each of the first levels below N.
QString firstPath(const TMDLPXmlNode& N, int Levels)
{
    QStringList steps;
    for (const TMDLPXmlNode* n = &N; Levels-- > 0 && !n->Children.empty(); n = &n->Children.front())
        steps << n->Children.front().Name;
    return steps.join(u';');
}

void checkStreamed(const QByteArray& Bytes, const std::optional<TMDLPXmlNode>& Tree, const QString& Path)
{
    std::vector<TMDLPXmlNode> handed;
    std::optional<TMDLPXmlNode> read;
    fuzz::Guarded([&] {
        read = ReadMDLPXml(QByteArrayView(Bytes), Path, [&](TMDLPXmlNode& N) {
            walk(N);
            handed.push_back(std::move(N));
        });
    });
    if (read.has_value() != Tree.has_value())
        std::abort();
    if (!read)
        return;
    if (TMDLPXmlNode* list = const_cast<TMDLPXmlNode*>(read->ByPath(Path))) {
        if (!list->Children.empty())
            std::abort();
        list->Children = std::move(handed);
    } else if (!handed.empty()) {
        std::abort();
    }
    if (!same(*read, *Tree))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::WriteFile(QStringLiteral("in.xml"), QByteArrayView(data, qsizetype(size)));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    std::optional<TMDLPXmlNode> fromBytes;
    fuzz::Guarded([&] {
        fromBytes = ParseMDLPXml(QByteArrayView(bytes));
        walk(*fromBytes);
    });
    fuzz::Guarded([&] {
        const TMDLPXmlNode fromText = ParseMDLPXml(QString::fromUtf8(bytes));
        walk(fromText);
        if (fromBytes && !same(*fromBytes, fromText))
            std::abort();
    });
    checkStreamed(bytes, fromBytes, QStringLiteral("move_order_notification;order_details"));
    if (fromBytes)
        checkStreamed(bytes, fromBytes, firstPath(*fromBytes, 2));
    return 0;
}
