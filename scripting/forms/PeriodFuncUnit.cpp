/*
 * Keeps one table of commands in memory and runs the rows that are due whenever a timer fires. The
 * table is loaded on first use and shared, cursor included, by loading, saving and the timer. On a
 * tick the helper copies a row, asks the due test, posts the start time, hands the command to the
 * runner and, after the last row, writes the table back to its file. StartScheduler comes first,
 * as intervals count from the moment the helper is made.
 */
#include "scripting/forms/PeriodFuncUnit.h"

#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "scripting/FastScriptUnitRunner.h"
#include "services/ActiveProcessUnit.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

// An empty holder means that nothing is loaded yet; PeriodFuncDataSet fills it and FreeSchedule
// empties it.
std::unique_ptr<TClientDataSet>& scheduleHolder()
{
    static std::unique_ptr<TClientDataSet> schedule;
    return schedule;
}

TPeriodFuncClock& periodClock()
{
    static TPeriodFuncClock clock;
    return clock;
}

QDateTime periodNow() { return periodClock() ? periodClock()() : QDateTime::currentDateTime(); }

void defineScheduleFields(TClientDataSet& ds)
{
    ds.FieldDefs().Clear();
    ds.FieldDefs().Add(QStringLiteral("TypeID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("TypeName"), ftString, 300);
    ds.FieldDefs().Add(QStringLiteral("Name"), ftString, 100);
    ds.FieldDefs().Add(QStringLiteral("Command"), ftString, 300);
    ds.FieldDefs().Add(QStringLiteral("EveryMin"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("TimeFrom"), ftTime);
    ds.FieldDefs().Add(QStringLiteral("TimeTo"), ftTime);
    ds.FieldDefs().Add(QStringLiteral("LastStarted"), ftDateTime);
    ds.CreateDataSet();
}

// Tries the binary file, then the XML one, then starts an empty table; Active tells each later
// step whether an earlier one succeeded. Errors of the XML step pass to the caller.
void loadScheduleInto(TClientDataSet& ds)
{
    if (QFile::exists(PeriodFuncFileName())) {
        try {
            ds.LoadFromFile(PeriodFuncFileName());
        } catch (const std::exception& e) {
            // A damaged binary file gives way to the older form or an empty table.
            qWarning("%s", qUtf8Printable(ExceptionMessage(e)));
            ds.Close();
        }
    }
    if (!ds.Active() && QFile::exists(PeriodFuncXmlFileName())) {
        ds.LoadFromFile(PeriodFuncXmlFileName());
        ds.SaveToFile(PeriodFuncFileName(), dfBinary);
        // Comes after the save, so a failed write leaves the XML in place for another try.
        QFile::remove(PeriodFuncXmlFileName());
    }
    if (!ds.Active())
        defineScheduleFields(ds);
    // Without a change log an edit goes straight into the data, so the repeated LastStarted
    // updates do not pile up in the saved packet.
    ds.SetLogChanges(false);
}

TPeriodFuncRow currentRow(const TDataSet& ds)
{
    TPeriodFuncRow row;
    const TField* type = ds.FieldByName(QStringLiteral("TypeID"));
    // A row without a type gets -1, which the timer does not take for the switched-off type 0.
    row.TypeID = type->IsNull() ? -1 : type->AsInteger();
    row.Command = ds.FieldByName(QStringLiteral("Command"))->AsString();
    row.EveryMin = ds.FieldByName(QStringLiteral("EveryMin"))->AsInteger();
    // An empty time field gives an invalid QTime, which the due test reads as no limit on that
    // side.
    row.TimeFrom = ds.FieldByName(QStringLiteral("TimeFrom"))->AsVariant().toTime();
    row.TimeTo = ds.FieldByName(QStringLiteral("TimeTo"))->AsVariant().toTime();
    row.LastStarted = ds.FieldByName(QStringLiteral("LastStarted"))->AsDateTime();
    return row;
}

// Whole minutes from From to To.
qint64 minutesBetween(const QDateTime& From, const QDateTime& To) { return qAbs(From.secsTo(To)) / 60; }

} // namespace

void StartScheduler()
{
    // ProgramStart is fixed here. LoadSchedule is then called for the loading alone: its packet is
    // dropped, and a load error becomes a notice instead of stopping the start.
    TTimerPeriodFuncHelper::Instance();
    LoadSchedule();
}

const QStringList& PeriodFuncTypeNames()
{
    // The position is the number stored in TypeID, so a new type belongs at the end.
    static const QStringList names{QStringLiteral("Отключено"), QStringLiteral("Программа"),
                                   QStringLiteral("Active Script"), QStringLiteral("Встроенный скрипт"),
                                   QStringLiteral("Печатная форма")};
    return names;
}

QString PeriodFuncFileName()
{
    return GetAppLocalDataFolder() + ExtractFileNameWithoutExt(AppExeFileName()) + QStringLiteral(".PeriodFunc.CDS");
}

QString PeriodFuncXmlFileName()
{
    return GetAppLocalDataFolder() + ExtractFileNameWithoutExt(AppExeFileName())
        + QStringLiteral(".PeriodFunc.v4.xml");
}

// The reference holds until FreeSchedule. Callers share the cursor too, which the timer moves.
TClientDataSet& PeriodFuncDataSet()
{
    std::unique_ptr<TClientDataSet>& schedule = scheduleHolder();
    if (!schedule) {
        schedule = std::make_unique<TClientDataSet>();
        loadScheduleInto(*schedule);
    }
    return *schedule;
}

QByteArray LoadSchedule()
{
    try {
        return PeriodFuncDataSet().Data();
    } catch (const std::exception& e) {
        CreateHintE(QStringLiteral("Ошибка при просмотре настроек параметров периодических команд: \r")
                    + ExceptionMessage(e));
        return QByteArray();
    }
}

void SaveSchedule(TClientDataSet* Source)
{
    TClientDataSet& schedule = PeriodFuncDataSet();
    if (Source) {
        schedule.SetData(Source->Data());
        // Set again, as the whole packet has just been replaced.
        schedule.SetLogChanges(false);
    }
    schedule.SaveToFile(PeriodFuncFileName(), dfBinary);
}

void FreeSchedule() { scheduleHolder().reset(); }

bool PeriodFuncRowIsDue(const TPeriodFuncRow& Row, const QDateTime& Now, const QDateTime& ProgramStart)
{
    const QTime time = Now.time();
    // Both distances must reach EveryMin: with 15 minutes, a program started at 09:50 and a last
    // run at 09:40, the row is due from 10:05. Seconds are cut off, so 14 min 59 s counts as 14.
    const bool periodic = Row.EveryMin > 0 && minutesBetween(ProgramStart, Now) >= Row.EveryMin
        && (!Row.LastStarted.isValid() || minutesBetween(Row.LastStarted, Now) >= Row.EveryMin)
        && (!Row.TimeFrom.isValid() || time >= Row.TimeFrom) && (!Row.TimeTo.isValid() || time <= Row.TimeTo);
    if (periodic)
        return true;
    // A positive interval that is not up yet ends here, and so does a negative one; 0 goes on to
    // the daily test.
    if (Row.EveryMin != 0)
        return false;
    const bool ranToday = Row.LastStarted.isValid() && Row.LastStarted.date() == Now.date();
    // A row that ran today may run again if that was no later than TimeFrom: a last run at 08:00
    // with TimeFrom 14:00 makes it due at 14:00, and a start at 14:00:30 then closes the day.
    const bool again = !ranToday || (Row.TimeFrom.isValid() && Row.LastStarted.time() <= Row.TimeFrom);
    const bool fromOk = !Row.TimeFrom.isValid() || time >= Row.TimeFrom;
    // Equal bounds drop the upper limit: 14:00 to 14:00 means from 14:00 until midnight, where a
    // strict window would be a single instant that the minute timer could miss.
    const bool toOk = !Row.TimeTo.isValid() || time <= Row.TimeTo
        || (Row.TimeFrom.isValid() && Row.TimeFrom == Row.TimeTo);
    return again && fromOk && toOk;
}

// Hands back the former clock so that the caller can restore it. A ProgramStart already taken
// stays as it was.
TPeriodFuncClock SetPeriodFuncClock(TPeriodFuncClock Clock)
{
    TPeriodFuncClock before = std::move(periodClock());
    periodClock() = std::move(Clock);
    return before;
}

TTimerPeriodFuncHelper::TTimerPeriodFuncHelper(QObject* Parent) : QObject(Parent), ProgramStart(periodNow())
{
    Timer = new QTimer(this);
    Timer->setInterval(60000);
    connect(Timer, &QTimer::timeout, this, &TTimerPeriodFuncHelper::DoTimerPeriodScript);
    Timer->start();
}

TTimerPeriodFuncHelper& TTimerPeriodFuncHelper::Instance()
{
    // QPointer turns null when the application deletes its child, so a later call makes a new
    // helper instead of using a dangling pointer.
    static QPointer<TTimerPeriodFuncHelper> helper;
    if (!helper)
        helper = new TTimerPeriodFuncHelper(QCoreApplication::instance());
    return *helper;
}

void TTimerPeriodFuncHelper::DoTimerPeriodScript()
{
    // The tick is dropped, not queued; a row that is still due is found by a later tick.
    if (TActiveProcess::Count() > 0)
        return;
    const TActiveProcess busy;
    TClientDataSet& schedule = PeriodFuncDataSet();
    if (!schedule.Active() || schedule.RecordCount() == 0)
        return;
    // One time for the whole pass, so a slow command does not shift the test or the LastStarted of
    // the rows after it.
    const QDateTime now = periodNow();
    bool ran = false;
    for (schedule.First(); !schedule.Eof(); schedule.Next()) {
        const TPeriodFuncRow row = currentRow(schedule);
        if (row.TypeID == 0 || row.Command.isEmpty() || !PeriodFuncRowIsDue(row, now, ProgramStart))
            continue;
        // Caught per row, so the rows after a failing command still get their turn.
        try {
            // The start is posted before the command runs, so a command that fails waits for its
            // next turn instead of being repeated every minute.
            schedule.Edit();
            schedule.FieldByName(QStringLiteral("LastStarted"))->SetAsDateTime(now);
            schedule.Post();
            ran = true;
            DoCommandLine(row.Command, row.TypeID, true);
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при работе периодической команды"));
        }
    }
    // A failed command counts as well, since its LastStarted has changed.
    if (ran)
        SaveSchedule(nullptr);
}
