/*
 * Checks two ways from a client to their contracts: picking a contract line in the service job
 * client editor, and opening the contracts journal from the clients list. The fixture adds to the
 * rows of ServiceJobsTest one contract with a priced line for client 101 and one contract without
 * lines for client 102. Both windows load in the background, so the tests pump events until
 * Loading() is false before they look at rows.
 */
#include "clients/ClientsControls.h"
#include "clients/ServiceJobJournalEditors.h"
#include "clients/r7RefClubMansUnit.h"
#include "clients/tests/ServiceJobsFixture.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/kmFiles.h"
#include "settlements/ContractsJournalForm.h"
#include "settlements/SelectContractOut.h"
#include "settlements/SettlementsRegistration.h"
#include "shell/IniUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestUser.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

class ClientsContractsTest : public ServiceJobsTest
{
protected:
    void SetUp() override
    {
        ServiceJobsTest::SetUp();
        RegisterSettlements();
        // Contract lines name their contract by id_out_orgs_contracts, so they are deleted before
        // the contracts.
        exec(QStringLiteral("delete from out_orgs_spec_sj"));
        exec(QStringLiteral("delete from out_orgs_contracts"));
        exec(QStringLiteral("update orgs set is_out_orgs = 1, isdisabled = 0 where id in (101, 102)"));
        exec(QStringLiteral("insert into out_orgs_contracts (id, number_doc, date_doc, date_start, id_orgs) values "
                            "(702, 'Д-1', current_date, current_date, 101)"));
        exec(QStringLiteral("insert into out_orgs_contracts (id, number_doc, date_doc, id_orgs) values "
                            "(703, 'Д-2', current_date, 102)"));
        exec(QStringLiteral("insert into out_orgs_spec_sj (id, id_out_orgs_contracts, id_service_jobs, price, quantity) "
                            "values (801, 702, 401, 450, 5)"));
    }
    void TearDown() override
    {
        // The journals are gathered first and deleted afterwards. Should deleting one take another
        // with it, its QPointer turns null and delete does nothing.
        QList<QPointer<QWidget>> journals;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("TContractsOutForm"))
                journals << w;
        for (const QPointer<QWidget>& w : journals)
            delete w.data();
        CloseHints();
        ServiceJobsTest::TearDown();
        FreeAppIniFile();
    }
    QTemporaryDir appFolder;
    // Must stay below appFolder, whose path it reads: members are built in the order they are
    // declared and destroyed in reverse, so the folder outlives the setting.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
};

TEST_F(ClientsContractsTest, ParticipantChoosesContractLineAndPrice)
{
    TEditServiceJobJournalClientForm editor(*dm);
    SetComboEditID(editor.EditOrg, 101);
    editor.ID_SERVICE_JOBS = 401;
    // The previous answerer is kept and put back after the click, so this one does not answer
    // dialogs of later tests.
    const TModalAnswerer old = SetModalAnswerer([](QDialog* d) {
        auto* f = qobject_cast<TSelectContractOutForm*>(d);
        if (!f)
            return int(QDialog::Rejected);
        EXPECT_TRUE(PumpUntil([f] { return !f->Loading(); }, 20000));
        f->Lines()->Locate(QStringLiteral("ID"), 801);
        // The form's own OK handler runs, and its result() is passed on, so the editor sees what
        // the form decided and not a forced Accepted.
        f->BtnOkClick();
        return f->result();
    });
    editor.SpeedButton1Click();
    SetModalAnswerer(old);
    EXPECT_EQ(editor.ID_CONTRACT(), 702);
    EXPECT_EQ(editor.ID_SPEC_SJ(), 801);
    EXPECT_EQ(editor.EditSummary->text().replace(u',', u'.'), QStringLiteral("450.00"));
    EXPECT_TRUE(editor.LabSpec->text().startsWith(QStringLiteral("Йога")));
}

TEST_F(ClientsContractsTest, ContractsButtonOpensTheJournalOfTheClient)
{
    auto* list = CreateRefForm<tR7RefClubMansForm>(nullptr);
    // The unique_ptr owns the list, so closing it must not delete it as well.
    list->setAttribute(Qt::WA_DeleteOnClose, false);
    const std::unique_ptr<tR7RefClubMansForm> owner(list);
    list->Open();
    ASSERT_TRUE(list->Table()->Locate(QStringLiteral("ID"), 101));
    EXPECT_TRUE(list->BtnContracts->isEnabled());
    list->BtnContractsClick();
    TContractsOutForm* journal = nullptr;
    // The click returns nothing, so the journal is looked up among the top-level windows. TearDown
    // deletes it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TContractsOutForm*>(w))
            journal = f;
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(ComboEditID(journal->EditOrg), 101);
    ASSERT_TRUE(PumpUntil([journal] { return !journal->Loading(); }, 20000));
    ASSERT_TRUE(journal->Table()->Active());
    // Contract 703 belongs to client 102 and must not show, which leaves 702 alone.
    EXPECT_EQ(journal->Table()->RecordCount(), 1);
    EXPECT_EQ(journal->CurrentID(), 702);
}

} // namespace
