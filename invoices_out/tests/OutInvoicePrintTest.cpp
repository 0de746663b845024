// Print commands of the outgoing invoice window on a real database: each menu command runs its
// form with the window's print copy and variables, the rights, and the after-print script.
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceUnit.h"

#include "core/kmStringUtilsCodePage.h"
#include "core/kmVariants.h"
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/tests/RefDMTest.h"
#include "reports/tests/ReportsTestSupport.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives an invalid QVariant for a variable that is missing, so a test can require that a command
// did not pass it.
QVariant printVariable(TRepoManager* Manager, const QString& Name)
{
    const int i = Manager->VarList().IndexOfName(Name);
    return i < 0 ? QVariant() : Manager->VarList().Objects(i).value<TVarListObject>().Value;
}

// What one report run was given.
struct TFormRun
{
    QString Key; // report key and its suffix
    QString Data;
    // These stay invalid when the command does not pass the variable; false and "0" are real
    // values here.
    QVariant IsIn, IsOut, LiveNeed;
};

// Runs the print commands of the real window against a recording report runner. Unlike a plain
// recorder, this one also raises the after-print event, so the whole path is covered: the command,
// the report, the after-print script and what the window does with the script's answer.
class OutInvoicePrintTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        RegisterInvoicesOut();
        ConnectDM({"OUT_INVOICES_ADV_VALUES", "OUT_INVOICES_MARKS", "OUT_INVOICES_ROWS", "OUT_INVOICES",
                   "OUT_INVOICES_ADV_NAMES", "DOC_REASONS", "GOODS", "ORGS", "INI"});
        exec("insert into orgs (id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs (id, name, is_out_orgs) values (1003, 'Аптека', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (8, '11', 'Продажа', 0)");
        exec("insert into out_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (301, '7', ?, 1001, 1003, 8, 1)",
             {QDate::currentDate()});
        // The report engine: records the run, then raises the after-print event as a printed report does.
        runner.Action = [this] {
            TRepoManager* m = runner.Runs.last().Manager;
            runs << TFormRun{m->GroupName + m->AdvancedName, m->DataSet() ? m->DataSet()->objectName() : QString(),
                         printVariable(m, QStringLiteral("IsInInvoice")), printVariable(m, QStringLiteral("IsOutInvoice")),
                         printVariable(m, QStringLiteral("VARPRINTONLYISLIVENEED"))};
            // The event is optional: a manager without a handler simply has its run recorded.
            if (m->AfterPrint) {
                // The event expects a report object as its sender. This one is a child of the
                // manager and lives until the end of the block, so the handler must not keep it.
                QObject report(m);
                m->AfterPrint(&report);
            }
        };
        QDir().mkpath(GetLocalReportsDir());
        // One empty file for each key, nine in all for the eleven commands below, because the two
        // protocol commands share a form and so do the waybill and the form by sources of finance.
        for (const char* key : {"Расходная накладная", "Расходная накладнаяVar2", "Счет-фактура", "Протокол согласования цен",
                                "Реестр цен", "Лист регистрации", "Приложение", "Счет", "Товарный чек"}) {
            QFile f(GetLocalReportsDir() + QString::fromUtf8(key) + QStringLiteral("[Основной].fr3"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        onModal = [](QDialog*) { return 201; }; // the variant window's "print"
    }
    void TearDown() override
    {
        // The window is released first, while the data module it uses is still there.
        form.reset();
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    TOutInvoiceForm* openForm()
    {
        form.reset(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
        form->SetNoDialog(true);
        form->SetActiveID(301);
        EXPECT_TRUE(form->IsOpened()) << notices().join(u'\n').toStdString();
        // Print commands are disabled for a changed invoice, so each test starts from an unchanged
        // one.
        form->SetDocIsChanged(false);
        return form.get();
    }
    // Gives null for an unknown name, so a test should check the result before it uses a command
    // in doubt.
    QAction* command(const char* Name) { return form->findChild<QAction*>(QString::fromLatin1(Name)); }
    // The shared setting's after-print script with this text, stored in the ANSI code page.
    void afterPrintScript(const char* Text)
    {
        const QString script = appFolder.path() + QStringLiteral("/afterprint.pas");
        QFile file(script);
        // The same file is used each time and truncated, so a second call replaces the script. A
        // failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The test's text is UTF-8 and has to be converted, or its Cyrillic letters would be read
        // wrongly.
        file.write(StringToAnsi(QString::fromUtf8(Text)));
        // Closing writes the buffered text out before anything can read the script.
        file.close();
        // The setting holds the path of the script, not its text.
        TMyDBIniFile(nullptr, *dm->Ini()).WriteString(QStringLiteral("invoice"), QStringLiteral("scriptafterprint"), script);
    }

    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    std::unique_ptr<TOutInvoiceForm> form;
    std::function<int(QDialog*)> onModal;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   return onModal ? onModal(d) : int(QDialog::Rejected);
                                               }};
    TRecordingRunner runner;
    const TReportRunnerRegistration registration{TReportTypes::rtFR, &runner};
    QList<TFormRun> runs;
};

TEST_F(OutInvoicePrintTest, EachCommandPrintsItsFormFromThePrintCopy)
{
    openForm();
    const struct
    {
        const char* Action;
        const char* Key;
        // True if the form must get both direction variables: incoming false, outgoing true.
        // Otherwise neither may be passed.
        bool Flags;
        // Null means that the variable must be absent. The two protocol commands print the same
        // form and differ in this value alone, "0" or "1".
        const char* LiveNeed;
    } cases[] = {{"ActionPrintNaklad", "Расходная накладная", false, nullptr},
                 {"NPrintNaklad2", "Расходная накладнаяVar2", false, nullptr},
                 {"NFactura", "Счет-фактура", false, nullptr},
                 {"NPrintProtocol", "Протокол согласования цен", true, "0"},
                 {"NPrintProtocolIsLiveNeed", "Протокол согласования цен", true, "1"},
                 {"NPrintReestr", "Реестр цен", true, nullptr},
                 {"NPrintRegister", "Лист регистрации", true, nullptr},
                 {"NPrintPril", "Приложение", true, nullptr},
                 {"NPrintShet", "Счет", false, nullptr},
                 {"NPrintNaklCheck", "Товарный чек", false, nullptr},
                 {"NPrintNaklFinance", "Расходная накладная", false, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Action);
        QAction* a = command(c.Action);
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->isEnabled());
        // Cleared for each command, so that exactly one run can be required of it.
        runs.clear();
        a->trigger();
        ASSERT_EQ(runs.size(), 1) << notices().join(u'\n').toStdString();
        EXPECT_EQ(runs[0].Key, QString::fromUtf8(c.Key));
        EXPECT_EQ(runs[0].Data, QStringLiteral("CDSPrint"));
        EXPECT_EQ(runs[0].IsIn, c.Flags ? QVariant(false) : QVariant());
        EXPECT_EQ(runs[0].IsOut, c.Flags ? QVariant(true) : QVariant());
        EXPECT_EQ(runs[0].LiveNeed, c.LiveNeed ? QVariant(QString::fromLatin1(c.LiveNeed)) : QVariant());
    }
    EXPECT_EQ(command("ActionPrintNaklad")->shortcut(), QKeySequence(Qt::Key_F5));
}

