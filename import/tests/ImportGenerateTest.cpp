// Generating an incoming invoice window from an imported document on a real database.
#include "import/ImportGenerate.h"

#include "core/SysUtils.h"
#include "services/kmFiles.h"
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "import/ImportRegistration.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/tests/RefDMTest.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/TestUser.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTemporaryDir>
#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

// Fixture for generating an invoice window. A test adds import rows with row(), adjusts the source
// where needed, calls generate() and reads the window's own datasets. The default source names
// storage 2001 and supplier 2002, so a test sets only what it is about.
class ImportGenerateTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        RegisterImport();
        RegisterInvoicesIn();
        ConnectDM({"IMPORT_INVOICES_SAVE_JOURNAL", "IMPORT_INVOICES_MARKS", "IMPORT_INVOICES_ROWS", "IN_INVOICES_ROWS_JOIN",
                   "OUT_INVOICES_ROWS", "OUT_INVOICES", "CARDS_PRICES_IN", "IN_INVOICES_ROWS", "CARDS", "IN_INVOICES",
                   "IMPORT_INVOICES", "ORGS_CODES", "DOC_REASONS", "GOODS", "ORGS"});
        exec("insert into orgs (id, name, is_storage) values (2001, 'Склад', 1)");
        exec("insert into orgs (id, name, is_in_orgs, code) values (2002, 'Поставщик', 1, 'P-1')");
        // Has no code, unlike 2002, which the header test finds by its code P-1.
        exec("insert into orgs (id, name, is_in_orgs) values (2003, 'Филиал поставщика', 1)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (22, '01', 'Приход', 0)");
        // The two goods have different rates, 10 and 20, so a test can tell which item a fallback
        // rate came from.
        exec("insert into goods (id, name, nds) values (31, 'Аспирин', 10)");
        exec("insert into goods (id, name, nds) values (32, 'Анальгин', 20)");
        // row() looks fields up by name, so a value a new test needs must have its field added
        // here, before CreateDataSet.
        for (const char* f : {"ID_GOODS", "ID_PRODUCERS"})
            rows.AddField(QLatin1String(f), ftLargeint);
        for (const char* f : {"NAME", "FORM", "SERIA", "BARCODE", "GTIN"})
            rows.AddField(QLatin1String(f), ftString, 300);
        for (const char* f : {"NDS", "PRICE", "PRICE_WO_NDS", "PRICE_W_NDS", "QUANTITY", "QUANTITY_REFUSED",
                              "SUMMARY_NDS", "SUMMARY", "SUMMARY_WO_NDS", "PRICE_OUT", "PRICE_FIRST", "NDS_OUT"})
            rows.AddField(QLatin1String(f), ftFloat);
        rows.AddField(QStringLiteral("MARKS_BARCODES"), ftMemo);
        rows.CreateDataSet();
        // The source holds a pointer to the row set, so rows appended after SetUp are seen by the
        // generation.
        source.Rows = &rows;
        source.StorageBoxID = 2001;
        source.NoDialog = true;
        // Off by default; the test of quantities turns it on for itself.
        source.CheckDublicateStr = false;
        source.CheckFirstCena = false;
        // Tests that look for the supplier in another way have to clear the header first, or this
        // id would still be there.
        source.Header.AddPair(QStringLiteral("Поставщик №"), QStringLiteral("2002"));
    }
    void TearDown() override
    {
        // The invoice windows are deleted before the base class takes down the data they work on.
        // This also catches windows that form no longer points to.
        for (TForm* f : AllForms())
            if (qobject_cast<TInInvoiceForm*>(f))
                delete f;
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    // Appends an import row: name=value pairs of the fields.
    void row(std::initializer_list<std::pair<const char*, QVariant>> Values)
    {
        rows.Append();
        for (const auto& [f, v] : Values)
            rows.FieldByName(QLatin1String(f))->SetValue(v);
        rows.Post();
    }
    // form works both ways: it offers an existing window that may be reused and receives the
    // window actually used. It stays null when the generation is refused.
    TInInvoiceForm* generate()
    {
        ImportGenerate::RegisterInvoice(*dm, source, form);
        return form;
    }
    // The invoice rows' field values, one list per row in order.
    static QList<QVariantList> invoiceRows(TInInvoiceForm* Form, const QStringList& Fields)
    {
        QList<QVariantList> r;
        TClientDataSet* ds = Form->Data()->TaThis();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            QVariantList values;
            for (const QString& f : Fields)
                values << ds->FieldByName(f)->Value();
            r << values;
        }
        return r;
    }

    // The settings file sets the process's date forms; they are put back.
    const TScopedValue<TFormatSettings> formats{FormatSettings};
    // Declared before exeName, which uses its path. Destruction runs in reverse, so the program's
    // file name is put back before the folder is removed.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    TClientDataSet rows;
    TImportGenerateSource source;
    // A QPointer goes null when its window is deleted, so TearDown can delete windows without
    // leaving a dangling pointer here.
    QPointer<TInInvoiceForm> form;
};

} // namespace

