// Reading a query's rows on a thread of their own while the owner's thread stores them.
//
// The reader's thread fetches raw rows (output messages, TFbQuery::fetchInto) into a few batches;
// the owner's thread takes full batches, stores their rows and hands the batches back, so fetching
// and storing overlap. Nothing but the rows in the batches (under a mutex) and a wake-up call
// crosses between the threads. The owner takes batches either by waiting for them (a synchronous
// fetch of many rows) or, in the background, when the wake-up call reaches it: then `ready` runs on
// the context object's thread (a queued call, dropped once the context is gone) whenever batches
// wait, and takes them without waiting. The query belongs to the reader's thread while it runs.
//
// The reader is used from its owner's thread only. Stop() ends the thread and waits for it; the
// destructor stops it.
#ifndef DBKIT_FBROWREADER_H
#define DBKIT_FBROWREADER_H

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TFbQuery;

class TFbRowReader
{
public:
    explicit TFbRowReader(TFbQuery& query);
    ~TFbRowReader();
    TFbRowReader(const TFbRowReader&) = delete;
    TFbRowReader& operator=(const TFbRowReader&) = delete;

    // Starts reading: the query's current row (not stored yet) comes first, then up to limit rows in
    // all (-1: to the end). Without a context nothing is called: the owner waits in Take.
    void Start(int limit, QObject* context = nullptr, std::function<void()> ready = {});
    // Started and not yet ended and taken whole.
    bool Active() const { return m_thread != nullptr; }
    // Hands each raw row read to store, in order, and returns how many it handed. With wait, waits
    // for rows until at least minRows came or the reader ended; without, takes what is there. Once
    // the reader ended and every row was taken, waits for the thread and throws the failure it met
    // (the rows before the failure were handed first).
    int Take(int minRows, bool wait, const std::function<void(const unsigned char* row)>& store);
    // Ends the thread and waits for it; rows not taken are dropped.
    void Stop();

private:
    // A batch holds up to BatchRows rows and not much more than BatchBytes (a row with wide text
    // columns takes their whole declared size). The memory is not cleared in advance: its pages come
    // as the reader's thread first writes rows into them.
    static constexpr int BatchRows = 256;
    static constexpr size_t BatchBytes = size_t(16) << 20;
    static constexpr int BatchCount = 8;
    // In the background a batch is handed over after this long even when not full (slow rows show
    // as they come).
    static constexpr int HandOverMs = 100;

    // On the reader's thread.
    void Run(int limit);
    // Fills a batch from row `from` on; returns the rows in it, and whether the rows ended and
    // with what failure.
    int Fill(int batch, int from, int want, bool& end, std::exception_ptr& error);
    unsigned char* Rows(int batch) { return m_memory.get() + size_t(batch) * size_t(m_batchRows) * m_stride; }
    // Waits for the ended thread and forgets it; rethrows its failure.
    void Finish();

    TFbQuery& m_query;
    size_t m_stride = 0;
    int m_batchRows = BatchRows;
    std::unique_ptr<unsigned char[]> m_memory;
    size_t m_memorySize = 0;
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr;
    std::function<void()> m_ready;
    std::atomic<bool> m_stop{false};

    QMutex m_mutex;
    QWaitCondition m_changed;
    int m_rowsIn[BatchCount] = {};
    std::vector<int> m_free;
    std::deque<int> m_full;
    bool m_done = false;           // the thread has handed over its last batch
    bool m_wakePending = false;    // a wake-up call is on its way
    std::exception_ptr m_error;
};

#endif // DBKIT_FBROWREADER_H
