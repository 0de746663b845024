/*
 * Fills and edits the in-memory rows and marks of an invoice and reads its stored parts from the
 * database. Marks hang on their row by IDPRIMARY, a key that unsaved rows have too, while ID is
 * the stored key and 0 means never saved. AddMarkFields defines the fields and installs a delete
 * hook, through which the other functions' mark deletions reach MarksDel. The fields must be
 * defined before CreateDataSets runs, and the datasets must be open before LoadMarks,
 * ReplaceRowMarks or DeleteCurrentRow work on them. Functions that change a row's marks in place
 * also rewrite its MARKS_COUNT.
 */
#include "invoices_in/InvoiceDataKit.h"

#include "invoices_in/InInvoiceRowsWalk.h"
#include "invoices_in/InvoiceMarksInterfaces.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QHash>
#include <QSet>

namespace invoicedata {

// ID_LOCAL numbers the marks by itself, so marks that have no ID yet can still be told apart.
void AddMarkFields(TClientDataSet* Marks, TClientDataSet* MarksDel, bool WithBuffer)
{
    Marks->AddField(QStringLiteral("IDPRIMARY"), ftInteger);
    Marks->AddField(QStringLiteral("ID"), ftLargeint);
    Marks->AddField(QStringLiteral("ID_INVOICES_ROWS"), ftLargeint);
    Marks->AddField(QStringLiteral("BARCODE"), ftString, 200);
    Marks->AddField(QStringLiteral("BOXNUMBER"), ftString, 100);
    Marks->AddField(QStringLiteral("SGTIN"), ftString, 50);
    Marks->AddField(QStringLiteral("SENT_TYPE"), ftSmallint);
    if (WithBuffer)
        Marks->AddField(QStringLiteral("ID_MARKS_BUFFER"), ftLargeint);
    Marks->AddField(QStringLiteral("GISMT_CHECKED"), ftSmallint);
    Marks->AddField(QStringLiteral("GISMT_CHECK_INFO"), ftString, 1000);
    Marks->AddField(QStringLiteral("ID_LOCAL"), ftAutoInc);
    MarksDel->AddField(QStringLiteral("ID"), ftLargeint);
    // The hook runs while the mark is still current, so its ID can be read. It keeps the MarksDel
    // pointer, which must therefore outlive deletions in Marks, and it takes the place of any
    // earlier BeforeDelete handler.
    Marks->BeforeDelete = [MarksDel](TDataSet* ds) {
        if (MarksDel->Active())
            MarksDel->AppendRecord({ds->FieldByName(QStringLiteral("ID"))->AsLargeInt()});
    };
}

// Works in three steps: note the row in RowsDel if it was stored, delete its marks, then delete
// the row itself.
void DeleteCurrentRow(TClientDataSet* Rows, TClientDataSet* RowsDel, TClientDataSet* Marks)
{
    if (Rows->IsEmpty())
        return;
    // Both keys are copied now, because after the final Delete the cursor stands on another row.
    const int idPrimary = Rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    const qint64 id = Rows->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // A row with ID 0 exists only in memory, so there is nothing to delete in the database later.
    if (id != 0) {
        RowsDel->Append();
        RowsDel->FieldByName(QStringLiteral("ID"))->SetValue(id);
        RowsDel->FieldByName(QStringLiteral("ID_CARDS"))->SetValue(Rows->FieldByName(QStringLiteral("ID_CARDS"))->Value());
        RowsDel->Post();
    }
    Marks->First();
    while (!Marks->Eof()) {
        if (Marks->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger() != idPrimary) {
            Marks->Next();
            continue;
        }
        // Delete brings the following mark under the cursor, so calling Next here would skip one.
        Marks->Delete();
    }
    Rows->Delete();
}

// Builds a map from stored row ID to IDPRIMARY, reads the marks in one query, attaches each
// through the map, and finally writes the totals to the rows. Rows must already hold the
// document's rows.
void LoadMarks(TClientDataSet* Rows, TClientDataSet* Marks, TClientDataSet* MarksDel, TFbDatabase* DB,
               const invoicesave::TInvoiceTables& Tables, qint64 DocId)
{
    // Marks goes first, so that anything its emptying might list in MarksDel is wiped by the next
    // call.
    Marks->EmptyDataSet();
    MarksDel->EmptyDataSet();
    // A new document has no stored marks; the rows and their MARKS_COUNT stay as they are.
    if (DocId == 0)
        return;
    QHash<qint64, int> rowKeys;
    for (Rows->First(); !Rows->Eof(); Rows->Next())
        rowKeys.insert(Rows->FieldByName(QStringLiteral("ID"))->AsLargeInt(), Rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
    Rows->First();
    TFbTransaction tr(DB);
    tr.setParams(false, false, false);
    TFbQuery q(&tr);
    // The link column is named after the rows table: a table invoices_rows gives id_invoices_rows.
    // Names cannot be bound as parameters, so they go into the text, and only the document's id is
    // bound.
    const QString rowColumn = QStringLiteral("id_") + Tables.Table("_rows");
    q.setSQL(QStringLiteral("select m.id,m.%1,m.barcode,m.boxnumber,m.sgtin,m.sent_type from %2 m join %3 r on r.id = m.%1 "
                            "where r.%4 = :id order by m.id")
                 .arg(rowColumn, Tables.Table("_marks"), Tables.Table("_rows"), QStringLiteral("id_") + Tables.Table("")));
    q.setParam(0, DocId);
    QHash<int, int> counts;
    for (q.execute(); !q.eof(); q.next()) {
        // Column 1 is the stored row's ID; value() gives key 0 if Rows does not hold that row.
        const int key = rowKeys.value(q.value(1).toLongLong());
        Marks->Append();
        Marks->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(key);
        Marks->FieldByName(QStringLiteral("ID"))->SetValue(q.value(0));
        Marks->FieldByName(QStringLiteral("ID_INVOICES_ROWS"))->SetValue(q.value(1));
        Marks->FieldByName(QStringLiteral("BARCODE"))->SetValue(q.value(2));
        Marks->FieldByName(QStringLiteral("BOXNUMBER"))->SetValue(q.value(3));
        Marks->FieldByName(QStringLiteral("SGTIN"))->SetValue(q.value(4));
        Marks->FieldByName(QStringLiteral("SENT_TYPE"))->SetValue(q.value(5));
        Marks->Post();
        ++counts[key];
    }
    const TControlsOff off(Rows);
    // Every row is written, also those without marks, since value() gives 0 for a missing key.
    // Marks with keys 1, 1 and 3 give rows 1, 2 and 3 the counts 2, 0 and 1.
    for (Rows->First(); !Rows->Eof(); Rows->Next()) {
        Rows->Edit();
        Rows->FieldByName(QStringLiteral("MARKS_COUNT"))->SetValue(counts.value(Rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger()));
        Rows->Post();
    }
    Rows->First();
}

namespace {

// An empty text is stored as null, not as an empty string.
void setOrClearMarkText(TField* Field, const QString& Value)
{
    if (Value.isEmpty())
        Field->Clear();
    else
        Field->SetValue(Value);
}

// Marks must already be in edit or append state; the caller posts.
void setEditedMark(TDataSet* Marks, const TEditedMark& m)
{
    setOrClearMarkText(Marks->FieldByName(QStringLiteral("BARCODE")), m.Barcode);
    setOrClearMarkText(Marks->FieldByName(QStringLiteral("BOXNUMBER")), m.BoxNumber);
    setOrClearMarkText(Marks->FieldByName(QStringLiteral("SGTIN")), m.Sgtin);
    Marks->FieldByName(QStringLiteral("SENT_TYPE"))->SetValue(m.SentType);
}

} // namespace

void ClearAllMarks(TClientDataSet* Rows, TClientDataSet* Marks)
{
    {
        const TControlsOff marksOff(Marks);
        // Deleting from the end, one by one, lets the hook see each mark.
        for (Marks->Last(); !Marks->IsEmpty(); Marks->Last())
            Marks->Delete();
    }
    if (!Rows->Active())
        return;
    const TInRowsWalk walk(Rows, true);
    TField* count = Rows->FieldByName(QStringLiteral("MARKS_COUNT"));
    for (Rows->First(); !Rows->Eof(); Rows->Next()) {
        // Rows already at 0 are left untouched, but a null count is still turned into 0.
        if (count->AsInteger() == 0 && !count->IsNull())
            continue;
        Rows->Edit();
        count->SetValue(0);
        Rows->Post();
    }
}

// Matches the editor's marks to the row's by stored ID: matches are updated, the others deleted,
// and the rest of Edited appended. If the row holds 11, 12 and an unsaved mark, and Edited holds
// 12 and a new one, then 11 and the unsaved mark go, 12 is updated, the new one is appended and
// MARKS_COUNT becomes 2.
bool ReplaceRowMarks(TClientDataSet* Rows, TClientDataSet* Marks, int IDPRIMARY, const QList<TEditedMark>& Edited,
                     bool CountIsQuantity)
{
    // A pending edit is posted before Locate moves the cursor. A closed dataset is in neither
    // state and is turned away by the next check.
    if (Rows->State() == dsEdit || Rows->State() == dsInsert)
        Rows->Post();
    if (!Rows->Active() || !Rows->Locate(QStringLiteral("IDPRIMARY"), IDPRIMARY))
        return false;
    // The pointers lead into Edited, which stays unchanged during the call.
    QHash<qint64, const TEditedMark*> edited;
    for (const TEditedMark& m : Edited)
        if (m.ID != 0)
            edited.insert(m.ID, &m);
    QSet<qint64> kept;
    {
        const TControlsOff off(Marks);
        // The row's marks that the editor no longer holds go (and reach the deleted marks); a
        // mark never saved comes back from the editor as a new one.
        for (Marks->First(); !Marks->Eof();) {
            if (Marks->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger() != IDPRIMARY) {
                Marks->Next();
                continue;
            }
            const qint64 id = Marks->FieldByName(QStringLiteral("ID"))->AsLargeInt();
            const TEditedMark* m = edited.value(id);
            // Unsaved marks all share ID 0 and cannot be matched, so they are dropped here and
            // appended again below.
            if (id == 0 || !m) {
                Marks->Delete();
                continue;
            }
            Marks->Edit();
            setEditedMark(Marks, *m);
            Marks->Post();
            kept.insert(id);
            Marks->Next();
        }
        for (const TEditedMark& m : Edited) {
            if (m.ID != 0 && kept.contains(m.ID))
                continue;
            Marks->Append();
            Marks->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(IDPRIMARY);
            // A new mark's ID stays unset, which reads as 0 elsewhere.
            if (m.ID != 0)
                Marks->FieldByName(QStringLiteral("ID"))->SetValue(m.ID);
            setEditedMark(Marks, m);
            Marks->Post();
        }
    }
    const TControlsOff off(Rows);
    // Only Marks has moved since Locate, so Rows still stands on the edited row.
    Rows->Edit();
    Rows->FieldByName(QStringLiteral("MARKS_COUNT"))->SetValue(int(Edited.size()));
    if (CountIsQuantity) {
        Rows->FieldByName(QStringLiteral("QUANTITY"))->SetValue(qint64(Edited.size()));
        Rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->Clear();
    }
    Rows->Post();
    return true;
}

// The fields must be defined beforehand, and whatever records the datasets held are lost.
void CreateDataSets(std::initializer_list<TClientDataSet*> Sets)
{
    for (TClientDataSet* ds : Sets) {
        ds->Close();
        ds->CreateDataSet();
        ds->SetLogChanges(false);
    }
}

// The number is compared as text, hence QString::number. Without an order clause, it is open which
// of several matching documents is returned.
qint64 FindStored(TDM& Dm, const invoicesave::TInvoiceTables& Tables, const QDate& Date, qint64 Number,
                  qint64 Storage, qint64 Reason)
{
    QString sql = QStringLiteral("select first 1 ID from ") + Tables.Table("")
                  + QStringLiteral(" where date_doc = :dt   and number_doc = :num   and id_storage = :id_storage");
    QVariantList params{Date, QString::number(Number), Storage};
    // The condition and its parameter are added together, keeping both in the same order: Reason 0
    // binds three values, Reason 7 binds four.
    if (Reason != 0) {
        sql += QStringLiteral("   and id_doc_reasons = :id_doc_reasons");
        params << Reason;
    }
    return Dm.QueryValue(sql, params).toLongLong();
}

// The caller owns the transaction. If a field id occurs twice, the value read last stays.
QMap<qint64, QString> LoadAdvValues(TFbTransaction& tr, const invoicesave::TInvoiceTables& Tables, qint64 DocId)
{
    QMap<qint64, QString> values;
    TFbQuery adv(&tr);
    adv.setSQL(QStringLiteral("select a.id_%1,a.fvalue from %2 a where a.id_%3 = :id")
                   .arg(Tables.Table("_adv_names"), Tables.Table("_adv_values"), Tables.Table("")));
    adv.setParam(0, DocId);
    for (adv.execute(); !adv.eof(); adv.next())
        values.insert(adv.value(0).toLongLong(), adv.value(1).toString());
    return values;
}

} // namespace invoicedata
