// The permissive mode's JSON answers: a host list ("cdn/info"), a host's health answer and a mark
// check's answer in the three routes' forms, flattened into Name=Value lines as the callers read
// them. An answer out of form is refused with the client's exception.
#include "fuzz/FuzzSupport.h"
#include "marking/GisMTCashJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(QByteArrayView(data, qsizetype(size)));
    fuzz::Guarded([&] {
        for (const QString& host : TGisMTCashUtils::ParseHostList(answer))
            fuzz::Keep(host.size());
    });
    fuzz::Guarded([&] {
        TGisMTCashUtils::THealthAnswer health;
        if (TGisMTCashUtils::ParseHealthAnswer(answer, health))
            fuzz::Keep(health.Code + health.AvgTime + health.Description.size());
    });
    for (const QString& name : TGisMTCashUtils::JsonMemberOrder(answer))
        fuzz::Keep(name.size());
    using F = TGisMTCashUtils::TAnswerForm;
    for (F form : {F::Online, F::Offline, F::ESM})
        fuzz::Guarded([&] {
            QStringList lines;
            TGisMTCashUtils::FlattenCheckAnswer(answer, form, lines);
            for (const QString& line : lines)
                if (!line.contains(u'=')) {
                    fprintf(stderr, "fuzz: a result line without a name\n");
                    std::abort();
                }
            fuzz::Keep(lines.size());
        });
    return 0;
}
