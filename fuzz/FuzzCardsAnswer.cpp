// The batch list as another workstation's service answers it: JSON whose data-set pair holds a
// Base64 data packet, loaded as the batch picker loads it, then every row and field read. An
// answer out of form is refused with our exception.
#include "fuzz/FuzzSupport.h"
#include "journals/CardsQueryAnswer.h"
#include "platform/dataset/ClientDataSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(QByteArrayView(data, qsizetype(size)));
    fuzz::Guarded([&] {
        TClientDataSet cds;
        LoadCardsQueryAnswer(answer, cds);
        fuzz::ReadAll(cds);
    });
    return 0;
}
