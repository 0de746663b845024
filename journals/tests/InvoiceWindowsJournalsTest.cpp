// The invoice windows' commands that reach the journals' windows and dialogs, on the sales history
// of the journal's fixture: the incoming window's "Журнал продаж" and the sold row taken back into
// that very window, and "Разместить в отчете по выявленным забракованным сериям (ручной набор)" of
// both invoice windows through the report's own dialog, all its rows or none.
#include "journals/tests/OutJournalGoodsFixture.h"

#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceBadSeriesCommands.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceRows.h"
#include "invoices_out/OutInvoiceUnit.h"
#include "journals/JournalsLinks.h"
#include "journals/JournalsRegistration.h"
#include "journals/OutJournalGoodsForm.h"
#include "journals/QueryBadSRepUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/tables/Table.h"
#include "refbooks/kmRefElementUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>

namespace {

// Drives the invoice windows as a user would, through their buttons and menu actions, and then
// checks the open journal, the invoice's own table or the rows in bad_series_report. SetUp adds to
// the base fixture's data what these tests need, and the members register the journal links and a
// default answer for modal dialogs. A test keeps its windows in the members in, other and out, so
// TearDown can close them before the base fixture takes the database down, even when an ASSERT has
// ended the test early.
class InvoiceWindowsJournalsTest : public OutJournalGoodsTest
{
protected:
    void SetUp() override
    {
        RegisterJournals();
        RegisterInvoicesIn();
        RegisterInvoicesOut();
        OutJournalGoodsTest::SetUp();
        // report() reads the whole table, so it must start empty for the exact comparisons below.
        exec("delete from bad_series_report");
        exec("update orgs set is_storage = 1 where id in (11, 12)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (55, '03', 'Возврат от покупателя', 2)");
        // The number 15 and reason 55 come back in the comment that invoice 81 makes for itself
        // when the report's dialog is left without one.
        exec("update in_invoices set number_doc = '15', id_doc_reasons = 55, doc_status = 1 where id = 81");
        exec("update out_invoices set number_doc = '4' where id = 201");
    }
    void TearDown() override
    {
        // A window that was never opened gives a null pointer, which qobject_cast passes through
        // as null, so both branches skip it. The flag is set before the windows are destroyed
        // because a test may leave its document changed, as the return invoice is after taking a
        // sold row.
        for (TForm* f : {static_cast<TForm*>(in.get()), static_cast<TForm*>(other.get()), static_cast<TForm*>(out.get())})
            if (auto* i = qobject_cast<TInInvoiceForm*>(f))
                i->SetNoDialog(true);
            else if (auto* o = qobject_cast<TOutInvoiceForm*>(f))
                o->SetNoDialog(true);
        in.reset();
        other.reset();
        out.reset();
        OutJournalGoodsTest::TearDown();
    }
    // The cast is unchecked, so the class must already be registered under this name, which SetUp
    // does. The caller owns the window.
    static TInInvoiceForm* newIn() { return static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))); }
    // The report's dialog answered: the choice of rows and the comment, then "Принять".
    static std::function<int(QDialog*)> reportParams(const char* Radio, const QString& Comment)
    {
        // The handler keeps the Radio pointer itself and runs later, when the dialog opens, so the
        // name must outlive this call; the tests pass string literals.
        return [Radio, Comment](QDialog* d) {
            auto* form = qobject_cast<TQueryBadSRepForm*>(d);
            // EXPECT and an explicit return are used because ASSERT returns no value and cannot
            // stand in a lambda that returns int.
            EXPECT_NE(form, nullptr);
            if (!form)
                return int(QDialog::Rejected);
            form->findChild<QRadioButton*>(QLatin1String(Radio))->setChecked(true);
            form->EditComments->setText(Comment);
            form->findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
            // The result is read from the dialog after the click instead of being forced to
            // Accepted, so the dialog's own handling of the button decides.
            return form->result();
        };
    }
    // "letter|seria|quantity in/out|comment|goods|storage|supplier" of the report's rows.
    static QStringList report()
    {
        QStringList rows;
        const QVariant all = FIBQueryValues2D(
            QStringLiteral("select letter, seria, quantity_in, quantity_out, comments, id_goods, id_storage, id_supplier "
                           "from bad_series_report order by id"),
            {}, &db());
        // The values come column by column: the outer list holds the eight columns, and the length
        // of the first one is the number of rows. The loop turns them into rows. With no columns
        // value(0) is an invalid QVariant, its list is empty and so is the result; a null cell
        // becomes an empty string.
        const QVariantList cols = all.toList();
        for (int r = 0; r < cols.value(0).toList().size(); ++r) {
            QStringList cells;
            for (const QVariant& c : cols)
                cells << c.toList().value(r).toString();
            rows << cells.join(u'|');
        }
        return rows;
    }

    // Declared before the registrations that point to it, so it is destroyed after them.
    TJournalsLinks links;
    const TRegistration<IBadSeriesReportWriter> writer{&links};
    const TRegistration<IBadSeriesReportParams> params{&links};
    const TRegistration<IOutJournalQuantityDialog> quantity{&links};
    // Rejects a dialog for which a test has set no answers of its own, so that no modal window
    // waits for a user.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [](QDialog*) { return int(QDialog::Rejected); }};
    std::unique_ptr<TInInvoiceForm> in, other;
    std::unique_ptr<TOutInvoiceForm> out;
};

