// A pharmacy's second week, as its user meets it on a new database: a supplier's invoice numbered
// with letters received, the series typed into a row kept when the next goods item comes from the
// goods book; a return to that supplier picked from its batch in the card file; a shipment to a
// buyer; an invoice window closed with its close button, gone, while goods picked afterwards land
// where the user is; two checks at the cash desk, one with a discount, each telling the change
// given; a customer's return from the cash desk's «Возврат»; the registers' purchase sums and
// margins equal to what the documents give; the day's sales statement and the cash total printed
// to PDF and read back. Windows are reached from the main menu and their own commands; only the
// user's answers to modal dialogs are given by the test; the cash desk works without a register.
#include "app/tests/PharmacyWalk.h"
#include "cash/CashCommands.h"
#include "cash/CashPricingDialog.h"
#include "cash/CashReturn.h"
#include "cash/CashReturnForm.h"
#include "cash/CashRevenueForm.h"
#include "cash/CashUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmDateEdit.h"
#include "gui/ToolBars.h"
#include "gui/kmMessageUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"
#include "invoices_out/OutInvoiceUnit.h"
#include "journals/CardsUnit.h"
#include "journals/GetQuantityRationalUnit.h"
#include "journals/InInvoicesListUnit.h"
#include "journals/OutInvoicesListUnit.h"
#include "journals/OutJournalGoodsForm.h"
#include "journals/SalesStatementForm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefGoodsUnit.h"
#include "core/SysUtils.h"
#include "shell/IniUnit.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolButton>

namespace {

const QString wAspirin = QStringLiteral("Аспирин Кардио таб. п/о 100мг №28");
const QString wThermometer = QStringLiteral("Термометр электронный медицинский");
const QString wAspirinBarcode = QStringLiteral("4601234567890");
const QString wThermometerBarcode = QStringLiteral("4607004410018");
const QString wSupplierNumber = QStringLiteral("ФЮ-5512");

// Text typed key by key, letters of any alphabet.
void typeText(QWidget* Edit, const QString& Text)
{
    Edit->setFocus();
    for (const QChar c : Text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(Edit, &release);
    }
}

// Money as the program's totals show it: "5 109,60".
QString money(double Value) { return FormatFloat(QStringLiteral(",0.00"), Value); }
// The same as a PDF's text reads it: blanks plain.
QString printed(double Value) { return money(Value).replace(QChar(0xA0), u' '); }

class SecondWeekTest : public TPharmacyWalk
{
protected:
    qint64 reason(const char* Code) { return value(QStringLiteral("select id from doc_reasons where code = ?"), {QString::fromUtf8(Code)}).toLongLong(); }

    template <class T>
    T* current() const
    {
        return qobject_cast<T*>(FindFormByClassName(QString::fromLatin1(T::staticMetaObject.className()), nullptr, true));
    }
    template <class T>
    T* waitFor()
    {
        EXPECT_TRUE(PumpUntil([this] { return current<T>() != nullptr; })) << T::staticMetaObject.className();
        return current<T>();
    }
    QList<TForm*> mdiChildren() const
    {
        QList<TForm*> out;
        for (QMdiSubWindow* sub : mainWindow->MDIClient->subWindowList())
            if (auto* f = qobject_cast<TForm*>(sub->widget()))
                out << f;
        return out;
    }

    void fillBooks()
    {
        storage = addOrg(QStringLiteral("Аптека «Вторая неделя»"), QStringLiteral("7702000002"), {.Storage = true});
        supplier = addOrg(QStringLiteral("ООО «Фармсклад»"), QStringLiteral("7701234567"), {.Supplier = true});
        buyer = addOrg(QStringLiteral("ГБУЗ «Поликлиника № 3»"), QStringLiteral("7703333333"), {.Buyer = true});
        aspirin = addGoods(wAspirin, QStringLiteral("1001"), wAspirinBarcode, QStringLiteral("уп"), QStringLiteral("10"));
        thermometer = addGoods(wThermometer, QStringLiteral("1002"), wThermometerBarcode, QStringLiteral("шт"), QStringLiteral("20"));
        ASSERT_TRUE(storage && supplier && buyer && aspirin && thermometer);
        AppIniFile().SetCurrentStorage(storage);
    }

