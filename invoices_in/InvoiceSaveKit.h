// Pieces that the saves of the incoming and outgoing invoices share: the statements of one save
// prepared once on its transaction, and the update and insert texts built from column lists.
#ifndef INVOICES_IN_INVOICESAVEKIT_H
#define INVOICES_IN_INVOICESAVEKIT_H

#include "dbkit/FbQuery.h"
#include "invoices_in/InInvoiceColumns.h"
#include "platform/dataset/DataSet.h"

#include <QHash>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class IWaitWindow;
class TClientDataSet;
class TDM;
class TFbTransaction;

namespace invoicesave {

// Statements of one save, prepared once on the save transaction; each use starts closed.
class TSaveStatements
{
public:
    explicit TSaveStatements(TFbTransaction* tr) : m_tr(tr) {}

    TFbQuery& operator()(const QString& sql)
    {
        auto& q = m_queries[sql];
        if (!q) {
            q = std::make_unique<TFbQuery>(m_tr);
            q->setSQL(sql);
            q->prepare();
        }
        q->close();
        return *q;
    }

private:
    TFbTransaction* m_tr;
    std::map<QString, std::unique_ptr<TFbQuery>> m_queries;
};

// "update <table> set c = :c,... where id = :ID and (c is distinct from :c or ...)".
inline QString updateDistinct(const QString& table, const QStringList& columns)
{
    QStringList sets, differs;
    for (const QString& c : columns) {
        sets << c + QStringLiteral(" = :") + c;
        differs << c + QStringLiteral(" is distinct from :") + c;
    }
    return QStringLiteral("update %1 set %2 where id = :ID and (%3)")
        .arg(table, sets.join(u','), differs.join(QStringLiteral(" or ")));
}

// "insert into <table>(c,...) values(:c,...) returning (id)".
inline QString insertReturning(const QString& table, const QStringList& columns)
{
    QStringList params;
    for (const QString& c : columns)
        params << u':' + c;
    return QStringLiteral("insert into %1(%2) values(%3) returning (id)").arg(table, columns.join(u','), params.join(u','));
}

// The names of written columns, and their values bound from the current row of Rows (a column
// without a field takes Owner, or 1 for a *_MANUAL flag).
QStringList ColumnNames(const QList<TInColumn>& Columns);
void BindColumns(TFbQuery& q, const QList<TInColumn>& Columns, TClientDataSet* Rows, const QVariant& Owner);

// The checks of a save over the rows (controls off, back on the first row): Refusal's text, or an
// error's; empty when the save may go on.
QString RunChecks(TClientDataSet* Rows, const std::function<QString()>& Refusal);
// The goods registries after a save of the documents' ids; a text for MSGResult when some change
// waits for the timer, else empty.
QString UpdateBalancesAfterSave(TDM* dm, const QList<qint64>& InInvoices, const QList<qint64>& OutInvoices);
// The refusal of a save whose basis (ReasonId, its code among Codes, split by ';' or ',') wants the
// pricing by alternative groups and fixed prices not yet made: Control 2 refuses, else Ask may let
// the save go on. Empty when it may.
QString NacAltGrRefusal(TDM* dm, qint64 ReasonId, int Control, const QString& Codes,
                        const std::function<bool(const QString&)>& Ask);
// The wait window of a save of a document with Rows rows (none: its deletion), with a stop button.
std::unique_ptr<IWaitWindow> CreateSaveWaitWindow(int Rows);
// A save step's text in Wait (if any); throws "Остановлено пользователем" when the user stopped it.
void SaveStep(IWaitWindow* Wait, const QString& Text);
void CheckSaveStop(IWaitWindow* Wait);
// The ids whose balances a save touched: the document's id before it and after it, each once.
QList<qint64> SavedIds(qint64 OldId, qint64 NewId);
// A line added to a document's MSGResult.
void AddMessage(QString& MSGResult, const QString& Line);

// The document kind's tables: "in" for in_invoices_*, "out" for out_invoices_*.
struct TInvoiceTables
{
    QString Kind;
    QString Table(const char* Suffix) const { return Kind + QStringLiteral("_invoices") + QString::fromLatin1(Suffix); }
};

// A header's columns with their values, for the update and the insert alike.
using THeaderValues = QList<QPair<QString, QVariant>>;
// The header of a stored document (DocId != 0, locked by the caller) marked as being saved
// (doc_status 2) and updated; of a new one inserted with InsertOnly besides (doc_status 0).
// Returns the document's id.
qint64 WriteHeader(TSaveStatements& st, const TInvoiceTables& Tables, qint64 DocId, const THeaderValues& Values,
                   const THeaderValues& InsertOnly);

// The additional header values of document DocId: each enabled field's stored value updated,
// deleted when emptied, or inserted.
void SaveAdvValues(TSaveStatements& st, const TInvoiceTables& Tables, qint64 DocId, const QMap<qint64, QString>& Values);

// The bookmarks of the marks (a client dataset with IDPRIMARY) by the row key IDPRIMARY.
QHash<int, QList<TBookmark>> MarksByRow(TClientDataSet* Marks);

// A stored mark's values as its row's save compares them (empty texts and 0 as Null).
struct TStoredMark
{
    QVariant Barcode, Sgtin, Box, SentType;
};
// The stored marks of document DocId's rows, by row id and mark id, read once for a save.
QHash<qint64, QHash<qint64, TStoredMark>> StoredMarks(TSaveStatements& st, const TInvoiceTables& Tables, qint64 DocId);

// The marks of one row: the records RowMarks of Marks (a client dataset with ID, BARCODE, SGTIN,
// BOXNUMBER, SENT_TYPE, ID_LOCAL). A stored mark is updated when it
// differs, a new one (or one deleted meanwhile) inserted, its new id kept in NewMarkIds by ID_LOCAL;
// with DeleteMissing the row's stored marks not among them are deleted. OnMark runs for each mark
// written, with its id, on the mark's record.
struct TRowMarksSave
{
    qint64 RowId = 0;
    bool NewRow = false;
    bool DeleteMissing = false;
    std::function<void(qint64 MarkId)> OnMark;
    // The row's stored marks (StoredMarks); when null they are read for the row.
    const QHash<qint64, TStoredMark>* Stored = nullptr;
};
void SaveRowMarks(TSaveStatements& st, const TInvoiceTables& Tables, TClientDataSet* Marks,
                  const QList<TBookmark>& RowMarks, const TRowMarksSave& Row, QHash<int, qint64>& NewMarkIds);

} // namespace invoicesave

#endif // INVOICES_IN_INVOICESAVEKIT_H