// Rates and prices from whichever of the supplier's values a row has.
TEST_F(ImportGenerateTest, RowsTakeTheirRateAndPriceByTheSuppliersValues)
{
    struct Case
    {
        const char* Name;
        std::initializer_list<std::pair<const char*, QVariant>> Values;
        int Rate;
        double Price;
    };
    // All the cases go into one import, one row each. 100 without VAT at 18 percent gives 118. A
    // VAT sum of 20 on 2 units at 110 is 10 on 100, so the rate is 10. A sum of 330 for 3 gives
    // 110 at the goods item's 20.
    const Case cases[] = {
        {"rate as a fraction", {{"ID_GOODS", 31}, {"NDS", 0.2}, {"PRICE", 50}, {"QUANTITY", 1}}, 20, 50},
        {"rate as a percent, price without VAT", {{"ID_GOODS", 31}, {"NDS", 18}, {"PRICE_WO_NDS", 100}, {"QUANTITY", 1}}, 18, 118},
        {"rate from the VAT sum", {{"ID_GOODS", 31}, {"PRICE", 110}, {"SUMMARY_NDS", 20}, {"QUANTITY", 2}}, 10, 110},
        {"goods rate, price from the sum", {{"ID_GOODS", 32}, {"SUMMARY", 330}, {"QUANTITY", 3}}, 20, 110},
        {"price with VAT column", {{"ID_GOODS", 32}, {"NDS", 10}, {"PRICE_W_NDS", 55}, {"QUANTITY", 1}}, 10, 55},
    };
    for (const Case& c : cases)
        row(c.Values);
    // There is no goods item 999, so this row must add nothing to the invoice.
    row({{"ID_GOODS", 999}, {"NAME", QStringLiteral("не сопоставлен")}, {"PRICE", 1}, {"QUANTITY", 1}});
    TInInvoiceForm* f = generate();
    ASSERT_TRUE(f);
    const QList<QVariantList> got = invoiceRows(f, {QStringLiteral("NDS"), QStringLiteral("PRICE")});
    // Has to stop the test on a mismatch, because the loop uses one index for both the cases and
    // the rows.
    ASSERT_EQ(int(std::size(cases)), got.size()) << "an unmatched row is skipped";
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_EQ(cases[i].Rate, got[i][0].toInt()) << cases[i].Name;
        EXPECT_DOUBLE_EQ(cases[i].Price, got[i][1].toDouble()) << cases[i].Name;
    }
    // The supplier comes from the header and the storage from StorageBoxID.
    EXPECT_EQ(2002, f->GetIDORG());
    EXPECT_EQ(2001, f->GetIDStorage());
    EXPECT_EQ(0, f->GetActiveID()) << "the invoice is left unsaved";
}