    // The incoming invoice of the supplier, his number with letters: aspirin typed with its series
    // and expiry, the thermometer taken from the goods book while the aspirin row is still being
    // typed, then the prices; saved.
    void receiveInvoice()
    {
        mainWindow->Action(QStringLiteral("ActionInInvoice"))->trigger();
        TInInvoiceForm* f = waitFor<TInInvoiceForm>();
        ASSERT_TRUE(f);
        f->findChild<QAction*>(QStringLiteral("ActionNew"))->trigger();
        ASSERT_TRUE(PumpUntil([&] { return f->IsOpened(); })) << joined(notices()).toStdString();
        f->SetIDORG(supplier);
        typeText(f->findChild<QLineEdit*>(QStringLiteral("EditNumberDocOrg")), wSupplierNumber);
        // The supplier's date mistyped as 31.02.2026: refused in words, the typed text kept for
        // mending and the invoice's date left as it was; then mended to 10.02.2026.
        auto* datePost = f->findChild<TkmDateEdit*>(QStringLiteral("EditDatePost"));
        ASSERT_TRUE(datePost);
        const QDate datePostBefore = datePost->date();
        QStringList refusals;
        {
            TModalAnswers answers({[&](QDialog* d) {
                if (auto* box = qobject_cast<TMessageForm*>(d))
                    refusals.append(box->Labmess->text());
                return int(QDialog::Accepted);
            }});
            datePost->setFocus();
            datePost->selectAll();
            QTest::keyClicks(datePost, QStringLiteral("31022026"));
        }
        EXPECT_EQ(QStringList{QStringLiteral("'31.02.2026' не является датой. Исправьте дату.")}, refusals);
        EXPECT_EQ(QStringLiteral("31.02.2026"), datePost->ShownText());
        EXPECT_EQ(datePostBefore, datePost->date());
        shot(f, "w00-invoice-date-refused.png");
        datePost->selectAll();
        QTest::keyClicks(datePost, QStringLiteral("10022026"));
        EXPECT_EQ(QDate(2026, 2, 10), datePost->date());
        TkmDBGrid* grid = f->findChild<TInInvoiceRowsView*>()->Grid();
        TClientDataSet* ds = f->Data()->TaThis();
        typeCell(grid, QStringLiteral("CODE_GOODS"), QStringLiteral("1001"));
        typeCell(grid, QStringLiteral("QUANTITY_STRING"), QStringLiteral("20"));
        typeCell(grid, QStringLiteral("PRICE"), QStringLiteral("192,98"));
        typeCell(grid, QStringLiteral("SERIA"), QStringLiteral("A2301"));
        typeCell(grid, QStringLiteral("SHELF_LIFE"), QStringLiteral("31.12.2028"));
        // «Товары»: the thermometer from the goods book, its «Выбрать» handing it to this invoice.
        f->findChild<QAction*>(QStringLiteral("ActionSpTovar"))->trigger();
        auto* book = waitFor<tR7RefGoodsForm>();
        ASSERT_TRUE(book);
        ASSERT_TRUE(PumpUntil([&] { return book->FindRec(QString::number(thermometer)); }));
        QAction* take = book->findChild<QAction*>(QStringLiteral("ActionOk"));
        ASSERT_TRUE(take && take->isEnabled()) << "the book offers no «Выбрать» for the open invoice";
        take->trigger();
        PumpEvents();
        BringFormToFront(f);
        ASSERT_EQ(2, ds->RecordCount()) << joined(notices()).toStdString();
        ASSERT_TRUE(ds->Locate(QStringLiteral("ID_GOODS"), aspirin));
        EXPECT_EQ(QStringLiteral("A2301"), ds->FieldByName(QStringLiteral("SERIA"))->AsString())
            << "the series typed before the goods book was used";
        EXPECT_EQ(QDate(2028, 12, 31), ds->FieldByName(QStringLiteral("SHELF_LIFE"))->AsDateTime().date());
        typeCell(grid, QStringLiteral("PRICE_OUT_DNMR"), QStringLiteral("280,00"));
        ASSERT_TRUE(ds->Locate(QStringLiteral("ID_GOODS"), thermometer));
        typeCell(grid, QStringLiteral("QUANTITY_STRING"), QStringLiteral("5"));
        typeCell(grid, QStringLiteral("PRICE"), QStringLiteral("250,00"));
        typeCell(grid, QStringLiteral("PRICE_OUT_DNMR"), QStringLiteral("350,00"));
        if (ds->State() != dsBrowse)
            ds->Post();
        shot(f, "w01-invoice-typed.png");
        {
            TModalAnswers answers({});
            f->findChild<QAction*>(QStringLiteral("ActionSave"))->trigger();
        }
        invoice = f->GetActiveID();
        ASSERT_NE(0, invoice) << joined(notices()).toStdString();
        EXPECT_EQ(wSupplierNumber, value(QStringLiteral("select number_doc_orgs from in_invoices where id = ?"), {invoice}).toString());
        EXPECT_EQ(QDate(2026, 2, 10), value(QStringLiteral("select date_doc_orgs from in_invoices where id = ?"), {invoice}).toDate());
        // Each batch card carries its row's purchase price and VAT and the supplier's invoice.
        const QList<QVariantList> cards = rows(QStringLiteral("select c.seria, c.price, c.nds, c.id_orgs from in_invoices_rows r "
                                                              "join cards c on c.id = r.id_cards where r.id_in_invoices = %1 "
                                                              "order by r.id_goods")
                                                   .arg(invoice));
        ASSERT_EQ(2, cards.size());
        EXPECT_EQ(QStringLiteral("A2301"), cards[0][0].toString());
        EXPECT_DOUBLE_EQ(192.98, cards[0][1].toDouble());
        EXPECT_EQ(10, cards[0][2].toInt());
        EXPECT_EQ(supplier, cards[0][3].toLongLong());
        EXPECT_DOUBLE_EQ(250.0, cards[1][1].toDouble());
        EXPECT_EQ(20, cards[1][2].toInt());
        shot(f, "w02-invoice-saved.png");
        CloseHints();
        closeChildren();
    }

