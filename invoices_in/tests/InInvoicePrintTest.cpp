// Print commands and print packets of the incoming invoice window: reports rendered to PDF through
// the FastReport runner and read back, the after-print script, and the stored packets.
#include "core/TStringList.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmVariants.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/PrintNakladPacketUnit.h"
#include "invoices_in/PrintPacketStore.h"
#include "invoices_in/GetSaveInvPrintVariantsUnit.h"
#include "invoices_in/GetMultiPrintInvoicesParamsUnit.h"
#include "invoices_in/GetRepoVarNameUnit.h"
#include "invoices_in/PrintSetupKartUnit.h"
#include "refbooks/CennikBufferUnit.h"
#include "refbooks/GetNNKartUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestPeer.h"
#include "invoices_in/tests/InInvoicePrintTestSupport.h"
#include "invoices_in/tests/InInvoiceTestSupport.h"
#include "gui/kmConfirmUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "reports/FR3ManagerUnit.h"
#include "reports/RepoManagerUnit.h"
#include "services/IniFiles.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// The FastReport runner printing each run into a PDF file of its own, as a printer would.
class TPdfRunner : public IReportRunner
{
public:
    explicit TPdfRunner(const QString& Dir) : FDir(Dir) {}
    // Copies the request's manager into a report manager of its own, then loads, prepares and
    // prints the report. The run is noted before preparation, so a report that cannot be prepared
    // appears in Runs but adds nothing to Pdfs.
    void Run(const TReportRunRequest& Request) override
    {
        TRepoManager* manager = Request.Manager;
        // The label is the group name, the advanced name and the variant in brackets, for example
        // "Счет-фактура[СФ]"; the tests compare these labels to check which forms ran and in what
        // order.
        Runs << manager->GroupName + manager->AdvancedName + u'[' + Request.Variant + u']';
        Printers << Request.PrinterName;
        Actions << Request.Action;
        TFR3Manager fr(manager);
        fr.GroupName = manager->GroupName;
        fr.AdvancedName = manager->AdvancedName;
        fr.DataSet = manager->DataSet();
        fr.OnNeedData = manager->OnNeedData;
        fr.AfterPrint = manager->AfterPrint;
        // The list is handed over by address, so both managers work on the same variables.
        fr.VarList = &manager->VarList();
        // A printer index of 0 or less passes an empty printer name on, while Printers above keeps
        // the name as it was requested.
        fr.PrinterName = Request.PrinterIndex > 0 ? Request.PrinterName : QString();
        const QString file = Request.FileName;
        const qsizetype slash = file.lastIndexOf(u'/');
        // Splits the path at the last slash and cuts four characters off the end:
        // "/r/Счет-фактура[СФ].fr3" gives the folder "/r/" and the name "Счет-фактура[СФ]". The
        // extension therefore has to be a dot and three letters. Without a slash the folder is
        // empty and the whole name is kept.
        fr.InitReport(file.left(slash + 1), file.mid(slash + 1).chopped(4));
        if (!fr.PrepareReport())
            return;
        fr.Report()->Copies = Request.Copies;
        // Files are numbered by the length of Pdfs. A test that clears the list starts again at
        // run1.pdf, so it has to read the earlier file first.
        const QString pdf = FDir + QStringLiteral("/run%1.pdf").arg(Pdfs.size() + 1);
        fr.Report()->Print(pdf);
        Pdfs << pdf;
    }
    QStringList Runs, Printers, Pdfs;
    QList<TReportAction> Actions;

private:
    QString FDir;
};

