/*
 * Finds barcodes on incoming invoices that differ from the producers' book, keeps them in a client
 * dataset for marking and deleting, and writes what is left back to the book. The list has to be
 * created first, as the other functions work on its fields. Collecting loads the book into a hash
 * and walks the invoice rows sorted by barcode and newest date, so one pass yields at most one row
 * for each barcode. The marks live in the isselected field and steer only the deletion: storing
 * writes marked and unmarked rows alike.
 */
#include "import/ProducersBarcodesCheck.h"

#include "core/Progress.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/ClientDataSet.h"

#include <QHash>

namespace {

// A null id in the book is held as 0. The names stay variants, so the null that a left join gives
// for missing goods or a missing producer is kept as null.
struct TBookBarcode
{
    qint64 IDGoods = 0;
    qint64 IDProducers = 0;
    QVariant Name;
    QVariant NameProducer;
};

// The first row of each barcode of the book, with the names of its goods and producer.
QHash<QString, TBookBarcode> readBookBarcodes(TFbTransaction& Tr)
{
    QHash<QString, TBookBarcode> book;
    TFbQuery q(&Tr);
    q.setSQL(QStringLiteral("select b.barcode, b.id_goods, b.id_producers, g.name, p.name from producers_barcodes b "
                            "left join goods g on g.id = b.id_goods left join producers p on p.id = b.id_producers "
                            "where b.barcode is not null order by b.id"));
    // The first row is current after execute.
    for (q.execute(); !q.eof(); q.next()) {
        const QString barcode = q.value(0).toString();
        // QHash::insert replaces an existing value, so without this test the last row would win.
        // With rows 3 and 8 for one barcode, row 3 is kept.
        if (!book.contains(barcode))
            book.insert(barcode, {q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3), q.value(4)});
    }
    return book;
}

// Accepts only the characters 0 to 9; digits of other scripts do not count, and an empty string is
// refused.
bool isAllDigits(const QString& S)
{
    if (S.isEmpty())
        return false;
    for (QChar c : S) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

TField* selectedField(TClientDataSet* List) { return List->FieldByName(QStringLiteral("isselected")); }

// Walks every row with the display frozen and returns to the row it started from.
void walkRows(TClientDataSet* List, const std::function<void()>& Body)
{
    if (!List->Active() || List->IsEmpty())
        return;
    const TBookmark mark = List->GetBookmark();
    List->DisableControls();
    try {
        // Next follows directly, so Body has to leave the cursor on the row it was given and must
        // not delete it.
        for (List->First(); !List->Eof(); List->Next())
            Body();
    } catch (...) {
        // The controls are enabled again before the exception goes on; the cursor is left where
        // the walk broke off.
        List->EnableControls();
        throw;
    }
    if (List->BookmarkValid(mark))
        List->GotoBookmark(mark);
    List->EnableControls();
}

// Writes the mark of the current row. A row that already has the value is not edited, so marking
// the whole list posts only the rows that change.
void setSelected(TClientDataSet* List, int Value)
{
    TField* f = selectedField(List);
    if (f->AsInteger() == Value)
        return;
    List->Edit();
    f->SetAsInteger(Value);
    List->Post();
}

} // namespace