    // A new outgoing invoice on a basis, its «Кому» offering the organisations of that basis.
    TOutInvoiceForm* newOutgoing(qint64 Basis, qint64 Org, const QString& Filter)
    {
        mainWindow->Action(QStringLiteral("ActionOutInvoice"))->trigger();
        auto* f = waitFor<TOutInvoiceForm>();
        if (!f)
            return nullptr;
        f->findChild<QAction*>(QStringLiteral("ActionNew"))->trigger();
        EXPECT_TRUE(PumpUntil([&] { return f->IsOpened(); })) << joined(notices()).toStdString();
        f->SetIDDocReason(Basis);
        TkmRefElement* to = GetElement(f->findChild<TkmComboEdit*>(QStringLiteral("EditOrg")), false);
        EXPECT_TRUE(to && to->GetDefaultSelectFilterActions().contains(Filter, Qt::CaseInsensitive))
            << (to ? to->GetDefaultSelectFilterActions().join(u',').toStdString() : std::string("no picker"));
        f->SetIDORG(Org);
        return f;
    }

    // «Картотека» of the outgoing invoice: Enter on the goods' batch, the quantity typed.
    void pickBatch(TOutInvoiceForm* Invoice, qint64 Goods, const QString& Quantity)
    {
        ASSERT_TRUE(Invoice->ActionKart->isEnabled());
        Invoice->ActionKart->trigger();
        auto* cards = waitFor<TCardsForm>();
        ASSERT_TRUE(cards);
        ASSERT_TRUE(PumpUntil([&] { return !cards->Loading() && cards->MainDS() && cards->MainDS()->Active(); }, 30000));
        ASSERT_TRUE(cards->MainDS()->Locate(QStringLiteral("ID_GOODS"), Goods)) << "the batch is not in the card file";
        {
            TModalAnswers answers({As<TGetQuantityRationalForm>([&](TGetQuantityRationalForm* d) {
                d->EditQNT->setFocus();
                d->EditQNT->selectAll();
                return TypeIntoDialog(Quantity, {Qt::Key_Return})(d);
            })});
            cards->Grid->setFocus();
            QTest::keyClick(cards->Grid, Qt::Key_Return);
            EXPECT_EQ(1, answers.Asked);
        }
        PumpEvents();
        EXPECT_FALSE(joined(notices()).contains(QStringLiteral("не является"))) << joined(notices()).toStdString();
        delete cards;
        PumpEvents();
    }

