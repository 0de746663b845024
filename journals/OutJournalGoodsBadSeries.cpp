/*
 * Checks the cards of a loaded sales journal against the database's list of rejected series,
 * stores the links that changed, and turns journal rows into report rows. The scan walks the table
 * once, asks the database about each distinct card, and on a difference saves, commits and
 * re-reads the current row. Its result carries the counters from which the summary text is made.
 * The report function collects its rows in memory and hands them to the writer in one call. Both
 * work through the table's own cursor, so the current row matters to callers.
 */
#include "journals/OutJournalGoodsBadSeries.h"

#include "core/Progress.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/DataSet.h"

namespace outJournalGoodsBadSeries {
namespace {

// The left joins keep the card's row even when it has no rejected series. The BS, CBS and BSL
// columns then come back null, which lets refreshRow clear a link that was removed.
const char* const kRowReader =
    "select cards.id,bs.id as ID_BS,cbs.id as ID_CBS,cbs.bs_type as TYPE_BS,cbs.bs_typename as TYPENAME_BS,"
    "bs.seria as SERIA_BS,bs.name as NAME_BS,bs.name_producers as NAME_PRODUCERS_BS,bsl.name as NAME_BSL,"
    "bs.param as PARAM_BS,bsl.date_doc as DATE_DOC_BSL,bsl.date_reg as DATE_REG_BSL,bsl.descr as DESCR_BSL from "
    "cards  left join cards_bs cbs on cbs.id_cards=cards.id  left join bad_series bs on bs.id = cbs.id_bad_series "
    "left join bad_s_letters bsl on bsl.id = bs.id_bad_s_letters where cards.id = :id";

// A missing field and a null value look the same to callers: an invalid QVariant here, 0 from id()
// and an empty string from text(). A journal query without one of these columns therefore raises
// no error here.
QVariant value(TDataSet* ds, const char* name)
{
    TField* f = ds->FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->Value() : QVariant();
}

qint64 id(TDataSet* ds, const char* name)
{
    TField* f = ds->FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsLargeInt() : 0;
}

QString text(TDataSet* ds, const char* name)
{
    TField* f = ds->FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsString() : QString();
}

// Copies every column of the reader's row that the table has into the current row.
void refreshRow(TFbQuery& reader, TDataSet* table)
{
    // Testing before Edit keeps the table out of edit mode when the card has no row. Just the
    // first row of the reader is used.
    if (reader.eof())
        return;
    table->Edit();
    for (int i = 0; i < reader.fieldCount(); ++i) {
        const QString name = reader.field(i).alias.isEmpty() ? reader.field(i).name : reader.field(i).alias;
        // The reader's ID is the card's id, while the table's ID identifies the journal row and is
        // what the report selection is matched against. Copying it would break that match.
        if (name.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            continue;
        if (TField* f = table->FindField(name)) {
            const QVariant v = reader.value(i);
            if (v.isNull() || !v.isValid())
                f->Clear();
            else
                f->SetValue(v);
        }
    }
    table->Post();
}

} // namespace
} // namespace outJournalGoodsBadSeries

QString TOutJournalScanResult::CountersLine() const
{
    return QStringLiteral("Добавлено: %1, Изменено: %2 Удалено: %3").arg(Added).arg(Changed).arg(Deleted);
}

QString TOutJournalScanResult::Summary(const QMap<int, QString>& TypeNames) const
{
    QStringList lines;
    // QMap iterates in key order, so the lines come sorted by type number. A type absent from
    // TypeNames gets an empty name but keeps its count.
    for (auto it = ByType.cbegin(); it != ByType.cend(); ++it)
        if (it.value() > 0)
            lines << TypeNames.value(it.key()) + QStringLiteral(", Всего : ") + QString::number(it.value())
                         + QStringLiteral(" позиций.");
    lines << CountersLine();
    return lines.join(QStringLiteral("\r\n"));
}

QMap<int, QString> OutJournalBadSeriesTypes(TFbDatabase* DB)
{
    QMap<int, QString> r;
    TFbTransaction tr(DB);
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select result_type, result_name from get_typename_bs(0)"));
    // If the procedure returns a type twice, the later name replaces the earlier one.
    for (q.execute(); !q.eof(); q.next())
        r.insert(q.value(0).toInt(), q.value(1).toString());
    return r;
}

TOutJournalScanResult ScanOutJournalBadSeries(TFbDatabase* DB, TDataSet* Table, IProgress* Progress)
{
    TOutJournalScanResult r;
    TFbTransaction read(DB);
    read.setParams(false, false, false);
    TFbQuery find(&read);
    find.setSQL(QStringLiteral("select * from find_in_bad_series(:id_goods,:id_producer,:seria,:name,:barcode,:gtin)"));
    TFbTransaction write(DB);
    write.setParams(true, false, true);
    TFbQuery save(&write);
    save.setSQL(QStringLiteral("select * from save_cards_bs(:id_cards,:id_bad_series,:bs_type,:bs_typename)"));
    if (Progress)
        Progress->setMax(Table->RecordCount());
    // Cards already handled. Several journal rows can share a card; the later ones are passed over
    // but still advance the progress position.
    QSet<qint64> met;
    qint64 done = 0;
    try {
        for (Table->First(); !Table->Eof(); Table->Next()) {
            const qint64 card = outJournalGoodsBadSeries::id(Table, "ID_CARDS");
            if (card != 0 && !met.contains(card)) {
                met.insert(card);
                ++r.CardsQueried;
                find.setParam(QStringLiteral("id_goods"), outJournalGoodsBadSeries::value(Table, "ID_GOODS"));
                find.setParam(QStringLiteral("id_producer"), outJournalGoodsBadSeries::value(Table, "ID_PRODUCERS_CARDS"));
                find.setParam(QStringLiteral("seria"), outJournalGoodsBadSeries::value(Table, "SERIA_CARDS"));
                find.setParam(QStringLiteral("name"), outJournalGoodsBadSeries::value(Table, "NAME_GOODS"));
                find.setParam(QStringLiteral("barcode"), outJournalGoodsBadSeries::value(Table, "BARCODE_CARDS"));
                find.setParam(QStringLiteral("gtin"), outJournalGoodsBadSeries::value(Table, "GTIN_CARDS"));
                find.execute();
                // No row from the search means type 0 and entry 0, that is, not rejected. The
                // values are taken before close() ends the result.
                const int type = find.eof() ? 0 : find.value(QStringLiteral("RESULT_ISBADSERIA")).toInt();
                const qint64 entry = find.eof() ? 0 : find.value(QStringLiteral("RESULT_ID_BAD_SERIES")).toLongLong();
                const QVariant typeName = find.eof() ? QVariant() : find.value(QStringLiteral("RESULT_TYPENAME"));
                find.close();
                // Counts cards rather than saves: a card whose stored link already matches is
                // included too.
                if (type > 0)
                    ++r.ByType[type];
                // A null ID_BS reads as 0, so 0 against 0 saves nothing. With ID_BS 15 and entry 0
                // the link is saved as null; with ID_BS 0 and entry 15 it is saved as 15. The
                // procedure's answer, 1, 2 or -1, then picks the counter.
                if (entry != outJournalGoodsBadSeries::id(Table, "ID_BS")) {
                    save.setParam(QStringLiteral("id_cards"), card);
                    save.setParam(QStringLiteral("id_bad_series"), entry == 0 ? QVariant() : QVariant(entry));
                    save.setParam(QStringLiteral("bs_type"), type);
                    save.setParam(QStringLiteral("bs_typename"), typeName);
                    save.execute();
                    const int result = save.eof() ? 0 : save.value(0).toInt();
                    save.close();
                    // Committing per card keeps earlier saves when the scan is stopped or fails
                    // later. It also has to come before the reader below, whose separate
                    // transaction could not see an uncommitted link.
                    write.commit();
                    r.Added += result == 1 ? 1 : 0;
                    r.Changed += result == 2 ? 1 : 0;
                    r.Deleted += result == -1 ? 1 : 0;
                    TFbTransaction rtr(DB);
                    rtr.setParams(false, false, false);
                    TFbQuery reader(&rtr);
                    reader.setSQL(QString::fromLatin1(outJournalGoodsBadSeries::kRowReader));
                    reader.setParam(QStringLiteral("id"), card);
                    reader.execute();
                    outJournalGoodsBadSeries::refreshRow(reader, Table);
                }
            }
            if (Progress) {
                // The stop request is looked at after the row is finished, so a card is not left
                // between its save and its refresh.
                if (Progress->stopRequested()) {
                    r.Stopped = true;
                    break;
                }
                Progress->setPosition(++done);
                if (r.Added + r.Changed + r.Deleted > 0 || !r.ByType.isEmpty())
                    Progress->setAdvancedText(r.CountersLine());
            }
        }
    } catch (...) {
        // Reached with an open transaction when something throws between a save and its commit.
        // The pending work is committed before the exception goes on to the caller.
        if (write.inTransaction())
            write.commit();
        throw;
    }
    if (write.inTransaction())
        write.commit();
    return r;
}

int OutJournalRowsToBadSeriesReport(TDataSet* Table, int Choice, const QSet<qint64>& Selected, const QString& Comment,
                                    IBadSeriesReportWriter* Writer)
{
    QList<TBadSeriesReportRow> rows;
    // Builds one report row from whatever row the cursor is on; the code below positions the
    // cursor first.
    const auto takeRow = [&] {
        TBadSeriesReportRow row;
        row.QuantityIn = TRational(outJournalGoodsBadSeries::id(Table, "QUANTITY"), qint32(outJournalGoodsBadSeries::id(Table, "QUANTITY_DNMR")));
        row.QuantityOut = row.QuantityIn;
        const QDate reg = outJournalGoodsBadSeries::value(Table, "DATE_REG_BSL").toDate();
        row.Letter = outJournalGoodsBadSeries::text(Table, "NAME_BSL") + QStringLiteral(" от ")
                     + (reg.isValid() ? reg.toString(QStringLiteral("dd.MM.yyyy")) : QString());
        row.Comment = Comment;
        row.Seria = outJournalGoodsBadSeries::text(Table, "SERIA_CARDS");
        row.DateDoc = outJournalGoodsBadSeries::value(Table, "DATE_DOC_BSL").toDate();
        row.IdProducers = outJournalGoodsBadSeries::id(Table, "ID_PRODUCERS_CARDS");
        row.IdOrgs = outJournalGoodsBadSeries::id(Table, "ID_ORGS_CARDS");
        row.IdStorage = outJournalGoodsBadSeries::id(Table, "ID_STORAGE_II");
        row.IdGoods = outJournalGoodsBadSeries::id(Table, "ID_GOODS");
        rows << row;
    };
    if (!Table->Active() || Table->IsEmpty())
        return 0;
    // Any value other than 2 and 3 is treated as the current row.
    if (Choice != 2 && Choice != 3) {
        takeRow();
    } else {
        // The loop moves the table's cursor, so the user's row number is kept and put back
        // afterwards.
        const int back = Table->RecNo();
        for (Table->First(); !Table->Eof(); Table->Next()) {
            if (Choice == 2 && !Selected.contains(outJournalGoodsBadSeries::id(Table, "ID")))
                continue;
            takeRow();
        }
        Table->SetRecNo(back);
    }
    // With choice 2 and no matching row the writer still gets a call, with an empty list. A closed
    // or empty table returns earlier without calling it.
    Writer->AddBadSeriesReportRows(rows);
    return int(rows.size());
}
