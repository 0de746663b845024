#include "clients/ClientsControls.h"
#include "clients/ServiceJobJournalEditors.h"
#include "clients/tests/ServiceJobsFixture.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/TestUser.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimeEdit>

namespace {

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
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
        return !m_steps.isEmpty() && m_steps.takeFirst()(d) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    }};
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
};

TEST_F(ServiceJobJournalEditorsTest, DurationAcrossMidnight)
{
    TEditServiceJobJournalForm d;
    d.EditStartTime->setTime(QTime(23, 0));
    d.EditEndTime->setTime(QTime(1, 0));
    EXPECT_EQ(d.EditDuration->value(), 120);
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
    const qint64 entry = EditServiceJobJournal(0, 401, 101, 0);
    ASSERT_NE(entry, 0);
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select id_service_jobs, date_doc, time_start, time_end from "
                                              "service_job_journal")),
              (QList<QVariantList>{{qint64(401), QDate(2026, 3, 2), QTime(10, 0), QTime(11, 0)}}));
    EXPECT_EQ(count(QStringLiteral("select count(*) from service_job_journal_cl where id_orgs = 101")), 1);
    // The same client again is refused and the dialog shown again; another client is taken.
    int shown = 0;
    answers({[&shown](QDialog*) { ++shown; return true; },
             [&shown](QDialog* d) {
                 ++shown;
                 SetComboEditID(qobject_cast<TEditServiceJobJournalClientForm*>(d)->EditOrg, 102);
                 qobject_cast<TEditServiceJobJournalClientForm*>(d)->EditSummary->clear();
                 return true;
             }});
    const qint64 client = EditServiceJobJournalClient(0, entry, 101, 500, QDate(2026, 3, 2), 3);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select id_orgs, summary, pay_deadline from service_job_journal_cl where id = ")
                                   + QString::number(client)),
              (QList<QVariantList>{{qint64(102), QVariant::fromValue(nullptr), QDate(2026, 3, 5)}}));
    EXPECT_EQ(message([] { EditServiceJobJournal(999, 0, 0, 0); }), QStringLiteral("Не могу найти редактируемую запись (999)"));
}

} // namespace