void CreateBarcodesCheckList(TClientDataSet* List)
{
    List->Close();
    // On a second call the list still has the index of the first. It is deselected, then deleted,
    // before the field it is built on is cleared.
    if (List->GetIndexNames().contains(QStringLiteral("barcode"), Qt::CaseInsensitive)) {
        List->SetIndexName(QString());
        List->DeleteIndex(QStringLiteral("barcode"));
    }
    List->ClearFields();
    List->FieldDefs().Clear();
    List->AddField(QStringLiteral("barcode"), ftString, 30);
    List->AddField(QStringLiteral("name"), ftString, 350);
    List->AddField(QStringLiteral("name_producer"), ftString, 350);
    List->AddField(QStringLiteral("id_goods"), ftLargeint);
    List->AddField(QStringLiteral("id_producers"), ftLargeint);
    List->AddField(QStringLiteral("date_doc"), ftDate);
    List->AddField(QStringLiteral("number_doc"), ftString, 50);
    List->AddField(QStringLiteral("id_storage"), ftLargeint);
    List->AddField(QStringLiteral("name_storage"), ftString, 350);
    // The four "_curr" fields hold what the book has now; they stay unset for a barcode the book
    // does not know.
    List->AddField(QStringLiteral("id_goods_curr"), ftLargeint);
    List->AddField(QStringLiteral("id_producers_curr"), ftLargeint);
    List->AddField(QStringLiteral("name_curr"), ftString, 350);
    List->AddField(QStringLiteral("name_producer_curr"), ftString, 350);
    List->AddField(QStringLiteral("isselected"), ftSmallint);
    List->CreateDataSet();
    // The rows are ordered by barcode alone, so changing a mark does not move a row during a walk.
    List->AddIndex(QStringLiteral("barcode"), QStringLiteral("barcode"));
    List->SetIndexName(QStringLiteral("barcode"));
}

int CollectBarcodesFromInvoices(TFbDatabase* DB, TClientDataSet* List, const QDate& FromDate, const QString& Prefix,
                                IProgress* Progress)
{
    TFbTransaction tr(DB);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    const QHash<QString, TBookBarcode> book = readBookBarcodes(tr);
    TFbQuery q(&tr);
    QString sql = QStringLiteral(
        "select a.date_doc,a.number_doc,a.id_storage,c.barcode,b.id_goods,c.id_producers,"
        " (select name from orgs where id = a.id_storage) as name_storage,"
        " (select name from goods where id = b.id_goods) as name,"
        " (select name from producers where id = c.id_producers) as name_producer"
        " from in_invoices a"
        " join in_invoices_rows b on a.id = b.id_in_invoices"
        " join cards c on b.id_cards = c.id"
        " where c.id_producers is not null"
        " and c.barcode is not null and char_length(c.barcode) >= 12");
    // The prefix is bound, and "starting with" takes its characters literally.
    if (!Prefix.isEmpty())
        sql += QStringLiteral(" and c.barcode not starting with :prefix");
    if (FromDate.isValid())
        sql += QStringLiteral(" and a.date_doc>=:p_date_doc");
    // The loop below depends on this order: equal barcodes stand together, and the first of each
    // group is from the newest invoice.
    sql += QStringLiteral(" order by c.barcode,a.date_doc desc");
    q.setSQL(sql);
    // These conditions must match those that added the placeholders above, or a parameter would be
    // set that the query does not have.
    if (!Prefix.isEmpty())
        q.setParam(QStringLiteral("prefix"), Prefix);
    if (FromDate.isValid())
        q.setParam(QStringLiteral("p_date_doc"), FromDate);
    int source = 0, added = 0;
    QString previous;
    // Tells the very first row from a repeat, since "previous" is still empty then.
    bool first = true;
    List->DisableControls();
    try {
        for (q.execute(); !q.eof(); q.next()) {
            ++source;
            // The counter includes repeated barcodes. A stop request is looked at only here, so it
            // takes effect at the next multiple of 1000 rows.
            if (Progress && source % 1000 == 0) {
                Progress->setAdvancedText(QStringLiteral("Найдено: %1, добавлено: %2").arg(source).arg(added));
                if (Progress->stopRequested())
                    break;
            }
            const QString barcode = q.value(QStringLiteral("barcode")).toString();
            // Repeats are dropped before the book is consulted, so only the newest invoice
            // decides. If it has goods 5, as the book does, nothing is added even when an older
            // invoice has goods 7 for the same barcode.
            if (!first && barcode == previous)
                continue;
            first = false;
            previous = barcode;
            const qint64 goods = q.value(QStringLiteral("id_goods")).toLongLong();
            const qint64 producer = q.value(QStringLiteral("id_producers")).toLongLong();
            const auto held = book.constFind(barcode);
            // Both goods and producer must agree for the barcode to be left out; a difference in
            // one of them is enough to list it.
            if (held != book.constEnd() && held->IDGoods == goods && held->IDProducers == producer)
                continue;
            List->Append();
            List->FieldByName(QStringLiteral("barcode"))->SetAsString(barcode);
            List->FieldByName(QStringLiteral("name"))->SetAsVariant(q.value(QStringLiteral("name")));
            List->FieldByName(QStringLiteral("name_producer"))->SetAsVariant(q.value(QStringLiteral("name_producer")));
            List->FieldByName(QStringLiteral("id_goods"))->SetAsVariant(q.value(QStringLiteral("id_goods")));
            List->FieldByName(QStringLiteral("id_producers"))->SetAsVariant(q.value(QStringLiteral("id_producers")));
            List->FieldByName(QStringLiteral("date_doc"))->SetAsVariant(q.value(QStringLiteral("date_doc")));
            List->FieldByName(QStringLiteral("number_doc"))->SetAsVariant(q.value(QStringLiteral("number_doc")));
            List->FieldByName(QStringLiteral("id_storage"))->SetAsVariant(q.value(QStringLiteral("id_storage")));
            List->FieldByName(QStringLiteral("name_storage"))->SetAsVariant(q.value(QStringLiteral("name_storage")));
            // Filled only for a known barcode, which lets a reader of the list tell a changed
            // barcode from a new one.
            if (held != book.constEnd()) {
                List->FieldByName(QStringLiteral("id_goods_curr"))->SetAsLargeInt(held->IDGoods);
                List->FieldByName(QStringLiteral("id_producers_curr"))->SetAsLargeInt(held->IDProducers);
                List->FieldByName(QStringLiteral("name_curr"))->SetAsVariant(held->Name);
                List->FieldByName(QStringLiteral("name_producer_curr"))->SetAsVariant(held->NameProducer);
            }
            List->FieldByName(QStringLiteral("isselected"))->SetAsInteger(0);
            List->Post();
            ++added;
        }
    } catch (...) {
        List->EnableControls();
        throw;
    }
    List->EnableControls();
    // A stopped collection comes through here too, so its rows stay in the list and are counted in
    // the result.
    scope.commit();
    List->First();
    return added;
}

