// A dataset over one select statement: its rows are fetched from the server as the dataset's
// cursor needs them, straight into the dataset's column storage; a grid's rows come in the
// background (TDataSet::FetchInBackground). Closing the dataset closes the cursor (and stops the
// reading thread first) and leaves the transaction running. When the transaction ends before every
// row was fetched, the remaining rows are fetched first, so the dataset never loses rows.
#ifndef DBKIT_FBDATASET_H
#define DBKIT_FBDATASET_H

#include "dbkit/FbQuery.h"
#include "platform/dataset/DataSet.h"

#include <QPointer>
#include <functional>
#include <memory>

class TFbRowReader;

class TFbDataSet : public TDataSet, public IFbTransactionUser
{
    Q_OBJECT
public:
    explicit TFbDataSet(QObject* owner = nullptr);
    explicit TFbDataSet(TFbTransaction* transaction, QObject* owner = nullptr);
    ~TFbDataSet() override;

    TFbTransaction* Transaction() const { return m_query->transaction(); }
    void SetTransaction(TFbTransaction* transaction);
    TFbDatabase* Database() const { return m_query->database(); }

    QString SQL() const { return m_query->sql(); }
    void SetSQL(const QString& sql);
    void AddSQL(const QString& line);
    // The statement underneath: its parameters are the dataset's.
    TFbQuery* Query() const { return m_query; }

    // Runs the statement without opening the dataset (the dataset stays closed).
    void ExecQuery();
    // Rows the next open holds when it returns (fewer when the statement has fewer) in place of
    // the block an open reads by itself; the rest are fetched as usual. 0: that block.
    void SetOpenRows(int rows) { m_openRows = rows > 0 ? rows : 0; }

    // The field definition the dataset makes for a result column.
    static TFieldDef FieldDefOf(const TFbColumn& column);

    void transactionEnding() override;

protected:
    void InternalOpen() override;
    void InternalClose() override;

private:
    TFbQuery* m_query;
    QPointer<TFbTransaction> m_listening;
    bool m_fetchingRest = false;
    int m_openRows = 0;
};

// A storage that appends the rows of an executed statement as they are fetched. Columns are
// matched to the statement's result columns by position. Many rows at once, and the rows fetched
// in the background, are fetched on a thread of the storage's own (TFbRowReader) while the
// calling thread stores them; a result with blobs is fetched on the calling thread only (its
// blobs are read through the server as each row is stored). Closing the statement's cursor stops
// that thread first.
class TFbQueryStorage : public TMemoryStorage
{
public:
    TFbQueryStorage(const TFieldDefs& columns, TFbQuery* query);
    ~TFbQueryStorage() override;

    int FetchMore(int maxRows) override;
    bool FetchedAll() const override;
    bool FetchInBackground(QObject* context, std::function<void()> ready) override;
    int StoreFetched() override;

    // Stores the current row of the statement into a slot.
    static void StoreRow(TDataStorage& storage, int slot, TFbQuery& query);
    // Stores a raw row of the statement (an output message) into a slot.
    static void StoreRow(TDataStorage& storage, int slot, TFbQuery& query, const unsigned char* msg);

private:
    // Stores what the reader read (with wait: at least minRows, unless the rows end first). Once
    // the reader ended, the row after the ones read becomes the statement's current one, as
    // after next().
    int TakeRead(int minRows, bool wait);

    QPointer<TFbQuery> m_query;
    bool m_overlap = false;   // the columns are read without the server (no blobs)
    QMetaObject::Connection m_cursorClosing;
    std::unique_ptr<TFbRowReader> m_reader;
};

#endif // DBKIT_FBDATASET_H
