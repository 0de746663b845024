/*
 * Carries out the shared steps of saving an invoice: checks before the save, then the header,
 * additional values and marks, then balances and messages. The writing functions take their
 * queries from the caller's TSaveStatements, so they work on its one transaction, which is neither
 * committed nor rolled back here. Table and key column names are derived from TInvoiceTables,
 * which lets one code path serve both document kinds. Marks are compared with their stored state
 * and only differences are written. A stop by the user leaves as an exception, while the checks
 * return their refusal as text.
 */
#include "invoices_in/InvoiceSaveKit.h"

#include "invoices_in/InInvoiceColumns.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitStock.h"
#include "platform/dataset/ClientDataSet.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimer>

namespace invoicesave {

QStringList ColumnNames(const QList<TInColumn>& Columns)
{
    QStringList names;
    for (const TInColumn& c : Columns)
        names << c.Column;
    return names;
}

void BindColumns(TFbQuery& q, const QList<TInColumn>& Columns, TClientDataSet* Rows, const QVariant& Owner)
{
    // Binding goes by column name, so the statement needs a parameter named like each column, as
    // insertReturning and updateDistinct produce. The :ID of updateDistinct is not among them
    // unless listed, and the caller sets it.
    for (const TInColumn& c : Columns) {
        QVariant v;
        if (c.Field.isEmpty())
            v = c.Column.endsWith(QStringLiteral("_MANUAL"), Qt::CaseInsensitive) ? QVariant(1) : Owner;
        else
            v = InColumnValue(Rows->FieldByName(c.Field)->Value(), c.Null);
        q.setParam(c.Column, v);
    }
}

QString RunChecks(TClientDataSet* Rows, const std::function<QString()>& Refusal)
{
    Rows->DisableControls();
    QString refusal;
    try {
        refusal = Refusal();
    } catch (const std::exception& e) {
        // Turning the error into text lets the code below still run: without EnableControls the
        // controls of Rows would stay off after a failed check.
        refusal = ExceptionMessage(e);
    }
    if (Rows->Active())
        Rows->First();
    Rows->EnableControls();
    return refusal;
}

QString UpdateBalancesAfterSave(TDM* dm, const QList<qint64>& InInvoices, const QList<qint64>& OutInvoices)
{
    if (dm->Stock().SetGoodsBalances(InInvoices, OutInvoices, true, nullptr))
        return {};
    // The document itself counts as saved at this point, so a failed balance change yields only a
    // text. The timer is started where there is one, and the text is returned either way.
    if (dm->TimerSetGoodsBalances())
        dm->TimerSetGoodsBalances()->start();
    return QStringLiteral("Не все остатки удалось изменить в реестрах остатков. Они изменятся позже.");
}

void AddMessage(QString& MSGResult, const QString& Line)
{
    // The line break goes in front of a line and only after existing text: "A" and then "B" give
    // "A\r\nB", with no break at either end. An empty Line leaves the text as it was, so results
    // such as that of UpdateBalancesAfterSave can be passed on untested.
    if (!Line.isEmpty())
        MSGResult += (MSGResult.isEmpty() ? QString() : QStringLiteral("\r\n")) + Line;
}

void SaveAdvValues(TSaveStatements& st, const TInvoiceTables& Tables, qint64 DocId, const QMap<qint64, QString>& Values)
{
    // With Kind "in" the names come out as in_invoices_adv_names and in_invoices_adv_values, and
    // the key columns as id_in_invoices_adv_names and id_in_invoices. The schema has to follow
    // this pattern.
    const QString names = Tables.Table("_adv_names");
    const QString values = Tables.Table("_adv_values");
    const QString nameColumn = QStringLiteral("id_") + names;
    const QString docColumn = QStringLiteral("id_") + Tables.Table("");
    QList<qint64> enabled;
    TFbQuery& qn = st(QStringLiteral("select id from %1 where coalesce(isenabled, 1) <> 0").arg(names));
    for (qn.execute(); !qn.eof(); qn.next())
        enabled << qn.value(0).toLongLong();
    qn.close();
    // Maps a name's id to the id and text of its value row. Should a name have two rows, the one
    // read last replaces the other here, and only that one is updated or deleted below.
    QHash<qint64, QPair<qint64, QString>> stored;
    TFbQuery& qv = st(QStringLiteral("select id,%1,fvalue from %2 where %3 = :id").arg(nameColumn, values, docColumn));
    qv.setParam(0, DocId);
    for (qv.execute(); !qv.eof(); qv.next())
        stored.insert(qv.value(1).toLongLong(), {qv.value(0).toLongLong(), qv.value(2).toString()});
    qv.close();
    // Only enabled names are visited, so stored values of disabled ones stay untouched. A name
    // absent from Values reads as an empty text, which deletes its stored row: callers must pass
    // the full set of values, not just the changed ones.
    for (qint64 name : enabled) {
        const QString value = Values.value(name);
        const auto it = stored.constFind(name);
        if (value.isEmpty() && it != stored.constEnd()) {
            TFbQuery& q = st(QStringLiteral("delete from %1 where id = :id").arg(values));
            q.setParam(0, it->first);
            q.execute();
        } else if (!value.isEmpty() && it != stored.constEnd()) {
            // The "is distinct from" condition keeps an unchanged value from being written and,
            // unlike <>, also matches a stored null.
            TFbQuery& q = st(QStringLiteral("update %1 set fvalue = :fvalue where id = :id and fvalue is distinct from :fvalue").arg(values));
            q.setParam(QStringLiteral("fvalue"), value);
            q.setParam(QStringLiteral("id"), it->first);
            q.execute();
        } else if (!value.isEmpty()) {
            TFbQuery& q = st(QStringLiteral("insert into %1 (%2,%3,fvalue) values (:%2,:%3,:fvalue)").arg(values, nameColumn, docColumn));
            q.setParam(nameColumn, name);
            q.setParam(docColumn, DocId);
            q.setParam(QStringLiteral("fvalue"), value);
            q.execute();
        }
    }
}

QHash<int, QList<TBookmark>> MarksByRow(TClientDataSet* Marks)
{
    QHash<int, QList<TBookmark>> byRow;
    // The walk leaves the cursor of Marks at the end. Marks of one row keep the dataset's order in
    // their list, which is the order SaveRowMarks later writes them in.
    for (Marks->First(); !Marks->Eof(); Marks->Next())
        byRow[Marks->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger()].append(Marks->GetBookmark());
    return byRow;
}

namespace {

TStoredMark storedMarkOf(TFbQuery& q)
{
    auto nullIfEmpty = [](const QVariant& v) { return InColumnValue(v, TInNull::WhenEmpty); };
    return {nullIfEmpty(q.value(QStringLiteral("BARCODE"))), nullIfEmpty(q.value(QStringLiteral("SGTIN"))),
            nullIfEmpty(q.value(QStringLiteral("BOXNUMBER"))), nullIfEmpty(q.value(QStringLiteral("SENT_TYPE")))};
}

} // namespace

QHash<qint64, QHash<qint64, TStoredMark>> StoredMarks(TSaveStatements& st, const TInvoiceTables& Tables, qint64 DocId)
{
    // For Kind "in" this joins in_invoices_marks to in_invoices_rows by id_in_invoices_rows. A row
    // without marks gets no entry, so a caller has to tell that apart from a null Stored, which
    // makes SaveRowMarks query the row again.
    QHash<qint64, QHash<qint64, TStoredMark>> byRow;
    const QString rowColumn = QStringLiteral("id_") + Tables.Table("_rows");
    TFbQuery& q = st(QStringLiteral("select m.id,m.%1,m.barcode,m.sgtin,m.boxnumber,m.sent_type from %2 m join %3 r on r.id = m.%1 "
                                    "where r.%4 = :id")
                         .arg(rowColumn, Tables.Table("_marks"), Tables.Table("_rows"), QStringLiteral("id_") + Tables.Table("")));
    q.setParam(0, DocId);
    for (q.execute(); !q.eof(); q.next())
        byRow[q.value(1).toLongLong()].insert(q.value(0).toLongLong(), storedMarkOf(q));
    q.close();
    return byRow;
}

void SaveRowMarks(TSaveStatements& st, const TInvoiceTables& Tables, TClientDataSet* Marks,
                  const QList<TBookmark>& RowMarks, const TRowMarksSave& Row, QHash<int, qint64>& NewMarkIds)
{
    const QString table = Tables.Table("_marks");
    const QString rowColumn = QStringLiteral("id_") + Tables.Table("_rows");
    auto nullIfEmpty = [](const QVariant& v) { return InColumnValue(v, TInNull::WhenEmpty); };
    QHash<qint64, TStoredMark> stored;
    // The stored state comes from the caller's map if given, else from a query for this row. A new
    // row without a map skips the query and starts empty, so each of its marks is inserted.
    if (Row.Stored) {
        stored = *Row.Stored;
    } else if (!Row.NewRow) {
        TFbQuery& q = st(QStringLiteral("select a.*,cast(0 as integer) as tagvalue from %1 a where %2 =:ID").arg(table, rowColumn));
        q.setParam(0, Row.RowId);
        for (q.execute(); !q.eof(); q.next())
            stored.insert(q.value(QStringLiteral("ID")).toLongLong(), storedMarkOf(q));
        q.close();
    }
    QSet<qint64> kept;
    for (const TBookmark& mark : RowMarks) {
        // The field reads below and OnMark depend on this cursor position, so nothing in between
        // may move Marks.
        Marks->GotoBookmark(mark);
        auto mf = [&](const char* f) { return nullIfEmpty(Marks->FieldByName(QLatin1String(f))->Value()); };
        const TStoredMark now{mf("BARCODE"), mf("SGTIN"), mf("BOXNUMBER"), mf("SENT_TYPE")};
        qint64 markId = Marks->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        const auto bind = [&](TFbQuery& q) {
            q.setParam(rowColumn, Row.RowId);
            q.setParam(QStringLiteral("barcode"), now.Barcode);
            q.setParam(QStringLiteral("sgtin"), now.Sgtin);
            q.setParam(QStringLiteral("boxnumber"), now.Box);
            q.setParam(QStringLiteral("sent_type"), now.SentType);
        };
        const auto it = stored.constFind(markId);
        // An ID of 0 marks a record not yet in the database. A match goes into kept even if
        // nothing differs, otherwise the deletion at the end would remove an unchanged mark.
        if (markId != 0 && it != stored.constEnd()) {
            kept.insert(markId);
            // Values are compared as text, so an integer 1 equals "1" whatever types the query and
            // the dataset deliver. Null is tested separately because its text is empty as well.
            const auto differs = [](const QVariant& a, const QVariant& b) {
                return a.isNull() != b.isNull() || a.toString() != b.toString();
            };
            if (differs(it->Barcode, now.Barcode) || differs(it->Sgtin, now.Sgtin) || differs(it->Box, now.Box)
                || differs(it->SentType, now.SentType)) {
                TFbQuery& q = st(QStringLiteral("update %1 set %2 = :%2,barcode = :barcode,sgtin = :sgtin,boxnumber = :boxnumber,"
                                                "sent_type = :sent_type where id = :id").arg(table, rowColumn));
                bind(q);
                q.setParam(QStringLiteral("id"), markId);
                q.execute();
            }
        } else {
            // A new mark, or one deleted from the database meanwhile: inserted (again).
            TFbQuery& q = st(QStringLiteral("insert into %1(%2,barcode,sgtin,boxnumber,sent_type) values "
                                            "(:%2,:barcode,:sgtin,:boxnumber,:sent_type) returning(id)").arg(table, rowColumn));
            bind(q);
            q.execute();
            markId = q.value(0).toLongLong();
            q.close();
            // The new id is not written into Marks here. ID_LOCAL has to be unique among the new
            // marks, since a repeated one would overwrite the earlier entry.
            NewMarkIds.insert(Marks->FieldByName(QStringLiteral("ID_LOCAL"))->AsInteger(), markId);
        }
        if (Row.OnMark)
            Row.OnMark(markId);
    }
    if (!Row.DeleteMissing)
        return;
    // Example: with 10, 11 and 12 stored and 10, 12 and a new mark in RowMarks, kept holds 10 and
    // 12, so 11 is deleted. The new mark is not in stored and cannot be hit.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (kept.contains(it.key()))
            continue;
        TFbQuery& q = st(QStringLiteral("delete from %1 where id = :id").arg(table));
        q.setParam(0, it.key());
        q.execute();
    }
}

