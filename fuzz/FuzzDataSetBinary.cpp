// Client-dataset packets in our binary form (".cds"): loaded from a file, as a caller opens a saved
// dataset, and assigned from memory, as SetData takes a packet.
#include "fuzz/FuzzSupport.h"
#include "platform/dataset/ClientDataSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    const QString file = fuzz::WriteFile(QStringLiteral("packet.cds"), input);
    fuzz::Guarded([&] {
        TClientDataSet ds;
        ds.LoadFromFile(file);
        fuzz::ReadAll(ds);
    });
    fuzz::Guarded([&] {
        TClientDataSet ds;
        ds.SetData(input.toByteArray());
        fuzz::ReadAll(ds);
    });
    return 0;
}