TEST_F(OutInvoicePrintTest, RightsAndAChangedInvoice)
{
    // The rights are refused before the window opens, so its commands are already set up under
    // them.
    user.Refused << QStringLiteral("OPER:OUT_INVOICES:PRINT:FACTURA") << QStringLiteral("OPER:OUT_INVOICES:PRINT:SHET");
    openForm();
    EXPECT_FALSE(command("NFactura")->isEnabled());
    EXPECT_FALSE(command("NPrintShet")->isEnabled());
    EXPECT_TRUE(command("ActionPrintNaklad")->isEnabled());
    EXPECT_TRUE(command("NPrintNaklFinance")->isEnabled()) << "the form by sources of finance needs no right";
    // Once the invoice is changed, what would be printed no longer matches what is saved, so even
    // the permitted commands go off.
    form->SetInvoiceChanged();
    for (const char* name : {"ActionPrintNaklad", "NPrintNaklad2", "NPrintProtocolIsLiveNeed", "NPrintReestr", "NPrintNaklCheck"})
        EXPECT_FALSE(command(name)->isEnabled()) << name;
}

TEST_F(OutInvoicePrintTest, PriceTagsOfAnInvoiceWithoutRowsAreRefused)
{
    openForm();
    QAction* cennik = command("ActionPrintCennik");
    ASSERT_TRUE(cennik);
    EXPECT_EQ(cennik->shortcut(), QKeySequence(Qt::Key_F10));
    int dialogs = 0;
    // Counts the dialogs and rejects each. The count must stay 0, because an empty invoice is
    // refused before any question is asked.
    onModal = [&dialogs](QDialog*) { return ++dialogs, int(QDialog::Rejected); };
    command("NCennikPrint")->trigger();
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_EQ(notices().last(), QStringLiteral("Внимание!|Таблица пуста"));
    EXPECT_EQ(dialogs, 0);
}

