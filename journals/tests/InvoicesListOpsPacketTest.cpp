// The register of outgoing invoices printing a stored packet for the chosen invoices through the
// outgoing invoice window: one report run per invoice, each with that invoice's data.
#include "journals/tests/InvoicesListFixture.h"

#include "core/kmVariants.h"
#include "gui/Forms.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "invoices_in/GetMultiPrintInvoicesParamsUnit.h"
#include "invoices_in/PrintPacketStore.h"
#include "invoices_out/OutInvoiceUnit.h"
#include "journals/OutInvoicesListUnit.h"
#include "platform/tables/Table.h"
#include "reports/tests/ReportsTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>

namespace {

using InvoicesListOpsPacketTest = InvoicesListTest;

// The chain under test runs from the register's menu item through the parameter dialog and the
// invoice window to the report runner. The dialog is answered and the runner replaced, so nothing
// waits for a user or reaches a printer.
TEST_F(InvoicesListOpsPacketTest, TheOutgoingRegisterPrintsThePacketForTwoChosenInvoices)
{
    // The assignments to organisations go before the packets they refer to. With none left, no
    // invoice has a packet of its own and the one chosen in the dialog applies.
    exec("delete from invoices_print_pack_orgs");
    exec("delete from invoices_print_pack");
    // The returned ID is what the dialog answer selects later. The closing 2 of the stored row is
    // the number of copies, seen again at the end of each expected line.
    const qint64 packet = PrintPacketStore::Save(dm->FibDB(), 0, 1, QStringLiteral("Отгрузка"),
                                                 {{0, 3, QStringLiteral("FR: СФ"), 2}});
    // The file may be empty, since the recording runner takes the place of the real one; it only
    // has to exist under the name the packet's row leads to.
    QDir().mkpath(GetLocalReportsDir());
    QFile report(GetLocalReportsDir() + QStringLiteral("Счет-фактура[СФ].fr3"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    report.close();

    // Each run asks the window for its data, as a report being prepared does.
    TRecordingRunner runner;
    const TReportRunnerRegistration registration{TReportTypes::rtFR, &runner};
    QStringList printed;
    // The values are gathered during the run, while the invoice window still holds its data,
    // because the window is closed afterwards.
    runner.Action = [&] {
        TRepoManager* m = runner.Runs.last().Manager;
        QObject sender(m);
        m->OnNeedData(&sender);
        const int number = m->VarList().IndexOfName(QStringLiteral("VARNUMBER_DOC"));
        // A missing variable gives a negative index, which must not reach Objects below.
        ASSERT_GE(number, 0);
        printed << m->GroupName + u' ' + m->VarList().Objects(number).value<TVarListObject>().Value.toString() + u' '
                + QString::number(runner.Runs.last().Copies);
    };
    // Accepts only the packet parameter dialog, after turning the packet ID into its combo box
    // index. Other dialogs are rejected, so an unexpected one cannot block the test.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* params = qobject_cast<TGetMultiPrintInvoicesParamsForm*>(d);
                                                   if (!params)
                                                       return int(QDialog::Rejected);
                                                   params->EditVarNames->setCurrentIndex(params->EditVarNames->findData(packet));
                                                   return int(QDialog::Accepted);
                                               }};

    auto list = std::make_unique<TOutInvoicesListForm>();
    list->NotSave = true;
    list->EditMinDate->setDate(QDate(2024, 1, 1));
    list->EditMaxDate->setDate(QDate(2024, 1, 31));
    list->Open(true);
    ASSERT_GE(list->MainTable()->RowCount(), 3);
    // Two of at least three rows are chosen, with one between them by number left out, so printing
    // the whole list would add lines and fail.
    list->Selection()->SetIsSelected(QStringLiteral("5000"), true);
    list->Selection()->SetIsSelected(QStringLiteral("5002"), true);
    QAction* print = list->findChild<QAction*>(QStringLiteral("NPrintPacket"));
    ASSERT_TRUE(print);
    print->trigger();

    printed.sort();
    EXPECT_EQ(printed, (QStringList{QStringLiteral("Счет-фактура Р-5000 2"), QStringLiteral("Счет-фактура Р-5002 2")}))
        << notices().join(u'\n').toStdString();
    EXPECT_TRUE(notices().filter(QStringLiteral("Пакетная печать расходной накладной недоступна")).isEmpty());
    EXPECT_FALSE(notices().filter(QStringLiteral("Печать пакетов завершена")).isEmpty());
    // The closed invoice windows still exist as top-level widgets, so they are deleted here. The
    // loop walks the list returned by the call, which the deletion does not change.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* invoice = qobject_cast<TOutInvoiceForm*>(w)) {
            EXPECT_FALSE(invoice->IsOpened()) << "each printed invoice is closed again";
            delete invoice;
        }
}

} // namespace