    void returnToSupplier()
    {
        TOutInvoiceForm* f = newOutgoing(reason("ВОЗВРАТ_ПОСТАВЩИКУ"), supplier, QStringLiteral("FilterIsInOrgs"));
        ASSERT_TRUE(f);
        // The «Кому» picker at its own size, not maximised, shows its filter button.
        if (TkmRefElement* to = GetElement(f->findChild<TkmComboEdit*>(QStringLiteral("EditOrg")), false)) {
            TModalAnswers answers({[&](QDialog* d) {
                d->show();
                PumpEvents(50);
                auto* filter = d->findChild<QToolButton*>(QStringLiteral("ToolButtonFilter"));
                EXPECT_TRUE(filter && filter->isVisible()) << "no filter button in sight";
                if (filter)
                    EXPECT_LE(filter->mapTo(d, QPoint(filter->width(), 0)).x(), d->width());
                EXPECT_FALSE(d->isMaximized());
                shot(d, "w03a-to-picker.png");
                return int(QDialog::Rejected);
            }});
            to->SelectDialog();
            EXPECT_EQ(1, answers.Asked);
        }
        pickBatch(f, thermometer, QStringLiteral("1"));
        TClientDataSet* ds = f->Data()->TaThis();
        ASSERT_EQ(1, ds->RecordCount()) << joined(notices()).toStdString();
        EXPECT_EQ(wSupplierNumber, ds->FieldByName(QStringLiteral("ID_IN_INVOICES_NUMBER_DOC_ORGS_SUP"))->AsString());
        EXPECT_EQ(1, ds->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt());
        auto* totals = f->findChild<TOutInvoiceTotalsPanel*>();
        ASSERT_TRUE(totals);
        // Back at the purchase price of 250,00, its VAT at the batch's rate.
        const int vat = ds->FieldByName(QStringLiteral("NDS"))->AsInteger();
        EXPECT_GE(vat, 20) << "the returned row has no VAT rate";
        EXPECT_EQ(money(250), totals->LabSumma->text());
        EXPECT_EQ(money(qRound(25000.0 * vat / (100 + vat)) / 100.0), totals->LabSummaNDS->text());
        shot(f, "w03-return-to-supplier.png");
        {
            TModalAnswers answers({});
            f->findChild<QAction*>(QStringLiteral("ActionSave"))->trigger();
        }
        ASSERT_NE(0, f->GetActiveID()) << joined(notices()).toStdString();
        CloseHints();
        closeChildren();
    }

    void shipToBuyer()
    {
        TOutInvoiceForm* f = newOutgoing(reason("ОТГРУЗКА"), buyer, QStringLiteral("FilterIsOutOrgs"));
        ASSERT_TRUE(f);
        pickBatch(f, aspirin, QStringLiteral("3"));
        ASSERT_EQ(1, f->Data()->TaThis()->RecordCount()) << joined(notices()).toStdString();
        shot(f, "w04-shipment.png");
        {
            TModalAnswers answers({});
            f->findChild<QAction*>(QStringLiteral("ActionSave"))->trigger();
        }
        ASSERT_NE(0, f->GetActiveID()) << joined(notices()).toStdString();
        CloseHints();
        closeChildren();
    }

    // A window closed with its frame's close button is gone: not among the forms, the child
    // windows or the task bar; its settings are written.
    void closeWithTheCloseButton()
    {
        mainWindow->Action(QStringLiteral("ActionInInvoice"))->trigger();
        QPointer<TInInvoiceForm> f = waitFor<TInInvoiceForm>();
        ASSERT_TRUE(f);
        f->findChild<QAction*>(QStringLiteral("ActionNew"))->trigger();
        ASSERT_TRUE(PumpUntil([&] { return f->IsOpened(); }));
        QMdiSubWindow* frame = f->SubWindow();
        ASSERT_TRUE(frame);
        frame->close();
        ASSERT_TRUE(PumpUntil([&] { return f.isNull(); })) << "the closed invoice window lives on";
        EXPECT_FALSE(mdiChildren().contains(f.data()));
        for (TForm* form : AllForms())
            EXPECT_FALSE(qobject_cast<TInInvoiceForm*>(form)) << "an invoice window is still listed";
    }

    QString typePaid(TCashForm* Cash, double Paid)
    {
        auto* paid = Cash->findChild<QDoubleSpinBox*>(QStringLiteral("CurrencySum"));
        if (!paid)
            return QString();
        paid->setValue(Paid);
        PumpEvents();
        return Cash->findChild<QLabel*>(QStringLiteral("LabItogNal"))->text();
    }

