/*
 * Works on the rows of the open invoice held in the client dataset, comparing them with database
 * records and writing the outcome back into the rows. Most passes share one shape: walk the rows,
 * bind the row's fields to a prepared query, then edit and post the row when something was found.
 * The scan and the block toggle also write to the database themselves; the other passes change
 * just the dataset. The attribute copy depends on FSID_DOC_DETAIL, which the search for earlier
 * series fills, so the search has to run first.
 */
#include "invoices_in/InInvoiceBadSeries.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceRowsWalk.h"

#include "core/Progress.h"
#include "core/kmStringUtilsLists.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QVariant>

namespace inInvoiceBadSeries {
namespace {

// Binds an empty text as SQL NULL, so queries see one form of "no value" whether the field is null
// or an empty string.
QVariant textOf(TDataSet* DS, const char* Field)
{
    const QString s = DS->FieldByName(QLatin1String(Field))->AsString();
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// An id of 0 stands for "not set" in the rows and is bound as NULL. In a plain "=" condition NULL
// matches nothing, so a row without goods finds no record there.
QVariant idOf(TDataSet* DS, const char* Field)
{
    const qint64 v = DS->FieldByName(QLatin1String(Field))->AsLargeInt();
    return v == 0 ? QVariant() : QVariant(v);
}

bool stopped(IProgress* Progress)
{
    return Progress && Progress->stopRequested();
}

// Posts just when an edit or insert is pending, so callers can use it without knowing whether the
// row was touched.
void post(TDataSet* DS)
{
    if (DS->State() == dsEdit || DS->State() == dsInsert)
        DS->Post();
}

} // namespace
} // namespace inInvoiceBadSeries

TInInvoiceBadSeries::TInInvoiceBadSeries(TInInvoiceData* Data) : FData(Data) {}

// The map is keyed by type, so menus and reports built from it follow type order whatever order
// the procedure returns. A repeated type keeps the last name read.
QMap<int, QString> TInInvoiceBadSeries::TypeNames()
{
    QMap<int, QString> names;
    TFbTransaction tr(FData->DB());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select result_type, result_name from get_typename_bs(0)"));
    for (q.execute(); !q.eof(); q.next())
        names.insert(q.value(0).toInt(), q.value(1).toString());
    return names;
}

// Uses two transactions: one for the lookups, and one for saving that is committed after each
// changed batch. Stopping midway therefore keeps what was already recorded, and the counters in
// the result describe just the rows visited. The walk follows the dataset's current filter, so the
// caller clears the type filter first.
TInInvoiceBadSeries::TScanResult TInInvoiceBadSeries::ScanAll(IProgress* Progress)
{
    TScanResult r;
    TClientDataSet* rows = FData->TaThis();
    const TInRowsWalk walk(rows);
    TFbTransaction read(FData->DB());
    read.setParams(false, false, false);
    TFbQuery find(&read);
    find.setSQL(QStringLiteral("select * from find_in_bad_series(:id_goods,:id_producer,:seria,:name,:barcode,:GTIN)"));
    TFbTransaction write(FData->DB());
    write.setParams(true, false, true);
    TFbQuery save(&write);
    save.setSQL(QStringLiteral("select * from save_cards_bs(:id_cards,:id_bad_series,:bs_type,:bs_typename)"));
    if (Progress)
        Progress->setMax(rows->RecordCount());
    int done = 0;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        find.setParam(0, inInvoiceBadSeries::idOf(rows, "ID_GOODS"));
        find.setParam(1, inInvoiceBadSeries::idOf(rows, "ID_PRODUCERS"));
        find.setParam(2, inInvoiceBadSeries::textOf(rows, "SERIA"));
        find.setParam(3, inInvoiceBadSeries::textOf(rows, "NAME"));
        find.setParam(4, inInvoiceBadSeries::textOf(rows, "BARCODE"));
        find.setParam(5, inInvoiceBadSeries::textOf(rows, "GTIN"));
        find.execute();
        // No row from the procedure counts as type 0 with no entry. The values are copied out
        // before the query is closed because the save below needs them.
        const int type = find.eof() ? 0 : find.value(QStringLiteral("RESULT_ISBADSERIA")).toInt();
        const QVariant entry = find.eof() ? QVariant() : find.value(QStringLiteral("RESULT_ID_BAD_SERIES"));
        const QVariant typeName = find.eof() ? QVariant() : find.value(QStringLiteral("RESULT_TYPENAME"));
        find.close();
        // Counts rejected rows whether or not anything is saved for them, so a row with no batch
        // yet, or one whose entry is unchanged, still appears in the report.
        if (type > 0)
            ++r.ByType[type];
        const qint64 card = rows->FieldByName(QStringLiteral("ID_CARDS"))->AsLargeInt();
        // Saves only when the entry differs from the one on the row. With nothing found, entry
        // converts to 0: a row with ID_BS 0 is skipped, while one with ID_BS 15 is saved with a
        // NULL entry. Rows with no batch card have nowhere to record the result.
        if (card != 0 && entry.toLongLong() != rows->FieldByName(QStringLiteral("ID_BS"))->AsLargeInt()) {
            save.setParam(0, card);
            save.setParam(1, entry.toLongLong() == 0 ? QVariant() : entry);
            save.setParam(2, type);
            save.setParam(3, typeName);
            save.execute();
            // The procedure's first column tells what it did: 1 is counted as added, 2 as changed
            // and -1 as deleted. Another value, or no row at all, is not counted.
            const int result = save.eof() ? 0 : save.value(0).toInt();
            save.close();
            r.Added += result == 1 ? 1 : 0;
            r.Changed += result == 2 ? 1 : 0;
            r.Deleted += result == -1 ? 1 : 0;
            // Commit comes before the row is refreshed, since a read in another transaction can
            // see the new entry only once it is committed.
            write.commit();
            rows->Edit();
            FData->Rows()->SetRecord();
            rows->Post();
        }
        if (Progress) {
            Progress->setPosition(++done);
            if (r.Added + r.Changed + r.Deleted > 0)
                Progress->setAdvancedText(QStringLiteral("Добавлено: %1, Изменено: %2 Удалено: %3")
                                              .arg(r.Added)
                                              .arg(r.Changed)
                                              .arg(r.Deleted));
        }
        // Tested after the row is finished, so a stop request cannot leave a batch saved but its
        // row not refreshed.
        if (inInvoiceBadSeries::stopped(Progress)) {
            r.Stopped = true;
            break;
        }
    }
    if (write.inTransaction())
        write.commit();
    return r;
}

