/*
 * Drives the journal window, the visit journal it opens and the service book against seeded
 * tables, and checks what they show, ask, hand to a report and store as settings. SetUp writes
 * three entries, their participants and one visit; openJournal then builds a window over March
 * 2026 and waits for its load, because a full Open finishes only while events are pumped. Modal
 * dialogs are answered by installed callbacks, so the tests run without a person. Windows made by
 * the helper are held in one list, which TearDown empties before the base fixture is torn down.
 */
#include "clients/ClientsControls.h"
#include "clients/ServiceJobJournalEditors.h"
#include "clients/ServiceJobJournalForm.h"
#include "clients/ServiceJobsForm.h"
#include "clients/VisitJournalForm.h"
#include "clients/tests/ServiceJobsFixture.h"
#include "core/kmVariants.h"
#include "grid/kmDBGrid.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmShowHintAlert.h"
#include "reports/RepoManagerUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "datamodule/DBMainUnit.h"
#include "testkit/PumpUntil.h"
#include "gui/Forms.h"
#include "testkit/TestUser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

namespace {

class ServiceJobJournalFormTest : public ServiceJobsTest
{
protected:
    void SetUp() override
    {
        ServiceJobsTest::SetUp();
        addEntry(1, 401, QStringLiteral("2026-03-02"), QStringLiteral("10:00"), 201);
        addEntry(2, 402, QStringLiteral("2026-03-03"), QStringLiteral("09:00"), 202);
        // The third entry has no performer and carries the 64-bit id, and it has the latest date,
        // so it is the one expected to be current after a load.
        addEntry(big, 401, QStringLiteral("2026-03-04"), QStringLiteral("18:00"));
        addClient(11, 1, 101, 500);
        addClient(12, 1, 102, 250);
        addClient(13, big, 101);
        exec(QStringLiteral("insert into visitors (id, id_orgs, dt_start, dt_end) values (1, 101, '2026-03-02 09:30', "
                            "'2026-03-02 12:00')"));
    }
    void TearDown() override
    {
        // The windows are destroyed here and not left to the member's destructor, which would run
        // only after the base TearDown had finished.
        windows.clear();
        CloseHints();
        ServiceJobsTest::TearDown();
        FreeAppIniFile();
    }
    TServiceJobJournalForm* openJournal(int order = 0)
    {
        auto* form = new TServiceJobJournalForm(nullptr);
        // The list below owns the form through a unique_ptr; if closing also deleted it, it would
        // be destroyed twice.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        windows.emplace_back(form);
        form->resize(1200, 500);
        // Both blockers live until the function returns, so setting the two indexes emits no
        // change signals and the load checked here is the one asked for by Open.
        QSignalBlocker blockStatus(form->EditStatus), blockOrder(form->EditOrder);
        // Status 0 lets cancelled entries through as well, which the cancel and colour tests rely
        // on.
        form->EditStatus->setCurrentIndex(0);
        form->EditOrder->setCurrentIndex(order);
        SetOptionalDate(form->EditMindate, QDate(2026, 3, 1));
        SetOptionalDate(form->EditMaxDate, QDate(2026, 3, 31));
        // The second argument selects a full reload; with false, Open refreshes just the row with
        // the given id. Id 0 asks for no particular row.
        form->Open(0, true);
        // An EXPECT is used because ASSERT macros can return only from void functions; after a
        // timeout the caller still gets the form and carries on.
        EXPECT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
        return form;
    }
    // Lists the ids in the table's present order. The walk moves the current record, so its number
    // is saved first and restored at the end; otherwise later checks of CurrentID would see the
    // position left by the loop.
    static QList<qint64> rows(TDataSet* Table)
    {
        QList<qint64> ids;
        const int rec = Table->RecNo();
        for (Table->First(); !Table->Eof(); Table->Next())
            ids << Table->FieldByName(QStringLiteral("ID"))->AsVariant().toLongLong();
        Table->SetRecNo(rec);
        return ids;
    }
    static void shot(QWidget* w, const char* name)
    {
        // Screenshots are optional: without this variable the helper returns before showing the
        // widget, so an ordinary run writes no pictures.
        const QString folder = qEnvironmentVariable("OST_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        w->show();
        // Lets the shown widget handle its pending layout and paint events before it is grabbed.
        QApplication::processEvents();
        w->grab().save(folder + QStringLiteral("/c54b-") + QString::fromLatin1(name));
    }

    // Above 2^32 on purpose: cut to 32 bits, 5000000000 would become 705032704 and match no stored
    // entry.
    const qint64 big = Q_INT64_C(5000000000);
    QTemporaryDir appFolder;
    // Uses appFolder's path, so it must stay declared after appFolder. Members are destroyed in
    // reverse order, so this setting also goes before the temporary folder is removed.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    std::vector<std::unique_ptr<QWidget>> windows;
};

TEST_F(ServiceJobJournalFormTest, LoadsPositionsAndSums)
{
    TServiceJobJournalForm* form = openJournal();
    // Expected in date order: 2, 3 and 4 March.
    EXPECT_EQ(rows(form->Table()), (QList<qint64>{1, 2, big}));
    EXPECT_EQ(form->CurrentID(), big);  // the latest date, by the full 64-bit id
    EXPECT_EQ(form->Clients()->RecordCount(), 1);
    EXPECT_EQ(form->LabCNTReal->text(), QStringLiteral("3"));
    shot(form, "journal.png");
    TServiceJobJournalForm* reverse = openJournal(1);
    // The other order index must not change which entry is current after opening.
    EXPECT_EQ(reverse->CurrentID(), big);
    // Positioned on an id above 2^31 after a full reload.
    reverse->Open(1, true);
    ASSERT_TRUE(PumpUntil([reverse] { return !reverse->Loading(); }, 20000));
    EXPECT_EQ(reverse->CurrentID(), 1);
    // The participants follow the current entry: 11 and 12 belong to entry 1, while the big entry
    // has only 13.
    EXPECT_EQ(reverse->Clients()->RecordCount(), 2);
    reverse->Open(big, true);
    ASSERT_TRUE(PumpUntil([reverse] { return !reverse->Loading(); }, 20000));
    EXPECT_EQ(reverse->CurrentID(), big);
}

TEST_F(ServiceJobJournalFormTest, SingleRowRefreshKeepsOrDropsTheRow)
{
    TServiceJobJournalForm* form = openJournal();
    // Sets the service filter without a reload. Entry 2, of service 402, therefore stays in the
    // list until the end of the test; only the row refreshed by Open is checked against the new
    // filter.
    SetComboEditID(form->EditServiceJob, 401);
    exec(QStringLiteral("update service_job_journal set info = 'новое' where id = 1"));
    form->Open(1, false);
    // A single-row refresh is complete when Open returns, so there is nothing to pump for.
    EXPECT_FALSE(form->Loading());
    // The big entry was current before, so reading the new text here also shows that Open moved to
    // entry 1.
    EXPECT_EQ(form->CurrentValue(QStringLiteral("INFO")).toString(), QStringLiteral("новое"));
    // Given another service, the entry no longer matches and leaves the list without a reload.
    exec(QStringLiteral("update service_job_journal set id_service_jobs = 402 where id = 1"));
    form->Open(1, false);
    EXPECT_EQ(rows(form->Table()), (QList<qint64>{2, big}));
}

TEST_F(ServiceJobJournalFormTest, CancelResumeAndDelete)
{
    TServiceJobJournalForm* form = openJournal();
    // Every question is answered "yes"; its text is kept.
    QStringList asked;
    // The callback holds a reference to the string list, which is declared earlier and so outlives
    // it. All non-empty labels of a dialog are collected, which is why the checks look for the
    // question among them and do not compare the whole list.
    const TScopedSetting<TModalAnswerer> yes{SetModalAnswerer, [&asked](QDialog* d) {
        for (QLabel* l : d->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                asked << l->text();
        return int(QDialog::Accepted);
    }};
    form->ActionDisableExecute();
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    EXPECT_TRUE(asked.contains(QStringLiteral("Отменить данное мероприятие?"))) << asked.join(u'|').toStdString();
    // The reload after cancelling must return to the same entry, since the next call acts on the
    // current row.
    EXPECT_EQ(form->CurrentID(), big);
    EXPECT_TRUE(form->CurrentValue(QStringLiteral("CANCELLED_DT")).isValid());
    asked.clear();
    // The same action works both ways: on an entry that already has CANCELLED_DT it asks about
    // resuming and clears the date.
    form->ActionDisableExecute();
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    EXPECT_TRUE(asked.contains(QStringLiteral("Возобновить данное мероприятие?"))) << asked.join(u'|').toStdString();
    EXPECT_FALSE(form->CurrentValue(QStringLiteral("CANCELLED_DT")).isValid());
    form->ActionDeleteExecute();
    ASSERT_TRUE(PumpUntil([form] { return !form->Loading(); }, 20000));
    EXPECT_EQ(rows(form->Table()), (QList<qint64>{1, 2}));
    // Participant 13 belonged to the deleted entry and must go with it.
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal_cl where id = 13")), 0);
}

// What a report choice was given: its group, datasets and variables.
struct TPrintSeen
{
    QString Group;
    // Both datasets are borrowed from the window and are used only for comparing addresses; they
    // stay null if no report manager was found.
    TDataSet* Main = nullptr;
    TDataSet* Sub = nullptr;
    QMap<QString, QVariant> Vars;
};

// Triggers the print action and records what the report manager holds while its dialog is up. The
// callback runs inside trigger(), so the values are copied at that moment and do not depend on the
// manager outliving the call. Rejecting the dialog ends the choice without accepting a report.
TPrintSeen printOf(QWidget* Window, QAction* Print)
{
    TPrintSeen seen;
    TModalAnswers answers({[&](QDialog*) {
        if (auto* m = Window->findChild<TRepoManager*>()) {
            seen.Group = m->GroupName;
            seen.Main = m->DataSet();
            seen.Sub = m->SubDataSet();
            // Names and values are parallel: entry i of the list gives the name, and the object at
            // the same index carries the value.
            for (int i = 0; i < m->VarList().Count(); ++i)
                seen.Vars[m->VarList().Names(i)] = m->VarList().Objects(i).value<TVarListObject>().Value;
        }
        return int(QDialog::Rejected);
    }});
    Print->trigger();
    return seen;
}

TEST_F(ServiceJobJournalFormTest, PrintAndCancelledColour)
{
    {
        TServiceJobJournalForm closed;
        // With no answers prepared, Asked staying at 0 shows that printing from a window that was
        // never opened stops before any dialog and leaves just the hint.
        TModalAnswers none({});
        closed.ActionPrint->trigger();
        EXPECT_EQ(none.Asked, 0);
        QStringList shown;
        for (TDesktopAlert* a : HintStack()->Alerts())
            shown << a->MessageText();
        EXPECT_EQ(shown, QStringList{QStringLiteral("Данные не открыты")});
    }
    // Done before the window is opened, so the first load already brings the cancellation.
    exec(QStringLiteral("update service_job_journal set cancelled_dt = current_timestamp where id = 2"));
    TServiceJobJournalForm* form = openJournal();
    const TPrintSeen seen = printOf(form, form->ActionPrint);
    EXPECT_EQ(seen.Group, QStringLiteral("ЖурналУслуг"));
    EXPECT_EQ(seen.Main, form->Table());
    EXPECT_EQ(seen.Sub, form->Clients());

    // The cancelled entry takes the text colour of the setting (a grey by default); the background stays.
    for (const qint64 id : {qint64(1), qint64(2)}) {
        // The colour handler is given a field but no row, so the table must first stand on the
        // entry whose colours are wanted.
        ASSERT_TRUE(form->Table()->Locate(QStringLiteral("ID"), id));
        // Font and background start from known values, so a handler that leaves them alone can be
        // told from one that changes them.
        TGridFont font;
        font.Color = clWindowText;
        TColor background = TColor(0xFFFFFF);
        form->GridMain->OnGetCellParams(form->GridMain, form->Table()->FindField(QStringLiteral("NAME_SJ")), font,
                                        background, false);
        EXPECT_EQ(font.Color, id == 2 ? TColor(0x808080) : clWindowText) << id;
        EXPECT_EQ(background, TColor(0xFFFFFF)) << id;
    }
}

TEST_F(ServiceJobJournalFormTest, NewParticipantTakesTheSharedPayDeadline)
{
    TServiceJobJournalForm* form = openJournal();
    auto* insertDetail = form->findChild<QAction*>(QStringLiteral("BtnInsDetail"));
    ASSERT_NE(insertDetail, nullptr);
    auto deadline = [&] {
        // Starts as a valid date that neither check expects. If the dialog never opened, 1 January
        // of year 1 would be returned and the comparison with an empty date would fail.
        QDate seen(1, 1, 1);
        TModalAnswers answers({[&seen](QDialog* d) {
            seen = OptionalDate(qobject_cast<TEditServiceJobJournalClientForm*>(d)->EditPayDeadline);
            // Rejecting the editor closes it without accepting the new participant, so the lambda
            // can be called again from the same state.
            return int(QDialog::Rejected);
        }});
        insertDetail->trigger();
        return seen;
    };
    ASSERT_EQ(form->CurrentID(), big);  // dated 2026-03-04
    EXPECT_EQ(deadline(), QDate()) << "none at the default -1";
    TMyDBIniFile(nullptr, *DM->Ini()).SetServiceJobsDefaultDaysPayDeadline(3);
    // The stored number of days is read when the editor opens, so the open journal picks it up: 4
    // March plus 3 days is 7 March.
    EXPECT_EQ(deadline(), QDate(2026, 3, 7));
}

TEST_F(ServiceJobJournalFormTest, VisitsOfTheEntryDay)
{
    // Ticked boxes in the stored settings do not override the day given by the journal.
    AppIniFile().WriteBool(QStringLiteral("TVisitJournalForm"), QStringLiteral("CheckFixMindate"), true);
    TServiceJobJournalForm* form = openJournal();
    form->Table()->Locate(QStringLiteral("ID"), 1);
    form->ActionVisitorsJournalExecute();
    TVisitJournalForm* visits = nullptr;
    // The action returns no pointer to the window it opens, so it is looked up among the top-level
    // widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TVisitJournalForm*>(w))
            visits = v;
    ASSERT_NE(visits, nullptr);
    // Takes ownership as the last element, which the pop_back below depends on; delete-on-close is
    // turned off for the same reason as in openJournal.
    windows.emplace_back(visits);
    visits->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(PumpUntil([visits] { return !visits->Loading(); }, 20000));
    EXPECT_EQ(OptionalDate(visits->EditMindate), QDate(2026, 3, 2));
    EXPECT_EQ(OptionalDate(visits->EditMaxDate), QDate(2026, 3, 2));
    EXPECT_FALSE(visits->CheckFixMindate->isChecked());
    // The single stored visit is by client 101 on 2 March, and that client takes part in entry 1
    // of the same day.
    EXPECT_EQ(visits->Table()->RecordCount(), 1);
    EXPECT_EQ(visits->Services()->RecordCount(), 1);
    shot(visits, "visit-journal.png");
    SetComboEditID(visits->EditOrg, 101);
    const TPrintSeen seen = printOf(visits, visits->ActionPrint);
    EXPECT_EQ(seen.Group, QStringLiteral("ЖурналПосещений"));
    EXPECT_EQ(seen.Main, visits->Table());
    EXPECT_EQ(seen.Sub, visits->Services());
    EXPECT_EQ(seen.Vars.value(QStringLiteral("VAR_MINDATE")).toDate(), QDate(2026, 3, 2));
    EXPECT_EQ(seen.Vars.value(QStringLiteral("VAR_MAXDATE")).toDate(), QDate(2026, 3, 2));
    EXPECT_EQ(seen.Vars.value(QStringLiteral("VAR_ID_ORG")).toLongLong(), 101);
    EXPECT_EQ(seen.Vars.value(QStringLiteral("VAR_NAME_ORG")).toString(), visits->EditOrg->text());
    EXPECT_EQ(seen.Vars.value(QStringLiteral("VAR_ORDER")).toInt(), 0);
    EXPECT_EQ(seen.Vars.value(QStringLiteral("VAR_ORDER_NAME")).toString(), QStringLiteral("Дата/Время"));
    // Destroys the visit window so that its settings are written; the visits pointer must not be
    // used afterwards. The tick stored earlier has to survive although the box was shown unticked,
    // while the journal's day is stored as the start date.
    windows.pop_back();
    EXPECT_TRUE(AppIniFile().ReadBool(QStringLiteral("TVisitJournalForm"), QStringLiteral("CheckFixMindate"), false));
    EXPECT_EQ(AppIniFile().ReadDate(QStringLiteral("TVisitJournalForm"), QStringLiteral("EditMindate"), QDate()),
              QDate(2026, 3, 2));
}

TEST_F(ServiceJobJournalFormTest, FilterIdsAbove32BitsSurviveTheSettings)
{
    const qint64 job = Q_INT64_C(8000000003);
    exec(QStringLiteral("insert into service_jobs (id, name, isdisabled) values (?, 'Big', 0)"), {job});
    {
        // The inner block ends this form's life, which stores its filter before the second form is
        // built and reads it back.
        TServiceJobJournalForm form;
        SetComboEditID(form.EditServiceJob, job);
    }
    TServiceJobJournalForm again;
    EXPECT_EQ(ComboEditID(again.EditServiceJob), job);
    EXPECT_EQ(again.EditStatus->currentIndex(), 1);  // "Активные" without stored settings
}

TEST_F(ServiceJobJournalFormTest, ServiceBookWindow)
{
    exec(QStringLiteral("insert into service_job_tmpl (id, id_service_jobs, week_day, time_start, time_end, auto_journal) "
                        "values (501, 401, 3, '10:00', '11:30', 1)"));
    std::unique_ptr<tR7RefServiceJobsForm> list(CreateRefForm<tR7RefServiceJobsForm>());
    list->resize(1000, 500);
    list->Open();
    EXPECT_EQ(list->Table()->RecordCount(), 2);
    list->Table()->Locate(QStringLiteral("ID"), 401);
    // The detail table follows the located service: 501 is a template of service 401.
    EXPECT_EQ(list->TableDetail()->RecordCount(), 1);
    shot(list.get(), "service-book.png");
}

} // namespace