// A duplicated row's quantity is a whole fraction of its own: 3 stays 3, not 3 tenths.
TEST_F(ImportGenerateTest, QuantitiesAreWholeFractionsAndRefusalsAreTakenOff)
{
    source.CheckDublicateStr = true;
    row({{"ID_GOODS", 31}, {"PRICE", 10}, {"QUANTITY", 2.5}, {"SERIA", QStringLiteral("S1")}});
    row({{"ID_GOODS", 31}, {"PRICE", 10}, {"QUANTITY", 3}, {"SERIA", QStringLiteral("S2")}});
    // Has no goods id, so it continues the row above it: goods 31 and series S2 are taken over,
    // the price 12 is its own, and the quantity is 10 less the 3 refused.
    row({{"PRICE", 12}, {"QUANTITY", 10}, {"QUANTITY_REFUSED", 3}});
    // Also without a goods id, but the row before it is itself a continuation, so it is left out.
    row({{"PRICE", 13}, {"QUANTITY", 1}});
    TInInvoiceForm* f = generate();
    ASSERT_TRUE(f);
    const QList<QVariantList> got = invoiceRows(
        f, {QStringLiteral("ID_GOODS"), QStringLiteral("QUANTITY"), QStringLiteral("QUANTITY_DNMR"), QStringLiteral("SERIA"),
            QStringLiteral("PRICE")});
    ASSERT_EQ(3, got.size()) << "a continuation row after a continuation row is skipped";
    // The quantity is stored as a numerator and a denominator, and a null or zero denominator
    // counts as 1. Comparing the quotient lets 2.5 pass whichever whole fraction was chosen, such
    // as 5/2 or 25/10.
    auto quantity = [](const QVariantList& r) {
        return r[1].toDouble() / (r[2].isNull() || r[2].toInt() == 0 ? 1 : r[2].toInt());
    };
    EXPECT_DOUBLE_EQ(2.5, quantity(got[0]));
    EXPECT_DOUBLE_EQ(3, quantity(got[1]));
    EXPECT_EQ(QStringLiteral("S2"), got[1][3].toString());
    EXPECT_EQ(31, got[2][0].toLongLong()) << "a continuation row repeats the previous goods";
    EXPECT_DOUBLE_EQ(7, quantity(got[2]));
    EXPECT_EQ(QStringLiteral("S2"), got[2][3].toString()) << "copied from the row it continues";
    EXPECT_DOUBLE_EQ(12, got[2][4].toDouble());
}

TEST_F(ImportGenerateTest, HeaderNumberDatesAndSupplier)
{
    // Removes the supplier id set up by the fixture, so the supplier can be found only by the code
    // P-1.
    source.Header.Clear();
    source.Header.AddPair(QStringLiteral("Поставщик АЛЬТ.КОД"), QStringLiteral("P-1"));
    source.Header.AddPair(QStringLiteral("№"), QStringLiteral("125"));
    source.Header.AddPair(QStringLiteral("КОД ДОКУМ."), QStringLiteral("A-7"));
    source.Header.AddPair(QStringLiteral("ДАТА"), QStringLiteral("01.12.2026"));
    source.Header.AddPair(QStringLiteral("Поставщик ДОП"), QStringLiteral("доп-но"));
    row({{"ID_GOODS", 31}, {"PRICE", 10}, {"QUANTITY", 1}});
    TInInvoiceForm* f = generate();
    ASSERT_TRUE(f);
    EXPECT_EQ(2002, f->GetIDORG());
    // A document code that differs from the number is added in brackets.
    EXPECT_EQ(QStringLiteral("125 (A-7)"), f->State().Text(TInHeaderText::NumberDocOrgs));
    EXPECT_EQ(QDate(2026, 12, 1), f->State().Date(TInHeaderDate::DateDocOrgs));
    EXPECT_EQ(QStringLiteral("доп-но"), f->State().Text(TInHeaderText::InfoOrg));
}