qint64 WriteHeader(TSaveStatements& st, const TInvoiceTables& Tables, qint64 DocId, const THeaderValues& Values,
                   const THeaderValues& InsertOnly)
{
    const QString table = Tables.Table("");
    auto bind = [](TFbQuery& q, const THeaderValues& values) {
        for (const auto& [column, value] : values)
            q.setParam(column, value);
    };
    if (DocId != 0) {
        TFbQuery& status = st(QStringLiteral("update %1 set doc_status = 2 where id = :id").arg(table));
        status.setParam(0, DocId);
        status.execute();
        // Columns A and B give "set A = :A,B = :B". Values must hold at least one column, or the
        // statement has nothing to set.
        QStringList sets;
        for (const auto& [column, value] : Values)
            sets << column + QStringLiteral(" = :") + column;
        TFbQuery& upd = st(QStringLiteral("update %1 set ").arg(table) + sets.join(u',') + QStringLiteral(" where id = :ID"));
        bind(upd, Values);
        upd.setParam(QStringLiteral("ID"), DocId);
        upd.execute();
        return DocId;
    }
    QStringList cols, params;
    // Names from both lists land in one column list, so a column must not occur in both: the
    // insert would name it twice. DOC_STATUS is appended as a literal and must not be passed
    // either.
    for (const THeaderValues* values : {&Values, &InsertOnly})
        for (const auto& [column, value] : *values)
            cols << column;
    for (const QString& c : cols)
        params << u':' + c;
    TFbQuery& ins = st(QStringLiteral("insert into %1(").arg(table) + cols.join(u',') + QStringLiteral(",DOC_STATUS) values (")
                       + params.join(u',') + QStringLiteral(",0) returning (ID)"));
    bind(ins, Values);
    bind(ins, InsertOnly);
    ins.execute();
    return ins.value(0).toLongLong();
}