QString pdfText(const QString& Pdf)
{
    QProcess p;
    // The last "-" sends the text to standard output, and simplified() folds the padding that
    // -layout adds, so expected strings can be written with single spaces. If the tool does not
    // start, the result is empty and the text checks fail.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    p.waitForFinished(TestPeerWaitMs);
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

void writeTemplate(const QString& Key, const QString& Variant, const QString& Body)
{
    QDir().mkpath(GetLocalReportsDir());
    // The file name carries the form's name and the variant in brackets; the print calls later ask
    // for the variant by that same name.
    QFile f(GetLocalReportsDir() + Key + u'[' + Variant + QStringLiteral("].fr3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The template prints Body in the title, one "name x quantity" line for each data row and the
    // invoice total in words at the end. Body is escaped because it lands inside an XML attribute;
    // Key is inserted as it is and must hold no quotes, ampersands or angle brackets. Both are
    // filled in by one arg call, so a "%1" inside Key or Body would not be replaced again.
    f.write(QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"1\" Title=\"%1\">\n"
                " <Datasets><Link Name=\"frDS\"/></Datasets>\n"
                " <Page Class=\"TfrxReportPage\" Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\" "
                "TopMargin=\"10\" RightMargin=\"10\" BottomMargin=\"10\">\n"
                "  <Object Class=\"TfrxReportTitle\" Name=\"Title1\" Height=\"44\">\n"
                "   <Object Class=\"TfrxMemoView\" Name=\"Head\" Left=\"0\" Top=\"0\" Width=\"700\" Height=\"20\" Text=\"%2\"/>\n"
                "  </Object>\n"
                "  <Object Class=\"TfrxMasterData\" Name=\"Master1\" Height=\"20\" DataSet=\"frDS\">\n"
                "   <Object Class=\"TfrxMemoView\" Name=\"Name\" Left=\"0\" Top=\"0\" Width=\"300\" Height=\"18\" "
                "Text=\"[frDS.&quot;NAME&quot;] x [frDS.QUANTITY]\"/>\n"
                "  </Object>\n"
                "  <Object Class=\"TfrxReportSummary\" Name=\"Summary1\" Height=\"24\">\n"
                "   <Object Class=\"TfrxMemoView\" Name=\"Total\" Left=\"0\" Top=\"0\" Width=\"700\" Height=\"20\" "
                "Text=\"Всего: [VARSUMMARY_INVOICE_IN_WORDS]\"/>\n"
                "  </Object>\n"
                " </Page>\n</TfrxReport>\n")
                .arg(Key, Body.toHtmlEscaped())
                .toUtf8());
}

class InInvoicePrintTest : public InInvoicePrintFixture
{
protected:
    void SetUp() override
    {
        // The base fixture's set-up comes first, because the insert below needs the database. Item
        // 13 is the second row of openInvoice().
        InInvoicePrintFixture::SetUp();
        exec("insert into goods (id, name) values (13, 'Вата')");
    }
    // Invoice 101 open with two rows totalling 1234.50.
    TInInvoiceForm* openInvoice()
    {
        TInInvoiceForm* f = newForm();
        f->SetNoDialog(true);
        f->SetActiveID(101);
        AddRow(*f->Data(), 11, 2, QStringLiteral("S1"));
        AddRow(*f->Data(), 13, 1, QStringLiteral("S2"));
        TClientDataSet* rows = f->Data()->TaThis();
        // Prices are set by position: the first row has two pieces at 600, the second one piece at
        // 34.50, so 1200 + 34.50 = 1234.50. The amount in words expected by the PDF test depends
        // on these numbers.
        rows->First();
        rows->Edit();
        rows->FieldByName(QStringLiteral("PRICE"))->SetValue(600);
        rows->Post();
        rows->Next();
        rows->Edit();
        rows->FieldByName(QStringLiteral("PRICE"))->SetValue(34.5);
        rows->Post();
        f->SetInvoiceChanged();
        // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
        // that returns the form. After a failed save the test goes on with the form as it is.
        EXPECT_TRUE(f->Save()) << f->MSGResult().toStdString();
        return f;
    }
    // The shared setting's after-print script with this text, stored in the ANSI code page.
    void afterPrintScript(const char* Text)
    {
        // The setting stores the path and not the text. A second call in the same test overwrites
        // the same file, so the newest script is the one in force.
        const QString script = appFolder.path() + QStringLiteral("/afterprint.pas");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(StringToAnsi(QString::fromUtf8(Text)));
        file.close();
        shared->WriteString(QStringLiteral("invoice"), QStringLiteral("scriptafterprint"), script);
    }
    // A packet dialog's row table.
    static std::unique_ptr<TClientDataSet> packetTable(const QList<std::pair<int, QString>>& Rows)
    {
        // Builds the table that PrintPacket takes in place of a stored packet. A variant is
        // written with its report kind in front, such as "FR: СФ", and each row asks for one copy.
        auto packet = std::make_unique<TClientDataSet>();
        packet->FieldDefs().Add(QStringLiteral("DocType"), ftSmallint);
        packet->FieldDefs().Add(QStringLiteral("VarName"), ftString, 100);
        packet->FieldDefs().Add(QStringLiteral("Copies"), ftInteger);
        packet->CreateDataSet();
        for (const auto& [type, name] : Rows) {
            packet->Append();
            packet->FieldByName(QStringLiteral("DocType"))->SetValue(type);
            packet->FieldByName(QStringLiteral("VarName"))->SetValue(name);
            packet->FieldByName(QStringLiteral("Copies"))->SetValue(1);
            packet->Post();
        }
        return packet;
    }
    // The order of these three members matters: the runner takes its folder from the directory
    // above it, and the registration holds the runner's address. Being declared last, the
    // registration is destroyed first, while the runner still exists.
    QTemporaryDir out;
    TPdfRunner runner{out.path()};
    const TReportRunnerRegistration registration{TReportTypes::rtFR, &runner};
};

TEST_F(InInvoicePrintTest, TheInvoiceFormAndAThreeRowPacketPrintToPdf)
{
    writeTemplate(QStringLiteral("Приходная накладная"), QStringLiteral("Основной"),
                  QStringLiteral("Накладная № [VARNUMBER_DOC] от [VARNAME_ORG]"));
    writeTemplate(QStringLiteral("Счет-фактура"), QStringLiteral("СФ"),
                  QStringLiteral("Счет-фактура № [VARNUMBER_DOC] [VARNAME_ORG] вход [IsInInvoice]"));
    writeTemplate(QStringLiteral("Реестр цен"), QStringLiteral("Реестр"),
                  QStringLiteral("Реестр цен № [VARNUMBER_DOC] [VARNAME_ORG]"));
    TInInvoiceForm* f = openInvoice();
    // A changed invoice cannot be printed, so without this check a failed save would show up later
    // as a missing PDF.
    ASSERT_FALSE(f->DocIsChanged());

    f->PrintNaklad(QString(), 1, QStringLiteral("Основной"), TReportTypes::rtFR, 1);
    ASSERT_EQ(runner.Pdfs.size(), 1) << notices().join(u'\n').toStdString();
    const QString invoice = pdfText(runner.Pdfs.first());
    for (const char* part : {"Накладная № 77 от ООО \"Фарма\"", "Аспирин x 2", "Вата x 1",
                             "Всего: Одна тысяча двести тридцать четыре рубля 50 копеек."})
        EXPECT_TRUE(invoice.contains(QString::fromUtf8(part))) << part << "\n" << invoice.toStdString();

    // A packet of three rows: the invoice form, the invoice-facture and the price register.
    const auto packet = packetTable(
        {{1, QStringLiteral("FR: Основной")}, {3, QStringLiteral("FR: СФ")}, {8, QStringLiteral("FR: Реестр")}});
    // The single print's text has been read by now, so its file name may be used again. With both
    // lists empty, positions 0 to 2 below belong to the packet.
    runner.Pdfs.clear();
    runner.Runs.clear();
    // The id is 0 and a table is passed, so the rows come from the table; the reports must run in
    // the order of its rows.
    f->PrintPacket(0, packet.get(), QString(), false);
    EXPECT_EQ(runner.Runs, (QStringList{QStringLiteral("Приходная накладная[Основной]"), QStringLiteral("Счет-фактура[СФ]"),
                                        QStringLiteral("Реестр цен[Реестр]")}))
        << notices().join(u'\n').toStdString();
    ASSERT_EQ(runner.Pdfs.size(), 3);
    EXPECT_TRUE(pdfText(runner.Pdfs[0]).contains(QStringLiteral("Накладная № 77 от ООО \"Фарма\"")));
    const QString facture = pdfText(runner.Pdfs[1]);
    // Either spelling of the boolean is accepted, since the check is about the value of
    // IsInInvoice and not its letter case.
    EXPECT_TRUE(facture.contains(QStringLiteral("Счет-фактура № 77 ООО \"Фарма\" вход True"))
                || facture.contains(QStringLiteral("Счет-фактура № 77 ООО \"Фарма\" вход TRUE")))
        << facture.toStdString();
    EXPECT_TRUE(facture.contains(QStringLiteral("Одна тысяча двести тридцать четыре рубля 50 копеек."))) << facture.toStdString();
    EXPECT_TRUE(pdfText(runner.Pdfs[2]).contains(QStringLiteral("Реестр цен № 77 ООО \"Фарма\"")));
    // Once the packet has finished, the form must no longer count as printing one; an after-print
    // script can read this state as VARPacketPrinting.
    EXPECT_EQ(f->State().PacketPrinting, 0);
}

TEST_F(InInvoicePrintTest, AnAfterPrintScriptSavesOnceAndPrintingWaitsForASavedInvoice)
{
    writeTemplate(QStringLiteral("Приходная накладная"), QStringLiteral("Основной"), QStringLiteral("№ [VARNUMBER_DOC]"));
    // The script asks for a save only while a packet is printing, which lets one script cover both
    // the single print and the packet.
    afterPrintScript("begin\n  if VARPacketPrinting = 1 then VARNeedSave := True;\nend.\n");
    TInInvoiceForm* f = openInvoice();
    int saves = 0;
    // Counts how often the save action is actually triggered, whoever triggers it.
    QObject::connect(InControl<QAction>(f, "ActionSave"), &QAction::triggered, f, [&saves] { ++saves; });

    // A single print is no packet: the script asks nothing.
    f->PrintNaklad(QString(), 1, QStringLiteral("Основной"), TReportTypes::rtFR, 1);
    EXPECT_FALSE(f->State().AfterPrintNeedSave);

    const auto packet = packetTable({{1, QStringLiteral("FR: Основной")}, {1, QStringLiteral("FR: Основной")}});
    f->PrintPacket(0, packet.get(), QString(), false);
    // One PDF from the single print and two from the packet. The script ran after both packet
    // reports and asked twice, yet the save is triggered once.
    EXPECT_EQ(runner.Pdfs.size(), 3) << notices().join(u'\n').toStdString();
    EXPECT_EQ(saves, 1) << "two reports, one save after the packet";

    // Triggering a disabled action does nothing in Qt, so the script's request ends there and the
    // count stays at 1.
    InControl<QAction>(f, "ActionSave")->setEnabled(false);
    f->PrintPacket(0, packet.get(), QString(), false);
    EXPECT_EQ(saves, 1) << "a disabled save action saves nothing";

    // A changed invoice cannot be printed.
    InControl<QAction>(f, "ActionSave")->setEnabled(true);
    f->SetInvoiceChanged();
    for (const char* name : {"ActionPrintNaklad", "NFactura", "NPrintReestr", "NPrintPril"}) {
        QAction* a = f->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_TRUE(a) << name;
        EXPECT_FALSE(a->isEnabled()) << name;
    }
    // Called directly, past any disabled menu item: the method checks for unsaved changes itself
    // and answers with a notice.
    f->ActionPrintCennikExecute();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Необходимо сохранить накладную"))) << notices().last().toStdString();
}

TEST_F(InInvoicePrintTest, AScriptThatChangesAHeaderFieldMarksTheInvoiceChanged)
{
    writeTemplate(QStringLiteral("Реестр цен"), QStringLiteral("Реестр"), QStringLiteral("№ [VARNUMBER_DOC]"));
    // The id 1 of this extra header field is the number in the script's VARAdvInfo_1 and the one
    // passed to GetAdvInfoValue below.
    exec("insert into in_invoices_adv_names (id, typeid, name, isenabled) values (1, 0, 'Отметка', 1)");
    // The script writes the field and reports the change with VARNeedChangeParams. The document
    // number is 77, so the field becomes "напечатано 77".
    afterPrintScript("begin\n  VARAdvInfo_1 := 'напечатано ' + VARNUMBER_DOC;\n  VARNeedChangeParams := True;\nend.\n");
    TInInvoiceForm* f = newForm();
    f->SetActiveID(101);
    ASSERT_FALSE(f->DocIsChanged());
    QAction* reestr = f->findChild<QAction*>(QStringLiteral("NPrintReestr"));
    // Checked before use, because triggering a disabled action would do nothing and the failure
    // would appear further down as an empty list of runs.
    ASSERT_TRUE(reestr && reestr->isEnabled());
    onModal = [](QDialog*) { return 201; }; // the variant window's "print"
    reestr->trigger();
    EXPECT_EQ(runner.Runs, QStringList{QStringLiteral("Реестр цен[Реестр]")}) << notices().join(u'\n').toStdString();
    EXPECT_EQ(GetAdvInfoValue(InControl<QWidget>(f, "ControlBar"), 1).toString(), QStringLiteral("напечатано 77"));
    // The script's change counts as an edit of the invoice, so the print action goes off until the
    // next save.
    EXPECT_TRUE(f->DocIsChanged());
    EXPECT_FALSE(reestr->isEnabled());
}

TEST_F(InInvoicePrintTest, AfterPrintScriptErrorsAreNotices)
{
    writeTemplate(QStringLiteral("Приходная накладная"), QStringLiteral("Основной"), QStringLiteral("№ [VARNUMBER_DOC]"));
    // The first script does not compile, the second compiles and raises an exception while
    // running. They give different notices, and the second must name the after-print script as the
    // place of the failure.
    const struct
    {
        const char* Text;
        const char* Notice;
    } cases[] = {{"begin\n  VARNeedSave := ;\nend.\n", "Ошибка : "},
                 {"begin\n  raise Exception.Create('нет бумаги');\nend.\n",
                  "Ошибка при выполнении скрипта после печати накладных|"}};
    TInInvoiceForm* f = openInvoice();
    onModal = [](QDialog*) { return 201; }; // the variant window's "print"
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        afterPrintScript(c.Text);
        CloseHints();
        f->ActionPrintNakladExecute(QString());
        ASSERT_FALSE(notices().isEmpty());
        EXPECT_TRUE(notices().last().contains(QString::fromUtf8(c.Notice))) << notices().last().toStdString();
        // A failed script leaves neither a save request nor a changed invoice behind. The second
        // pass depends on that, as it prints from the same form.
        EXPECT_FALSE(f->State().AfterPrintNeedSave);
        EXPECT_FALSE(f->DocIsChanged());
    }
}

TEST_F(InInvoicePrintTest, PriceTagsGoToTheBufferByTheChoice)
{
    TInInvoiceForm* f = openInvoice();
    TClientDataSet* rows = f->Data()->TaThis();
    // The future balances as the balance refresh leaves them: none on the first row.
    int balance = 0;
    // The step is part of the loop header, so the two rows get balances of 0 and 3.
    for (rows->First(); !rows->Eof(); rows->Next(), balance += 3) {
        rows->Edit();
        rows->FieldByName(QStringLiteral("BALANCE_FUTURE"))->SetValue(balance);
        rows->Post();
    }
    // The edits above are test data; the flag is cleared because price tags are refused for an
    // invoice with unsaved changes.
    f->SetDocIsChanged(false);
    // The buffer window is reached through a global function and not owned by this test, so the
    // guard deletes it on every way out, a failed ASSERT included.
    const auto freeBuffer = qScopeGuard([] { delete GetCennikBufferForm(); });
    int dialogs = 0;
    int choice = 0;
    // Answers the choice dialog and counts how often it opens; other dialogs are rejected without
    // being counted. A choice of 0 cancels and 2 takes the rows with a balance. The dialog must
    // open with "all" checked both times.
    onModal = [&](QDialog* d) {
        auto* k = qobject_cast<TPrintSetupKartForm*>(d);
        if (!k)
            return int(QDialog::Rejected);
        ++dialogs;
        EXPECT_TRUE(k->RadioAll->isChecked());
        if (choice == 0)
            return int(QDialog::Rejected);
        (choice == 2 ? k->RadioNotNull : k->RadioAll)->setChecked(true);
        return int(QDialog::Accepted);
    };
    f->ActionPrintCennikExecute();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(f->State().PrintKartResult, 0) << "a cancelled dialog adds nothing";
    choice = 2;
    f->ActionPrintCennikExecute();
    EXPECT_EQ(dialogs, 2);
    TCennikBufferForm* buffer = GetCennikBufferForm();
    ASSERT_TRUE(buffer->TaNN->Active()) << notices().join(u'\n').toStdString();
    // Of the balances 0 and 3 only the second passes the filter, so one row reaches the buffer.
    EXPECT_EQ(buffer->TaNN->RecordCount(), 1) << "the row without a future balance is skipped";
    EXPECT_TRUE(buffer->isVisible());
    // With the buffer open the current row goes without a dialog.
    rows->First();
    // The first row has a future balance of 0 and is added all the same, 1 + 1 = 2: the filter
    // belongs to the dialog and does not apply to this direct way.
    f->ActionPrintCennikExecute();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(buffer->TaNN->RecordCount(), 2);
}

TEST_F(InInvoicePrintTest, TheCardLookUpsOfTheRowsMenu)
{
    TInInvoiceForm* f = openInvoice();
    TClientDataSet* rows = f->Data()->TaThis();
    rows->First();
    rows->Edit();
    // The first row needs a barcode of its own, because the second look-up searches by barcode
    // instead of by item.
    rows->FieldByName(QStringLiteral("BARCODE"))->SetValue(QStringLiteral("4600000000017"));
    rows->Post();
    // The card window may still be loading when the test ends, so the guard waits up to 20 seconds
    // for it before deleting it. When no window was opened there is nothing to do.
    const auto freeCards = qScopeGuard([] {
        if (TGetNNKartForm* cards = ExistingGetNNKartForm()) {
            PumpUntil([cards] { return !cards->Loading(); }, 20000);
            delete cards;
        }
    });
    QAction* f12 = f->findChild<QAction*>(QStringLiteral("NF12"));
    ASSERT_TRUE(f12);
    f12->trigger();
    TGetNNKartForm* cards = ExistingGetNNKartForm();
    ASSERT_TRUE(cards);
    EXPECT_TRUE(cards->isVisible());
    // Storage, item and rows come from the open invoice: item 11 is the current row, and the
    // window receives both rows of the invoice.
    EXPECT_EQ(cards->thID_STORAGE, 1001);
    EXPECT_EQ(cards->CodeType(), TCodeTypeEnum::ctID_GOODS);
    EXPECT_EQ(cards->Code(), QStringLiteral("11"));
    EXPECT_EQ(cards->CDSInvoice->RecordCount(), 2);
    // The second look-up reuses the open window and switches it from the item's id to the barcode,
    // so the pointer taken above stays valid.
    f->NCtrlF12Click();
    EXPECT_EQ(ExistingGetNNKartForm(), cards) << "one window";
    EXPECT_EQ(cards->CodeType(), TCodeTypeEnum::ctBarcode);
    EXPECT_EQ(cards->Code(), QStringLiteral("4600000000017"));
}

// ---- Packets ------------------------------------------------------------------------------------

using PrintPacketsTest = InInvoicePrintTest;

TEST_F(PrintPacketsTest, NewPacketsGetTheirOwnIdsAndAFailedSaveChangesNothing)
{
    TFbDatabase* db = dm->FibDB();
    const QList<TPrintPacketRow> rows{{0, 1, QStringLiteral("FR: Основной"), 2}, {0, 3, QStringLiteral("QR: СФ"), 1}};
    // An id of 0 asks for a new packet, and the id it received is returned. The second packet
    // takes the last row alone, so the two differ in content as well as in name.
    const qint64 first = PrintPacketStore::Save(db, 0, 0, QStringLiteral("Аптека"), rows);
    const qint64 second = PrintPacketStore::Save(db, 0, 0, QStringLiteral("Опт"), rows.mid(1));
    EXPECT_NE(first, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(PrintPacketStore::Packets(db, 0),
              (QList<QPair<QString, qint64>>{{QStringLiteral("Аптека"), first}, {QStringLiteral("Опт"), second}}));
    EXPECT_EQ(PrintPacketStore::Rows(db, first).size(), 2);
    // Packets are listed by kind: both were saved with kind 0, so kind 1 has none.
    EXPECT_TRUE(PrintPacketStore::Packets(db, 1).isEmpty());

    // A row the table cannot hold fails the save after the old rows were removed: all rolls back.
    const QList<TPrintPacketRow> bad{{0, 4, QStringLiteral("FR: Лист"), 1}, {0, 5, QString(300, u'x'), 1}};
    EXPECT_THROW(PrintPacketStore::Save(db, first, 0, QStringLiteral("Аптека 2"), bad), std::exception);
    EXPECT_EQ(PrintPacketStore::Name(db, first), QStringLiteral("Аптека"));
    // The name, the number of rows and the two copies are still those of the first save, so
    // neither the removal of the old rows nor the new name was kept.
    QList<TPrintPacketRow> stored = PrintPacketStore::Rows(db, first);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].VarName, QStringLiteral("FR: Основной"));
    EXPECT_EQ(stored[0].Copies, 2);
    EXPECT_THROW(PrintPacketStore::Save(db, 0, 0, QStringLiteral("Брак"), bad), std::exception);
    EXPECT_EQ(PrintPacketStore::Packets(db, 0).size(), 2) << "a failed new packet leaves no header";
}

