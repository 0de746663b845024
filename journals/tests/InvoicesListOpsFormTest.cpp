// The operations joined to the register windows: their menus, the export through the exchange
// library's interface, the EGAIS data view and the hand-over to an open document.
#include "journals/tests/InvoicesListFixture.h"

#include "gui/SelectionRowsHelperUnit.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "invoices_in/InvoiceStateClients.h"
#include "invoices_out/OutInvoiceEgaisDocParams.h"
#include "journals/InInvoicesListUnit.h"
#include "journals/OutInvoicesListUnit.h"
#include "platform/tables/Table.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QDateEdit>
#include <QMenu>
#include <QToolButton>

namespace {

// Takes the place of the exchange library: AutoExport keeps the IDs it was handed and reports no
// error text, while the other two calls do nothing. The test registers its address, so the object
// has to outlive the registration.
class TStandInExports : public IOutInvoiceExports
{
public:
    QString AutoExport(const QList<qint64>& IDs) override
    {
        // Appending rather than assigning makes a second export call show up as extra IDs in the
        // comparison.
        exported += IDs;
        return QString();
    }
    bool ExportWithSettings(bool, qint64, QWidget*) override { return false; }
    QString ExportScript(qint64, const QString&, const QString&, TDataSet*, bool&) override { return QString(); }
    QList<qint64> exported;
};

// A window that is both a form and a receiver of incoming invoices, so the hand-over can find it
// among the open documents. Q_INTERFACES makes the interface reachable through qobject_cast, and
// because the Q_OBJECT class lives in a .cpp, the .moc file has to be included at the end.
class TTestInCollector : public TForm, public IInterfaceIDInInvoice
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceIDInInvoice)
public:
    void SetIDInInvoice(qint64 Value) override { ids << Value; }
    qint64 GetIDInInvoice() override { return 0; }
    QList<qint64> ids;
};

// Both date limits are set before Open, so the table is loaded for January 2024 alone. The callers
// read rows straight after the return, which relies on Open(true) having finished the loading.
template <class T>
std::unique_ptr<T> openJanuary()
{
    auto form = std::make_unique<T>();
    form->NotSave = true;
    form->EditMinDate->setDate(QDate(2024, 1, 1));
    form->EditMaxDate->setDate(QDate(2024, 1, 31));
    form->Open(true);
    return form;
}

// Looks only at the menu's direct actions, not into submenus, and gives nullptr when no object
// name matches.
QAction* item(QMenu* Menu, const char* Name)
{
    for (QAction* a : Menu->actions())
        if (a->objectName() == QLatin1String(Name))
            return a;
    return nullptr;
}

} // namespace

using InvoicesListOpsFormTest = InvoicesListTest;

// The first window lives in its own block and is gone before the library is registered. The second
// is opened after the registration, so the enabled items are checked on a window that found the
// library from the start.
TEST_F(InvoicesListOpsFormTest, MenusAndTheExportThroughTheExchangeLibrary)
{
    {
        auto form = openJanuary<TOutInvoicesListForm>();
        ASSERT_TRUE(form->TableOpen());
        EXPECT_EQ(form->PopupMenuPrint->actions().size(), 3);
        EXPECT_FALSE(item(form->PopupMenuPrint, "Nprintcennik")->isEnabled());
        EXPECT_EQ(form->PMPrintCash->actions().size(), 2);
        // Without the exchange library the export items stay disabled.
        ASSERT_NE(item(form->PMExportInvoice, "NAutoExport"), nullptr);
        EXPECT_FALSE(item(form->PMExportInvoice, "NAutoExport")->isEnabled());
        EXPECT_FALSE(form->N14->isEnabled());
    }
    TStandInExports exports;
    const TRegistration<IOutInvoiceExports> registration(&exports);
    auto form = openJanuary<TOutInvoicesListForm>();
    QAction* autoExport = item(form->PMExportInvoice, "NAutoExport");
    ASSERT_TRUE(autoExport->isEnabled());
    // Read before the export and required to be nonzero, so a run that exported a missing row as 0
    // could not match the expected list.
    const qint64 current = form->CurrentID();
    ASSERT_NE(current, 0);
    form->N14->trigger();
    EXPECT_EQ(exports.exported, (QList<qint64>{current}));
    EXPECT_FALSE(notices().filter(QStringLiteral("Операция завершена.")).isEmpty());
}

