// Watching rows that a model receives from a reading thread: the row blocks it is told of, the
// ticks of a timer of the GUI thread meanwhile, and the threads of a given name that run then.
#ifndef TESTKIT_ROWARRIVALWATCH_H
#define TESTKIT_ROWARRIVALWATCH_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

class QAbstractItemModel;

// A thread of this process: its system id and the processor time it has used, in clock ticks.
struct TThreadUse
{
    int tid = 0;
    qint64 cpuTicks = 0;
};

// The threads of this process of a name (as the system shows it, at most 15 bytes).
std::vector<TThreadUse> ThreadsNamed(const QByteArray& name);

class TRowArrivalWatch
{
public:
    // Watches the model's inserted rows, and on each tick the threads of readerName.
    TRowArrivalWatch(QAbstractItemModel& model, const QByteArray& readerName);
    // Starts the timer (every 5 ms); rows counts from the model's rows so far.
    void Start();
    void Stop() { m_timer.stop(); }

    int rows = 0;                     // rows told of so far
    int blocks = 0;                   // insertions told of
    bool inOrder = true;              // each block right after the rows before it
    bool onGuiThread = true;          // every insertion told on the GUI thread
    int ticks = 0;
    qint64 longestGapMs = 0;          // between two ticks
    bool readerSeen = false;
    bool readerOnGuiThread = false;   // a reader thread was the process's main thread
    qint64 readerCpuTicks = 0;        // the most a reader thread had used

private:
    QAbstractItemModel& m_model;
    QByteArray m_readerName;
    QObject m_context;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
};

#endif // TESTKIT_ROWARRIVALWATCH_H