// With 3 rows of type 1 and 1 row of type 2 it gives two lines, joined by a carriage return. An
// empty result gives an empty string, which the caller takes as "nothing found". A type without a
// name still gets its line, with the name left blank.
QString TInInvoiceBadSeries::ScanReport(const TScanResult& Result, const QMap<int, QString>& TypeNames)
{
    QStringList lines;
    for (auto it = Result.ByType.cbegin(); it != Result.ByType.cend(); ++it)
        if (it.value() > 0)
            lines << TypeNames.value(it.key()) + QStringLiteral(", Всего : ") + QString::number(it.value())
                    + QStringLiteral(" позиций.");
    return lines.join(u'\r');
}

// Reads the bodies in id order and returns at the first whose semicolon-separated list matches, so
// a lower id wins when several match. The first bare "*" list is remembered on the way and used if
// the loop ends without a match. A blank Text returns 0 before any query is made.
qint64 TInInvoiceBadSeries::FindCertifierByTemplate(TFbDatabase* DB, const QString& Text, bool Analysis)
{
    if (Text.trimmed().isEmpty())
        return 0;
    TFbTransaction tr(DB);
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select id,certificate_templates,analize_templates,certificate_templates from certifiers order by id"));
    qint64 fallback = 0;
    for (q.execute(); !q.eof(); q.next()) {
        const QString templates = q.value(Analysis ? 2 : 1).toString();
        if (fallback == 0 && templates.trimmed() == u"*")
            fallback = q.value(0).toLongLong();
        if (!templates.trimmed().isEmpty() && StrInTemplate(templates, Text, false, u'*', u';'))
            return q.value(0).toLongLong();
    }
    return fallback;
}

