// The card file's commands that reach the invoice windows, on the program's own windows and the
// pickers the program registers: "Накладная" opens the row's incoming invoice standing on that row;
// the outgoing invoice's "Картотека" opens the card file as its picker, where Enter hands the batch
// to every open outgoing invoice through "Выбор количества".
#include "journals/tests/CardsFixture.h"

#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"
#include "invoices_out/OutInvoiceUnit.h"
#include "journals/CardsUnit.h"
#include "journals/GetQuantityRationalUnit.h"
#include "journals/JournalsLinks.h"
#include "journals/JournalsRegistration.h"
#include "journals/OutInvoiceBatchPickers.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestUser.h"
#include "testkit/TypeKeys.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

namespace {

class CardsInvoiceWindowsTest : public CardsTest
{
protected:
    void SetUp() override
    {
        RegisterJournals();
        RegisterInvoicesIn();
        RegisterInvoicesOut();
        CardsTest::SetUp();
        exec("insert into orgs(id, name, is_out_orgs) values (1004, 'Аптека \"Здоровье\"', 1)");
        exec("update or insert into doc_reasons (id, code, name, invoice_type) values (8, '11', 'Продажа', 0) matching (id)");
    }
    void TearDown() override
    {
        // The windows the test opened, closed without questions.
        QList<QPointer<TForm>> windows;
        for (TForm* f : AllForms())
            if (qobject_cast<TInInvoiceForm*>(f) || qobject_cast<TOutInvoiceForm*>(f) || qobject_cast<TCardsForm*>(f))
                windows << f;
        for (const QPointer<TForm>& f : std::as_const(windows)) {
            if (auto* in = qobject_cast<TInInvoiceForm*>(f))
                in->SetNoDialog(true);
            else if (auto* out = qobject_cast<TOutInvoiceForm*>(f))
                out->SetNoDialog(true);
            delete f.data();
        }
        PumpEvents();
        CloseHints();
        CardsTest::TearDown();
        FreeAppIniFile();
    }

    // A new outgoing invoice of storage A to the customer, shown; or only the window, shown.
    static TOutInvoiceForm* outgoing(bool Opened)
    {
        auto* f = static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm")));
        f->SetNoDialog(true);
        if (Opened) {
            f->SetIDStorage(1001);
            f->SetIDDocReason(8);
            f->SetIDORG(1004);
            EXPECT_TRUE(f->NewOpen());
        }
        f->show();
        return f;
    }
    // "id|quantity|price" of each row of the window's invoice.
    static QStringList rowsOf(TOutInvoiceForm* f)
    {
        QStringList out;
        TClientDataSet* t = f->Data()->TaThis();
        if (!t || !t->Active())
            return out;
        for (int i = 0; i < t->RowCount(); ++i) {
            const TDataSet::TRowScope row(t, i);
            out << QStringLiteral("%1|%2|%3")
                       .arg(t->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsString(),
                            t->FieldByName(QStringLiteral("QUANTITY_STRING"))->AsString(),
                            QString::number(t->FieldByName(QStringLiteral("PRICE"))->AsFloat()));
        }
        return out;
    }
    // "Выбор количества" answered as the user types: what it offered, then Text over it and Enter;
    // Escape when it stays open.
    static std::function<int(QDialog*)> typeQuantity(const QString& Text, QStringList& Offered)
    {
        return [&Offered, Text](QDialog* d) {
            auto* form = qobject_cast<TGetQuantityRationalForm*>(d);
            EXPECT_NE(form, nullptr) << d->metaObject()->className();
            if (!form)
                return int(QDialog::Rejected);
            Offered << form->EditQNT->text();
            // The edit has the focus as the dialog comes up, its text chosen.
            form->EditQNT->setFocus();
            form->EditQNT->selectAll();
            return TypeIntoDialog(Text, {Qt::Key_Return, Qt::Key_Escape})(d);
        };
    }
    static QStringList hints()
    {
        QStringList shown;
        for (TDesktopAlert* a : HintStack()->Alerts())
            shown << a->MessageText();
        return shown;
    }

    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    // What the program registers for the card file and the outgoing invoice.
    TJournalsLinks links;
    const TRegistration<ICardsQuantityPicker> quantity{&links};
    TOutInvoiceBatchPickers pickers;
    const TRegistration<IOutBatchPickers> pickersRegistration{&pickers};
};

// Ctrl+F6 on a batch: a shown incoming invoice window of the batch's invoice, standing on the batch's
// row (not the invoice's first); each press a window of its own.
TEST_F(CardsInvoiceWindowsTest, TheInvoiceCommandOpensTheIncomingInvoiceOnTheBatch)
{
    auto* cards = new TCardsForm(nullptr);
    cards->EditFiltOstat->setCurrentIndex(0);
    cards->Open(0, 0);
    ASSERT_TRUE(PumpUntil([cards] { return !cards->Loading(); }, 30000));
    ASSERT_TRUE(cards->ActionNaklad->isEnabled());
    ASSERT_EQ(cards->ActionNaklad->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F6));
    struct Case
    {
        qint64 row, invoice;
    };
    QList<TInInvoiceForm*> opened;
    for (const Case& c : {Case{304, 102}, Case{303, 103}, Case{301, 101}}) {
        SCOPED_TRACE(c.row);
        ASSERT_TRUE(cards->MainDS()->Locate(QStringLiteral("ID"), c.row));
        cards->ActionNaklad->trigger();
        TInInvoiceForm* found = nullptr;
        for (TForm* f : AllForms())
            if (auto* in = qobject_cast<TInInvoiceForm*>(f); in && !opened.contains(in))
                found = in;
        ASSERT_NE(found, nullptr);
        opened << found;
        EXPECT_TRUE(found->isVisible());
        EXPECT_TRUE(found->IsOpened());
        EXPECT_EQ(found->GetActiveID(), c.invoice);
        EXPECT_EQ(found->Data()->TaThis()->FieldByName(QStringLiteral("ID"))->AsLargeInt(), c.row);
        if (c.row == 304)
            saveShot(found, "cards-incoming-invoice.png");
    }
    EXPECT_EQ(opened.size(), 3);
    EXPECT_TRUE(hints().isEmpty()) << hints().join(u'\n').toStdString();
}

