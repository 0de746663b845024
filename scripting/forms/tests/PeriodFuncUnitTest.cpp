/*
 * Drives the periodic command scheduler and its editor form against a temporary application
 * folder. The schedule is one shared dataset behind PeriodFuncDataSet; FreeSchedule drops it, so
 * the next access reads the schedule file again, and the tests use that to prove what was saved.
 * Time never comes from the wall clock: a test swaps in a clock with SetPeriodFuncClock and calls
 * the timer handler directly, once per simulated tick. A start is observed in two ways, by the
 * LastStarted field of the row and by a line that the test script adds to a counter file.
 */
#include "scripting/forms/EditSchedulerUnit.h"
#include "scripting/forms/PeriodFuncUnit.h"

#include "core/ScopedValue.h"
#include "grid/kmDBGrid.h"
#include "gui/kmShowHintUnit.h"
#include "gui/tests/GuiTestSupport.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/ActiveProcessUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "testkit/TempAppFolder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The text must fit the format exactly, seconds included; anything else gives an invalid QDateTime
// rather than an error.
QDateTime at(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss")); }
QString str(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

// Fixture that keeps the process-wide schedule and the open hints from leaking between tests, and
// supplies a script whose runs can be counted.
class Scheduler : public TempAppFolder
{
protected:
    // The schedule and the hints outlive a test object, so they are cleared here as well as in
    // TearDown; a row left from before would otherwise be walked by the first tick.
    void SetUp() override
    {
        TempAppFolder::SetUp();
        FreeSchedule();
        CloseHints();
        counter = path("runs.txt");
        script = path("count.pas");
        // The script starts by loading this file, so it has to exist, empty, before the first run.
        writeFile(counter, QByteArray());
        // Each run loads the counter, adds one line and saves it back, so three runs leave three
        // lines. Both %1 places are filled by the single arg call.
        writeFile(script, QStringLiteral("var L: TStringList;\nbegin\n  L := TStringList.Create;\n"
                                         "  L.LoadFromFile('%1');\n"
                                         "  L.Add('run');\n  L.SaveToFile('%1');\n  L.Free;\nend.")
                              .arg(counter)
                              .toUtf8());
    }
    void TearDown() override
    {
        FreeSchedule();
        CloseHints();
    }

    // Appends a row; an empty time or date-time stays an empty field.
    static void addRow(TClientDataSet& ds, const QVariant& type, const QString& command, int everyMin,
                       const QString& from = QString(), const QString& to = QString())
    {
        ds.Append();
        // An invalid QVariant leaves TypeID null, which is how a test makes a row of unknown type;
        // its TypeName then becomes a question mark.
        if (type.isValid())
            ds.FieldByName(QStringLiteral("TypeID"))->SetAsInteger(type.toInt());
        // The type number is the index into PeriodFuncTypeNames, so number and name agree here
        // without the editor's help.
        ds.FieldByName(QStringLiteral("TypeName"))->SetAsString(type.isValid() ? PeriodFuncTypeNames().value(type.toInt()) : "?");
        ds.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("строка"));
        ds.FieldByName(QStringLiteral("Command"))->SetAsString(command);
        ds.FieldByName(QStringLiteral("EveryMin"))->SetAsInteger(everyMin);
        if (!from.isEmpty())
            ds.FieldByName(QStringLiteral("TimeFrom"))->SetAsVariant(QTime::fromString(from, QStringLiteral("hh:mm")));
        if (!to.isEmpty())
            ds.FieldByName(QStringLiteral("TimeTo"))->SetAsVariant(QTime::fromString(to, QStringLiteral("hh:mm")));
        ds.Post();
    }
    // Rows count from 0 in dataset order. The call moves the cursor of the shared dataset, so code
    // that relies on the current row must position it again afterwards. A row that never started
    // gives an invalid date-time.
    QDateTime lastStarted(int row)
    {
        TClientDataSet& ds = PeriodFuncDataSet();
        ds.First();
        for (int i = 0; i < row; ++i)
            ds.Next();
        return ds.FieldByName(QStringLiteral("LastStarted"))->AsDateTime();
    }
    int runsCounted() const { return readFile(counter).count("run"); }
    // Ticks once a minute from First, Count times, with the clock at each tick; returns the ticks
    // at which row 0 started.
    QStringList tick(const QDateTime& first, int count)
    {
        QStringList runs;
        for (int i = 0; i < count; ++i) {
            // With first at 08:01:00, i = 9 gives 08:10:00, the tenth tick.
            const QDateTime now = first.addSecs(60LL * i);
            // The replaced clock lasts for one pass of the loop. The lambda holds its own copy of
            // now, so the handler sees a time that stands still during the tick.
            const TScopedSetting<TPeriodFuncClock> clock(SetPeriodFuncClock, [now] { return now; });
            TTimerPeriodFuncHelper::Instance().DoTimerPeriodScript();
            // LastStarted equals now just when the row started in this tick; a row that was not
            // due still carries an earlier time or none.
            if (lastStarted(0) == now)
                runs << str(now);
        }
        return runs;
    }

    QString counter;
    QString script;
};

// Runs one row per case through simulated minutes and compares the exact ticks at which it
// started.
TEST_F(Scheduler, PeriodicAndDailyRowsRunOnTheirTicks)
{
    struct Case
    {
        const char* name;
        // Zero selects a daily row; a positive number is the interval in minutes.
        int everyMin;
        const char* from;
        const char* to;
        // Becomes ProgramStart, the moment from which a row that has never run is timed.
        const char* started;
        // Spans of one-minute ticks: first tick and count.
        std::vector<std::pair<const char*, int>> spans;
        QStringList runs;
    };
    // Ten minutes from 08:00 gives 08:10, 08:20 and 08:30; the ticks end at 08:35, before 08:40. A
    // daily row from 09:00 starts at the first tick past that time, 09:00:30, and then waits for
    // the next day. With the program started at 15:00 the day's run is still due and happens at
    // 15:01. A window from 09:00 to 09:00 does not lose its run when no tick hits that instant:
    // 09:00:15 and even 09:30:15 still start it. Without a start time the day itself counts, so
    // 23:59 is skipped and 00:00:30 runs.
    const std::vector<Case> cases = {
        {"every 10 minutes from the start", 10, "", "", "2026-03-02 08:00:00", {{"2026-03-02 08:01:00", 35}},
         {"2026-03-02 08:10:00", "2026-03-02 08:20:00", "2026-03-02 08:30:00"}},
        {"daily from 09:00", 0, "09:00", "", "2026-03-02 08:50:30",
         {{"2026-03-02 08:51:30", 30}, {"2026-03-03 08:58:30", 4}},
         {"2026-03-02 09:00:30", "2026-03-03 09:00:30"}},
        {"daily from 09:00, started at 15:00", 0, "09:00", "", "2026-03-02 15:00:00", {{"2026-03-02 15:01:00", 5}},
         {"2026-03-02 15:01:00"}},
        {"a window of one instant", 0, "09:00", "09:00", "2026-03-02 08:55:15",
         {{"2026-03-02 08:56:15", 10}, {"2026-03-03 09:30:15", 3}},
         {"2026-03-02 09:00:15", "2026-03-03 09:30:15"}},
        {"daily without a start time", 0, "", "", "2026-03-02 10:00:00",
         {{"2026-03-02 10:01:00", 5}, {"2026-03-02 23:59:00", 1}, {"2026-03-03 00:00:30", 2}},
         {"2026-03-02 10:01:00", "2026-03-03 00:00:30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the dataset in memory and its file must go, or the row of the previous case would
        // stay as row 0 and its LastStarted would decide the next ticks.
        FreeSchedule();
        QFile::remove(PeriodFuncFileName());
        writeFile(counter, QByteArray());
        addRow(PeriodFuncDataSet(), 3, script, c.everyMin, QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        // The new row has no LastStarted, so the interval is measured from here: the first case
        // starts at 08:10, not at its first tick at 08:01.
        TTimerPeriodFuncHelper::Instance().ProgramStart = at(c.started);
        QStringList runs;
        // Between two spans the clock jumps without ticks, which covers a schedule carried over to
        // the next day.
        for (const auto& [first, count] : c.spans)
            runs << tick(at(first), count);
        EXPECT_EQ(c.runs, runs);
        // LastStarted shows only that the scheduler marked the row; the counter shows that the
        // script really ran, and no more than once per mark.
        EXPECT_EQ(c.runs.size(), runsCounted()) << "the script ran once per start";
        EXPECT_EQ(QStringList(), notices());
    }
    // The last run is in the file.
    FreeSchedule();
    // The dataset was just dropped, so this value comes from the file. It is the second start of
    // the last case.
    EXPECT_EQ(QStringLiteral("2026-03-03 00:00:30"), str(lastStarted(0)));
}

// Puts five rows before one tick to show which are passed over, and that a failing row does not
// stop the ones after it.
TEST_F(Scheduler, SwitchedOffEmptyFailingAndBusyRows)
{
    // Every row has a one-minute interval and five minutes have passed since ProgramStart, so time
    // holds none of them back. What differs is the type and the command: row 0 is switched off by
    // type 0, row 1 has no command, row 2 fails, row 3 has a null type, and row 4 is a good script
    // placed last.
    TClientDataSet& ds = PeriodFuncDataSet();
    addRow(ds, 0, script, 1);
    addRow(ds, 3, QString(), 1);
    addRow(ds, 4, QStringLiteral("Накладная.fr3"), 1);
    addRow(ds, QVariant(), QStringLiteral("/no/such/program-xyz"), 1);
    addRow(ds, 3, script, 1);
    TTimerPeriodFuncHelper::Instance().ProgramStart = at("2026-03-02 08:00:00");
    const QDateTime now = at("2026-03-02 08:05:00");
    const TScopedSetting<TPeriodFuncClock> clock(SetPeriodFuncClock, [now] { return now; });
    {
        // The marker counts for as long as the object lives, so the tick has to be inside this
        // block; the same tick after the block does start rows.
        const TActiveProcess busy;
        TTimerPeriodFuncHelper::Instance().DoTimerPeriodScript();
    }
    EXPECT_EQ(0, runsCounted()) << "nothing runs under a busy marker";
    // A tick under the marker does not write the schedule either.
    EXPECT_FALSE(QFile::exists(PeriodFuncFileName()));

    TTimerPeriodFuncHelper::Instance().DoTimerPeriodScript();
    EXPECT_FALSE(lastStarted(0).isValid()) << "type 0";
    EXPECT_FALSE(lastStarted(1).isValid()) << "no command";
    // The start time is set before the command is carried out, so a failing row is also marked as
    // started at this tick.
    EXPECT_EQ(now, lastStarted(2)) << "started before its failure";
    EXPECT_EQ(now, lastStarted(3)) << "an unknown type is not switched off";
    EXPECT_EQ(now, lastStarted(4)) << "the walk went on after the failure";
    // Row 0 names the same script but is switched off, so the single line comes from row 4.
    EXPECT_EQ(1, runsCounted());
    const QStringList shown = notices();
    // A notice reads as title, bar, text, so this one string checks both the title and the start
    // of the message.
    EXPECT_EQ(1, shown.filter(QStringLiteral("Ошибка при работе периодической команды|Отчёты в этой сборке")).size())
        << qPrintable(shown.join(u'\n'));
    FreeSchedule();
    EXPECT_EQ(now, lastStarted(4)) << "saved after the run";
}

// Writes a schedule in the older XML form, loads it, and checks that the data has moved to the CDS
// file and the XML file is gone.
TEST_F(Scheduler, TheOlderXmlFileIsConvertedOnceAndDeleted)
{
    {
        // The older file is built with a separate dataset, so the shared schedule is not loaded
        // before the XML file exists. The fields have to be defined by hand before CreateDataSet.
        TClientDataSet old;
        old.FieldDefs().Add(QStringLiteral("TypeID"), ftInteger);
        old.FieldDefs().Add(QStringLiteral("TypeName"), ftString, 300);
        old.FieldDefs().Add(QStringLiteral("Name"), ftString, 100);
        old.FieldDefs().Add(QStringLiteral("Command"), ftString, 300);
        old.FieldDefs().Add(QStringLiteral("EveryMin"), ftInteger);
        old.FieldDefs().Add(QStringLiteral("TimeFrom"), ftTime);
        old.FieldDefs().Add(QStringLiteral("TimeTo"), ftTime);
        old.FieldDefs().Add(QStringLiteral("LastStarted"), ftDateTime);
        old.CreateDataSet();
        addRow(old, 4, QStringLiteral("Отчёт по остаткам.fr3"), 0, QStringLiteral("07:30"), QStringLiteral("08:15"));
        old.SaveToFile(PeriodFuncXmlFileName(), dfXML);
    }
    ASSERT_TRUE(QFile::exists(PeriodFuncXmlFileName()));
    EXPECT_TRUE(PeriodFuncXmlFileName().endsWith(QStringLiteral("bin/ostprice.PeriodFunc.v4.xml")));
    EXPECT_FALSE(LoadSchedule().isEmpty());
    EXPECT_FALSE(QFile::exists(PeriodFuncXmlFileName()));
    ASSERT_TRUE(QFile::exists(PeriodFuncFileName()));
    EXPECT_TRUE(PeriodFuncFileName().endsWith(QStringLiteral("bin/ostprice.PeriodFunc.CDS")));

    // Without this the rows could come from memory. The XML file no longer exists, so what is read
    // next can come only from the converted file.
    FreeSchedule();
    TClientDataSet& ds = PeriodFuncDataSet();
    ASSERT_EQ(1, ds.RecordCount());
    EXPECT_EQ(4, ds.FieldByName(QStringLiteral("TypeID"))->AsInteger());
    EXPECT_EQ(QStringLiteral("Печатная форма"), ds.FieldByName(QStringLiteral("TypeName"))->AsString());
    EXPECT_EQ(QStringLiteral("Отчёт по остаткам.fr3"), ds.FieldByName(QStringLiteral("Command"))->AsString());
    EXPECT_EQ(QTime(7, 30), ds.FieldByName(QStringLiteral("TimeFrom"))->AsVariant().toTime());
    EXPECT_EQ(QTime(8, 15), ds.FieldByName(QStringLiteral("TimeTo"))->AsVariant().toTime());
    // The old row had no start time, and the conversion keeps it null instead of filling in a
    // date.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("LastStarted"))->IsNull());
}

// Walks through one editing session: a typed row, a file picked by button, a type picked from the
// list, a refused close and a saving close. The steps build on each other, so their order matters.
TEST_F(Scheduler, TheEditorTypesItsRowsSavesThemAndAsksBeforeClosing)
{
    EXPECT_TRUE(MainCommandRegistered(QStringLiteral("ActionEditScheduler")));
    addRow(PeriodFuncDataSet(), 1, QStringLiteral("/usr/bin/true"), 15, QStringLiteral("08:00"), QStringLiteral("20:00"));
    // The row goes to the file before the form is made, and the form then shows it as its one
    // record.
    SaveSchedule(nullptr);
    // There is no delete in the test: the form destroys itself after an accepted close, which the
    // QPointer further down waits for.
    auto* form = new TEditSchedulerForm;
    form->resize(1000, 360);
    form->show();
    EXPECT_EQ(QStringLiteral("Редактор периодических функций"), form->windowTitle());
    EXPECT_FALSE(form->BtnSave->isEnabled());
    TClientDataSet* cds = form->CDSPeriodFunc;
    ASSERT_EQ(1, cds->RecordCount());

    // TypeID is deliberately not set. The form derives it from the name, here 3, the index of that
    // name among the five types.
    cds->Append();
    cds->FieldByName(QStringLiteral("TypeName"))->SetAsString(QStringLiteral("Встроенный скрипт"));
    cds->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Выгрузка остатков"));
    cds->FieldByName(QStringLiteral("Command"))->SetAsString(QStringLiteral("export.pas"));
    cds->FieldByName(QStringLiteral("EveryMin"))->SetAsInteger(0);
    cds->FieldByName(QStringLiteral("TimeFrom"))->SetAsVariant(QTime(9, 0));
    cds->Post();
    EXPECT_EQ(3, cds->FieldByName(QStringLiteral("TypeID"))->AsInteger());
    EXPECT_TRUE(form->BtnSave->isEnabled());
    // A name that is not in the list gives a null TypeID, and the row is still accepted.
    cds->Append();
    cds->FieldByName(QStringLiteral("TypeName"))->SetAsString(QStringLiteral("Неизвестно"));
    cds->FieldByName(QStringLiteral("Command"))->SetAsString(QStringLiteral("x"));
    cds->Post();
    EXPECT_TRUE(cds->FieldByName(QStringLiteral("TypeID"))->IsNull());

    // The command cell's button picks a file and posts the row.
    {
        int column = -1;
        for (int i = 0; i < form->GridPeriodFunc->Columns().Count(); ++i)
            if (form->GridPeriodFunc->Columns()[i]->FieldName() == u"Command")
                column = i;
        ASSERT_GE(column, 0);
        cds->First();
        form->GridPeriodFunc->setFocus();
        // The cast reaches the public one-argument edit of QAbstractItemView, which opens the
        // cell's editor; the button exists only once that editor is open, so it is looked up
        // afterwards.
        static_cast<QAbstractItemView*>(form->GridPeriodFunc)->edit(form->GridPeriodFunc->model()->index(0, column));
        auto* button = form->GridPeriodFunc->findChild<QToolButton*>(QStringLiteral("EditButton"));
        ASSERT_NE(nullptr, button);
        QString title;
        // Must be in place before the click, because the click returns only after the modal file
        // dialog has been answered.
        const ScopedModalAnswerer pick([&](QDialog* d) {
            title = d->windowTitle();
            auto* files = qobject_cast<QFileDialog*>(d);
            if (!files)
                return int(QDialog::Rejected);
            files->selectFile(script);
            return int(QDialog::Accepted);
        });
        button->click();
        EXPECT_EQ(QStringLiteral("Выберите файл"), title);
        cds->First();
        EXPECT_EQ(script, cds->FieldByName(QStringLiteral("Command"))->AsString());
        // Browse state shows that the picked file was posted with the row and not left as a
        // pending edit.
        EXPECT_EQ(dsBrowse, cds->State());
    }

    // The type's cell picks from the five names.
    {
        int column = -1;
        for (int i = 0; i < form->GridPeriodFunc->Columns().Count(); ++i)
            if (form->GridPeriodFunc->Columns()[i]->FieldName() == u"TypeName")
                column = i;
        ASSERT_GE(column, 0);
        cds->First();
        static_cast<QAbstractItemView*>(form->GridPeriodFunc)->edit(form->GridPeriodFunc->model()->index(0, column));
        auto* box = form->GridPeriodFunc->findChild<QComboBox*>(QStringLiteral("TypeNamePickList"));
        ASSERT_NE(nullptr, box);
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        EXPECT_EQ(PeriodFuncTypeNames(), items);
        // Setting the index changes only the combo box. Emitting commitData from the column's
        // delegate makes the view write the choice into the row, as it does when a user leaves the
        // cell.
        box->setCurrentIndex(4);
        emit form->GridPeriodFunc->itemDelegateForColumn(column)->commitData(box);
        cds->Post();
        EXPECT_EQ(4, cds->FieldByName(QStringLiteral("TypeID"))->AsInteger());
        EXPECT_EQ(QStringLiteral("Печатная форма"), cds->FieldByName(QStringLiteral("TypeName"))->AsString());
    }

    QDir().mkpath(QStringLiteral("/work/notes/shots"));
    form->grab().save(QStringLiteral("/work/notes/shots/sched29-editor.png"));

    // "Стоп!" keeps the window, "Да" saves and closes.
    QStringList asked;
    // The lambda reads this variable by reference, so changing it between the two close calls
    // changes the reply: 5 refuses the close, 1 saves.
    int answer = 5;
    const ScopedModalAnswerer answers([&](QDialog* d) {
        asked << d->findChild<QLabel*>(QStringLiteral("LabelText"))->text();
        return answer;
    });
    EXPECT_FALSE(form->close());
    answer = 1;
    const QPointer<TEditSchedulerForm> guard(form);
    EXPECT_TRUE(form->close());
    // Closing does not delete the form at once, so events are pumped until the pointer becomes
    // null.
    PumpUntil([&] { return guard.isNull(); }, 2000);
    EXPECT_EQ((QStringList{QStringLiteral("Сохранить изменения?"), QStringLiteral("Сохранить изменения?")}), asked);
    EXPECT_EQ(1, notices().filter(QStringLiteral("|Сохранено")).size()) << qPrintable(notices().join(u'\n'));

    FreeSchedule();
    TClientDataSet& saved = PeriodFuncDataSet();
    // The row with the unknown type is saved as well: one original row plus two added ones.
    ASSERT_EQ(3, saved.RecordCount());
    saved.First();
    saved.Next();
    EXPECT_EQ(QStringLiteral("Выгрузка остатков"), saved.FieldByName(QStringLiteral("Name"))->AsString());
    EXPECT_EQ(3, saved.FieldByName(QStringLiteral("TypeID"))->AsInteger());
}

} // namespace
