/*
 * Checks the dialogs that edit a service journal entry and its participants, both as bare forms
 * and through the functions that show them and save the result. Where a dialog is run modally, the
 * test first queues one step per expected dialog; the fixture's answerer takes them in order,
 * including for a dialog opened from inside another. Saved values are then read back by SQL. Much
 * of it concerns values that depend on each other: start, end and duration, a template's defaults,
 * and a contract that belongs to one client.
 */
#include "clients/ClientsControls.h"
#include "clients/ServiceJobJournalEditors.h"
#include "clients/tests/ServiceJobsFixture.h"
#include "refbooks/kmRefElementUnit.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/TestUser.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>

namespace {

// The step list is declared before modal because the answerer's lambda works on it. A new call of
// answers() replaces whatever steps were left over.
class ServiceJobJournalEditorsTest : public ServiceJobsTest
{
protected:
    void TearDown() override
    {
        CloseHints();
        ServiceJobsTest::TearDown();
        FreeAppIniFile();
    }
    // Each modal dialog gets the next answer (none left: Cancel).
    void answers(QList<std::function<bool(QDialog*)>> steps) { m_steps = std::move(steps); }

    QList<std::function<bool(QDialog*)>> m_steps;
    // The step is taken off the list before it runs, so a dialog that it opens gets the following
    // step. An extra dialog is cancelled without a failure being reported; tests notice it by the
    // returned id, the stored rows or their own counter.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
        return !m_steps.isEmpty() && m_steps.takeFirst()(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    }};
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
};

TEST_F(ServiceJobJournalEditorsTest, DurationAcrossMidnight)
{
    TEditServiceJobJournalForm d(*dm);
    d.EditStartTime->setTime(QTime(23, 0));
    d.EditEndTime->setTime(QTime(1, 0));
    // An end earlier than the start counts as the next day: one hour up to midnight and one after
    // it give 120 minutes.
    EXPECT_EQ(d.EditDuration->value(), 120);
    // Changing the duration moves the end and keeps the start: 23:00 plus 90 minutes wraps round
    // to 00:30.
    d.EditDuration->setValue(90);
    EXPECT_EQ(d.EditEndTime->time(), QTime(0, 30));
    EXPECT_TRUE(d.CheckEndTime->isChecked());
}

TEST_F(ServiceJobJournalEditorsTest, NewEntryWithItsParticipantAndDuplicateRefused)
{
    answers({[](QDialog* d) {
        auto* f = qobject_cast<TEditServiceJobJournalForm*>(d);
        SetOptionalDate(f->EditDate_Doc, QDate(2026, 3, 2));
        f->EditStartTime->setTime(QTime(10, 0));
        f->EditEndTime->setTime(QTime(11, 0));
        return true;
    }});
    exec(QStringLiteral("insert into out_orgs_contracts (id, number_doc, date_doc, id_orgs) values (700, 'Д-1', '2026-03-01', 101)"));
    // The leading 0 asks for a new entry; 401, 101 and 700 are the service, the client and the
    // contract. A single dialog is answered, yet a participant row with that client and contract
    // must be saved along with the entry.
    const qint64 entry = EditServiceJobJournal(*dm, 0, 401, 101, 700, 0, 0);
    ASSERT_NE(entry, 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal_cl where id_out_orgs_contracts = 700")), 1);
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select id_service_jobs, date_doc, time_start, time_end from "
                                              "service_job_journal")),
              (QList<QVariantList>{{qint64(401), QDate(2026, 3, 2), QTime(10, 0), QTime(11, 0)}}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal_cl where id_orgs = 101")), 1);
    // The same client again is refused and the dialog shown again; another client is taken.
    int shown = 0;
    // The first step accepts the dialog unchanged, still with client 101, who is already in this
    // entry. That forces the second showing, where the step picks client 102.
    answers({[&shown](QDialog*) { ++shown; return true; },
             [&shown](QDialog* d) {
                 ++shown;
                 SetComboEditID(qobject_cast<TEditServiceJobJournalClientForm*>(d)->EditOrg, 102);
                 // Clearing the sum stores Null, even though the call offers 500.
                 qobject_cast<TEditServiceJobJournalClientForm*>(d)->EditSummary->clear();
                 return true;
             }});
    // The last two arguments give the payment deadline: 2 March plus 3 days is the 5 March
    // expected below.
    const qint64 client = EditServiceJobJournalClient(*dm, 0, entry, 101, 500, QDate(2026, 3, 2), 3);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select id_orgs, summary, pay_deadline from service_job_journal_cl where id = ")
                                   + QString::number(client)),
              (QList<QVariantList>{{qint64(102), QVariant::fromValue(nullptr), QDate(2026, 3, 5)}}));
    // An id with no row must end in a message that names it, not in a new entry.
    EXPECT_EQ(message([this] { EditServiceJobJournal(*dm, 999, 0, 0, 0, 0, 0); }), QStringLiteral("Не могу найти редактируемую запись (999)"));
}

