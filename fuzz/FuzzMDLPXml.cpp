// MDLP notifications and tickets through the one-pass reader of the MDLP client: the tree walked
// to the end, every name, text and attribute looked up as the notification and ticket parsers do.
// The bytes are read as they stand and as the text the database gives back; a document of UTF-8
// reads the same both ways.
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
    return 0;
}