int StoreBarcodesCheckList(TFbDatabase* DB, TClientDataSet* List, IProgress* Progress,
                           const std::function<void(int RowsDone)>& AfterCommit)
{
    if (!List->Active())
        return 0;
    TFbTransaction tr(DB);
    tr.setParams(true, false, true);
    TFbQuery find(&tr), update(&tr), insert(&tr);
    find.setSQL(QStringLiteral("select id,id_goods,id_producers from producers_barcodes where barcode = :barcode"));
    // The update goes by barcode, so when the book has several rows of one barcode, all of them
    // receive the new pair.
    update.setSQL(QStringLiteral("update producers_barcodes set id_goods = :id_goods, id_producers = :id_producers "
                                 "where barcode = :barcode"));
    insert.setSQL(QStringLiteral("insert into producers_barcodes (id_goods,id_producers,barcode) "
                                 "values (:id_goods,:id_producers,:barcode)"));
    const TBookmark mark = List->GetBookmark();
    int done = 0;
    // The callback runs after the commit, so the rows it is told about are already stored.
    const auto commit = [&] {
        tr.commit();
        if (AfterCommit)
            AfterCommit(done);
    };
    List->DisableControls();
    try {
        if (Progress)
            Progress->setMax(List->RecordCount());
        tr.start();
        for (List->First(); !List->Eof(); List->Next()) {
            if (Progress && Progress->stopRequested())
                break;
            // A commit ends the transaction and the next one starts only when another row follows.
            // With 250 rows the commits come after 100, 200 and 250; with exactly 100 there is
            // one, and the check after the loop finds nothing open.
            if (!tr.inTransaction())
                tr.start();
            const QString barcode = List->FieldByName(QStringLiteral("barcode"))->AsString();
            const QVariant goods = List->FieldByName(QStringLiteral("id_goods"))->AsVariant();
            const QVariant producer = List->FieldByName(QStringLiteral("id_producers"))->AsVariant();
            find.setParam(QStringLiteral("barcode"), barcode);
            find.execute();
            const bool held = !find.eof();
            // The values are read before the query is closed. A row equal to the book's is not
            // written, yet it still counts as done.
            const bool same = held && find.value(1).toLongLong() == goods.toLongLong()
                              && find.value(2).toLongLong() == producer.toLongLong();
            find.close();
            if (!same) {
                TFbQuery& q = held ? update : insert;
                q.setParam(QStringLiteral("id_goods"), goods);
                q.setParam(QStringLiteral("id_producers"), producer);
                q.setParam(QStringLiteral("barcode"), barcode);
                q.execute();
            }
            ++done;
            if (Progress)
                Progress->setPosition(done);
            if (done % 100 == 0)
                commit();
        }
        if (tr.inTransaction())
            commit();
    } catch (...) {
        // Only the rows since the last commit are lost: a failure at row 230 leaves the first 200
        // in the book.
        if (tr.inTransaction())
            tr.rollback();
        List->EnableControls();
        throw;
    }
    if (List->BookmarkValid(mark))
        List->GotoBookmark(mark);
    List->EnableControls();
    return done;
}