TEST_F(ServiceJobJournalEditorsTest, ServiceTemplateAndClientChosen)
{
    // The duration of 45 deliberately disagrees with the times, which span 90 minutes, so the
    // checks show which of the two the form has used.
    exec(QStringLiteral("insert into service_job_tmpl (id, id_service_jobs, week_day, time_start, time_end, duration, "
                        "id_performer, id_orgs) values (501, 401, 1, '18:00', '19:30', 45, 202, 102)"));
    {
        TEditServiceJobJournalForm d(*dm);
        SetComboEditID(d.EditServiceJob, 401);
        EXPECT_EQ(ComboEditID(d.EditPerformer), 201);  // the service's performer
        EXPECT_EQ(d.FClSummary, 500);
        // An unticked start lets the template bring its own times. Both are then taken over, and
        // the duration follows from them as 90, not from the template's 45.
        d.CheckStartTime->setChecked(false);
        // The detail id selects a template of the service already chosen, so the service has to be
        // set first.
        GetElement(d.EditServiceJob)->SetIDIntDetail(501);
        EXPECT_EQ(ComboEditID(d.EditPerformer), 202);  // the template's
        EXPECT_EQ(d.EditStartTime->time(), QTime(18, 0));
        EXPECT_EQ(d.EditEndTime->time(), QTime(19, 30));
        EXPECT_EQ(d.EditDuration->value(), 90);
        EXPECT_EQ(ComboEditID(d.EditOrg), 102);
        EXPECT_EQ(GetElement(d.EditServiceJob)->IDIntDetail(), 501);
        // Another client detaches the template.
        SetComboEditID(d.EditOrg, 101);
        // Template 501 belongs to client 102. Picking 101 resets the detail id to 0, so the entry
        // no longer points to a template made for someone else.
        EXPECT_EQ(GetElement(d.EditServiceJob)->IDIntDetail(), 0);
    }
    {
        // A ticked start stays; with the end box ticked the template's duration gives the end.
        TEditServiceJobJournalForm d(*dm);
        // Setting a time also ticks its box, which is what protects 09:00 from the template's
        // 18:00.
        d.EditStartTime->setTime(QTime(9, 0));
        d.CheckEndTime->setChecked(true);
        SetComboEditID(d.EditServiceJob, 401);
        GetElement(d.EditServiceJob)->SetIDIntDetail(501);
        EXPECT_EQ(d.EditStartTime->time(), QTime(9, 0));
        EXPECT_EQ(d.EditDuration->value(), 45);
        // The kept start plus the template's 45 minutes, not its 19:30.
        EXPECT_EQ(d.EditEndTime->time(), QTime(9, 45));
    }
}

