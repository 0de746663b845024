// Pages of the state register of medicines as its site sends them: the bytes read as a first and
// as a later search page (with and without the validity filter) and as a detail page, every field
// of every row read.
#include "fuzz/FuzzSupport.h"
#include "registers/StateRegisterParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = QString::fromUtf8(QByteArrayView(data, qsizetype(size)));
    fuzz::Guarded([&] {
        qsizetype sum = 0;
        for (const bool first : {true, false}) {
            QList<StateRegister::TGrlsRow> rows;
            const StateRegister::TGrlsPage page =
                StateRegister::ParseSearchPage(html, first, !first, QDate(2026, 1, 1), rows);
            sum += page.InfoResult.size() + page.WarningResult.size() + page.RowsRead;
            for (const StateRegister::TGrlsRow& r : rows)
                sum += r.ID.size() + r.NAME.size() + r.MNN.size() + r.FORM.size() + r.NAME_OWNER.size() +
                       r.NAME_COUNTRY.size() + r.REG_NUMBER.size() + r.DATE_END.isValid();
        }
        QList<StateRegister::TGrlsPackage> packages;
        QList<StateRegister::TGrlsProducer> producers;
        const int code = StateRegister::ParseDetailPage(html, packages, producers);
        if (code < 0 || code > 23)
            __builtin_trap();
        for (const auto& p : packages)
            sum += p.LekForm.size() + p.Doze.size() + p.Upak.size();
        for (const auto& p : producers)
            sum += p.ProducerType.size() + p.Name.size() + p.Address.size() + p.Country.size();
        (void)sum;
    });
    return 0;
}
