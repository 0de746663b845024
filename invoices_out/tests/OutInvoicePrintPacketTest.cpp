// Print packets of the outgoing invoice window on a real database: the dialog's command answered,
// each row printed through the report manager's runner with the window's data, and the rights.
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceUnit.h"

#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_in/PrintNakladPacketUnit.h"
#include "invoices_in/PrintPacketStore.h"
#include "core/kmVariants.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/tests/RefDMTest.h"
#include "reports/tests/ReportsTestSupport.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What one report run was given.
struct TRun
{
    QString Key;     // report key, its suffix and "[variant]"
    QString Printer;
    int Copies = 0;
    QString Data;    // the main dataset's object name
    QVariant IsOut;
    QVariant LiveNeed;
};

// Reads a report variable by name. An invalid QVariant means that the variable was not passed at
// all, which the tests tell apart from one passed as false.
QVariant variable(TRepoManager* Manager, const QString& Name)
{
    const int i = Manager->VarList().IndexOfName(Name);
    return i < 0 ? QVariant() : Manager->VarList().Objects(i).value<TVarListObject>().Value;
}

// Opens the real window on a test database but replaces its two outlets: modal dialogs go to
// onModal and report runs go to a recording runner. A test stores packets, triggers the print
// command and then compares the recorded runs with the packet's rows.
class OutInvoicePrintPacketTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // The window's class has to be registered before openForm can create it by name.
        RegisterInvoicesOut();
        ConnectDM({"INVOICES_PRINT_PACK_ORGS", "INVOICES_PRINT_PACK_ROWS", "INVOICES_PRINT_PACK", "IN_INVOICES_ROWS_JOIN",
                   "OUT_INVOICES_MARKS", "OUT_INVOICES_ROWS", "OUT_INVOICES", "IN_INVOICES_MARKS", "CARDS_PRICES_IN",
                   "CARDS", "IN_INVOICES_ROWS", "IN_INVOICES", "DOC_REASONS", "GOODS", "ORGS", "INI"});
        exec("insert into orgs (id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs (id, name, is_out_orgs) values (1003, 'Аптека \"Здоровье\"', 1)");
        exec("insert into orgs (id, name, is_out_orgs) values (1005, 'Филиал', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (8, '11', 'Продажа', 0)");
        exec("insert into goods (id, name, nds) values (11, 'Аспирин', 10)");
        // The customer, 1003, and the consignee, 1005, differ on purpose: each can have its own
        // packet, and the test sees which one is chosen.
        exec("insert into out_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_orgs_consignee, id_doc_reasons, "
             "doc_status) values (301, '7', ?, 1001, 1003, 1005, 8, 1)",
             {QDate::currentDate()});
        // Copies the values out while the report is running, so the checks do not depend on what
        // the manager holds later.
        runner.Action = [this] {
            const TReportRunRequest& r = runner.Runs.last();
            TRepoManager* m = r.Manager;
            // Gives keys such as "Счет-фактура[СФ]", the same form as the report file names below.
            // A report run without a dataset gets an empty name.
            runs << TRun{m->GroupName + m->AdvancedName + u'[' + r.Variant + u']', m->Printername, r.Copies,
                         m->DataSet() ? m->DataSet()->objectName() : QString(), variable(m, QStringLiteral("IsOutInvoice")),
                         variable(m, QStringLiteral("VARPRINTONLYISLIVENEED"))};
        };
        // Empty files will do, since the recording runner stands in for the report engine. The
        // part in brackets is the variant that a packet row names after "FR: ".
        for (const char* name : {"Расходная накладная[Основной].fr3", "Счет-фактура[СФ].fr3",
                                 "Протокол согласования цен[Прот].fr3", "Реестр цен[Реестр].fr3", "Приходный ордер[Ордер].fr3"}) {
            QDir().mkpath(GetLocalReportsDir());
            QFile f(GetLocalReportsDir() + QString::fromUtf8(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    void TearDown() override
    {
        // The window goes before the base tear-down, because it still works with the data module
        // that the base class takes care of.
        form.reset();
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    TOutInvoiceForm* openForm()
    {
        form.reset(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
        // Set before the invoice is opened, so that the choice already holds while it loads.
        form->SetNoDialog(true);
        form->SetActiveID(301);
        return form.get();
    }
    QStringList keys() const
    {
        QStringList r;
        for (const TRun& run : runs)
            r << run.Key;
        return r;
    }

    QTemporaryDir appFolder;
    // Built from the path of appFolder, so it must stay declared after it: members are initialised
    // in the order of declaration.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    std::unique_ptr<TOutInvoiceForm> form;
    std::function<int(QDialog*)> onModal;
    // Looks onModal up at each dialog, so a test can change its answer while the window is open.
    // With no answer set, every dialog is rejected instead of blocking the run.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   return onModal ? onModal(d) : int(QDialog::Rejected);
                                               }};
    TRecordingRunner runner;
    // Refers to the runner above, which therefore has to be declared first and outlives the
    // registration.
    const TReportRunnerRegistration registration{TReportTypes::rtFR, &runner};
    QList<TRun> runs;
};

TEST_F(OutInvoicePrintPacketTest, TheConsigneesPacketPrintsEachRowWithTheWindowsData)
{
    TFbDatabase* db = dm->FibDB();
    // Written before the window opens. The packet contains an invoice-facture row, and its number
    // is expected to be drawn automatically.
    TMyDBIniFile(nullptr, db).WriteBool(QStringLiteral("common"), QStringLiteral("AutoGenFactura"), true);
    const qint64 customers = PrintPacketStore::Save(db, 0, 1, QStringLiteral("Покупателя"),
                                                    {{0, 3, QStringLiteral("FR: СФ"), 1}});
    // Each entry names the kind of form, its variant and the copies. Kind 99 matches no form and
    // must be passed over without stopping the rest: six rows give five runs.
    const qint64 consignees = PrintPacketStore::Save(
        db, 0, 1, QStringLiteral("Грузополучателя"),
        {{0, 1, QStringLiteral("FR: Основной"), 2}, {0, 3, QStringLiteral("FR: СФ"), 1},
         {0, 6, QStringLiteral("FR: Прот"), 1}, {0, 99, QStringLiteral("FR: Нет"), 1}, {0, 8, QStringLiteral("FR: Реестр"), 3},
         {0, 7, QStringLiteral("FR: Ордер"), 1}});
    // A packet of the other direction, saved with 0 where the outgoing ones have 1. It must not
    // show up in the dialog.
    PrintPacketStore::Save(db, 0, 0, QStringLiteral("Приходный"), {{0, 4, QStringLiteral("FR: Лист"), 1}});
    // Both organisations of the invoice have a packet, so the dialog has to choose between them.
    PrintPacketStore::Attach(db, customers, 1003, 1);
    PrintPacketStore::Attach(db, consignees, 1005, 1);
    TOutInvoiceForm* w = openForm();
    ASSERT_TRUE(w->IsOpened()) << notices().join(u'\n').toStdString();
    // A changed invoice cannot be printed, so the mark is cleared before the command is checked.
    w->SetDocIsChanged(false);
    ASSERT_TRUE(w->ActionPrintPacket->isEnabled());
    // The number is empty beforehand, so a number found after printing can only have come from the
    // print itself.
    ASSERT_TRUE(w->findChild<QLineEdit*>(QStringLiteral("EditNumberFact"))->text().isEmpty());

    QStringList offered;
    // No packet has the id -1, so the check fails if the dialog never appears.
    qint64 shown = -1;
    bool canEdit = false;
    // Acts as the user: notes what the dialog offers, then presses print before closing it. Any
    // other dialog is rejected.
    onModal = [&](QDialog* d) {
        auto* dialog = qobject_cast<TPrintNakladPacketForm*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        for (int i = 0; i < dialog->EditType->count(); ++i)
            offered << dialog->EditType->itemText(i);
        shown = dialog->GetCurrID();
        canEdit = dialog->BtnSave->isEnabled();
        dialog->BtnPrint->click();
        return int(QDialog::Accepted);
    };
    w->ActionPrintPacket->trigger();
    EXPECT_TRUE(offered.contains(QStringLiteral("Грузополучателя")));
    EXPECT_FALSE(offered.contains(QStringLiteral("Приходный"))) << "only outgoing packets are offered";
    EXPECT_EQ(shown, consignees) << "the consignee's packet wins over the customer's";
    EXPECT_TRUE(canEdit);
    ASSERT_EQ(keys(), (QStringList{QStringLiteral("Расходная накладная[Основной]"), QStringLiteral("Счет-фактура[СФ]"),
                                   QStringLiteral("Протокол согласования цен[Прот]"), QStringLiteral("Реестр цен[Реестр]"),
                                   QStringLiteral("Приходный ордер[Ордер]")}))
        << notices().join(u'\n').toStdString();
    // The invoice form prints from the print copy through its own manager, the rest from the rows.
    EXPECT_EQ(runs[0].Data, QStringLiteral("CDSPrint"));
    EXPECT_EQ(runs[0].Copies, 2);
    EXPECT_FALSE(runs[0].IsOut.isValid());
    // Takes runs 1 to 3: the facture, the price protocol and the price register. The first and the
    // last run are checked apart because their data or variables differ.
    for (const TRun& run : runs.mid(1, 3)) {
        EXPECT_EQ(run.Data, w->Data()->TaThis()->objectName()) << run.Key.toStdString();
        EXPECT_EQ(run.IsOut, QVariant(true)) << run.Key.toStdString();
    }
    // The packet's protocol row asks for the vital drugs only, the same value that the separate
    // menu command passes.
    EXPECT_EQ(runs[2].LiveNeed, QVariant(QStringLiteral("1")));
    EXPECT_EQ(runs[3].Copies, 3);
    EXPECT_FALSE(runs[4].IsOut.isValid()) << "the receipt order runs with its own data routine";
    EXPECT_FALSE(w->findChild<QLineEdit*>(QStringLiteral("EditNumberFact"))->text().trimmed().isEmpty()) << "the invoice-facture row draws a number";
    // The depth has to return to 0, otherwise a later single print would still be taken for part
    // of a packet.
    EXPECT_EQ(w->State().PacketPrinting, 0);
    // The consignee's own packet is not remembered as the last one.
    EXPECT_EQ(AppIniFile().ReadInt64(QStringLiteral("TOutInvoiceForm"), QStringLiteral("lastpacketid1"), 0), 0);

    // A stored packet on a named printer: every row of the packet's manager gets the printer.
    runs.clear();
    // Prints by the packet's id with no dialog, which is why no dataset is passed.
    w->PrintPacket(consignees, nullptr, QStringLiteral("Принтер 2"), false);
    ASSERT_EQ(runs.size(), 5);
    EXPECT_TRUE(runs[0].Printer.isEmpty()) << "the invoice form keeps its own printer";
    for (const TRun& run : runs.mid(1))
        EXPECT_EQ(run.Printer, QStringLiteral("Принтер 2")) << run.Key.toStdString();
}

TEST_F(OutInvoicePrintPacketTest, RightsAndAnEmptyPacket)
{
    TOutInvoiceForm* w = openForm();
    ASSERT_TRUE(w->IsOpened());
    int dialogs = 0;
    // Starts as true, so a false afterwards proves that the dialog was really examined.
    bool canEdit = true;
    onModal = [&](QDialog* d) {
        auto* dialog = qobject_cast<TPrintNakladPacketForm*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        ++dialogs;
        // Any one enabled button would be a way to alter the packet, so all three must be off.
        canEdit = dialog->BtnSave->isEnabled() || dialog->BtnDelete->isEnabled() || dialog->BtnFixed->isEnabled();
        dialog->BtnPrint->click();
        return int(QDialog::Accepted);
    };
    // Refuses only the editing of packets: the dialog must still open and let the user print.
    user.Refused << QStringLiteral("OPER:OUT_INVOICES:PRINT:PRINTPACKET:EDIT");
    // Calls the handler itself. A trigger on a disabled action does nothing, and the right has to
    // be checked inside the handler as well.
    w->ActionPrintPacketExecute();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(canEdit);
    // A recorded notice is its title and text joined by a bar, so the end of the string is the
    // text. No packet is stored in this test, hence the complaint and no runs.
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Набор печатных форм пуст!"))) << notices().join(u'\n').toStdString();
    EXPECT_TRUE(runs.isEmpty());

    user.Refused << QStringLiteral("OPER:OUT_INVOICES:PRINT:PRINTPACKET");
    w->ActionPrintPacketExecute();
    // The count is still 1: the refusal comes before the dialog is shown.
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Запрещена пакетная печать данному пользователю")));
}

} // namespace