TEST_F(OutInvoicePrintTest, TheAfterPrintScriptAsksASaveOnce)
{
    // The script asks for a save only if all four variables arrive as expected, so one saved
    // invoice proves them all. The number is compared as an integer, 7, although the invoice holds
    // it as text.
    afterPrintScript("begin\n  if VARIsOutInvoice and (VARInvoiceType = 1) and (VARNUMBER_DOC = 7)"
                     " and (VARPacketPrinting = 0) then VARNeedSave := True;\nend.\n");
    TOutInvoiceForm* w = openForm();
    // Counts the save requests (an invoice without rows would be deleted by a real save).
    int saves = 0;
    // Removes all receivers of the signal, the window's own save included, and leaves only the
    // counter connected below.
    QObject::disconnect(w->ActionSave, &QAction::triggered, nullptr, nullptr);
    QObject::connect(w->ActionSave, &QAction::triggered, w, [&saves] { ++saves; });
    // The invoice is unchanged, so the action is switched on by hand; a trigger on a disabled
    // action would emit nothing.
    w->ActionSave->setEnabled(true);
    command("NPrintReestr")->trigger();
    EXPECT_EQ(runs.size(), 1);
    EXPECT_EQ(saves, 1) << notices().join(u'\n').toStdString();
    command("ActionPrintNaklad")->trigger();
    EXPECT_EQ(saves, 2);

    // The request itself is still recorded in the window's state, only the save is not carried
    // out.
    w->ActionSave->setEnabled(false);
    command("NFactura")->trigger();
    EXPECT_EQ(saves, 2) << "a disabled save action saves nothing";
    EXPECT_TRUE(w->State().AfterPrintNeedSave);

    // A packet passes its depth: the script asks nothing here.
    w->ActionSave->setEnabled(true);
    // A packet built in memory with the fields that the packet printing reads, so none has to be
    // stored in the database.
    auto packet = std::make_unique<TClientDataSet>();
    packet->FieldDefs().Add(QStringLiteral("DocType"), ftSmallint);
    packet->FieldDefs().Add(QStringLiteral("VarName"), ftString, 100);
    packet->FieldDefs().Add(QStringLiteral("Copies"), ftInteger);
    packet->CreateDataSet();
    // Kinds 1 and 8 are the waybill and the price register. Both have a file of the variant named
    // in the row.
    for (int type : {1, 8}) {
        packet->Append();
        packet->FieldByName(QStringLiteral("DocType"))->SetValue(type);
        packet->FieldByName(QStringLiteral("VarName"))->SetValue(QStringLiteral("FR: Основной"));
        packet->FieldByName(QStringLiteral("Copies"))->SetValue(1);
        packet->Post();
    }
    // Replaces the script under an open window, so the script must be read at each print. It now
    // asks for a save only at packet depth 1, which a single print does not have.
    afterPrintScript("begin\n  if VARPacketPrinting = 1 then VARNeedSave := True;\nend.\n");
    runs.clear();
    // The id is 0 because the rows come from the dataset passed along.
    w->PrintPacket(0, packet.get(), QString(), false);
    EXPECT_EQ(runs.size(), 2) << notices().join(u'\n').toStdString();
    // Both reports ask for a save, but the requests are gathered until the packet ends: the count
    // goes from 2 to 3, not to 4.
    EXPECT_EQ(saves, 3) << "two reports of a packet, one save after it";
}

TEST_F(OutInvoicePrintTest, AScriptThatChangesAHeaderFieldMarksTheInvoiceChanged)
{
    // Has to exist before the window opens. Its id, 1, gives the script variable its name,
    // VARAdvInfo_1.
    exec("insert into out_invoices_adv_names (id, typeid, name, isenabled) values (1, 0, 'Отметка', 1)");
    afterPrintScript("begin\n  VARAdvInfo_1 := 'напечатано ' + IntToStr(VARNUMBER_DOC);\n  VARNeedChangeParams := True;\nend.\n");
    TOutInvoiceForm* w = openForm();
    ASSERT_FALSE(w->DocIsChanged());
    // The script runs after the report and sets VARNeedChangeParams, which makes the window take
    // the new value back into its header field: "напечатано" and the number 7.
    command("NPrintPril")->trigger();
    EXPECT_EQ(runs.size(), 1);
    EXPECT_EQ(GetAdvInfoValue(w->findChild<QWidget*>(QStringLiteral("ControlBar")), 1).toString(), QStringLiteral("напечатано 7")) << notices().join(u'\n').toStdString();
    EXPECT_TRUE(w->DocIsChanged());
    // The script's change counts as an edit by the user, so printing is closed again until the
    // invoice is saved.
    EXPECT_FALSE(command("NPrintPril")->isEnabled());
}

TEST_F(OutInvoicePrintTest, AnOutgoingNumberThatIsNoIntegerIsAnError)
{
    afterPrintScript("begin\n  VARNeedSave := True;\nend.\n");
    TOutInvoiceForm* w = openForm();
    // The after-print script gets the number as an integer, and "7-А" cannot be converted to one.
    w->findChild<QLineEdit*>(QStringLiteral("EditNumberDoc"))->setText(QStringLiteral("7-А"));
    CloseHints();
    command("NPrintShet")->trigger();
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_TRUE(notices().last().startsWith(QStringLiteral("Ошибка при выполнении скрипта после печати накладных|")))
        << notices().last().toStdString();
    // The script would have asked for a save without any condition. The flag stays down, so the
    // error stopped the request from reaching the window.
    EXPECT_FALSE(w->State().AfterPrintNeedSave);
}

} // namespace
