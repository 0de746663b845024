// The operations on chosen invoices without a register window: print-packet precedence and run,
// the hand-over to an open document and the automation scripts' variables.
#include "journals/InvoicesListOps.h"
#include "core/kmStringUtilsCodePage.h"
#include "journals/tests/OutJournalGoodsFixture.h"

#include "invoices_in/InvoiceInterfacesUnit.h"
#include "gui/Forms.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// A document collecting incoming invoices.
class TTestCollector : public TForm, public IInterfaceIDInInvoice
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceIDInInvoice)
public:
    void SetIDInInvoice(qint64 Value) override { ids << Value; }
    // The last invoice received, or 0 while there is none.
    qint64 GetIDInInvoice() override { return ids.isEmpty() ? 0 : ids.last(); }
    QList<qint64> ids;
};

// A packet window that records what it was asked.
class TTestPacketWindow : public IInvoicePacketWindow
{
public:
    // The log and the window list belong to the test and are held by reference, so they outlast
    // each packet window. One widget is added per object made, which lets the test count how many
    // windows a run needed.
    TTestPacketWindow(QStringList& Log, QList<QWidget*>& Windows, qint64 FailOn)
        : log(Log), failOn(FailOn), widget(new QWidget)
    {
        Windows << widget;
    }
    // The widget is a plain pointer that this class does not delete, so a window left open can
    // outlive the object that made it.
    QWidget* Window() override { return widget; }
    void Open(qint64 ID) override
    {
        current = ID;
        log << QStringLiteral("open %1").arg(ID);
    }
    void Print(qint64 Packet, const QString& Printer) override
    {
        // The exception comes before the log line, so a failed print leaves no trace of success. A
        // FailOn of 0 matches no real invoice ID and means that printing always works.
        if (current == failOn)
            throw Exception(QStringLiteral("Принтер недоступен"));
        log << QStringLiteral("print %1 %2 %3").arg(current).arg(Packet).arg(Printer);
    }
    void Close() override { log << QStringLiteral("close %1").arg(current); }
    QStringList& log;
    qint64 failOn;
    QWidget* widget;
    qint64 current = 0;
};

} // namespace

