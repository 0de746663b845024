// The outgoing window's rows on a real database: goods chosen through the window's batch choice,
// priced through its "Расценка" menu, the card file command, and a look at the priced rows.
#include "invoices_out/OutInvoiceUnit.h"

#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"
#include "invoices_out/tests/OutInvoiceRowsTestSupport.h"

#include "core/SysUtils.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "invoices_in/GetValUnit.h"
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/tests/NoticeTestSupport.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

namespace {

class OutInvoiceRowsWindowTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"GOODS_DISCOUNTS", "OUT_INVOICES_ROWS", "OUT_INVOICES", "CARDS", "IN_INVOICES_ROWS", "IN_INVOICES",
                   "DOC_REASONS", "GOODS", "ORGS"});
        exec("insert into orgs (id, name, is_storage) values (1001, 'Склад А', 1)");
        exec("insert into orgs (id, name, is_out_orgs) values (1003, 'Аптека \"Здоровье\"', 1)");
        exec("insert into orgs (id, name, is_in_orgs) values (1004, 'Поставщик', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (5, '01', 'Приход', 0)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (8, '11', 'Продажа', 0)");
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (101, '77', ?, 1001, 1004, 5, 1)",
             {QDate::currentDate()});
        const struct { int goods; const char* name; double price, priceOut; } batches[] = {
            {11, "Аспирин 500 мг №10", 80, 100}, {12, "Бинт стерильный 7х14", 20, 31.5}, {13, "Валидол 60 мг №10", 40, 55},
        };
        for (const auto& b : batches) {
            exec("insert into goods (id, name, code, nds) values (?, ?, ?, 10)", {b.goods, QString::fromUtf8(b.name), 1000 + b.goods});
            exec("insert into cards (id, id_goods, price, nds, seria, id_in_invoices_rows) values (?, ?, ?, 10, 'AB1', ?)",
                 {300 + b.goods, b.goods, b.price, 200 + b.goods});
            exec("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, quantity, quantity_dnmr, balance, "
                 "balance_dnmr, price, price_out, nds_out) values (?, 101, ?, ?, 50, 1, 50, 1, ?, ?, 10)",
                 {200 + b.goods, b.goods, 300 + b.goods, b.price, b.priceOut});
        }
        exec("insert into goods_discounts (id_goods, discount, id_doc_reasons_out) values (11, -10, 8)");
    }
    void TearDown() override
    {
        form.reset();
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    QAction* pricesItem(const char* Name) const { return form->PMPrices->findChild<QAction*>(QLatin1String(Name)); }
    Currency priceOf(qint64 Batch) const
    {
        TClientDataSet* rows = form->Data()->TaThis();
        return rows->Locate(QStringLiteral("ID_IN_INVOICES_ROWS"), Batch) ? rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency()
                                                                           : Currency::fromDouble(-1);
    }

    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    TTestBatchPickers pickers;
    const TRegistration<IOutBatchPickers> registration{&pickers};
    std::unique_ptr<TOutInvoiceForm> form;
    // The dialogs over the cells, answered by the test (rejected when none is set).
    std::function<int(QDialog*)> onModal;
    QStringList dialogs;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   dialogs << QString::fromLatin1(d->metaObject()->className());
                                                   return onModal ? onModal(d) : int(QDialog::Rejected);
                                               }};

    // A new invoice of the storage with the batches of goods 11 and 12 (3 and 1 chosen).
    void OpenWithRows()
    {
        form.reset(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
        form->SetNoDialog(true);
        form->SetIDStorage(1001);
        form->SetIDDocReason(8);
        form->SetIDORG(1003);
        ASSERT_TRUE(form->NewOpen());
        pickers.Chosen = {{211, TRational(3)}, {212, TRational(1)}};
        form->SetIDGoods(11);
        form->SetIDGoods(12);
    }
    void selectCell(qint64 Batch, const char* Field)
    {
        ASSERT_TRUE(form->Data()->TaThis()->Locate(QStringLiteral("ID_IN_INVOICES_ROWS"), Batch));
        for (int i = 0; i < form->Grid->Columns().Count(); ++i)
            if (form->Grid->Columns().Items(i)->FieldName().compare(QLatin1String(Field), Qt::CaseInsensitive) == 0) {
                form->Grid->SetSelectedIndex(i);
                return;
            }
        FAIL() << Field;
    }
};

} // namespace

