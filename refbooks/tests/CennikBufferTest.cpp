/*
 * Tests the label buffer in two parts. BuildBarcodeLabels runs on an in-memory source dataset,
 * where the number of label lines follows from amount, row width and marks. The form tests connect
 * a small database, add batches by id and check the marks, the print data in CDSBC and the saved
 * list file. The print data are a snapshot, so they are built again after the marks change.
 */
#include "core/ScopedValue.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/CennikBufferUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Name; checked; card and goods barcodes; quantity and balance (numerator/denominator).
struct TLabelRow
{
    const char* name;
    int checked;
    const char* cardBarcode;
    const char* goodsBarcode;
    double quantity, quantityDnmr, balance, balanceDnmr;
};

// The fields are declared in the order in which AppendRecord passes its values below; a new field
// must go to the same place in both. A null barcode pointer becomes a NULL field.
void FillLabelSource(TClientDataSet& Source, std::initializer_list<TLabelRow> Rows)
{
    Source.FieldDefs().Add(QStringLiteral("NAME_GOODS"), ftString, 50);
    Source.FieldDefs().Add(QStringLiteral("ISCHECKED"), ftSmallint);
    Source.FieldDefs().Add(QStringLiteral("BARCODE_CARDS"), ftString, 20);
    Source.FieldDefs().Add(QStringLiteral("BARCODE_GOODS"), ftString, 20);
    Source.FieldDefs().Add(QStringLiteral("QUANTITY"), ftFloat);
    Source.FieldDefs().Add(QStringLiteral("QUANTITY_DNMR"), ftFloat);
    Source.FieldDefs().Add(QStringLiteral("BALANCE"), ftFloat);
    Source.FieldDefs().Add(QStringLiteral("BALANCE_DNMR"), ftFloat);
    Source.FieldDefs().Add(QStringLiteral("SHELF_LIFE"), ftDate);
    Source.CreateDataSet();
    for (const TLabelRow& r : Rows) {
        const auto text = [](const char* s) { return s ? QVariant(QString::fromLatin1(s)) : VarNull(); };
        Source.AppendRecord({QString::fromLatin1(r.name), r.checked, text(r.cardBarcode), text(r.goodsBarcode), r.quantity,
                             r.quantityDnmr, r.balance, r.balanceDnmr, QDate(2027, 3, 1)});
    }
}

// Walks the dataset from the first record and leaves it at the end, so a caller that wants field
// values afterwards must position it again.
QStringList Names(TDataSet* Data)
{
    QStringList names;
    for (Data->First(); !Data->Eof(); Data->Next())
        names << Data->FieldByName(QStringLiteral("NAME_GOODS"))->AsString();
    return names;
}

TEST(CennikBarcodeLabelsTest, LabelLinesPerRowCount)
{
    TClientDataSet source;
    FillLabelSource(source, {
                                {"five", 1, "2000000000015", nullptr, 5, 1, 1, 1},
                                {"none", 1, nullptr, nullptr, 0, 1, 7, 1},
                                {"card0", 1, " 0 ", nullptr, 4, 1, 4, 1},
                                {"unchecked", 0, nullptr, nullptr, 4, 1, 4, 1},
                                {"threehalves", 1, nullptr, nullptr, 3, 2, 0, 1},
                                {"default", 1, nullptr, "4600000000008", 1, 1, 3, 1},
                            });
    struct Case
    {
        int perRow;
        bool byBalance, skipDefault;
        QStringList names;
    };
    // Lines are the amount divided by perRow, rounded up: five has 5, so 2 per row give 3 lines.
    // With perRow 0 each label has its own line, and 3/2 gives 2. By balance, none counts 7 and
    // gives 4 lines, while threehalves has 0 and drops out. The card barcode 0 is left out even
    // with spaces around it, and skipDefault drops the row that has only a goods barcode.
    const Case cases[] = {
        {2, false, false, {"five", "five", "five", "threehalves", "default"}},
        {2, false, true, {"five", "five", "five", "threehalves"}},
        {0, false, false, {"five", "five", "five", "five", "five", "threehalves", "threehalves", "default"}},
        {2, true, false, {"five", "none", "none", "none", "none", "default", "default"}},
    };
    for (const Case& c : cases) {
        TClientDataSet labels;
        BuildBarcodeLabels(&source, &labels, c.perRow, c.byBalance, c.skipDefault);
        EXPECT_EQ(Names(&labels), c.names) << c.perRow << c.byBalance << c.skipDefault;
    }
    TClientDataSet labels;
    BuildBarcodeLabels(&source, &labels, 10, false, false);
    labels.First();
    EXPECT_EQ(labels.FieldByName(QStringLiteral("SHELF_LIFE"))->AsDateTime().date(), QDate(2027, 3, 1));
    EXPECT_EQ(labels.FieldByName(QStringLiteral("BARCODE_CARDS"))->AsString(), QStringLiteral("2000000000015"));
    EXPECT_TRUE(labels.FieldByName(QStringLiteral("BARCODE_GOODS"))->IsNull());
}

class CennikBufferTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"OUT_INVOICES_ROWS", "IN_INVOICES_ROWS", "IN_INVOICES", "CARDS", "GOODS", "ORGS"});
        // The rows form one chain: outgoing row 40 points to incoming row 30, which leads to goods
        // 1, card 5 and, through invoice 20, storage 10. The card barcode 0 matters, as it leaves
        // the batch without labels.
        exec(QStringLiteral("insert into orgs (id, name, is_storage) values (10, 'Склад', 1)"));
        exec(QStringLiteral("insert into goods (id, name, barcode) values (1, 'Аспирин', null)"));
        exec(QStringLiteral("insert into cards (id, id_goods, barcode) values (5, 1, '0')"));
        exec(QStringLiteral("insert into in_invoices (id, number_doc, id_storage) values (20, 'П-1', 10)"));
        exec(QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, quantity, "
                            "quantity_dnmr, price) values (30, 20, 1, 5, 5, 1, 12.5)"));
        exec(QStringLiteral("insert into out_invoices_rows (id, id_in_invoices_rows) values (40, 30)"));
    }
    void TearDown() override
    {
        RefDMTest::TearDown();
        // Members are destroyed after TearDown, so this runs while exeName and the folder are
        // still in place.
        FreeAppIniFile();
    }
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
};

TEST_F(CennikBufferTest, BatchesAddedTwiceGiveTwoRowsAndPrintDataFollowTheMarks)
{
    TCennikBufferForm form;
    EXPECT_FALSE(form.IsOpen());
    // The flag tells which table the id belongs to: true for an incoming invoice row, false for an
    // outgoing one.
    form.AddID(30, true);
    form.AddID(30, true);
    form.AddID(40, false);
    ASSERT_TRUE(form.IsOpen());
    EXPECT_EQ(form.TaNN->RecordCount(), 3);
    form.TaNN->First();
    EXPECT_EQ(form.TaNN->FieldByName(QStringLiteral("NAME_GOODS"))->AsString(), QStringLiteral("Аспирин"));
    EXPECT_EQ(form.TaNN->FieldByName(QStringLiteral("NAME_STORAGE"))->AsString(), QStringLiteral("Склад"));
    EXPECT_EQ(form.TaNN->FieldByName(QStringLiteral("ISCHECKED"))->AsInteger(), 1);
    EXPECT_EQ(form.TaNN->FieldByName(QStringLiteral("QUANTITY_STRING"))->AsString().trimmed(), QStringLiteral("5"));

    // Price tags take the checked rows; the card barcode "0" gives no label at all.
    form.ToggleChecked();
    form.BuildCheckedData();
    EXPECT_EQ(form.CDSBC->RecordCount(), 2);
    form.BuildBarcodeData();
    EXPECT_EQ(form.CDSBC->RecordCount(), 0);
    form.SetAllChecked(0);
    form.BuildCheckedData();
    EXPECT_EQ(form.CDSBC->RecordCount(), 0);
    form.Clear();
    EXPECT_EQ(form.TaNN->RecordCount(), 0);
}

TEST_F(CennikBufferTest, TheSavedListIsOurClientDatasetFile)
{
    const QString file = TCennikBufferForm::SavedListFileName();
    {
        TCennikBufferForm form;
        EXPECT_EQ(form.SavedList->FieldNames(),
                  (QStringList{QStringLiteral("ID"), QStringLiteral("ID_Storage"), QStringLiteral("PRICE"),
                               QStringLiteral("LastDate")}));
        form.SavedList->AppendRecord({7, 10, 12.5, QDate(2026, 12, 1)});
        form.AddID(30, true);
        form.ActionSaveVariantExecute();
    }
    ASSERT_TRUE(QFile::exists(file));
    {
        TCennikBufferForm form;
        ASSERT_EQ(form.SavedList->RecordCount(), 1);
        // The field is declared as ID_Storage: the lookup by name ignores case, while FieldNames
        // gives the declared spelling.
        EXPECT_EQ(form.SavedList->FieldByName(QStringLiteral("ID_STORAGE"))->AsLargeInt(), 10);
    }
    // A file that cannot be read is deleted and the list starts empty.
    QFile bad(file);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("not a data packet");
    // Closing writes the bytes out before the form's constructor reads the file. The deletion is
    // checked while that form still lives, so it has to happen during construction.
    bad.close();
    TCennikBufferForm form;
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(form.SavedList->RecordCount(), 0);
}

} // namespace
