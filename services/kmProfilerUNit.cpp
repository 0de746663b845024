/*
 * Measures how long and how often named points of the program run. Start notes the clock and
 * counts a call, Stop adds the elapsed time, and CalcResults turns the sums into percentages and
 * group totals. Point and group names are put in upper case, so callers need not agree on case. A
 * start time of 0 marks a point that is not running, and the clock and Stop both depend on that.
 * One global profiler is made on first use, and a script module offers it and its methods to
 * scripts.
 */
#include "services/kmProfilerUNit.h"

#include "core/ScopedValue.h"
#include "core/kmVariants.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// The QPointer turns null when the profiler is destroyed, so a dangling pointer is not handed out.
QPointer<TkmProfiler>& globalProfiler()
{
    static QPointer<TkmProfiler> profiler;
    return profiler;
}

qint64 steadyNanoseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // At least 1, because a start time of 0 means "not running". The steady clock is unaffected by
    // changes of the system time.
    return std::max<qint64>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

TProfilerClockFunc& profilerClockFunc()
{
    static TProfilerClockFunc func = nullptr;
    return func;
}

// A zero total gives 0 instead of a division by zero; 3 of 12 gives 25.
double percentOf(double Part, double Whole) { return Whole == 0 ? 0 : Part * 100 / Whole; }

} // namespace

qint64 ProfilerClock()
{
    // A replacement's value is used as it stands, without the lower bound of 1, so it must not
    // return 0 when a point starts.
    const TProfilerClockFunc func = profilerClockFunc();
    return func ? func() : steadyNanoseconds();
}

// Returns the function before, so a caller can put it back; nullptr selects the steady clock
// again.
TProfilerClockFunc SetProfilerClockFunc(TProfilerClockFunc Func) { return std::exchange(profilerClockFunc(), Func); }

TkmProfiler::TkmProfiler(QObject* aOwner) : QObject(aOwner) {}

TkmProfiler::~TkmProfiler()
{
    // Cleared here because QPointer lets go only in the QObject destructor, which runs after this
    // body; until then kmProfiler() would return a half-destroyed object.
    if (globalProfiler() == this)
        globalProfiler().clear();
    // Later, not at once: the global profiler goes with the application object, after the
    // windows' application has gone.
    for (const QPointer<QObject>& window : std::as_const(FWindows))
        if (window)
            window->deleteLater();
}

void TkmProfiler::Start(const QString& PointName, const QString& GroupName)
{
    const QString name = PointName.toUpper();
    const qint64 now = ProfilerClock();
    for (PointRec& point : FPointers) {
        if (point.pName == name) {
            // Starting a running point again discards the time since its first start but still
            // counts: starts at 100 and 150 and a stop at 180 give 30 units and a count of 2. The
            // group given at the first start is kept, and GroupName is ignored here.
            point.pStartTime = now;
            ++point.pCount;
            return;
        }
    }
    PointRec point;
    point.pStartTime = now;
    point.pName = name;
    point.pGroupName = GroupName.toUpper();
    point.pCount = 1;
    FPointers.append(point);
}

void TkmProfiler::Stop(const QString& PointName)
{
    // Taken before the search, so looking up the name does not add to the measured time.
    const qint64 now = ProfilerClock();
    const QString name = PointName.toUpper();
    // Start keeps names unique, so the direction does not change the result; searching from the
    // end finds recently added points sooner. An unknown name does nothing.
    for (qsizetype k = FPointers.size() - 1; k >= 0; --k) {
        PointRec& point = FPointers[k];
        if (point.pName != name)
            continue;
        // A second Stop without a Start between them finds 0 here and adds nothing.
        if (point.pStartTime != 0)
            point.pTime += now - point.pStartTime;
        point.pStartTime = 0;
        return;
    }
}

void TkmProfiler::Init()
{
    // Running points are dropped too, so a Stop that follows finds no point and has no effect.
    FPointers.clear();
    FGrPointers.clear();
}

void TkmProfiler::SetInSummary(const QString& Index, bool Value)
{
    const QString name = Index.toUpper();
    for (PointRec& point : FPointers) {
        if (point.pName == name) {
            // Takes effect at the next CalcResults; percentages already worked out do not change.
            // An unknown name is ignored.
            point.pInSummary = Value;
            return;
        }
    }
}

bool TkmProfiler::GetInSummary(const QString& Index) const
{
    const QString name = Index.toUpper();
    for (const PointRec& point : FPointers)
        if (point.pName == name)
            return point.pInSummary;
    // An unknown name gives the same answer as a point left out of the summary.
    return false;
}