TEST_F(ServiceJobJournalEditorsTest, ExtrasOfTheAutomaticParticipant)
{
    exec(QStringLiteral("insert into out_orgs_contracts (id, number_doc, date_doc, id_orgs) values (701, 'Д-1', '2026-03-01', 102)"));
    exec(QStringLiteral("insert into service_job_tmpl (id, id_service_jobs, week_day, time_start, time_end, "
                        "id_performer, id_orgs) values (501, 401, 1, '18:00', '19:30', 202, 102)"));
    QStringList offered;
    answers({[](QDialog* d) {
                 auto* f = qobject_cast<TEditServiceJobJournalForm*>(d);
                 SetOptionalDate(f->EditDate_Doc, QDate(2026, 3, 2));
                 // Must come before the button is clicked: the template supplies client 102, whom
                 // the participant's dialog then offers.
                 GetElement(f->EditServiceJob)->SetIDIntDetail(501);
                 // Opens the participant's dialog inside this step, so the second step runs to its
                 // end before this one returns.
                 f->BtnOrgAdv->click();
                 return true;
             },
             [&offered](QDialog* d) {
                 auto* c = qobject_cast<TEditServiceJobJournalClientForm*>(d);
                 // Records what the dialog offers before anything is changed: the template's
                 // client, the sum of 500, the service, and a 1 for a client field that can still
                 // be edited.
                 offered << QString::number(ComboEditID(c->EditOrg)) << c->EditSummary->text()
                         << QString::number(c->ID_SERVICE_JOBS) << QString::number(c->EditOrg->isEnabled());
                 c->EditComments->setText(QStringLiteral("Доп"));
                 c->EditSummary->setText(QStringLiteral("450"));
                 // The participant gets a start of its own, 18:05, and no end. Its time_end is
                 // therefore Null, while the entry keeps the template's 19:30.
                 c->EditStartTime->setTime(QTime(18, 5));
                 SetOptionalDate(c->EditPayDeadline, QDate(2026, 3, 10));
                 return true;
             }});
    const qint64 entry = EditServiceJobJournal(*dm, 0, 401, 0, 701, 0, 0);  // the template drops the contract
    ASSERT_NE(entry, 0);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("102"), QStringLiteral("500.00"), QStringLiteral("401"), QStringLiteral("1")}));
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select id_service_job_tmpl, id_performer, time_end from service_job_journal")),
              (QList<QVariantList>{{qint64(501), qint64(202), QTime(19, 30)}}));
    // The cast makes the sum arrive as a double, to be compared with 450.0. That is the value
    // typed in the nested dialog, which has to survive until the outer one is accepted and saved.
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select id_orgs, info, cast(summary as double precision), time_start, time_end, pay_deadline, "
                                              "id_out_orgs_contracts from "
                                              "service_job_journal_cl")),
              (QList<QVariantList>{{qint64(102), QStringLiteral("Доп"), 450.0, QTime(18, 5), QVariant::fromValue(nullptr),
                                    QDate(2026, 3, 10), QVariant::fromValue(nullptr)}}));
}

TEST_F(ServiceJobJournalEditorsTest, AnEditedParticipantKeepsItsContract)
{
    exec(QStringLiteral("insert into out_orgs_contracts (id, number_doc, date_doc, date_start, id_orgs) "
                        "values (702, 'Д-1', '2026-03-01', '2026-03-01', 101)"));
    addEntry(1, 401, QStringLiteral("2026-03-02"));
    addClient(11, 1, 101, 500);
    // The contract belongs to client 101, the same client as participant 11, so an edit that
    // leaves the client alone has no reason to drop it.
    exec(QStringLiteral("update service_job_journal_cl set id_out_orgs_contracts = 702 where id = 11"));
    QString caption;
    answers({[&caption](QDialog* d) {
        auto* c = qobject_cast<TEditServiceJobJournalClientForm*>(d);
        // Copied out while the dialog exists, since the form is out of reach once the call
        // returns.
        caption = c->LabDogovor->text();
        c->EditComments->setText(QStringLiteral("правка"));
        return true;
    }});
    // With an existing id the other arguments stay empty: the values come from the stored row, and
    // the same id is returned.
    EXPECT_EQ(EditServiceJobJournalClient(*dm, 11, 0, 0, 0, QDate()), 11);
    EXPECT_EQ(caption, QStringLiteral("Д-1 от 2026-03-01 (старт: 2026-03-01)"));
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select info, id_out_orgs_contracts from service_job_journal_cl")),
              (QList<QVariantList>{{QStringLiteral("правка"), qint64(702)}}));
    // Another client drops the contract.
    answers({[](QDialog* d) {
        // Contract 702 is not one of client 102's, so changing the client must save Null in its
        // place.
        SetComboEditID(qobject_cast<TEditServiceJobJournalClientForm*>(d)->EditOrg, 102);
        return true;
    }});
    EXPECT_EQ(EditServiceJobJournalClient(*dm, 11, 0, 0, 0, QDate()), 11);
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select id_orgs, id_out_orgs_contracts from service_job_journal_cl")),
              (QList<QVariantList>{{qint64(102), QVariant::fromValue(nullptr)}}));
}

} // namespace