void ToggleBarcodeSelection(TClientDataSet* List)
{
    if (!List->Active() || List->IsEmpty())
        return;
    setSelected(List, selectedField(List)->AsInteger() != 0 ? 0 : 1);
}

void SetAllBarcodeSelections(TClientDataSet* List, int Value)
{
    walkRows(List, [&] { setSelected(List, Value); });
}

void InvertBarcodeSelections(TClientDataSet* List)
{
    walkRows(List, [&] { setSelected(List, selectedField(List)->AsInteger() != 0 ? 0 : 1); });
}

// Adds marks without clearing any: a row with letters in its barcode keeps the mark it had. The
// count includes rows that were marked before.
int SelectDigitBarcodes(TClientDataSet* List)
{
    int selected = 0;
    walkRows(List, [&] {
        if (isAllDigits(List->FieldByName(QStringLiteral("barcode"))->AsString())) {
            setSelected(List, 1);
            ++selected;
        }
    });
    return selected;
}

int SelectedBarcodesCount(TClientDataSet* List)
{
    int count = 0;
    if (!List->Active())
        return 0;
    TField* f = selectedField(List);
    for (int row = 0; row < List->RowCount(); ++row) {
        // The scope gives the field access to the row by number, so the count needs no First or
        // Next and no bookmark.
        TDataSet::TRowScope scope(List, row);
        if (f->AsInteger() != 0)
            ++count;
    }
    return count;
}

int DeleteSelectedBarcodes(TClientDataSet* List)
{
    if (!List->Active() || List->IsEmpty())
        return 0;
    // With nothing marked, the row under the cursor is the one removed, and the result is 1.
    if (SelectedBarcodesCount(List) == 0) {
        List->Delete();
        return 1;
    }
    int deleted = 0;
    List->DisableControls();
    try {
        List->First();
        // Delete brings the following row under the cursor, so Next is called only for a row that
        // stays. Calling it after a deletion too would pass over the second of two marked
        // neighbours.
        while (!List->Eof()) {
            if (selectedField(List)->AsInteger() != 0) {
                List->Delete();
                ++deleted;
            } else {
                List->Next();
            }
        }
    } catch (...) {
        List->EnableControls();
        throw;
    }
    // The starting row may be among the deleted ones, so the cursor goes to the first row instead
    // of back.
    List->First();
    List->EnableControls();
    return deleted;
}