void TkmProfiler::CalcResults()
{
    // Groups and totals are rebuilt from nothing, so repeated calls do not add up twice. A point
    // still running counts only with the time of its finished intervals.
    FGrPointers.clear();
    FFullTime = 0;
    FFullCount = 0;
    // The totals need a pass of their own, since a share can be worked out only when they are
    // complete.
    for (const PointRec& point : std::as_const(FPointers)) {
        if (point.pInSummary) {
            FFullTime += point.pTime;
            FFullCount += point.pCount;
        }
    }
    const auto share = [this](PointRec& rec) {
        rec.pTimePercents = percentOf(double(rec.pTime), double(FFullTime));
        rec.pCountPercents = percentOf(rec.pCount, FFullCount);
    };
    for (PointRec& point : FPointers) {
        // A point left out keeps whatever percentages an earlier calculation gave it.
        if (!point.pInSummary)
            continue;
        share(point);
        // Real group names are in upper case, so none can coincide with this mixed-case one.
        const QString group = point.pGroupName.isEmpty() ? QStringLiteral("Other groups") : point.pGroupName;
        auto total = std::find_if(FGrPointers.begin(), FGrPointers.end(),
                                  [&](const PointRec& rec) { return rec.pGroupName == group; });
        if (total == FGrPointers.end()) {
            PointRec rec;
            rec.pGroupName = group;
            FGrPointers.append(rec);
            // Appending may move the list's storage, so the iterator is taken again.
            total = FGrPointers.end() - 1;
        }
        total->pTime += point.pTime;
        total->pCount += point.pCount;
        // Repeated for each point of the group, and the last one leaves the final share. With A 30
        // and B 10 in one group and C 60 in none, the group goes from 30 to 40 percent and "Other
        // groups" gets 60.
        share(*total);
    }
}

QPointer<QObject> TkmProfiler::ShowResults(bool Modal)
{
    if (IProfilerWindow* layer = Registered<IProfilerWindow>()) {
        QPointer<QObject> window = layer->ShowResults(this, Modal);
        // Windows already destroyed are dropped so the list does not grow with each showing; those
        // left are deleted with the profiler.
        FWindows.removeIf([](const QPointer<QObject>& w) { return w.isNull(); });
        if (window)
            FWindows.append(window);
        return window;
    }
    // Without a window layer the results are still calculated, and the caller gets null.
    CalcResults();
    return nullptr;
}

TkmProfiler* kmProfiler()
{
    QPointer<TkmProfiler>& profiler = globalProfiler();
    // Made on first use, and again if the earlier one was destroyed. The application object is its
    // parent and deletes it.
    if (!profiler)
        profiler = new TkmProfiler(QCoreApplication::instance());
    return profiler;
}

// --- Scripts -------------------------------------------------------------------------------

namespace kmProfilerUNit {

class TFRCallMethodClass : public TfsRTTIModule
{
public:
    explicit TFRCallMethodClass(TfsScript* AScript) : TfsRTTIModule(AScript)
    {
        TfsClassVariable* cls = AScript->AddClass(QStringLiteral("TkmProfiler"), QStringLiteral("TComponent"),
                                                  &TkmProfiler::staticMetaObject);
        // These methods share one handler, which tells them apart by name, so a declaration added
        // here also needs a branch in CallMethod.
        for (const char* declaration :
             {"procedure Init", "procedure CalcResults", "procedure ShowResults(Modal :boolean = false)",
              "procedure Start(PointName: string; GroupName: string = '')", "procedure Stop(PointName: string)"})
            cls->AddMethod(QString::fromLatin1(declaration), Method(&TFRCallMethodClass::CallMethod));
        AScript->AddMethod(QStringLiteral("function kmProfiler: TkmProfiler"), Method(&TFRCallMethodClass::CallMethod),
                           QStringLiteral("CommonUtils /Kimbra"), QStringLiteral("Вернуть стандартный глобальный профайлер"));
    }

private:
    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params)
    {
        // No class means a global function, and kmProfiler is the only one registered here. Names
        // are compared in upper case.
        if (!ClassType) {
            if (MethodName == u"KMPROFILER")
                return QVariant::fromValue<QObject*>(kmProfiler());
            RaiseScriptMethodNotFound(this, ClassType, MethodName);
        }
        auto* profiler = qobject_cast<TkmProfiler*>(Instance);
        // Null for a missing instance or one of another class. The raise must not return, because
        // the branches below use profiler unchecked.
        if (!profiler)
            RaiseScriptMethodNotFound(this, ClassType, MethodName);
        if (MethodName == u"INIT")
            profiler->Init();
        else if (MethodName == u"CALCRESULTS")
            profiler->CalcResults();
        else if (MethodName == u"SHOWRESULTS")
            profiler->ShowResults(AsBoolean(Params.Value(0)));
        else if (MethodName == u"START")
            profiler->Start(AsString(Params.Value(0)), AsString(Params.Value(1)));
        else if (MethodName == u"STOP")
            profiler->Stop(AsString(Params.Value(0)));
        else
            RaiseScriptMethodNotFound(this, ClassType, MethodName);
        // The class methods are all procedures, so the result is empty; the window from
        // ShowResults is not passed to the script.
        return QVariant();
    }
};

} // namespace kmProfilerUNit

TfsRTTIModule* CreateProfilerScripts(TfsScript* Script) { return new kmProfilerUNit::TFRCallMethodClass(Script); }