// Follows a sold row from the journal opened by the return invoice back to that invoice. Two
// incoming windows are open at once, so the row's landing place shows that the journal remembers
// its opener and does not pick just any open invoice.
TEST_F(InvoiceWindowsJournalsTest, TheSalesJournalOfTheSupplierGivesASoldRowBackToTheReturnInvoice)
{
    // Another return is open, made earlier: the sold row must not land there.
    other.reset(newIn());
    other->SetActiveID(81);
    other->show();
    in.reset(newIn());
    in->SetIDStorage(11);
    in->SetIDDocReason(55);
    ASSERT_TRUE(in->NewOpen());
    in->SetIDORG(21);
    in->SetDateDoc(QDate(2024, 3, 20));
    in->show();
    in->findChild<QToolButton*>(QStringLiteral("SpButtonRSJournal"))->click();
    auto* journal = FindFormByClass<TOutJournalGoodsForm>();
    ASSERT_NE(journal, nullptr);
    // The test takes over the journal found among the open forms. It goes at the end of the body,
    // before TearDown closes the invoice that opened it.
    const std::unique_ptr<TOutJournalGoodsForm> owned(journal);
    EXPECT_TRUE(journal->isVisible());
    // The period starts on the first day of the month of the invoice's date, 20 March 2024, and
    // runs up to today; the organisation and the storage are the invoice's own.
    EXPECT_EQ(journal->EditMinDate->date(), QDate(2024, 3, 1));
    EXPECT_EQ(journal->EditMaxDate->date(), QDate::currentDate());
    EXPECT_EQ(GetElement(journal->EditOrg)->IDInt(), 21);
    EXPECT_EQ(GetElement(journal->EditStorage)->IDInt(), 11);
    // The journal loads in the background, so events are pumped until it has finished; its table
    // is not read before that.
    ASSERT_TRUE(PumpUntil([journal] { return !journal->Loading(); }, 30000));
    ASSERT_TRUE(journal->Table() && journal->Table()->Active());
    QList<qint64> sold;
    for (journal->Table()->First(); !journal->Table()->Eof(); journal->Table()->Next())
        sold << journal->Table()->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    // Sorted because the test is about which sales are listed, not about the journal's order.
    std::sort(sold.begin(), sold.end());
    EXPECT_EQ(sold, (QList<qint64>{301, 302, 304}));

    // Enter on the sold row, the quantity dialog accepted as offered.
    ASSERT_TRUE(journal->Table()->Locate(QStringLiteral("ID"), 304));
    {
        TModalAnswers answers({[](QDialog*) { return int(QDialog::Accepted); }});
        journal->ActionEnterExecute();
        EXPECT_EQ(answers.Asked, 1);
    }
    // Invoice 81 still has its three rows, while the new return, empty until now, has one: five
    // units of goods 71 from sale 304.
    EXPECT_EQ(other->Data()->TaThis()->RecordCount(), 3);
    TClientDataSet* rows = in->Data()->TaThis();
    ASSERT_EQ(rows->RecordCount(), 1);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 71);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), 5);
    EXPECT_TRUE(in->DocIsChanged());
}