TEST_F(ImportGenerateTest, OurOwnIdAsTheStoreMakesItTheSupplierWithoutAConsignor)
{
    source.Header.Clear();
    // The only organisation in the header is given as the store. It must end up as the supplier,
    // with no consignor picked.
    source.Header.AddPair(QStringLiteral("Склад №"), QStringLiteral("2003"));
    source.Header.AddPair(QStringLiteral("№"), QStringLiteral("7"));
    source.Header.AddPair(QStringLiteral("КОД ДОКУМ."), QStringLiteral("7"));
    row({{"ID_GOODS", 31}, {"PRICE", 10}, {"QUANTITY", 1}});
    TInInvoiceForm* f = generate();
    ASSERT_TRUE(f);
    EXPECT_EQ(2003, f->GetIDORG());
    EXPECT_EQ(0, f->State().Pick(TInHeaderPick::Consignor));
    // The code equals the number, so it is not repeated as "7 (7)".
    EXPECT_EQ(QStringLiteral("7"), f->State().Text(TInHeaderText::NumberDocOrgs));
}

TEST_F(ImportGenerateTest, MarksLinesBecomeMarksOfTheRowAndBlankLinesAreSkipped)
{
    row({{"ID_GOODS", 31},
         {"PRICE", 10},
         {"QUANTITY", 2},
         {"MARKS_BARCODES", QStringLiteral("CODE1<DELIM>SGTIN:04600000000001ABC\r\n\r\n046070000000000000")}});
    TInInvoiceForm* f = generate();
    ASSERT_TRUE(f);
    TClientDataSet* marks = f->Data()->CDSMarks();
    // Three lines give two marks: the blank one between them is dropped and not stored as an empty
    // mark.
    EXPECT_EQ(2, marks->RecordCount());
    marks->First();
    EXPECT_EQ(QStringLiteral("CODE1"), marks->FieldByName(QStringLiteral("BARCODE"))->AsString());
    EXPECT_EQ(QStringLiteral("04600000000001ABC"), marks->FieldByName(QStringLiteral("SGTIN"))->AsString());
    f->Data()->TaThis()->First();
    // The number of marks is also kept on the goods row they belong to.
    EXPECT_EQ(2, f->Data()->TaThis()->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger());
}

// An invoice the user is typing is never taken over: the generation opens a window of its own.
TEST_F(ImportGenerateTest, AnOpenInvoiceWithRowsIsLeftAloneAndANewWindowTakesTheImport)
{
    auto* typed = static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm")));
    typed->show();
    typed->SetIDStorage(2001);
    ASSERT_TRUE(typed->NewOpen());
    TClientDataSet* t = typed->Data()->TaThis();
    // A posted row is what makes this invoice one in use; the empty invoice further down lacks it
    // and is taken over.
    t->Append();
    t->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(32);
    t->FieldByName(QStringLiteral("QUANTITY"))->SetValue(5);
    t->Post();
    row({{"ID_GOODS", 31}, {"PRICE", 10}, {"QUANTITY", 1}});
    // Offers the typed invoice as the window to fill, and the generation has to decline it.
    form = typed;
    TInInvoiceForm* f = generate();
    ASSERT_TRUE(f);
    EXPECT_NE(typed, f);
    // The typed invoice must keep its single row with goods 32, and the imported row goes to the
    // new window alone.
    EXPECT_EQ(1, typed->Data()->TaThis()->RecordCount());
    typed->Data()->TaThis()->First();
    EXPECT_EQ(32, typed->Data()->TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt());
    EXPECT_EQ(1, f->Data()->TaThis()->RecordCount());

    // An empty new invoice is reused.
    QPointer<TInInvoiceForm> empty = static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm")));
    empty->SetIDStorage(2001);
    ASSERT_TRUE(empty->NewOpen());
    // Replaces the pointer to the window generated above. That window stays open until TearDown
    // finds it among all the forms.
    form = empty;
    EXPECT_EQ(empty.data(), generate());
}