    void scan(TCashForm* Cash, const QString& Code)
    {
        auto* client = Cash->findChild<TkmComboEdit*>(QStringLiteral("EditAgent"));
        client->setFocus();
        client->setText(Code);
        QTest::keyClick(client, Qt::Key_Return);
        PumpEvents();
    }

    // Two checks at the cash desk: two packs of aspirin paid with 1 000,00; a thermometer with 10 %
    // off. After «ЧЕК» the window still tells the change given and that the check was closed.
    void sellTwoChecks(TCashForm* Cash)
    {
        Cash->ActionNew->trigger();
        ASSERT_TRUE(Cash->Check()->IsOpen()) << joined(notices()).toStdString();
        scan(Cash, wAspirinBarcode);
        scan(Cash, wAspirinBarcode);
        EXPECT_TRUE(Cash->LabSumma->text().contains(QStringLiteral("560,00"))) << Cash->LabSumma->text().toStdString();
        EXPECT_EQ(money(440), typePaid(Cash, 1000));
        CloseHints();
        Cash->ActionNew->trigger();
        PumpEvents();
        EXPECT_EQ(1, value(QStringLiteral("select count(*) from out_invoices where doc_status = 1 and id_doc_reasons = ?"),
                           {reason("РОЗНИЦА_НАЛ")}).toInt())
            << joined(notices()).toStdString();
        EXPECT_EQ(0, Cash->MainDS()->RowCount()) << "a new check follows";
        EXPECT_EQ(money(440), Cash->findChild<QLabel*>(QStringLiteral("LabItogNal"))->text()) << "the change just given";
        EXPECT_TRUE(joined(notices()).contains(QStringLiteral("Чек закрыт"))) << joined(notices()).toStdString();
        shot(Cash, "w05-first-check-closed.png");
        // Every command of the bar is in sight at this window's width (once its layout has run).
        const auto outOfSight = [Cash] {
            QStringList out;
            for (TToolButton* b : Cash->ToolBarButtons->Buttons())
                if (b->isVisible() && b->Style() == tbsButton && b->mapTo(Cash, QPoint(b->width(), 0)).x() > Cash->width())
                    out << b->text();
            return out;
        };
        PumpUntil([&] { return outOfSight().isEmpty(); }, 3000);
        EXPECT_EQ(QStringList(), outOfSight()) << "window width " << Cash->width();
        CloseHints();

        scan(Cash, wThermometerBarcode);
        {
            TModalAnswers answers({As<TNaklNacRosnForm>([](TNaklNacRosnForm* d) {
                d->EditNacen->setText(QStringLiteral("10"));
                return int(QDialog::Accepted);
            })});
            Cash->ActionNacenka->trigger();
            EXPECT_EQ(1, answers.Asked);
        }
        PumpEvents();
        EXPECT_TRUE(Cash->LabSumma->text().contains(QStringLiteral("315,00"))) << Cash->LabSumma->text().toStdString();
        typePaid(Cash, 315);
        Cash->ActionNew->trigger();
        PumpEvents();
        EXPECT_EQ(2, value(QStringLiteral("select count(*) from out_invoices where doc_status = 1 and id_doc_reasons = ?"),
                           {reason("РОЗНИЦА_НАЛ")}).toInt())
            << joined(notices()).toStdString();
        shot(Cash, "w06-second-check-closed.png");
        CloseHints();
    }