QString NacAltGrRefusal(TDM* dm, qint64 ReasonId, int Control, const QString& Codes,
                        const std::function<bool(const QString&)>& Ask)
{
    const QString code = dm->QueryValue(QStringLiteral("select code from doc_reasons where id = :id"), {ReasonId}).toString();
    // Codes "1; 2,3" becomes "1", "2" and "3" after trimming. Codes are compared whole, so a basis
    // with code "1" does not match an entry "12".
    QStringList items = Codes.split(QRegularExpression(QStringLiteral("[;,]")));
    for (QString& s : items)
        s = s.trimmed();
    if (!items.contains(code))
        return {};
    if (Control == 2)
        return QStringLiteral("Необходимо произвести расценку по альт.группам и фикс.ценам, сохранение невозможно!");
    // Each Control value other than 2 ends up at this question, 0 included, so a caller wanting no
    // check must not call at all. A declined question returns a refusal text.
    if (!Ask(QStringLiteral("Не произведена расценка по альт.группам и фикс.ценам.\rСохранить без расценки?")))
        return QStringLiteral("Не произведена расценка по альт.группам и фикс.ценам.");
    return {};
}

std::unique_ptr<IWaitWindow> CreateSaveWaitWindow(int Rows)
{
    return CreateWaitWindow(Rows == 0 ? QStringLiteral("Идет удаление накладной") : QStringLiteral("Идет сохранение накладной"),
                            true);
}

void SaveStep(IWaitWindow* Wait, const QString& Text)
{
    // The text is set before the stop is polled, so the window already names the step at which the
    // save breaks off.
    if (Wait)
        Wait->SetAdvancedText(Text);
    CheckSaveStop(Wait);
}

void CheckSaveStop(IWaitWindow* Wait)
{
    // Throwing unwinds the whole save, and the caller's transaction must then be rolled back to
    // drop what was already written.
    if (Wait && Wait->CheckStop())
        throw Exception(QStringLiteral("Остановлено пользователем"));
}

QList<qint64> SavedIds(qint64 OldId, qint64 NewId)
{
    // (0, 15) and (15, 15) both give [15], while (15, 20) gives [15, 20].
    QList<qint64> ids;
    if (OldId != 0)
        ids << OldId;
    if (NewId != OldId)
        ids << NewId;
    return ids;
}

} // namespace invoicesave
