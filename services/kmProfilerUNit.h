// The profiler: how long named stretches of work take. A caller starts and stops a named point,
// optionally in a named group, as often as it likes; the profiler sums times and counts per point
// and per group and works out each one's share of the total. Times come from a monotonic clock,
// so a point measured over midnight or a clock change keeps its true length. The result window
// is the window layer's (gui/kmProfilerShowUnit.h). Main thread, no lock.
#ifndef SERVICES_KMPROFILERUNIT_H
#define SERVICES_KMPROFILERUNIT_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

// One measured point or one group total.
struct PointRec
{
    qint64 pTime = 0;       // summed time, nanoseconds
    qint64 pStartTime = 0;  // the clock at the last start; 0 once stopped
    QString pName;          // upper-cased; empty in group totals
    QString pGroupName;     // upper-cased
    int pCount = 0;         // number of starts
    bool pInSummary = true; // takes part in the totals
    double pTimePercents = 0;
    double pCountPercents = 0;
};
using PointArr = QList<PointRec>;

class TkmProfiler : public QObject
{
    Q_OBJECT
public:
    explicit TkmProfiler(QObject* aOwner = nullptr);
    ~TkmProfiler() override;

    // Names are upper-cased. A point known already is restarted and counted again (its group
    // stays); a new one is appended with the group.
    void Start(const QString& PointName, const QString& GroupName = QString());
    // Adds the time since the start to the last point of that name; nothing for a name no point
    // has or a point that is not running.
    void Stop(const QString& PointName);
    // Forgets every point and group total; the totals keep their values until CalcResults.
    void Init();
    // pInSummary of the first point named Index; nothing (false) without one.
    void SetInSummary(const QString& Index, bool Value);
    bool GetInSummary(const QString& Index) const;
    // Totals, shares and group totals ("Other groups" for points without a group) of the points in
    // the summary; points outside it keep their old shares and join no group.
    void CalcResults();
    // The result window (CalcResults first), shown at once or modally; the window when it is still
    // open, none without the window layer (the results are calculated all the same).
    QPointer<QObject> ShowResults(bool Modal = false);

    qint64 FullTime() const { return FFullTime; }
    int FullCount() const { return FFullCount; }
    // In order of first start.
    const PointArr& Pointers() const { return FPointers; }
    const PointArr& GrPointers() const { return FGrPointers; }

private:
    qint64 FFullTime = 0;
    int FFullCount = 0;
    PointArr FPointers;
    PointArr FGrPointers;
    // The result windows still open; they go with the profiler.
    QList<QPointer<QObject>> FWindows;
};

// The global profiler of user scripts, created at the first call (owned by the application).
TkmProfiler* kmProfiler();

// The profiler's clock: monotonic nanoseconds, always above 0. Tests replace it (nullptr: the
// real clock); returns the one before.
qint64 ProfilerClock();
using TProfilerClockFunc = qint64 (*)();
TProfilerClockFunc SetProfilerClockFunc(TProfilerClockFunc Func);

// The result window as the window layer shows it (TRegistration<IProfilerWindow>).
class IProfilerWindow
{
public:
    virtual ~IProfilerWindow() = default;
    // Creates the window, shows it unless modal, runs CalcResults, fills it, then shows it
    // modally when asked; returns the window while it is open (the profiler then owns it).
    virtual QPointer<QObject> ShowResults(TkmProfiler* Profiler, bool Modal) = 0;
};

// The script module TFRCallMethodClass (RegisterServices lists it).
class TfsRTTIModule;
class TfsScript;
TfsRTTIModule* CreateProfilerScripts(TfsScript* Script);

#endif // SERVICES_KMPROFILERUNIT_H