TEST_F(OutInvoiceRowsWindowTest, GoodsChosenAndPricedThroughTheWindow)
{
    form.reset(static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm"))));
    form->SetNoDialog(true);
    form->SetIDStorage(1001);
    form->SetIDDocReason(8);
    form->SetIDORG(1003);
    ASSERT_TRUE(form->NewOpen());
    pickers.Chosen = {{211, TRational(3)}, {212, TRational(10)}, {213, TRational(2)}};
    for (qint64 goods : {11, 12, 13})
        form->SetIDGoods(goods);
    ASSERT_EQ(form->Data()->TaThis()->RecordCount(), 3);
    EXPECT_EQ(priceOf(211), Currency::fromDouble(100));
    EXPECT_TRUE(form->DocIsChanged());
    // The fixed discount of the basis, twice: once applied.
    for (int run = 0; run < 2; ++run)
        pricesItem("NNacFromFDSC")->trigger();
    EXPECT_EQ(priceOf(211), Currency::fromDouble(90));
    EXPECT_EQ(priceOf(212), Currency::fromDouble(31.5));
    EXPECT_TRUE(form->NacFromFDSCChecked());
    EXPECT_EQ(form->Totals->LabSumma->text(), QStringLiteral("695,00")); // 3 x 90 + 10 x 31.50 + 2 x 55
    // "Расценка" repeats the command used last.
    form->SetAutoShowSumma(true);
    EXPECT_EQ(form->PMPrices->defaultAction(), pricesItem("NNacFromFDSC"));
    form->ActionKart->trigger();
    EXPECT_EQ(pickers.CardFiles, 1);
    form->resize(1280, 600);
    form->show();
    QApplication::processEvents();
    saveShot(form.get(), "o43b-rows.png");
}

TEST_F(OutInvoiceRowsWindowTest, CellEditingOfTheOutgoingColumns)
{
    OpenWithRows();
    // A minus in the discount column opens the percent dialog with it; -10 of the batch's 100.
    selectCell(211, "ADVPERCENT");
    QString firstText;
    onModal = [&firstText](QDialog* d) {
        auto* dialog = qobject_cast<TGetVal1Form*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        firstText = dialog->EditValue->text();
        dialog->EditValue->setText(QStringLiteral("-10"));
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(form->EditSelectedCell(u'-'));
    EXPECT_EQ(firstText, QStringLiteral("-"));
    EXPECT_EQ(priceOf(211), Currency::fromDouble(90));
    // The rounding rule chosen there is this window's, not the incoming one's.
    onModal = [](QDialog* d) {
        auto* dialog = qobject_cast<TGetValForm*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->EditValue->setText(QStringLiteral("5"));
        dialog->EditRovn->setCurrentIndex(3);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(form->EditSelectedCell(QChar(0)));
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TOutInvoiceForm"), QStringLiteral("GetValEditRovnADVPERCENT"), 0), 3);
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("TInInvoiceForm"), QStringLiteral("GetValEditRovnADVPERCENT"), 0), 0);
    // The supplier's percent is not edited here.
    dialogs.clear();
    selectCell(211, "PERCENT_IN");
    EXPECT_FALSE(form->EditSelectedCell(u'5'));
    EXPECT_TRUE(dialogs.isEmpty());
    // A card number typed into "№ Карточки" adds a unit of that batch.
    selectCell(212, "ID_CARDS");
    onModal = [](QDialog* d) {
        auto* dialog = qobject_cast<TGetVal1Form*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->EditValue->setText(QStringLiteral("312"));
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(form->EditSelectedCell(u'3'));
    ASSERT_TRUE(form->Data()->TaThis()->Locate(QStringLiteral("ID_IN_INVOICES_ROWS"), 212));
    EXPECT_EQ(form->Data()->TaThis()->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(), 2);
}