// Handles the certificate and the analysis of a row through one table of settings, so both follow
// the same rules. A body is looked up only where it is empty, which keeps existing choices unless
// ClearFields is set. The result counts bodies, not rows: a row that gets both adds 2.
int TInInvoiceBadSeries::SetCertifiers(bool Sertif, bool Analize, bool ClearFields, IProgress* Progress)
{
    TClientDataSet* rows = FData->TaThis();
    const TInRowsWalk walk(rows);
    if (Progress)
        Progress->setMax(rows->RecordCount());
    int set = 0, done = 0;
    const struct
    {
        bool On;
        const char* Text;
        const char* Body;
        bool Analysis;
    } kinds[] = {{Sertif, "CERTIFICATE", "ID_CERTIFIERS", false}, {Analize, "ANALIZE", "ID_CERTIFIERS_ANALIZE", true}};
    for (rows->First(); !rows->Eof(); rows->Next()) {
        for (const auto& k : kinds) {
            const QString text = rows->FieldByName(QLatin1String(k.Text))->AsString();
            // A row without the text is left alone, so ClearFields does not wipe a body that could
            // not be looked up again.
            if (!k.On || text.isEmpty())
                continue;
            rows->Edit();
            TField* body = rows->FieldByName(QLatin1String(k.Body));
            // Clearing makes the test below see 0 and forces a new lookup. If no template matches,
            // the body stays empty.
            if (ClearFields)
                body->Clear();
            if (body->AsLargeInt() == 0) {
                if (const qint64 id = FindCertifierByTemplate(FData->DB(), text, k.Analysis); id != 0) {
                    body->SetValue(id);
                    ++set;
                }
            }
        }
        // Posts once after both kinds, so the two bodies of a row are stored together.
        inInvoiceBadSeries::post(rows);
        if (Progress) {
            Progress->setPosition(++done);
            Progress->setAdvancedText(QString::number(set));
        }
    }
    return set;
}

// Posts pending edits first, so the lookups use what the user has just typed. Rows are then found
// by their IDPRIMARY key, and a key that is no longer in the dataset is skipped and not counted as
// checked. Found counts the rows that received data, so it cannot exceed Checked.
TInInvoiceBadSeries::TCheckResult TInInvoiceBadSeries::CopyCertificates(qint64 IdOrgs, const QSet<int>& Selected)
{
    TCheckResult r;
    TClientDataSet* rows = FData->TaThis();
    inInvoiceBadSeries::post(rows);
    if (rows->IsEmpty())
        return r;
    QList<int> keys;
    // The current row's key is read here, before the Locate calls below move the dataset to other
    // rows.
    if (Selected.isEmpty())
        keys << rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    else
        keys = Selected.values();
    // QSet has no defined order; sorting makes the rows be processed in the same order each time.
    std::sort(keys.begin(), keys.end());
    const TInRowsWalk walk(rows);
    TFbTransaction tr(FData->DB());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    // Takes the latest invoice by date, then by number, that has a non-empty certificate. A NULL
    // series drops the series condition, so a row without one accepts any batch of the same goods.
    // "is distinct from" keeps the comparison true when :id_invoice is NULL, where "<>" would
    // reject every record.
    q.setSQL(QStringLiteral(
        "select first 1 c.certificate, c.shelf_life_certificate, c.date_certificate, c.date_producer_out, c.id_certifiers "
        "from cards c join in_invoices_rows r on r.id = c.id_in_invoices_rows join in_invoices i on i.id = r.id_in_invoices "
        "where r.id_goods = :id_goods and i.id_orgs = :id_orgs and i.id is distinct from :id_invoice "
        "and (cast(:seria as varchar(100)) is null or c.seria = :seria) and c.certificate is not null and c.certificate > '' "
        "order by i.date_doc desc, i.number_doc desc"));
    const qint64 invoice = FData->ActiveID();
    for (const int key : keys) {
        if (!rows->Locate(QStringLiteral("IDPRIMARY"), key))
            continue;
        ++r.Checked;
        q.setParam(QStringLiteral("id_goods"), inInvoiceBadSeries::idOf(rows, "ID_GOODS"));
        q.setParam(QStringLiteral("id_orgs"), IdOrgs);
        // An invoice not yet stored has id 0 and is bound as NULL, so no invoice is excluded.
        q.setParam(QStringLiteral("id_invoice"), invoice == 0 ? QVariant() : QVariant(invoice));
        q.setParam(QStringLiteral("seria"), inInvoiceBadSeries::textOf(rows, "SERIA"));
        q.execute();
        if (!q.eof()) {
            rows->Edit();
            // The names must stay in the order of the select list, because values are taken by
            // position: q.value(0) goes to CERTIFICATE and q.value(4) to ID_CERTIFIERS.
            const char* fields[] = {"CERTIFICATE", "SHELF_LIFE_CERTIFICATE", "DATE_CERTIFICATE", "DATE_PRODUCER_OUT",
                                    "ID_CERTIFIERS"};
            for (int i = 0; i < 5; ++i)
                rows->FieldByName(QLatin1String(fields[i]))->SetValue(q.value(i));
            rows->Post();
            ++r.Found;
        }
        q.close();
    }
    return r;
}