TEST_F(PrintPacketsTest, TheDialogSavesTwoNamesAsTwoPacketsAndRewritesHere)
{
    TPrintNakladPacketForm dialog(dm->FibDB());
    dialog.SetCanEdit(true);
    dialog.SetInvType(0);
    // Saving an empty table is refused with a notice before any name is asked for.
    dialog.SaveVariant();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Таблица печатных форм пуста, сохранять нечего!")));
    dialog.AddRow();
    // Qt emits activated() for a user's choice and not for setCurrentIndex(), so the test emits it
    // by hand. List position 2 stands for document type 3: the type is the position plus one.
    dialog.EditDocTypeName->setCurrentIndex(2); // "Счет-фактура"
    emit dialog.EditDocTypeName->activated(2);
    EXPECT_EQ(dialog.CDS->FieldByName(QStringLiteral("DocType"))->AsInteger(), 3);
    dialog.CDS->Edit();
    dialog.CDS->FieldByName(QStringLiteral("VarName"))->SetValue(QStringLiteral("FR: СФ"));
    dialog.CDS->Post();
    // Changing the spin box writes straight into the current row, without a separate Edit and
    // Post.
    dialog.EditCopies->setValue(2);
    EXPECT_EQ(dialog.CDS->FieldByName(QStringLiteral("Copies"))->AsInteger(), 2);

    QStringList names{QStringLiteral("Первый"), QStringLiteral("Второй")};
    // Each save takes the next name and asks for a new packet. When the names run out the dialog
    // is rejected, so an unexpected third save could not add a packet unnoticed.
    onModal = [&names](QDialog* d) {
        auto* ask = qobject_cast<TGetSaveInvPrintVariantsForm*>(d);
        if (!ask || names.isEmpty())
            return int(QDialog::Rejected);
        ask->EditName->setText(names.takeFirst());
        ask->RadioNew->setChecked(true);
        return int(QDialog::Accepted);
    };
    // The same table is saved twice under two names and must give two packets. The list then shows
    // the one saved last.
    dialog.SaveVariant();
    const qint64 first = dialog.GetCurrID();
    dialog.SaveVariant();
    const qint64 second = dialog.GetCurrID();
    EXPECT_NE(first, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(dialog.EditType->count(), 2);
    EXPECT_EQ(dialog.EditType->currentText(), QStringLiteral("Второй"));

    // Changing the document type clears the variant and copies; "save here" rewrites the rows.
    dialog.SetCurrID(first);
    ASSERT_EQ(dialog.CDS->RecordCount(), 1);
    // Position 7 gives type 8. The variant belonged to the former type, so it is emptied and the
    // copies go back to 0.
    dialog.EditDocTypeName->setCurrentIndex(7);
    emit dialog.EditDocTypeName->activated(7);
    EXPECT_EQ(dialog.CDS->FieldByName(QStringLiteral("DocType"))->AsInteger(), 8);
    EXPECT_EQ(dialog.CDS->FieldByName(QStringLiteral("VarName"))->AsString(), QString());
    EXPECT_EQ(dialog.CDS->FieldByName(QStringLiteral("Copies"))->AsInteger(), 0);
    dialog.EditCopies->setValue(3);
    // This row gets no document type and is saved as it is, with type 0.
    dialog.AddRow();
    onModal = [](QDialog* d) {
        auto* ask = qobject_cast<TGetSaveInvPrintVariantsForm*>(d);
        if (!ask)
            return int(QDialog::Rejected);
        // For a packet that is already stored the dialog offers "here" and has it checked. It is
        // accepted without touching the name, so the packet keeps both its id and its name
        // "Первый".
        EXPECT_TRUE(ask->RadioHere->isEnabled() && ask->RadioHere->isChecked());
        return int(QDialog::Accepted);
    };
    dialog.SaveVariant();
    EXPECT_EQ(dialog.GetCurrID(), first);
    const QList<TPrintPacketRow> rows = PrintPacketStore::Rows(dm->FibDB(), first);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].DocType, 8);
    EXPECT_EQ(rows[0].Copies, 3);
    EXPECT_EQ(rows[1].DocType, 0);
    EXPECT_EQ(PrintPacketStore::Rows(dm->FibDB(), second).size(), 1) << "the other packet keeps its rows";
    EXPECT_EQ(PrintPacketStore::Name(dm->FibDB(), first), QStringLiteral("Первый"));
}

