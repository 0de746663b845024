/*
 * Matches the cards of a loaded table against the rejected series in the database and keeps the
 * stored match and the table in step. ScanTableForBadSeries walks the rows and, at the first row
 * of each card, searches, saves a changed match, reads the card back and copies the fields into
 * the row. Finding, saving and reading each have their own transaction, so a commit ends only its
 * own step. The counters go to Step after each row, and SummaryText turns them into text.
 */
#include "journals/InJournalBadSeriesScan.h"

#include "core/kmVariants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/DataSet.h"

#include <QSet>

namespace {

// The left joins keep the row of a card without a match, with NULL in the other columns, so the
// copy loop empties old match fields. The aliases must equal the table's field names.
const char* const kScanRowReader =
    "select cards.id,bs.id as ID_BS,cbs.id as ID_CBS,cbs.bs_type as TYPE_BS,cbs.bs_typename as TYPENAME_BS,"
    "bs.seria as SERIA_BS,bs.name as NAME_BS,bs.name_producers as NAME_PRODUCERS_BS,bsl.name as NAME_BSL,"
    "bs.param as PARAM_BS,bsl.date_doc as DATE_DOC_BSL,bsl.date_reg as DATE_REG_BSL,bsl.descr as DESCR_BSL "
    "from cards  left join cards_bs cbs on cbs.id_cards=cards.id  left join bad_series bs on bs.id = "
    "cbs.id_bad_series left join bad_s_letters bsl on bsl.id = bs.id_bad_s_letters where cards.id = :id";

// A missing field and a NULL both give an empty value, so a table lacking a column can still be
// scanned.
QVariant scanValue(TDataSet* t, const char* field)
{
    TField* f = t->FindField(QString::fromLatin1(field));
    return f && !f->IsNull() ? f->Value() : QVariant();
}

} // namespace

QString TBadSeriesScanResult::SummaryText(TFbDatabase* DB) const
{
    QStringList lines;
    TFbTransaction tr(DB);
    TFbQuery names(&tr);
    names.setSQL(QStringLiteral("select result_name from get_typename_bs(:t)"));
    for (auto it = ByType.cbegin(); it != ByType.cend(); ++it) {
        names.setParam(QStringLiteral("T"), it.key());
        names.execute();
        // A type for which no name comes back is shown by its number.
        const QString name = names.eof() ? QString::number(it.key()) : AsString(names.value(0));
        names.close();
        lines << name + QStringLiteral(", Всего : ") + QString::number(it.value()) + QStringLiteral(" позиций.");
    }
    lines << QStringLiteral("Добавлено: ") + QString::number(Added) + QStringLiteral(", Изменено: ") +
                 QString::number(Changed) + QStringLiteral(" Удалено: ") + QString::number(Deleted);
    return lines.join(QStringLiteral("\r\n"));
}

TBadSeriesScanResult ScanTableForBadSeries(TDataSet* Table, TFbDatabase* DB,
                                           const std::function<bool(int, const TBadSeriesScanResult&)>& Step)
{
    TBadSeriesScanResult r;
    TFbTransaction findTr(DB), saveTr(DB), readTr(DB);
    saveTr.setParams(true, false, true);
    TFbQuery find(&findTr), save(&saveTr), reader(&readTr);
    find.setSQL(QStringLiteral("select * from find_in_bad_series(:id_goods,:id_producer,:seria,:name,:barcode,:gtin)"));
    save.setSQL(QStringLiteral("select * from save_cards_bs(:id_cards,:id_bad_series,:bs_type,:bs_typename)"));
    reader.setSQL(QString::fromLatin1(kScanRowReader));
    QSet<qint64> seen;
    TControlsOff off(Table);
    int row = 0;
    for (Table->First(); !Table->Eof(); Table->Next()) {
        ++row;
        const qint64 card = AsInt64(scanValue(Table, "ID_CARDS"));
        // A card is handled once however many rows carry it: three rows with one card add 1 to
        // CardsQueried and at most 1 to ByType.
        if (!seen.contains(card)) {
            seen.insert(card);
            ++r.CardsQueried;
            find.setParam(QStringLiteral("ID_GOODS"), scanValue(Table, "ID_GOODS"));
            find.setParam(QStringLiteral("ID_PRODUCER"), scanValue(Table, "ID_PRODUCERS_CARDS"));
            find.setParam(QStringLiteral("SERIA"), scanValue(Table, "SERIA_CARDS"));
            find.setParam(QStringLiteral("NAME"), scanValue(Table, "NAME_GOODS"));
            find.setParam(QStringLiteral("BARCODE"), scanValue(Table, "BARCODE_CARDS"));
            find.setParam(QStringLiteral("GTIN"), scanValue(Table, "GTIN_CARDS"));
            find.execute();
            const int type = find.eof() ? 0 : int(AsInt64(find.value(QStringLiteral("RESULT_ISBADSERIA"))));
            const QVariant idBs = find.eof() ? QVariant() : find.value(QStringLiteral("RESULT_ID_BAD_SERIES"));
            const QVariant typeName = find.eof() ? QVariant() : find.value(QStringLiteral("RESULT_TYPENAME"));
            find.close();
            findTr.commit();
            if (type > 0)
                ++r.ByType[type];
            // Only the id of the match is compared; the same id, or none on either side, needs no
            // write.
            if (AsInt64(idBs) != AsInt64(scanValue(Table, "ID_BS"))) {
                save.setParam(QStringLiteral("ID_CARDS"), card);
                save.setParam(QStringLiteral("ID_BAD_SERIES"), idBs);
                save.setParam(QStringLiteral("BS_TYPE"), type);
                save.setParam(QStringLiteral("BS_TYPENAME"), typeName);
                save.execute();
                const int result = save.eof() ? 0 : int(AsInt64(save.value(0)));
                save.close();
                saveTr.commit();
                // Each comparison adds 0 or 1: a result of 2 raises only Changed, and 0 raises
                // nothing.
                r.Deleted += result == -1;
                r.Added += result == 1;
                r.Changed += result == 2;
                reader.setParam(QStringLiteral("ID"), card);
                reader.execute();
                if (!reader.eof()) {
                    Table->Edit();
                    // The reader's ID is the card's id, so it is left out to keep the table's own
                    // ID field intact.
                    for (int i = 0; i < reader.fieldCount(); ++i)
                        if (TField* f = Table->FindField(reader.field(i).alias); f && reader.field(i).alias != QStringLiteral("ID"))
                            f->SetValue(reader.value(i));
                    Table->Post();
                }
                reader.close();
                readTr.commit();
            }
        }
        // Called for repeated cards too, with rows counted from 1. Stopping keeps the saves made
        // so far, as each was committed.
        if (Step && !Step(row, r)) {
            r.Stopped = true;
            break;
        }
    }
    return r;
}