TEST_F(ImportGenerateTest, ADocumentGeneratedBeforeIsRefusedWithoutDialogs)
{
    // The imported document alone does not count as generated, so the first check still returns
    // true.
    exec("insert into import_invoices (id, id_orgs, number_doc, date_doc) values (501, 2002, '125', ?)", {QDate(2026, 12, 1)});
    source.Header.AddPair(QStringLiteral("№"), QStringLiteral("125"));
    source.Header.AddPair(QStringLiteral("ДАТА"), QStringLiteral("01.12.2026"));
    EXPECT_TRUE(ImportGenerate::CheckGeneratedDocsFromJournal(*dm, source.Header));
    // The link id_import_invoices = 501 is what turns the answer to false. The invoice's own
    // number and date differ from the header's, so the match is made on the imported document's
    // supplier, number and date.
    exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, id_import_invoices) "
         "values (601, '1', ?, 2001, 2002, 22, 501)",
         {QDate(2026, 12, 2)});
    EXPECT_FALSE(ImportGenerate::CheckGeneratedDocsFromJournal(*dm, source.Header));
    row({{"ID_GOODS", 31}, {"PRICE", 10}, {"QUANTITY", 1}});
    EXPECT_EQ(QStringLiteral("Документ от этого поставщика с данными номером и датой уже генерировался."),
              message([this] { generate(); }));
    EXPECT_FALSE(form) << "no window is made";
}

TEST_F(ImportGenerateTest, NoStorageIsRefusedWithoutDialogs)
{
    // Zero means no storage; the generation ends with an error text, as NoDialog is set.
    source.StorageBoxID = 0;
    row({{"ID_GOODS", 31}, {"PRICE", 10}, {"QUANTITY", 1}});
    EXPECT_EQ(QStringLiteral("Не указан склад"), message([this] { generate(); }));
}

// The sale VAT group by the workstation's rule, each case a generation of its own.
TEST_F(ImportGenerateTest, SaleVatGroupFollowsTheSettings)
{
    // A goods item without VAT, needed for the case where a fixed sale rate must not apply.
    exec("insert into goods (id, name, nds) values (33, 'Вата', 0)");
    struct Case
    {
        const char* Name;
        int NdsValueOut;
        bool EqualNds;
        qint64 Goods;
        QVariant NdsOut;
        int Expected;
    };
    // Each row has the purchase rate 18, so a result of 18 can come only from the rule of equal
    // rates. With -1 and that rule off, the supplier's 0.1 is read as 10 percent; without it the
    // goods item's 20 is used and comes out as 22.
    const Case cases[] = {
        {"none", 0, false, 31, QVariant(), 0},
        {"fixed for goods with VAT", 10, false, 31, QVariant(), 10},
        {"fixed: goods without VAT get none", 10, false, 33, QVariant(), 0},
        {"equal to the purchase rate", -1, true, 31, QVariant(), 18},
        {"the supplier's group as a fraction", -1, false, 31, 0.1, 10},
        {"the goods item's rate, fixed by the table of groups", -1, false, 32, QVariant(), 22},
    };
    // Writes through the data module's own settings, where the generation looks them up.
    TMyDBIniFile shared(nullptr, *dm->Ini());
    for (const Case& c : cases) {
        shared.WriteInteger(QStringLiteral("common"), QStringLiteral("NDSVALUEOUT"), c.NdsValueOut);
        shared.WriteBool(QStringLiteral("TImportNakladForm"), QStringLiteral("EQUALNDS"), c.EqualNds);
        // Removes the previous case's row but keeps the fields, so each generation sees exactly
        // one row.
        rows.EmptyDataSet();
        row({{"ID_GOODS", c.Goods}, {"NDS", 18}, {"PRICE", 10}, {"QUANTITY", 1}, {"NDS_OUT", c.NdsOut}});
        // The previous window goes first, so that each case is read from a window made under its
        // own settings.
        delete form.data();
        form = nullptr;
        TInInvoiceForm* f = generate();
        ASSERT_TRUE(f) << c.Name;
        EXPECT_EQ(c.Expected, invoiceRows(f, {QStringLiteral("NDS_OUT")}).value(0).value(0).toInt()) << c.Name;
    }
}