// Fills the FS fields of each row with the document and row where its series was found, taking the
// highest row id among the matches. CopySeriesAttributes later uses the row id stored here. A stop
// request ends the pass after the current row, and the count covers the rows handled so far.
int TInInvoiceBadSeries::SearchSeriesInEarlierIncomes(bool WithProducer, IProgress* Progress)
{
    TClientDataSet* rows = FData->TaThis();
    const TInRowsWalk walk(rows);
    TFbTransaction tr(FData->DB());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    // The series and the producer of a stored row are its batch card's.
    q.setSQL(QStringLiteral("select first 1 a.id,b.id as id_rows,a.date_doc,a.number_doc,a.id_storage,b.id_cards\r\n"
                            "from in_invoices a join in_invoices_rows b on a.id  = b.id_in_invoices\r\n"
                            "join cards c on c.id = b.id_cards\r\n"
                            "where b.id_goods = :id_goods and c.seria = :seria and b.id<> :id\r\n")
             + (WithProducer ? QStringLiteral("and c.id_producers = :id_producers\r\n") : QString())
             + QStringLiteral("order by  b.id desc"));
    if (Progress)
        Progress->setMax(rows->RecordCount());
    int found = 0, done = 0;
    const char* const repeat[] = {"FSID_DOC_DETAIL", "FSID_DOC", "FSNUMBER_DOC", "FSDATE_DOC"};
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const QString seria = rows->FieldByName(QStringLiteral("SERIA"))->AsString();
        // Without a series there is nothing to look for, so references left from a former search
        // are cleared; otherwise the attribute copy would still follow them.
        if (seria.isEmpty()) {
            rows->Edit();
            for (const char* f : repeat)
                rows->FieldByName(QLatin1String(f))->Clear();
            rows->Post();
        } else {
            q.setParam(QStringLiteral("id_goods"), inInvoiceBadSeries::idOf(rows, "ID_GOODS"));
            q.setParam(QStringLiteral("seria"), seria);
            // Keeps a stored row from finding itself.
            q.setParam(QStringLiteral("id"), rows->FieldByName(QStringLiteral("ID"))->AsLargeInt());
            // The parameter exists in the SQL only when WithProducer is true, so it is bound under
            // the same condition. A row without a producer then finds nothing, as NULL equals no
            // value.
            if (WithProducer)
                q.setParam(QStringLiteral("id_producers"), inInvoiceBadSeries::idOf(rows, "ID_PRODUCERS"));
            q.execute();
            if (!q.eof()) {
                rows->Edit();
                rows->FieldByName(QStringLiteral("FSID_DOC_DETAIL"))->SetValue(q.value(QStringLiteral("ID_ROWS")));
                rows->FieldByName(QStringLiteral("FSID_DOC"))->SetValue(q.value(QStringLiteral("ID")));
                bool ok = false;
                // FSNUMBER_DOC takes a whole number: " 125 " becomes 125, while "A-125" fails to
                // convert and is stored as NULL.
                const int number = q.value(QStringLiteral("NUMBER_DOC")).toString().trimmed().toInt(&ok);
                rows->FieldByName(QStringLiteral("FSNUMBER_DOC"))->SetValue(ok ? QVariant(number) : QVariant());
                rows->FieldByName(QStringLiteral("FSDATE_DOC"))->SetValue(q.value(QStringLiteral("DATE_DOC")));
                rows->Post();
                ++found;
            }
            q.close();
        }
        if (Progress)
            Progress->setPosition(++done);
        if (inInvoiceBadSeries::stopped(Progress))
            break;
    }
    return found;
}