// Adds print packets to the goods fixture's documents. Packets 901 to 903 are each fixed to one
// organisation and one invoice type, while 904 has no assignment and can be reached only as the
// dialog's choice.
class InvoicesListOpsTest : public OutJournalGoodsTest
{
protected:
    void SetUp() override
    {
        // The assignments are emptied before the packets they refer to, and both before the base
        // SetUp, so rows left by an earlier test do not meet the fixed IDs inserted below.
        for (const char* table : {"INVOICES_PRINT_PACK_ORGS", "INVOICES_PRINT_PACK"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        OutJournalGoodsTest::SetUp();
        exec("insert into invoices_print_pack (id, invoice_type, name) values (901, 1, 'Для Беты')");
        exec("insert into invoices_print_pack (id, invoice_type, name) values (902, 1, 'Для Ромашки')");
        exec("insert into invoices_print_pack (id, invoice_type, name) values (903, 0, 'Приход')");
        exec("insert into invoices_print_pack (id, invoice_type, name) values (904, 1, 'Из диалога')");
        // Бета's packet for outgoing invoices, Ромашка's too; for incoming only the supplier's.
        exec("insert into invoices_print_pack_orgs (id, id_invoices_print_pack, id_orgs, invoice_type) values (1, 901, 22, 1)");
        exec("insert into invoices_print_pack_orgs (id, id_invoices_print_pack, id_orgs, invoice_type) values (2, 902, 21, 1)");
        // Type 0 marks this one as incoming, which keeps it apart from the two outgoing
        // assignments of type 1.
        exec("insert into invoices_print_pack_orgs (id, id_invoices_print_pack, id_orgs, invoice_type) values (3, 903, 23, 0)");
    }
};

// Each row of the table removes one more reason for a choice, so the expected packet shows which
// level of the precedence decided.
TEST_F(InvoicesListOpsTest, PacketOfConsigneeThenCounterpartyThenDialog)
{
    struct TCase
    {
        const char* Name;
        // The removal is not undone between cases, so the rows that need Бета's packet have to
        // stand before the first one with true here.
        bool WithoutBeta; // Бета's fixed packet removed first
        TInvoicesListKind Side;
        qint64 Invoice, Dialog, Packet;
    };
    // 203: Ромашка's invoice shipped to Бета; 202: Бета's own; 81: the supplier's incoming one.
    const TCase cases[] = {
        {"consignee wins over counterparty and dialog", false, TInvoicesListKind::Out, 203, 904, 901},
        {"counterparty wins over dialog", false, TInvoicesListKind::Out, 201, 904, 902},
        {"incoming packets are their own", false, TInvoicesListKind::In, 81, 904, 903},
        {"consignee without a packet falls to the counterparty", true, TInvoicesListKind::Out, 203, 904, 902},
        {"nothing fixed takes the dialog's", true, TInvoicesListKind::Out, 202, 904, 904},
        {"nothing at all", true, TInvoicesListKind::Out, 202, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.WithoutBeta)
            exec("delete from invoices_print_pack_orgs where id_orgs = 22");
        // With Бета's assignment gone, invoice 203 falls from consignee 22 to counterparty 21 and
        // gives 902. Invoice 202 has neither, so it gives the dialog's 904, or 0 when the dialog
        // offers 0.
        EXPECT_EQ(FindInvoicePrintPacket(*dm, c.Side, c.Invoice, c.Dialog), c.Packet);
    }
}

TEST_F(InvoicesListOpsTest, PacketRunPrintsFixedOnesAndKeepsTheRestOpen)
{
    // Leaves invoice 202 without a fixed packet, and the dialog packet of 0 below offers no
    // substitute. The other two still get 902 through Ромашка.
    exec("delete from invoices_print_pack_orgs where id_orgs = 22");
    QStringList log;
    QList<QWidget*> windows;
    TPrintPacketsRun run;
    run.IDs = {201, 202, 203};
    run.DialogPacket = 0;
    // Makes an invoice without a packet stay open in its window for the user instead of being
    // closed.
    run.OpenDoc = true;
    run.Printer = QStringLiteral("P1");
    // The factory is called when the run needs a window, not once per invoice. A FailOn of 0 keeps
    // the printing from failing.
    const int printed = RunPrintPackets(*dm, TInvoicesListKind::Out, run, [&] {
        return std::make_unique<TTestPacketWindow>(log, windows, 0);
    }, nullptr);
    // Counts the invoices printed, not those opened: 201 and 203, but not 202.
    EXPECT_EQ(printed, 2);
    // The missing "close 202" is the point: its window is left to the user, so 203 cannot reuse
    // it. Invoice 201 was closed after printing, so its window was free to take 202, which makes
    // two windows for three invoices.
    EXPECT_EQ(log, (QStringList{QStringLiteral("open 201"), QStringLiteral("print 201 902 P1"), QStringLiteral("close 201"),
                                QStringLiteral("open 202"), QStringLiteral("open 203"), QStringLiteral("print 203 902 P1"),
                                QStringLiteral("close 203")}));
    // 202 stayed in its window; 203 got a new one, freed at the end.
    ASSERT_EQ(windows.size(), 2);
    EXPECT_TRUE(notices().contains(QStringLiteral("Пакетная печать|Не найден параметр пакетной печати для контрагента: \rБета")));
    // The run leaves the window of 202 alive, so the test has to delete its widget. The second one
    // is already gone and must not be touched.
    delete windows.first();
}

// The same call is made without and then with an open collector, so only the presence of a
// receiving window separates failure from success.
TEST_F(InvoicesListOpsTest, HandOverNeedsAnOpenDocument)
{
    EXPECT_FALSE(SendInvoicesToDocument(TInvoicesListKind::In, {81}));
    EXPECT_TRUE(notices().contains(QStringLiteral("Ошибка|Не найдены открытые документы для вставки накладных")));
    CloseHints();
    TTestCollector collector;
    collector.show();
    EXPECT_TRUE(SendInvoicesToDocument(TInvoicesListKind::In, {81, 82}));
    // Compared unsorted, so the invoices must arrive once each and in the order given.
    EXPECT_EQ(collector.ids, (QList<qint64>{81, 82}));
    // Nothing collects outgoing invoices.
    EXPECT_FALSE(SendInvoicesToDocument(TInvoicesListKind::Out, {201}));
}

// The script writes the variables to a file, one per line, and the test reads them back. This
// checks the values as the script itself sees them.
TEST_F(InvoicesListOpsTest, AutomationScriptGetsTheRegistersVariables)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("vars.txt"));
    const QString script = dir.filePath(QStringLiteral("vars.pas"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The numeric variables pass through IntToStr because a TStringList takes strings. The order
    // of the Add calls is the order of the expected list below.
    f.write(QStringLiteral("var L: TStringList;\nbegin\n  L := TStringList.Create;\n"
                           "  L.Add(VariantName); L.Add(VarOrder); L.Add(VarORGName); L.Add(IntToStr(VarORG));\n"
                           "  L.Add(VarConsigneeName); L.Add(VarStorageList); L.Add(IntToStr(RECNO)); L.Add(IntToStr(ID));\n"
                           "  L.SaveToFile('%1');\n  L.Free;\nend.\n").arg(out).toUtf8());
    // Closing writes out the buffered text, so the script can be read in full when it is run.
    f.close();
    TClientDataSet table;
    table.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
    table.CreateDataSet();
    for (qint64 id : {201, 203}) {
        table.Append();
        table.FieldByName(QStringLiteral("ID"))->SetAsLargeInt(id);
        table.Post();
    }
    // The second of the rows 201 and 203 becomes current, which is why the script must report
    // RECNO 2 and ID 203.
    table.SetRecNo(2);
    TInvoicesListScriptVars vars;
    vars.Dataset = &table;
    vars.Order = QStringLiteral("Дата");
    vars.Org = 21;
    vars.OrgName = QStringLiteral("ООО \"Ромашка\"");
    vars.PartnerName = QStringLiteral("Бета");
    vars.StorageList = QStringLiteral("11,12");
    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("Выгрузка"));
    // The action carries the script's path in its status tip, while its text, "Выгрузка", reaches
    // the script as VariantName.
    item->setStatusTip(script);
    ASSERT_TRUE(RunInvoicesListScript(TInvoicesListKind::Out, item, vars, nullptr)) << notices().join(u'\n').toStdString();
    EXPECT_EQ(menu.defaultAction(), item);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Saving a string list ends the last line too, so the text is trimmed first; otherwise the
    // split would give an extra empty element. The pattern takes line ends with or without a
    // carriage return.
    EXPECT_EQ(AnsiToString(written.readAll()).trimmed().split(QRegularExpression(QStringLiteral("\r?\n"))),
              (QStringList{QStringLiteral("Выгрузка"), QStringLiteral("Дата"), QStringLiteral("ООО \"Ромашка\""),
                           QStringLiteral("21"), QStringLiteral("Бета"), QStringLiteral("11,12"), QStringLiteral("2"),
                           QStringLiteral("203")}));

    // A closed table: the item still becomes the default, with the notice.
    table.Close();
    // A second action is needed to see the default move, since the first one already holds it from
    // the successful run.
    QAction* other = menu.addAction(QStringLiteral("Другой"));
    EXPECT_FALSE(RunInvoicesListScript(TInvoicesListKind::Out, other, vars, nullptr));
    EXPECT_EQ(menu.defaultAction(), other);
    EXPECT_FALSE(notices().filter(QStringLiteral("|Таблица не открыта, исполнение скрипта невозможно")).isEmpty());
}

#include "InvoicesListOpsTest.moc"