// «Показать данные в ЕГАИС» in both registers: the window of the register's kind shows the current
// row's EGAIS record, follows the row while it is open, is made once, and comes again after it
// was closed.
TEST_F(InvoicesListOpsFormTest, EgaisDataFollowsTheRowInBothRegisters)
{
    // Takes the base form so that one set of steps serves both registers. A failed ASSERT leaves
    // only this lambda, and the other register is still checked.
    const auto check = [this](TInvoicesListForm* F, const QString& Records, const QString& Title) {
        SCOPED_TRACE(Records.toStdString());
        TDbf* t = F->MainTable();
        ASSERT_GE(t->RowCount(), 2);
        ASSERT_TRUE(F->NShowEgaisData->isEnabled());
        t->First();
        const qint64 first = F->CurrentID();
        t->Next();
        const qint64 second = F->CurrentID();
        // Only the first row's record has a url. That difference is what later turns the browser
        // button on for the first row and off for the second.
        exec(QStringLiteral("insert into %1 (id, sign, url) values (%2, 'ПОДПИСЬ-1', 'https://egais.example/1')")
                 .arg(Records)
                 .arg(first));
        exec(QStringLiteral("insert into %1 (id, sign) values (%2, 'ПОДПИСЬ-2')").arg(Records).arg(second));
        // Reading the second ID moved the cursor, and the window opens for the current row, so the
        // table goes back first.
        t->First();
        F->NShowEgaisData->trigger();
        // Searches the form's children anew at each call, so the count stays right after a window
        // is closed or made again.
        const auto windows = [F] { return F->findChildren<TShowEgaisDocParamsForm*>(); };
        ASSERT_EQ(windows().size(), 1);
        TShowEgaisDocParamsForm* w = windows().first();
        EXPECT_EQ(w->windowTitle(), Title);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->ID_INVOICE(), first);
        EXPECT_EQ(w->EditSIGN->text(), QStringLiteral("ПОДПИСЬ-1"));
        EXPECT_TRUE(w->LabInvoiceInfo->text().startsWith(QStringLiteral("Накладная: № "))) << w->LabInvoiceInfo->text().toStdString();
        EXPECT_TRUE(w->ButtonBrowser->isEnabled());
        // Only the cursor moves here; the open window has to change its ID, signature and button
        // without another trigger.
        t->Next();
        EXPECT_EQ(w->ID_INVOICE(), second);
        EXPECT_EQ(w->EditSIGN->text(), QStringLiteral("ПОДПИСЬ-2"));
        EXPECT_FALSE(w->ButtonBrowser->isEnabled());
        F->NShowEgaisData->trigger();
        EXPECT_EQ(windows().size(), 1);
        w->close();
        // The closed window disappears only once pending events are handled. After this the test
        // asks windows() again instead of using w.
        PumpEvents();
        EXPECT_TRUE(windows().isEmpty());
        t->First();
        F->NShowEgaisData->trigger();
        ASSERT_EQ(windows().size(), 1);
        EXPECT_EQ(windows().first()->ID_INVOICE(), first);
        exec(QStringLiteral("delete from %1").arg(Records));
    };
    auto in = openJanuary<TInInvoicesListForm>();
    check(in.get(), QStringLiteral("in_invoices_egais"), QStringLiteral("Параметры ЕГАИС для приходного документа"));
    auto out = openJanuary<TOutInvoicesListForm>();
    check(out.get(), QStringLiteral("out_invoices_egais"), QStringLiteral("Параметры ЕГАИС для расходного документа"));
}

TEST_F(InvoicesListOpsFormTest, ChosenInvoicesGoToTheOpenDocument)
{
    auto in = openJanuary<TInInvoicesListForm>();
    TDbf* t = in->MainTable();
    ASSERT_GE(t->RowCount(), 2);
    // Triggered while no collecting document is open, so the notice is the only result; the
    // collector is created afterwards.
    in->NAddToWayBills->trigger();
    EXPECT_FALSE(notices().filter(QStringLiteral("Не найдены открытые документы для вставки накладных")).isEmpty());
    TTestInCollector collector;
    collector.show();
    t->First();
    const qint64 first = in->CurrentID();
    t->Next();
    const qint64 second = in->CurrentID();
    in->Selection()->SetIsSelected(QString::number(first), true);
    in->Selection()->SetIsSelected(QString::number(second), true);
    in->NAddToWayBills->trigger();
    QList<qint64> got = collector.ids;
    // Both lists are sorted because the order of the hand-over does not matter here, while a
    // missing or repeated ID would still fail.
    std::sort(got.begin(), got.end());
    QList<qint64> want{first, second};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

#include "InvoicesListOpsFormTest.moc"