TEST_F(PrintPacketsTest, TheConsignorsPacketWinsAndTheLastPacketIsRemembered)
{
    writeTemplate(QStringLiteral("Счет-фактура"), QStringLiteral("СФ"), QStringLiteral("№ [VARNUMBER_DOC]"));
    TFbDatabase* db = dm->FibDB();
    // All three packets hold the same row, so they can be told apart by id alone.
    const QList<TPrintPacketRow> rows{{0, 3, QStringLiteral("FR: СФ"), 1}};
    const qint64 supplierPacket = PrintPacketStore::Save(db, 0, 0, QStringLiteral("Поставщика"), rows);
    const qint64 consignorPacket = PrintPacketStore::Save(db, 0, 0, QStringLiteral("Грузоотправителя"), rows);
    const qint64 plain = PrintPacketStore::Save(db, 0, 0, QStringLiteral("Обычный"), rows);
    // One packet is attached to organisation 1003 and one to 1004; the third stays unattached and
    // can be reached only by choosing it.
    PrintPacketStore::Attach(db, supplierPacket, 1003, 0);
    PrintPacketStore::Attach(db, consignorPacket, 1004, 0);
    TInInvoiceForm* f = newForm();
    f->SetActiveID(101);

    // What the dialog showed on opening. The -1 means that no dialog has opened, which differs
    // from 0, no packet chosen.
    struct TSeen
    {
        qint64 Packet = -1;
        bool Fixed = false;
    } seen;
    int answer = QDialog::Rejected;
    qint64 choose = 0;
    // Steered by two variables: choose switches the dialog to another packet, and answer decides
    // between printing and cancelling. What is seen is noted before the switch, so it is the
    // form's own preselection.
    onModal = [&](QDialog* d) {
        auto* dialog = qobject_cast<TPrintNakladPacketForm*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        seen = {dialog->GetCurrID(), dialog->BtnFixed->isChecked()};
        if (choose != 0)
            dialog->SetCurrID(choose);
        if (answer == QDialog::Accepted)
            dialog->BtnPrint->click();
        return answer;
    };
    f->ActionPrintPacketExecute();
    EXPECT_EQ(seen.Packet, supplierPacket);
    EXPECT_TRUE(seen.Fixed);
    // The supplier's packet is still attached at this point, so both candidates exist and the test
    // shows which one goes first.
    f->State().SetPick(TInHeaderPick::Consignor, 1004);
    f->ActionPrintPacketExecute();
    EXPECT_EQ(seen.Packet, consignorPacket) << "the consignor's packet wins";

    // Printing the attached packet keeps the remembered one; printing another remembers it.
    answer = QDialog::Accepted;
    // The preselected packet is printed unchanged, and the remembered id must stay at its default
    // of 0. An attached packet is found through its organisation and needs no remembering.
    f->ActionPrintPacketExecute();
    EXPECT_EQ(AppIniFile().ReadInt64(QStringLiteral("TInInvoiceForm"), QStringLiteral("lastpacketid0"), 0), 0);
    EXPECT_EQ(runner.Runs.size(), 1) << notices().join(u'\n').toStdString();
    choose = plain;
    // The consignor's packet is offered again, but the handler switches to the plain one before
    // printing, and this choice is written to the settings.
    f->ActionPrintPacketExecute();
    EXPECT_EQ(AppIniFile().ReadInt64(QStringLiteral("TInInvoiceForm"), QStringLiteral("lastpacketid0"), 0), plain);
    EXPECT_EQ(runner.Runs.size(), 2);

    // With neither attachment the remembered packet is chosen.
    choose = 0;
    answer = QDialog::Rejected;
    // Both attachments have to go: the consignor is cleared on the form, and the supplier's packet
    // is detached in the store. The remembered packet is then offered with the fixed button up.
    f->State().SetPick(TInHeaderPick::Consignor, 0);
    PrintPacketStore::Detach(db, 1003, 0);
    f->ActionPrintPacketExecute();
    EXPECT_EQ(seen.Packet, plain);
    EXPECT_FALSE(seen.Fixed);

    // The printer chosen last is kept in reports.ini.
    TMemIniFile ini(ReportsIniFileName());
    // The "?" would come back if the key were missing, so the check proves that the printer name
    // was really written.
    EXPECT_EQ(ini.ReadString(QStringLiteral("PrintPacket"), QStringLiteral("PrinterName"), QStringLiteral("?")),
              QStringLiteral("По умолчанию"));

    // Without the right nothing opens.
    user.Refused << QStringLiteral("OPER:IN_INVOICES:PRINT:PRINTPACKET");
    // Reset, so that a dialog opening in spite of the refused right would leave another value
    // here.
    seen.Packet = -1;
    f->ActionPrintPacketExecute();
    EXPECT_EQ(seen.Packet, -1);
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Запрещена пакетная печать данному пользователю")));
}