TEST_F(InvoiceWindowsJournalsTest, BothInvoiceWindowsPutTheirRowsIntoTheBadSeriesReport)
{
    in.reset(newIn());
    in->SetActiveID(81);
    auto* commands = in->findChild<TInInvoiceBadSeriesCommands*>();
    ASSERT_NE(commands, nullptr);
    QAction* n32 = commands->MenuBadSEries->findChild<QAction*>(QStringLiteral("N32"));
    ASSERT_NE(n32, nullptr);
    EXPECT_EQ(n32->text(), QStringLiteral("Разместить в отчете по выявленным забракованным сериям (ручной набор)"));
    {
        // Cancelled: nothing is written.
        TModalAnswers answers({[](QDialog*) { return int(QDialog::Rejected); }});
        // With the dialog rejected the command must stop before it writes; the count proves that
        // the dialog was really shown.
        n32->trigger();
        EXPECT_EQ(answers.Asked, 1);
    }
    EXPECT_TRUE(report().isEmpty());
    {
        TModalAnswers answers({reportParams("RadioAll", QStringLiteral("Письмо 12"))});
        n32->trigger();
    }
    // Every row, the incoming quantity being the row's and the outgoing one the supplier's.
    EXPECT_EQ(report(), QStringList({QStringLiteral(" от |AB-12|100|100|Письмо 12|71|11|23"),
                                     QStringLiteral(" от |X1|100|100|Письмо 12|72|11|23"),
                                     QStringLiteral(" от |Y2|100|100|Письмо 12|73|11|23")}));
    exec("delete from bad_series_report");
    // The current row only; without a comment the invoice names itself.
    ASSERT_TRUE(in->Data()->TaThis()->Locate(QStringLiteral("ID_GOODS"), 72));
    {
        TModalAnswers answers({reportParams("RadioOne", QString())});
        n32->trigger();
    }
    // The comment is put together from the invoice's number, its date and the name of its reason,
    // the first and last of which SetUp supplies.
    EXPECT_EQ(report(), QStringList{QStringLiteral(" от |X1|100|100|Накладная № 15 от 20.02.2024, осн: Возврат от покупателя|72|11|23")});
    exec("delete from bad_series_report");

    // The outgoing window: the marked row, shipped quantity out and the batch's quantity in.
    out.reset(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
    out->SetActiveID(201);
    ASSERT_TRUE(out->IsOpened());
    ASSERT_TRUE(out->Data()->TaThis()->Locate(QStringLiteral("ID"), 302));
    // Row 302 is marked and the cursor then moved to 301, so that the marked row and the current
    // one differ and "RadioSelected" cannot pass by taking the current row.
    out->RowsUnits().Rows->ToggleSelect();
    ASSERT_TRUE(out->Data()->TaThis()->Locate(QStringLiteral("ID"), 301));
    EXPECT_EQ(out->N32->parent(), out->findChild<QMenu*>(QStringLiteral("MenuBadSEries")));
    {
        TModalAnswers answers({reportParams("RadioSelected", QStringLiteral("Отбор"))});
        out->N32->trigger();
    }
    EXPECT_EQ(report(), QStringList{QStringLiteral(" от |X1|100|1|Отбор|72|11|23")});
}

TEST_F(InvoiceWindowsJournalsTest, ARowRefusedHalfWayLeavesTheBadSeriesReportAsItWas)
{
    // A row from before the command, with the other columns null; it must survive the refusal.
    exec("insert into bad_series_report (letter, seria) values ('Прежнее', 'P-1')");
    exec("create or alter exception e_bsr_refused 'refused'");
    // Series X1 belongs to the second of the invoice's three rows, so the refusal comes when AB-12
    // has already been inserted.
    exec("create or alter trigger bsr_refuse for bad_series_report before insert as "
         "begin if (new.seria = 'X1') then exception e_bsr_refused; end");
    // Cleans up in a destructor so that the trigger also goes when an ASSERT leaves the test
    // early. The trigger is dropped first because it uses the exception, and Firebird does not
    // drop an exception still in use.
    struct TDropTrigger
    {
        ~TDropTrigger()
        {
            exec("drop trigger bsr_refuse");
            exec("drop exception e_bsr_refused");
        }
    } drop;
    in.reset(newIn());
    in->SetActiveID(81);
    QAction* n32 = in->findChild<TInInvoiceBadSeriesCommands*>()->MenuBadSEries->findChild<QAction*>(QStringLiteral("N32"));
    ASSERT_NE(n32, nullptr);
    // Every row: the first one goes in, the second one is refused.
    TModalAnswers answers({reportParams("RadioAll", QStringLiteral("Письмо 13"))});
    n32->trigger();
    EXPECT_EQ(answers.Asked, 1);
    // The row for AB-12 is gone together with the refused one: the command writes its rows as a
    // whole or not at all. The empty cells are the nulls of the earlier row.
    EXPECT_EQ(report(), QStringList{QStringLiteral("Прежнее|P-1||||||")});
}

} // namespace
