/*
 * Runs a register's statement on a worker thread and totals the documents as they are read. Each
 * record the base class accepts reaches DoGetRecord, which in whole mode adds it to FTotals at
 * once and in paged mode only queues its id. ReadPage turns a full queue into rows in list order,
 * totals them and hands them over; Execute flushes what remains. FTableMade separates the first
 * page from later ones, and FSummary accumulates across pages.
 */
#include "journals/InvoicesListThread.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbQuery.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBDbf.h"
#include "platform/tables/Table.h"
#include "services/kmFiles.h"

#include <QHash>

TDBInvoicesListThread::TDBInvoicesListThread(TDM& Dm, TInvoicesListKind Kind, const QList<int>& ndsarr, QObject* parent)
    : TDBThread(Dm, true, enUIB, parent), FRates(ndsarr), FSummary(std::make_unique<TSummary>(nullptr, QString(), ndsarr)),
      FTotals(Kind, ndsarr)
{
    SetDisconnectAfterExecute(true);
}

// Defined here because the unique_ptr members need complete types to be destroyed, and the header
// only forward-declares them.
TDBInvoicesListThread::~TDBInvoicesListThread() = default;

// Plain assignments without a lock, so call it before the thread starts. Table is borrowed, and
// MakeTable drops the pointer.
void TDBInvoicesListThread::SetPaged(const TInvoicesListSql& Page, TDbf* Table, int FirstRows, int PageRows)
{
    FPage = Page;
    FTable = Table;
    FPaged = true;
    FFirstPage = FirstRows;
    FPageRows = PageRows;
}

void TDBInvoicesListThread::Execute()
{
    TDBThread::Execute();
    // The last page, or the empty one that makes the table of an empty list.
    if (Paged() && !Terminated() && (!FPageIDs.isEmpty() || !FTableMade))
        ReadPage();
    FPageData.reset();
    FPageWrite.reset();
    FPageClear.reset();
}

void TDBInvoicesListThread::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    TDBThread::DoGetRecord(Sender, CanAdd);
    if (!CanAdd)
        return;
    if (!Paged()) {
        FTotals.Bind(Sender);
        FTotals.AddRow(FSummary.get());
        return;
    }
    FPageIDs << Sender->Fields(0)->AsLargeInt();
    // With FFirstPage 30 and FPageRows 200, the first read comes at the 30th id, the next after
    // 200 more.
    if (FPageIDs.size() >= (FTableMade ? FPageRows : FFirstPage))
        ReadPage();
}

void TDBInvoicesListThread::MakeTable(TFbDataSet* Page)
{
    FTable->Close();
    DeleteDBF(FTable);
    if (FTable->TableName().trimmed().isEmpty())
        FTable->SetTableName(GetUniqueFileName1(GetLocalTempDir(), QStringLiteral("OSTTEMP"), QStringLiteral("DBF"), ntGUID));
    FTable->SetTableLevel(7);
    FTable->FieldDefs().Clear();
    FTable->ClearFields();
    CopyFieldDefs(FTable, Page, 0, 1 | 2 | 8 | 16 | 32);
    FTable->SetIndexFieldNames(QString());
    FTable->SetFiltered(false);
    FTable->CreateTable();
    FTable->Open();
    // Columns are matched by name, ignoring case: page columns ID, X, NAME against table fields
    // ID, NAME give 0, -1, 1.
    FColumns.clear();
    for (int i = 0; i < Page->FieldCount(); ++i) {
        const QString name = Page->Fields(i)->FieldName().toUpper();
        int column = -1;
        for (int j = 0; j < FTable->FieldCount() && column < 0; ++j)
            if (FTable->Fields(j)->FieldName().toUpper() == name)
                column = j;
        FColumns << column;
    }
    FWidth = FTable->FieldCount();
    // The window's from now on.
    FTable = nullptr;
    FTableMade = true;
}

void TDBInvoicesListThread::ReadPage()
{
    if (!FPageData) {
        // Prepared once: the ids of each page go to TEMP_IDS, which the page's statement reads.
        FPageClear = std::make_unique<TFbQuery>(Transaction());
        FPageClear->setSQL(QStringLiteral("delete from TEMP_IDS where TAGVALUE = '") + QLatin1String(kInvoicesListPageTag)
                           + u'\'');
        FPageWrite = std::make_unique<TFbQuery>(Transaction());
        FPageWrite->setSQL(QStringLiteral("insert into TEMP_IDS (ID, TAGVALUE) values (:ID, '")
                           + QLatin1String(kInvoicesListPageTag) + QStringLiteral("')"));
        FPageData = std::make_unique<TFbDataSet>();
        FPageData->SetTransaction(Transaction());
        FPageData->SetSQL(FPage.Text());
    }
    // The previous page's ids must go first, or the statement would read those documents again.
    FPageClear->execute();
    FPageClear->close();
    for (qint64 doc : std::as_const(FPageIDs)) {
        FPageWrite->setParam(0, doc);
        FPageWrite->execute();
        FPageWrite->close();
    }
    FPageData->Close();
    TFbQuery* q = FPageData->Query();
    for (int i = 0; i < q->paramCount(); ++i) {
        const QString name = q->paramName(i).toUpper();
        if (ParamExists(name))
            q->setParam(i, GetParam(name));
    }
    FPageData->Open();
    FPageData->FetchAll();
    if (!FTableMade)
        MakeTable(FPageData.get());
    // The statement may return documents in another order. For queued ids 7, 3 and rows 3, 7 the
    // map is 3 to 0, 7 to 1, and the loop below reads row 1, then row 0.
    QHash<qint64, int> rowOf;
    const TField* id = FPageData->FindField(QStringLiteral("ID"));
    for (int row = 0; row < FPageData->RowCount(); ++row) {
        const TDataSet::TRowScope scope(FPageData.get(), row);
        rowOf.insert(id->AsLargeInt(), row);
    }
    QList<QVariantList> rows;
    rows.reserve(FPageData->RowCount());
    // The dataset object is the same for every page, so Bind alone would return early and keep
    // fields from before the reopening.
    FTotals.Unbind();
    FTotals.Bind(FPageData.get());
    for (qint64 doc : std::as_const(FPageIDs)) {
        const auto it = rowOf.constFind(doc);
        if (it == rowOf.constEnd())
            continue; // dropped by a condition on the document's sums
        const TDataSet::TRowScope scope(FPageData.get(), *it);
        QVariantList values(FWidth);
        for (int i = 0; i < FColumns.size(); ++i)
            if (FColumns[i] >= 0)
                values[FColumns[i]] = FPageData->Fields(i)->AsVariant();
        rows << values;
        FTotals.AddRow(FSummary.get());
    }
    // Emptied so that DoGetRecord counts the next page from zero.
    FPageIDs.clear();
    FPageData->Close();
    // The window appends at its pace: a few pages ahead at most (a stop is seen within a moment).
    HandOver(std::move(rows), PagesAhead * FPageRows);
}
