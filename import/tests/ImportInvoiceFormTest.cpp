// The import window: a register document loaded, the look-ups of its rows, totals, filter, the
// write-backs to the register and the row commands.
#include "import/ImportInvoiceForm.h"
#include "import/tests/ImportWindowTestSupport.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/PumpUntil.h"
#include "testkit/WindowShots.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ImportInvoiceFormTest : public ImportWindowTest
{
protected:
    void SetUp() override
    {
        ImportWindowTest::SetUp();
        exec(QStringLiteral("insert into goods_registries (id_goods, id_storage, price_current) values (100, null, 55.5)"));
        exec(QStringLiteral("insert into import_invoices (id, number_doc, date_doc, name_org, id_orgs, info_preq) "
                            "values (1, '', '2024-05-01', 'Поставщик', 7, 'Заявка 9')"));
        exec(QStringLiteral("insert into import_invoices_rows (id, id_import_invoices, name, name_producer, quantity, price, "
                            "summary, barcode) values (11, 1, 'Аспирин', 'Байер', 2, 10, 20, '111')"));
        exec(QStringLiteral("insert into import_invoices_rows (id, id_import_invoices, name, name_producer, quantity, price, "
                            "summary, price_out) values (12, 1, 'Анальгин', 'Тева', 3, 5, 15, 7)"));
        form = std::make_unique<TImportInvoiceForm>();
    }
    void TearDown() override
    {
        form.reset();
        ImportWindowTest::TearDown();
    }
    TDataSet* table() { return form->Table(); }
    QString field(const char* Name) { return table()->FieldByName(QString::fromLatin1(Name))->AsString(); }
    void set(const char* Field, const QVariant& Value)
    {
        table()->Edit();
        table()->FieldByName(QString::fromLatin1(Field))->SetAsVariant(Value);
        table()->Post();
    }
    std::unique_ptr<TImportInvoiceForm> form;
};

TEST_F(ImportInvoiceFormTest, ARegisterDocumentFillsTheHeaderAndRows)
{
    form->Header().SetValues(QStringLiteral("СЧЕТ-ФАКТУРА"), QStringLiteral("СФ-1"));
    form->Header().SetValues(QStringLiteral("Свое"), QStringLiteral("остается"));
    form->ImportInvoiceFromJournal(1);
    EXPECT_EQ(1, form->IDImportInvoice());
    const TStringList& h = form->Header();
    EXPECT_EQ(QStringLiteral("Поставщик"), h.Values(QStringLiteral("Поставщик наименование")));
    EXPECT_EQ(QStringLiteral("7"), h.Values(QStringLiteral("Поставщик №")));
    EXPECT_EQ(QStringLiteral("Заявка 9"), h.Values(QStringLiteral("Заявка")));
    EXPECT_EQ(QStringLiteral("остается"), h.Values(QStringLiteral("Свое")));
    EXPECT_FALSE(h.Values(QStringLiteral("ДАТА")).isEmpty());
    // An empty number leaves no "№" line; "СЧЕТ-ФАКТУРА" is removed.
    EXPECT_EQ(-1, h.IndexOfName(QStringLiteral("№")));
    EXPECT_EQ(-1, h.IndexOfName(QStringLiteral("СЧЕТ-ФАКТУРА")));

    ASSERT_EQ(2, table()->RecordCount());
    EXPECT_EQ(1, table()->RecNo());
    EXPECT_EQ(QStringLiteral("Аспирин|11|111"), field("NAME") + u'|' + field("ID_IMPORT_INVOICES_ROWS") + u'|' + field("BARCODE"));
    EXPECT_TRUE(field("NAME_THIS").isEmpty());
    // Totals over the rows; a retail price is reported.
    EXPECT_TRUE(form->LabelSumPrice->text().endsWith(QStringLiteral("35,00")) || form->LabelSumPrice->text().endsWith(QStringLiteral("35.00")))
        << form->LabelSumPrice->text().toStdString();
    EXPECT_EQ(1, form->CntPricesOut());

    // Not in the register: a notice, or without dialogs an exception; the table stays.
    form->ImportInvoiceFromJournal(99);
    EXPECT_TRUE(hints().contains(QStringLiteral("Ошибка|Не найдено накладной с указанным ID = 99 в реестре импортированных накладных")));
    EXPECT_EQ(2, table()->RecordCount());
    form->FNoDialog = true;
    EXPECT_THROW(form->ImportInvoiceFromJournal(99), Exception);
}

