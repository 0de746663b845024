#include "testkit/RowArrivalWatch.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <unistd.h>

std::vector<TThreadUse> ThreadsNamed(const QByteArray& name)
{
    std::vector<TThreadUse> threads;
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + tid + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(tasks + tid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the name's closing parenthesis: the state, then utime and stime as the 12th and
        // 13th fields.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            threads.push_back({tid.toInt(), fields[11].toLongLong() + fields[12].toLongLong()});
    }
    return threads;
}

TRowArrivalWatch::TRowArrivalWatch(QAbstractItemModel& model, const QByteArray& readerName)
    : m_model(model), m_readerName(readerName)
{
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                     [this](const QModelIndex&, int first, int last) {
                         inOrder = inOrder && first == rows;
                         rows = last + 1;
                         ++blocks;
                         onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
                     });
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this] {
        ++ticks;
        longestGapMs = std::max(longestGapMs, m_sinceTick.restart());
        for (const TThreadUse& t : ThreadsNamed(m_readerName)) {
            readerSeen = true;
            readerOnGuiThread = readerOnGuiThread || t.tid == getpid();
            readerCpuTicks = std::max(readerCpuTicks, t.cpuTicks);
        }
    });
}

void TRowArrivalWatch::Start()
{
    rows = m_model.rowCount();
    m_sinceTick.start();
    m_timer.start();
}