TEST_F(PrintPacketsTest, VariantsOfARowAndARowWithoutOne)
{
    writeTemplate(QStringLiteral("Счет-фактура"), QStringLiteral("Основной"), QStringLiteral("№ [VARNUMBER_DOC]"));
    // Empty files are enough, as the variants are listed by file name. The first belongs to
    // document type 3 under an older form name, the second is a spreadsheet, and the last belongs
    // to another form and must not be listed.
    for (const char* name : {"TRepoNakl1_SFForm[Старый].qrsa", "Счет-фактура[Книга].xls", "Реестр цен[Чужой].fr3"}) {
        QFile f(GetLocalReportsDir() + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList captions = RepoVariantCaptions(PrintPacketStore::DocTypeMask(3, 0));
    // Sorted because the order in which the files are found is not part of the check.
    captions.sort();
    // The database's own standard form stands beside the local ones.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("FR: Основной"), QStringLiteral("FR: По умолчанию"),
                                     QStringLiteral("QR: Старый"), QStringLiteral("XLS: Книга")}));
    // The second argument is the kind of invoice: for kind 1 the first type searches for the
    // outgoing form. The two file patterns are separated by a semicolon.
    EXPECT_EQ(PrintPacketStore::DocTypeMask(1, 1), QStringLiteral("Расходная накладная[*.*;TRepoNakl1Form[*.qrsa"));
    EXPECT_EQ(PrintPacketStore::DocTypeOfName(QStringLiteral("Реестр цен")), 8);
    EXPECT_EQ(PrintPacketStore::DocTypeOfName(QStringLiteral("Нет такой")), 0);
    TGetRepoVarNameForm chooser;
    chooser.SetVariants(captions, QStringLiteral("QR: Старый"));
    EXPECT_EQ(chooser.Chosen(), QStringLiteral("QR: Старый"));
    // With an empty preselection nothing is chosen, so pressing OK gives a notice and leaves the
    // dialog's result at 0.
    chooser.SetVariants(captions, QString());
    chooser.BtnOk->click();
    EXPECT_EQ(chooser.result(), 0) << "nothing chosen: the chooser stays";
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Необходимо выбрать вариант из списка")));

    // The registers' parameters list the packets of one kind after "- не выбрано - ".
    const qint64 outgoing = PrintPacketStore::Save(dm->FibDB(), 0, 1, QStringLiteral("Расходный"), {{0, 9, QString(), 1}});
    TGetMultiPrintInvoicesParamsForm params(dm->FibDB());
    EXPECT_EQ(params.InvoiceType(), -1);
    // Set twice on purpose: the list must be filled anew and not added to. Two entries are right,
    // the "not chosen" line and the one packet of kind 1.
    params.SetInvoiceType(1);
    params.SetInvoiceType(1);
    ASSERT_EQ(params.EditVarNames->count(), 2);
    // The first line stands for no packet and gives 0; before a kind was set, InvoiceType() was
    // -1.
    EXPECT_EQ(params.PacketID(), 0);
    params.EditVarNames->setCurrentIndex(1);
    EXPECT_EQ(params.PacketID(), outgoing);

    // A row without a variant opens the variant window, also when previewing.
    TInInvoiceForm* f = newForm();
    f->SetActiveID(101);
    const qint64 id = PrintPacketStore::Save(dm->FibDB(), 0, 0, QStringLiteral("Без варианта"), {{0, 3, QString(), 1}});
    QStringList windows;
    onModal = [&windows](QDialog* d) {
        windows << d->windowTitle();
        return int(QDialog::Rejected);
    };
    // Here the id is given and the table is null, so the rows are read from the stored packet, the
    // other way round from the packets printed from a table. The last argument asks for a preview.
    f->PrintPacket(id, nullptr, QString(), true);
    // The window takes its title from the document type, which shows that it was opened for this
    // row. It is rejected, so no report runs.
    EXPECT_EQ(windows, QStringList{QStringLiteral("Счет-фактура")});
    EXPECT_TRUE(runner.Runs.isEmpty());
}

