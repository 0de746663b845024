/*
 * Moves batch numbers in a circle between two threads: Run takes one from m_free, lets Fill write
 * rows into it, and queues it in m_full, from where Take stores the rows and gives the number
 * back. The lists and flags change under m_mutex, while the row memory is used without it, because
 * a batch belongs to whichever thread took its number. The last batch sets m_done, which leads
 * Take to Finish, where a fetch error surfaces on the owner's thread. Start and the destructor go
 * through Stop first.
 */
#include "dbkit/FbRowReader.h"

#include "dbkit/FbQuery.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>

TFbRowReader::TFbRowReader(TFbQuery& query)
    : m_query(query)
{
}

TFbRowReader::~TFbRowReader()
{
    Stop();
}

void TFbRowReader::Start(int limit, QObject* context, std::function<void()> ready)
{
    Stop();
    // Rounds the row size up to a multiple of 16, so each row starts at the same alignment: 100
    // bytes become 112.
    m_stride = (m_query.messageLength() + 15) & ~size_t(15);
    // A 112-byte row gives the full 256 rows; a 100000-byte row gives 16777216 / 100000 = 167. The
    // lower bound of 1 lets even a row larger than BatchBytes through.
    m_batchRows = int(std::clamp(BatchBytes / std::max<size_t>(m_stride, 1), size_t(1), size_t(BatchRows)));
    const size_t size = m_stride * size_t(m_batchRows) * BatchCount;
    if (size > m_memorySize) {
        // Not cleared: every row is written before it is read.
        m_memory = std::make_unique_for_overwrite<unsigned char[]>(size);
        m_memorySize = size;
    }
    m_context = context;
    m_ready = std::move(ready);
    m_stop = false;
    m_done = false;
    m_wakePending = false;
    m_error = nullptr;
    m_full.clear();
    m_free.clear();
    for (int b = BatchCount - 1; b >= 0; --b)
        m_free.push_back(b);   // batch 0 is taken first
    // The current row is the first of batch 0.
    std::memcpy(Rows(0), m_query.rowBuffer(), m_query.messageLength());
    // Created after all shared state is set, which is why the lines above need no lock.
    m_thread.reset(QThread::create([this, limit] { Run(limit); }));
    m_thread->setObjectName(QStringLiteral("FbRowReader"));
    m_thread->start();
}

void TFbRowReader::Run(int limit)
{
    int left = limit;
    int from = 1;   // batch 0 holds the current row already
    for (;;) {
        int batch;
        {
            QMutexLocker lock(&m_mutex);
            while (!m_stop && m_free.empty())
                m_changed.wait(&m_mutex);
            if (m_stop)
                return;   // Stop() drops what was read
            batch = m_free.back();
            m_free.pop_back();
        }
        // With limit 300 and 256 rows a batch, the first batch asks for 256, the current row
        // included, and the second for the remaining 44.
        const int want = left < 0 ? m_batchRows : std::min(m_batchRows, left);
        bool end = false;
        std::exception_ptr error;
        const int n = Fill(batch, from, want, end, error);
        from = 0;
        if (left > 0)
            left -= n;
        const bool last = end || left == 0;
        bool wake = false;
        {
            QMutexLocker lock(&m_mutex);
            m_rowsIn[batch] = n;
            m_full.push_back(batch);
            if (error)
                m_error = error;
            m_done = last;
            // One queued call serves all batches that fill up before Take runs; further ones post
            // nothing.
            wake = m_context && !m_wakePending;
            m_wakePending = m_wakePending || wake;
        }
        m_changed.wakeAll();
        if (wake)
            QMetaObject::invokeMethod(m_context, m_ready, Qt::QueuedConnection);
        if (last)
            return;
    }
}

int TFbRowReader::Fill(int batch, int from, int want, bool& end, std::exception_ptr& error)
{
    unsigned char* rows = Rows(batch);
    QElapsedTimer since;
    if (m_context)
        since.start();
    int n = from;
    try {
        while (n < want && !m_stop.load(std::memory_order_relaxed)) {
            if (!m_query.fetchInto(rows + size_t(n) * m_stride)) {
                end = true;
                break;
            }
            ++n;
            // Checked after a row was added, so a batch handed over early is not empty.
            if (m_context && since.elapsed() >= HandOverMs)
                break;
        }
    } catch (...) {
        // Handed over with the rows before it, as fetching one by one would have stored them.
        error = std::current_exception();
        end = true;
    }
    return n;
}

int TFbRowReader::Take(int minRows, bool wait, const std::function<void(const unsigned char* row)>& store)
{
    int taken = 0;
    int batches = 0;
    {
        QMutexLocker lock(&m_mutex);
        // Cleared before the queue is looked at: a batch queued from here on posts a new call and
        // cannot be missed.
        m_wakePending = false;
    }
    while (Active()) {
        int batch = -1;
        bool ended = false;
        bool wake = false;
        {
            QMutexLocker lock(&m_mutex);
            while (wait && taken < minRows && m_full.empty() && !m_done)
                m_changed.wait(&m_mutex);
            ended = m_full.empty() && m_done;
            // Without wait, one call takes at most BatchCount batches, so a fast reader cannot
            // hold the owner's event loop.
            if (!ended && !m_full.empty() && (wait ? taken < minRows : batches < BatchCount)) {
                batch = m_full.front();
                m_full.pop_front();
            } else if (!ended && !m_full.empty() && m_context && !m_wakePending) {
                // Enough for this time: the rest comes with a further call.
                wake = m_wakePending = true;
            }
        }
        if (ended) {
            Finish();
            break;
        }
        if (batch < 0) {
            if (wake)
                QMetaObject::invokeMethod(m_context, m_ready, Qt::QueuedConnection);
            break;
        }
        const unsigned char* rows = Rows(batch);
        for (int r = 0; r < m_rowsIn[batch]; ++r)
            store(rows + size_t(r) * m_stride);
        taken += m_rowsIn[batch];
        ++batches;
        {
            QMutexLocker lock(&m_mutex);
            m_free.push_back(batch);
        }
        m_changed.wakeAll();
    }
    return taken;
}

void TFbRowReader::Finish()
{
    // The thread is gone before the error is thrown, so Active() is already false for whoever
    // catches it.
    m_thread->wait();
    m_thread.reset();
    std::exception_ptr error;
    {
        QMutexLocker lock(&m_mutex);
        std::swap(error, m_error);
    }
    if (error)
        std::rethrow_exception(error);
}

void TFbRowReader::Stop()
{
    if (!m_thread)
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
    }
    // Wakes a reader waiting for a free batch; one inside Fill sees m_stop after its current
    // fetch.
    m_changed.wakeAll();
    m_thread->wait();
    m_thread.reset();
    QMutexLocker lock(&m_mutex);
    m_full.clear();
    m_error = nullptr;
}