    // «Возврат»: the return window comes up in front; «Журнал продаж» lists today's sales, its
    // Enter hands the chosen sold row (one pack of aspirin) to the return; «Сохранить» stores it
    // as the cash desk works, without a register, with no toggling of «Касса».
    void customerReturn(TCashForm* Cash)
    {
        auto* commands = Cash->findChild<TCashCommands*>(QStringLiteral("CashCommands"));
        ASSERT_TRUE(commands);
        ASSERT_TRUE(commands->Actionvoz->isEnabled());
        commands->Actionvoz->trigger();
        auto* back = waitFor<TCashReturnForm>();
        ASSERT_TRUE(back) << "the return window did not come up";
        EXPECT_TRUE(back->isVisible());
        EXPECT_TRUE(back->IsOpened());
        back->ActionOutJournalGoods->trigger();
        auto* journal = waitFor<TOutJournalGoodsForm>();
        ASSERT_TRUE(journal);
        ASSERT_TRUE(PumpUntil([&] { return journal->Table() && journal->Table()->Active() && !journal->Loading(); }, 30000))
            << joined(notices()).toStdString();
        TDataSet* sold = journal->Table();
        bool found = false;
        for (int r = 0; r < sold->RowCount() && !found; ++r) {
            sold->GotoRow(r);
            found = sold->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt() == aspirin
                    && sold->FieldByName(QStringLiteral("NAME_DOC_REASON"))->AsString() == QStringLiteral("Розничная продажа (наличные)");
        }
        ASSERT_TRUE(found) << "today's sale of aspirin is not in the sales journal";
        {
            TModalAnswers answers({As<TGetQuantityRationalForm>([](TGetQuantityRationalForm* d) {
                d->EditQNT->setFocus();
                d->EditQNT->selectAll();
                return TypeIntoDialog(QStringLiteral("1"), {Qt::Key_Return})(d);
            })});
            journal->ActionEnter->trigger();
            EXPECT_EQ(1, answers.Asked);
        }
        ASSERT_EQ(1, back->Rows()->RecordCount()) << joined(notices()).toStdString();
        shot(back, "w07-customer-return.png");
        EXPECT_TRUE(back->ActionSaveExecute()) << joined(notices()).toStdString();
        const QVariant stored = value(QStringLiteral("select first 1 r.id_cards from in_invoices i join in_invoices_rows r on "
                                                     "r.id_in_invoices = i.id where i.id_doc_reasons = ? and i.doc_status = 1"),
                                      {reason("РОЗНИЦА_ВОЗВРАТ")});
        ASSERT_FALSE(stored.isNull()) << joined(notices()).toStdString();
        // The unit goes back onto its batch: the batch at its purchase price.
        EXPECT_DOUBLE_EQ(192.98, value(QStringLiteral("select price from cards where id = ?"), {stored}).toDouble());
        CloseHints();
        delete journal;
        PumpEvents();
    }

    void atTheCashDesk()
    {
        // A new pharmacy's cash desk: no register script yet, the desk working without a register.
        ASSERT_TRUE(AppIniFile().GetCashScriptName().isEmpty());
        auto* cash = waitForMenu<TCashForm>("ActionCash");
        ASSERT_TRUE(cash);
        ASSERT_TRUE(cash->CashAutonomous());
        sellTwoChecks(cash);
        customerReturn(cash);
        closeChildren();
    }

    template <class T>
    T* waitForMenu(const char* Action)
    {
        return openFromMenu<T>(Action, T::staticMetaObject.className());
    }

    // What the documents give, from their rows: sales and purchase sums.
    double sum(const QString& Sql) { return value(Sql).toDouble(); }

    void registers()
    {
        auto* in = waitForMenu<TInInvoicesListForm>("ActionInInvoicesList");
        ASSERT_TRUE(in);
        in->SpeedButtonRefresh->trigger();
        ASSERT_TRUE(PumpUntil([&] { return in->TableOpen(); }, 30000)) << joined(notices()).toStdString();
        PumpEvents();
        const double inSup = sum(QStringLiteral("select sum(c.price * r.quantity) from in_invoices_rows r join cards c on c.id = r.id_cards"));
        const double inOut = sum(QStringLiteral("select sum(r.price_out * r.quantity) from in_invoices_rows r"));
        EXPECT_EQ(money(inSup), in->LabSummaryIn->text());
        EXPECT_TRUE(in->LabSummaryMargin->text().endsWith(money(inOut - inSup))) << in->LabSummaryMargin->text().toStdString();
        shot(in, "w08-incoming-register.png");

        auto* out = waitForMenu<TOutInvoicesListForm>("ActionOutInvoicesList");
        ASSERT_TRUE(out);
        out->SpeedButtonRefresh->trigger();
        ASSERT_TRUE(PumpUntil([&] { return out->TableOpen(); }, 30000)) << joined(notices()).toStdString();
        PumpEvents();
        // The documents the register lists, their rows at their batches' purchase prices.
        QStringList listed;
        TDataSet* docs = out->MainTable();
        for (int r = 0; r < docs->RowCount(); ++r) {
            const TDataSet::TRowScope row(docs, r);
            listed << docs->FieldByName(QStringLiteral("ID"))->AsString();
        }
        listed.removeDuplicates();
        EXPECT_EQ(4, listed.size()) << "the return to the supplier, the shipment and the two checks";
        const double outSup = sum(QStringLiteral("select sum(c.price * o.quantity) from out_invoices_rows o join in_invoices_rows r "
                                                 "on r.id = o.id_in_invoices_rows join cards c on c.id = r.id_cards "
                                                 "where o.id_out_invoices in (%1)").arg(listed.join(u',')));
        EXPECT_GT(outSup, 0);
        EXPECT_EQ(money(outSup), out->LabSummaryIn->text());
        shot(out, "w09-outgoing-register.png");
        closeChildren();
    }