TEST_F(PrintPacketsTest, DeletingAnAttachedPacketAsksWithTheCount)
{
    TFbDatabase* db = dm->FibDB();
    const qint64 id = PrintPacketStore::Save(db, 0, 0, QStringLiteral("Общий"), {{0, 4, QString(), 1}});
    PrintPacketStore::Attach(db, id, 1003, 0);
    PrintPacketStore::Attach(db, id, 1004, 0);
    TPrintNakladPacketForm dialog(db);
    dialog.SetCanEdit(true);
    dialog.SetInvType(0);
    dialog.SetCurrOrg(1003);
    // Choosing an organisation selects the packet attached to it and presses the fixed button;
    // SetCurrID is not needed.
    ASSERT_EQ(dialog.GetCurrID(), id);
    EXPECT_TRUE(dialog.BtnFixed->isChecked());
    QStringList asked;
    onModal = [&asked](QDialog* d) {
        asked << boxText(d);
        return int(QDialog::Rejected);
    };
    // Two organisations use the packet, so the question must name the number 2. A rejected
    // question leaves the packet as it was.
    dialog.DeleteVariant();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Данный вариант связан c поставщиками, количество связей: 2\nПродолжить?")))
        << asked[0].toStdString();
    EXPECT_TRUE(PrintPacketStore::Exists(db, id));
    onModal = [](QDialog*) { return 1; };
    dialog.DeleteVariant();
    EXPECT_FALSE(PrintPacketStore::Exists(db, id));
    // Deleting takes the packet's rows and both attachments along, so nothing is left that refers
    // to the missing id.
    EXPECT_EQ(value("select count(*) from invoices_print_pack_rows where id_invoices_print_pack = ?", {id}).toInt(), 0);
    EXPECT_EQ(PrintPacketStore::AttachmentCount(db, id), 0);
    EXPECT_EQ(dialog.EditType->count(), 0);
}