TEST_F(ImportInvoiceFormTest, EachPostRefreshesWhatOurBooksHoldForTheIds)
{
    form->ImportInvoiceFromJournal(1);
    set("ID_GOODS", 100);
    EXPECT_EQ(QStringLiteral("Аспирин"), field("NAME_THIS"));
    EXPECT_EQ(55.5, table()->FieldByName(QStringLiteral("PRICE_GOODS"))->AsFloat());
    set("ID_PRODUCERS", 10);
    EXPECT_EQ(QStringLiteral("Байер|5|Германия"), field("NAME_PRODUCER_THIS") + u'|' + field("ID_COUNTRIES") + u'|' + field("NAME_COUNTRY_THIS"));
    // A goods item without a registry price shows none; a row without a producer loses its country.
    set("ID_GOODS", 101);
    EXPECT_TRUE(table()->FieldByName(QStringLiteral("PRICE_GOODS"))->IsNull());
    set("ID_PRODUCERS", QVariant());
    EXPECT_TRUE(table()->FieldByName(QStringLiteral("ID_COUNTRIES"))->IsNull());
    set("ID_CERTIFIERS_ANALIZE", 20);
    EXPECT_EQ(QStringLiteral("Росстандарт"), field("NAME_ANALIZE_THIS"));
    // An id that names nothing clears the name, so the row is matched again.
    set("ID_GOODS", 999);
    EXPECT_TRUE(field("NAME_THIS").isEmpty());
    set("ID_GOODS", 100);
    set("ID_PRODUCERS", 10);
    form->show();
    PumpEvents(100);
    saveShot(form.get(), "m51c-import-window.png");
}

TEST_F(ImportInvoiceFormTest, ChangesOfBarcodeAndRefusedQuantityGoToTheRegisterRow)
{
    form->ImportInvoiceFromJournal(1);
    set("BARCODE", QStringLiteral("4600000000017"));
    set("QUANTITY_REFUSED", 1);
    EXPECT_EQ((QVariantList{QStringLiteral("4600000000017"), 1}),
              dm->QueryValues(QStringLiteral("select barcode, quantity_refused from import_invoices_rows where id = 11")));
    // Rows read from a file have no register row: nothing is written.
    table()->Last();
    table()->Append();
    table()->FieldByName(QStringLiteral("BARCODE"))->SetAsString(QStringLiteral("222"));
    table()->Post();
    EXPECT_EQ(0, count(QStringLiteral("import_invoices_rows"), QStringLiteral("barcode = '222'")));
}

TEST_F(ImportInvoiceFormTest, TheFilterByAColumnsValues)
{
    form->ImportInvoiceFromJournal(1);
    EXPECT_EQ(QStringLiteral("NAME_PRODUCER"), form->GetFieldByTitle(QStringLiteral("производитель|наименование"))->FieldName());
    EXPECT_EQ(nullptr, form->GetFieldByTitle(QStringLiteral("Нет такой")));
    form->EditFilterName->setCurrentText(QStringLiteral("Производитель|Наименование"));
    ASSERT_EQ(3, form->EditFilterValue->count());
    form->EditFilterValue->setCurrentText(QStringLiteral("тева"));
    EXPECT_TRUE(table()->Filtered());
    EXPECT_EQ(1, table()->RecordCount());
    EXPECT_EQ(QStringLiteral("Анальгин"), field("NAME"));
    // The empty first item switches the filter off.
    form->EditFilterName->setCurrentIndex(0);
    EXPECT_FALSE(table()->Filtered());
    EXPECT_EQ(2, table()->RecordCount());
}

TEST_F(ImportInvoiceFormTest, DuplicatingARowAndClearingCodes)
{
    form->ImportInvoiceFromJournal(1);
    set("ID_GOODS", 100);
    form->NDublicateRowClick();
    EXPECT_EQ(3, table()->RecordCount());
    EXPECT_EQ(QStringLiteral("Аспирин|100|Аспирин"), field("NAME") + u'|' + field("ID_GOODS") + u'|' + field("NAME_THIS"));
    hints();
    form->ClearCodes(1);
    EXPECT_EQ(1, table()->RecNo());
    for (table()->First(); !table()->Eof(); table()->Next())
        EXPECT_TRUE(field("ID_GOODS").isEmpty() && field("NAME_THIS").isEmpty());
    EXPECT_EQ(QStringList{QStringLiteral("|Очистка кодов окончена")}, hints());
}

TEST_F(ImportInvoiceFormTest, BeforeAReadingTheTableIsClosedAndTheCommandsSaySo)
{
    EXPECT_FALSE(table()->Active());
    EXPECT_FALSE(form->SpeedButtonNN->isEnabled());
    form->ClearCodes(0);
    form->N7Click();
    form->NAddBarcodeClick(false);
    form->NEditGoodsClick();
    form->NDublicateRowClick();
    form->NRegAllClick();
    EXPECT_EQ((QStringList{QStringLiteral("Ошибка|Ошибка! Таблица еще не открыта"), QStringLiteral("Ошибка|Таблица не открыта"),
                           QStringLiteral("Ошибка|Таблица не открыта"), QStringLiteral("Ошибка|Таблица не открыта")}),
              hints());
    form->ImportInvoiceFromJournal(1);
    EXPECT_TRUE(form->SpeedButtonNN->isEnabled());
}

} // namespace
