// MDLP notifications and tickets through the one-pass reader of the MDLP client: the tree walked
// to the end, every name, text and attribute looked up as the notification and ticket parsers do.
#include "fuzz/FuzzSupport.h"
#include "mdlp/MDLPXmlReader.h"

#include <QFile>

namespace {

void walk(const TMDLPXmlNode& N)
{
    fuzz::Keep(N.Name.size() + N.Text.size() + N.Attribute(QStringLiteral("action_id")).size());
    fuzz::Keep(qsizetype(N.ByPath(QStringLiteral("result;operation_result")) != nullptr));
    fuzz::Keep(N.TextAt(QStringLiteral("order_details;union;sscc_detail;sscc")).size());
    for (const TMDLPXmlNode& c : N.Children)
        walk(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::WriteFile(QStringLiteral("in.xml"), QByteArrayView(data, qsizetype(size)));
    fuzz::Guarded([&] {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return;
        walk(ParseMDLPXml(QString::fromUtf8(f.readAll())));
    });
    return 0;
}