TEST_F(PrintPacketsTest, TheFixedButtonAttachesAndDetachesAfterAQuestion)
{
    TFbDatabase* db = dm->FibDB();
    const qint64 id = PrintPacketStore::Save(db, 0, 0, QStringLiteral("Общий"), {{0, 4, QString(), 1}});
    TPrintNakladPacketForm dialog(db);
    dialog.SetCanEdit(true);
    dialog.SetInvType(0);
    const bool before = dialog.BtnFixed->isChecked(); // no packet and no organisation's packet: alike
    // A click flips a checkable button by itself, so a refused press has to set it back.
    dialog.BtnFixed->click();
    EXPECT_EQ(dialog.BtnFixed->isChecked(), before) << "a refused press leaves the button";
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Не выбран вариант, который нужно прикреплять к данному контрагенту")));
    dialog.SetCurrID(id);
    dialog.BtnFixed->click();
    EXPECT_TRUE(notices().last().endsWith(QStringLiteral("|Не выбран контрагент")));
    // Organisation 1003 has no packet, so the button is up. The packet chosen before stays
    // selected, as the attachment below goes to the same id.
    dialog.SetCurrOrg(1003);
    ASSERT_FALSE(dialog.BtnFixed->isChecked());
    int answer = 2; // "Нет"
    QStringList asked;
    onModal = [&](QDialog* d) {
        asked << boxText(d);
        return answer;
    };
    // Answered with "no": the button must go back up and nothing may be stored. The store is read
    // each time, so the button cannot agree with itself alone.
    dialog.BtnFixed->click();
    EXPECT_FALSE(dialog.BtnFixed->isChecked());
    EXPECT_EQ(PrintPacketStore::AttachedPacket(db, 0, 1003), 0);
    answer = 1;
    dialog.BtnFixed->click();
    EXPECT_TRUE(dialog.BtnFixed->isChecked());
    EXPECT_EQ(PrintPacketStore::AttachedPacket(db, 0, 1003), id);
    // Pressing the button while it is down detaches the packet, with a question of its own.
    dialog.BtnFixed->click();
    EXPECT_FALSE(dialog.BtnFixed->isChecked());
    EXPECT_EQ(PrintPacketStore::AttachedPacket(db, 0, 1003), 0);
    // One question for the refused attachment, one for the accepted one and one for the
    // detachment, hence the texts at positions 0 and 2.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Прикрепить данный вариант к текущему контрагенту?")));
    EXPECT_TRUE(asked[2].contains(QStringLiteral("Открепить данный вариант от текущего контрагента?")));
}