// Follows FSID_DOC_DETAIL to the earlier row's batch card and fills in just the fields that are
// empty, so values already entered are kept. Rows with no reference are passed over.
void TInInvoiceBadSeries::CopySeriesAttributes(IProgress* Progress)
{
    TClientDataSet* rows = FData->TaThis();
    const TInRowsWalk walk(rows);
    TFbTransaction tr(FData->DB());
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select a.id,b.* from in_invoices_rows a join cards b on a.id_cards = b.id where a.id = :id"));
    if (Progress)
        Progress->setMax(rows->RecordCount());
    int done = 0;
    const char* const fields[] = {"ID_PRODUCERS", "CERTIFICATE", "ANALIZE", "ID_CERTIFIERS", "ID_CERTIFIERS_ANALIZE",
                                  "CUSTOMS_DECLARATION", "REG_NUMBER", "SHELF_LIFE", "SHELF_LIFE_CERTIFICATE",
                                  "DATE_CERTIFICATE"};
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const qint64 detail = rows->FieldByName(QStringLiteral("FSID_DOC_DETAIL"))->AsLargeInt();
        if (detail != 0) {
            q.setParam(0, detail);
            q.execute();
            if (!q.eof()) {
                rows->Edit();
                for (const char* f : fields) {
                    TField* field = rows->FieldByName(QLatin1String(f));
                    // For fields whose name starts with ID, 0 also counts as empty. ID_PRODUCERS
                    // at 0 is filled in, but a text field such as REG_NUMBER holding "0" is kept.
                    const bool empty = field->IsNull() || field->AsString().isEmpty()
                        || (f[0] == 'I' && f[1] == 'D' && field->AsLargeInt() == 0);
                    if (empty)
                        field->SetValue(q.value(QLatin1String(f)));
                }
                rows->Post();
            }
            q.close();
        }
        if (Progress)
            Progress->setPosition(++done);
    }
}

// Changes the row first and then, if it is stored, the database. A row with id 0 has no record to
// update, so its flag stays in the dataset and the returned notice tells the user when the block
// takes effect.
QString TInInvoiceBadSeries::ToggleBlock()
{
    TClientDataSet* rows = FData->TaThis();
    inInvoiceBadSeries::post(rows);
    TField* block = rows->FieldByName(QStringLiteral("BLOCKISENABLED"));
    rows->Edit();
    // Flips 0 to 1 and 1 to 0. Another value would not toggle, 2 giving -1, so the caller rules
    // those out beforehand.
    block->SetValue(1 - block->AsInteger());
    rows->Post();
    const qint64 id = rows->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // The field is read again after the post, so the test sees the new state: the notice appears
    // on blocking, and unblocking returns an empty string.
    if (id == 0)
        return block->AsInteger() == 1 ? QStringLiteral("Блокировка будет установлена после оприходования накладной") : QString();
    FData->Dm()->Goods().ChangeInInvoicesRowsBlock(id, -1, nullptr);
    return QString();
}
