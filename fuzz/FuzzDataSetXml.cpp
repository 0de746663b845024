// XML data packets of client datasets: loaded from a file and assigned as text (SetXMLData).
#include "fuzz/FuzzSupport.h"
#include "platform/dataset/ClientDataSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    const QString file = fuzz::WriteFile(QStringLiteral("packet.xml"), input);
    fuzz::Guarded([&] {
        TClientDataSet ds;
        ds.LoadFromFile(file);
        fuzz::ReadAll(ds);
    });
    fuzz::Guarded([&] {
        TClientDataSet ds;
        ds.SetXMLData(QString::fromUtf8(input));
        fuzz::ReadAll(ds);
    });
    return 0;
}