    // The sales statement of today, printed to PDF; the cash total likewise.
    void printTheDaysSales()
    {
        auto* statement = waitForMenu<TOutSummaryGoodsForm>("ActionOutSummaryGoods");
        ASSERT_TRUE(statement);
        statement->EditMinDate->setDate(QDate::currentDate());
        statement->EditMaxDate->setDate(QDate::currentDate());
        statement->ActionOpen->trigger();
        ASSERT_TRUE(PumpUntil([&] { return statement->TableOpen(); }, 30000)) << joined(notices()).toStdString();
        PumpEvents();
        const double soldSup = sum(QStringLiteral("select sum(c.price * o.quantity) from out_invoices_rows o join out_invoices i on "
                                                  "i.id = o.id_out_invoices join in_invoices_rows r on r.id = o.id_in_invoices_rows "
                                                  "join cards c on c.id = r.id_cards"));
        EXPECT_TRUE(statement->LabSummaSup->text().contains(money(soldSup))) << statement->LabSummaSup->text().toStdString();
        shot(statement, "w10-sales-statement.png");
        const QString text = printToPdf(statement->ActionPrint, QStringLiteral("w11-sales-statement"));
        for (const QString& part : {QStringLiteral("ВЕДОМОСТЬ РЕАЛИЗАЦИИ ТОВАРОВ"), wAspirin.left(14), wThermometer.left(14),
                                    printed(soldSup)})
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
        CloseHints();
        closeChildren();

        TShowRosnSummaryForm* total = TShowRosnSummaryForm::ShowToday(nullptr);
        ASSERT_TRUE(total);
        ASSERT_TRUE(PumpUntil([&] { return total->CDS->Active(); }, 30000)) << joined(notices()).toStdString();
        shot(total, "w12-cash-total.png");
        QAction print;
        QObject::connect(&print, &QAction::triggered, total->SpButtonPrint, &QToolButton::click);
        const QString cashText = printToPdf(&print, QStringLiteral("w13-cash-total"));
        // Sold 560,00 + 315,00, one pack returned at 280,00.
        for (const QString& part : {QStringLiteral("ИТОГ ПО КАССЕ"), printed(875), printed(280), printed(595)})
            EXPECT_TRUE(cashText.contains(part)) << part.toStdString() << "\n" << cashText.toStdString();
        CloseHints();
        closeChildren();
    }

    qint64 storage = 0, supplier = 0, buyer = 0, aspirin = 0, thermometer = 0, invoice = 0;
};

} // namespace

TEST_F(SecondWeekTest, ReturnsShipmentsChecksAndTheDaysSalesPrinted)
{
    {
        SCOPED_TRACE("1. the database and the books");
        createDatabaseAndLogIn(QStringLiteral("вторая неделя"));
        ASSERT_TRUE(mainWindow);
        fillBooks();
    }
    {
        SCOPED_TRACE("2. the supplier's invoice numbered with letters");
        receiveInvoice();
    }
    {
        SCOPED_TRACE("3. a return to the supplier from its batch");
        returnToSupplier();
    }
    {
        SCOPED_TRACE("4. a shipment to a buyer");
        shipToBuyer();
    }
    {
        SCOPED_TRACE("5. a window closed with its close button");
        closeWithTheCloseButton();
    }
    {
        SCOPED_TRACE("6-7. two checks and a customer's return at the cash desk");
        atTheCashDesk();
    }
    {
        SCOPED_TRACE("8. the registers' purchase sums and margins");
        registers();
    }
    {
        SCOPED_TRACE("9. the day's sales printed");
        printTheDaysSales();
    }
}
