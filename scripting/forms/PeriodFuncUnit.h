// Scheduled commands of the workstation: a small table of command lines that a one-minute timer
// runs by itself while the program is open, every N minutes within a time window or once a day
// from a given time. The table lives in the local data folder as "<exe>.PeriodFunc.CDS"; an older
// "<exe>.PeriodFunc.v4.xml" packet is converted once. Main thread only.
#ifndef SCRIPTING_FORMS_PERIODFUNCUNIT_H
#define SCRIPTING_FORMS_PERIODFUNCUNIT_H

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTime>
#include <functional>

class QTimer;
class TClientDataSet;

// The command types in TypeID order: "Отключено", "Программа", "Active Script", "Встроенный
// скрипт", "Печатная форма" (the runner's command kinds 1 to 4).
const QStringList& PeriodFuncTypeNames();

QString PeriodFuncFileName();
QString PeriodFuncXmlFileName();

// The schedule, created and loaded on first use.
TClientDataSet& PeriodFuncDataSet();
// The schedule's data packet; empty after a load error (shown as a notice).
QByteArray LoadSchedule();
// Takes Source's data when given, then writes the binary file. Errors pass on.
void SaveSchedule(TClientDataSet* Source);
// Drops the loaded schedule, so the next use reads the files again.
void FreeSchedule();

// One row of the schedule as the timer sees it; invalid times and date-times are empty fields.
struct TPeriodFuncRow
{
    int TypeID = -1;
    QString Command;
    int EveryMin = 0;
    QTime TimeFrom;
    QTime TimeTo;
    QDateTime LastStarted;
};

// Whether the row runs at Now in a program started at ProgramStart (the periodic test, then for
// EveryMin 0 the daily one). Type and command are not looked at.
bool PeriodFuncRowIsDue(const TPeriodFuncRow& Row, const QDateTime& Now, const QDateTime& ProgramStart);

// The clock of the scheduler; empty: the real one. Returns the one before.
using TPeriodFuncClock = std::function<QDateTime()>;
TPeriodFuncClock SetPeriodFuncClock(TPeriodFuncClock Clock);

class TTimerPeriodFuncHelper : public QObject
{
    Q_OBJECT
public:
    // The one helper, made by StartScheduler when the program starts: its timer runs every 60000 ms.
    static TTimerPeriodFuncHelper& Instance();

    // The timer event: runs the due rows through the file runner, unless something is busy.
    void DoTimerPeriodScript();

    QTimer* Timer = nullptr;
    QDateTime ProgramStart;

private:
    explicit TTimerPeriodFuncHelper(QObject* Parent);
};

// The program's start: makes the helper and loads the schedule (once the application exists).
void StartScheduler();

// Opens the editor of the schedule.
void ShowSchedulerEditor();

#endif // SCRIPTING_FORMS_PERIODFUNCUNIT_H