// The outgoing invoice's "Картотека" opens the card file as its picker on its storage; Enter on a
// batch asks the quantity once for each open outgoing invoice, offering the balance, and each gets
// the batch at the typed fraction and the batch's price; a window without an invoice gets nothing,
// and more than the balance is refused in the dialog.
TEST_F(CardsInvoiceWindowsTest, PickerTakesARationalQuantityCappedByTheBalance)
{
    TOutInvoiceForm* first = outgoing(true);
    TOutInvoiceForm* second = outgoing(true);
    TOutInvoiceForm* closed = outgoing(false);
    ASSERT_TRUE(first->IsOpened());
    ASSERT_TRUE(second->IsOpened());
    ASSERT_FALSE(closed->IsOpened());
    ASSERT_TRUE(first->ActionKart->isEnabled());
    first->ActionKart->trigger();
    auto* cards = FindFormByClass<TCardsForm>();
    ASSERT_NE(cards, nullptr);
    ASSERT_TRUE(PumpUntil([cards] { return !cards->Loading(); }, 30000));
    EXPECT_TRUE(cards->isVisible());
    EXPECT_TRUE(cards->ActionViborNakl->isVisible());
    EXPECT_EQ(cards->GetIDStorage(), 1001);
    ASSERT_TRUE(cards->MainDS()->Locate(QStringLiteral("ID"), 301));

    QStringList offered;
    {
        TModalAnswers answers({typeQuantity(QStringLiteral("1/3"), offered), typeQuantity(QStringLiteral("1/3"), offered)});
        cards->Grid->setFocus();
        QTest::keyClick(cards->Grid, Qt::Key_Return);
        EXPECT_EQ(answers.Asked, 2);
    }
    // The balance 4 offered, not the 10 that came in.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("4"), QStringLiteral("4")}));
    for (TOutInvoiceForm* f : {first, second}) {
        EXPECT_EQ(rowsOf(f), QStringList{QStringLiteral("301|1/3|12")});
        EXPECT_EQ(f->findChild<TOutInvoiceTotalsPanel*>()->LabSumma->text(), QStringLiteral("4,00"));
        EXPECT_TRUE(f->DocIsChanged());
    }
    saveShot(first, "cards-picked-into-outgoing-invoice.png");
    EXPECT_FALSE(closed->IsOpened());
    EXPECT_TRUE(rowsOf(closed).isEmpty());
    EXPECT_TRUE(hints().isEmpty()) << hints().join(u'\n').toStdString();

    // 5 of the 4 left: refused by the dialog, which the user then leaves.
    {
        TModalAnswers answers({typeQuantity(QStringLiteral("5"), offered), typeQuantity(QStringLiteral("5"), offered)});
        QTest::keyClick(cards->Grid, Qt::Key_Return);
        EXPECT_EQ(answers.Asked, 2);
    }
    for (TOutInvoiceForm* f : {first, second})
        EXPECT_EQ(rowsOf(f), QStringList{QStringLiteral("301|1/3|12")});
    EXPECT_EQ(hints(), (QStringList{QStringLiteral("Максимально возможное количество для выбора здесь: 4"),
                                    QStringLiteral("Максимально возможное количество для выбора здесь: 4")}));
}

} // namespace