TEST_F(PrintPacketsTest, TheDialogAsShown)
{
    TFbDatabase* db = dm->FibDB();
    // One row of each report kind, FR, QR and XLS, so that the picture shows all three in the
    // table.
    const qint64 id = PrintPacketStore::Save(
        db, 0, 0, QStringLiteral("Аптечный набор"),
        {{0, 1, QStringLiteral("FR: Основной"), 2}, {0, 3, QStringLiteral("QR: СФ с подписью"), 1},
         {0, 8, QStringLiteral("XLS: Реестр"), 1}});
    PrintPacketStore::Attach(db, id, 1003, 0);
    TPrintNakladPacketForm dialog(db);
    dialog.SetCanEdit(true);
    dialog.SetInvType(0);
    dialog.SetCurrOrg(1003);
    dialog.show();
    // Lets Qt handle the pending show and layout events before the window is read and grabbed.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.CDS->RecordCount(), 3);
    // The name is not part of the saved rows: the dialog's table supplies it from document type 1
    // of the first row.
    EXPECT_EQ(dialog.CDS->FieldByName(QStringLiteral("DocTypeName"))->AsString(), QStringLiteral("Общая форма накладных"));
    const QImage shot = dialog.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // The picture is written only when the variable names a folder; in an ordinary run the test
    // stops at checking that the window can be drawn.
    if (const QString dir = qEnvironmentVariable("INV_SHOT_DIR"); !dir.isEmpty())
        shot.save(dir + QStringLiteral("/i47a-packet-dialog.png"));
}

} // namespace
