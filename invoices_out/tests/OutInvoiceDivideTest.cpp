// The split of a saved outgoing invoice: by three bases into three invoices or into one, quantities
// split off with rational quantities, the marks of a whole move following it, the new numbers, and
// the refusals that create nothing.
#include "invoices_out/OutInvoiceDivide.h"
#include "invoices_out/tests/OutInvoiceMdlpFixture.h"

#include "invoices_in/InInvoiceSplit.h"

#include "invoices_in/DivNaklDialogUnit.h"

#include "core/ScopedValue.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/WindowShots.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include "datamodule/TaxSummaryUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace {

// Fixture with a saved invoice of five rows held twice: in the tables and in the client dataset
// that the splitter reads. The dataset's ID field ties the two together, and IDPRIMARY from 1 to 5
// is the key by which the tests pick rows.
class OutInvoiceDivide : public OutCommandTest
{
protected:
    void SetUp() override
    {
        OutCommandTest::SetUp();
        // The field list must be complete before CreateDataSet builds the dataset from it. Fields
        // that Row leaves unset, such as ISLIVENEED and ISMARKING, stay null, so no row counts by
        // them.
        for (const char* f : {"ID", "ID_GOODS", "QUANTITY", "QUANTITY_DIV_INVOICE", "ID_DOC_REASONS_SUP", "ID_IN_INVOICES_ROWS"})
            rows.FieldDefs().Add(QLatin1String(f), ftLargeint);
        for (const char* f : {"IDPRIMARY", "QUANTITY_DNMR", "QUANTITY_DIV_INVOICE_DNMR", "ISLIVENEED", "ISMARKING",
                              "MARKS_COUNT_IN", "ISNARCOTIC", "ISPRECURSOR"})
            rows.FieldDefs().Add(QLatin1String(f), ftInteger);
        rows.FieldDefs().Add(QStringLiteral("NAME"), ftString, 50);
        rows.CreateDataSet();
        storage = Insert(QStringLiteral("insert into orgs (name, is_storage) values ('Склад 1', 1)"));
        client = Insert(QStringLiteral("insert into orgs (name) values ('Покупатель')"));
        for (int i = 0; i < 3; ++i)
            bases << Insert(QStringLiteral("insert into doc_reasons (code, name) values (?, ?)"),
                            {QStringLiteral("0%1").arg(i), QStringLiteral("Основание %1").arg(i)});
        sale = Insert(QStringLiteral("insert into doc_reasons (code, name) values ('10', 'Продажа')"));
        invoice = Insert(QStringLiteral("insert into out_invoices (number_doc, number_fact, date_doc, id_storage, id_orgs, "
                                        "id_doc_reasons, info_preq, doc_status, name_org) values ('100', 'Ф-100', "
                                        "'2026-12-01', ?, ?, ?, 'З-1', 1, 'ИП')"),
                         {storage, client, sale});
        // Two rows of the first basis, one of each other, one without a basis.
        Row(1, 10, 1, bases[0], 2);
        Row(2, 4, 2, bases[0]);
        Row(3, 6, 1, bases[1]);
        Row(4, 3, 1, bases[2]);
        Row(5, 1, 1, 0);
    }
    // Stores a row with its marks and appends its counterpart to the dataset. The comment r1, r2
    // and so on names the row, which lets Rows recognise it in whichever invoice it ends up.
    void Row(int Key, qint64 Quantity, int Dnmr, qint64 Basis, int Marks = 0)
    {
        const qint64 id = Insert(QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_goods, quantity, quantity_dnmr, "
                                                "price, summary_price, comments) values (?, 7, ?, ?, 12.5, 50, ?)"),
                                 {invoice, Quantity, Dnmr, QStringLiteral("r%1").arg(Key)});
        for (int i = 0; i < Marks; ++i)
            Insert(QStringLiteral("insert into out_invoices_marks (id_out_invoices_rows, barcode) values (?, ?)"),
                   {id, QStringLiteral("M%1-%2").arg(Key).arg(i)});
        rows.Append();
        rows.FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(Key);
        // The id returned by the insert above, so the row must be stored before the dataset record
        // can be filled.
        rows.FieldByName(QStringLiteral("ID"))->SetValue(id);
        rows.FieldByName(QStringLiteral("ID_GOODS"))->SetValue(7);
        rows.FieldByName(QStringLiteral("QUANTITY"))->SetValue(Quantity);
        rows.FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(Dnmr);
        rows.FieldByName(QStringLiteral("ID_DOC_REASONS_SUP"))->SetValue(Basis);
        rows.FieldByName(QStringLiteral("MARKS_COUNT_IN"))->SetValue(Marks);
        rows.FieldByName(QStringLiteral("NAME"))->SetValue(QStringLiteral("Товар %1").arg(Key));
        rows.Post();
    }
    // Sets the part of a row to be split off, as a quantity and its denominator. A failed ASSERT
    // leaves only this helper, so the calling test would go on with the row unchanged.
    void DivOff(int Key, qint64 Quantity, int Dnmr)
    {
        ASSERT_TRUE(rows.Locate(QStringLiteral("IDPRIMARY"), Key));
        rows.Edit();
        rows.FieldByName(QStringLiteral("QUANTITY_DIV_INVOICE"))->SetValue(Quantity);
        rows.FieldByName(QStringLiteral("QUANTITY_DIV_INVOICE_DNMR"))->SetValue(Dnmr);
        rows.Post();
    }
    // "comment quantity/denominator marks" of an invoice's rows, by comment.
    QStringList Rows(qint64 Invoice)
    {
        QStringList out;
        // A missing denominator is read as 1, and sorting by the comment gives a fixed order that
        // the tests can compare as a list.
        const auto r = dm.ReadQuery(QStringLiteral("select r.comments, r.quantity, coalesce(r.quantity_dnmr, 1), (select count(*) "
                                                   "from out_invoices_marks m where m.id_out_invoices_rows = r.id), r.price "
                                                   "from out_invoices_rows r where r.id_out_invoices = ? order by 1"),
                                    QVariantList{Invoice});
        for (r->First(); !r->Eof(); r->Next())
            out << QStringLiteral("%1 %2/%3 m%4 %5")
                       .arg(r->Fields(0)->AsString(), r->Fields(1)->AsString(), r->Fields(2)->AsString(),
                            r->Fields(3)->AsString(), QString::number(r->Fields(4)->AsFloat()));
        return out;
    }
    qint64 Count(const char* Table)
    {
        return Value(QStringLiteral("select count(*) from ") + QLatin1String(Table)).toLongLong();
    }

    TClientDataSet rows;
    qint64 storage = 0, client = 0, sale = 0, invoice = 0;
    QList<qint64> bases;
    TScopedSetting<TTaxSummaryValues> tax{SetTaxSummaryValues, TTaxSummaryValues{}};
};

TEST_F(OutInvoiceDivide, ThreeBasesGiveThreeInvoices)
{
    TOutInvoiceSplit split(dm, &rows, invoice);
    // With true as the last argument every basis gets an invoice of its own, in the order the
    // bases are passed. That is why made can be compared by position.
    const QList<qint64> made = split.Split(TInInvoiceSplit::dtOsnov, {}, bases, true);
    ASSERT_EQ(made.size(), 3);
    EXPECT_EQ(Rows(made[0]), (QStringList{QStringLiteral("r1 10/1 m2 12.5"), QStringLiteral("r2 4/2 m0 12.5")}));
    EXPECT_EQ(Rows(made[1]), QStringList{QStringLiteral("r3 6/1 m0 12.5")});
    EXPECT_EQ(Rows(made[2]), QStringList{QStringLiteral("r4 3/1 m0 12.5")});
    // Row 5 has basis 0, which is not among the chosen ones, so it stays behind and the source
    // invoice is not left empty.
    EXPECT_EQ(Rows(invoice), QStringList{QStringLiteral("r5 1/1 m0 12.5")});
    // Each a copy of the header under a number of its own, all saved.
    QSet<QString> numbers{QStringLiteral("100")};
    for (const qint64 id : made) {
        const auto h = dm.ReadQuery(QStringLiteral("select number_doc, number_fact, doc_status, id_orgs, info_preq, name_org, "
                                                   "id_doc_reasons from out_invoices where id = ?"),
                                    QVariantList{id});
        ASSERT_FALSE(h->Eof());
        numbers << h->Fields(0)->AsString();
        EXPECT_FALSE(h->Fields(1)->AsString().isEmpty());
        EXPECT_EQ(h->Fields(2)->AsInteger(), 1);
        EXPECT_EQ(h->Fields(3)->AsLargeInt(), client);
        EXPECT_EQ(h->Fields(4)->AsString(), QStringLiteral("З-1"));
        EXPECT_EQ(h->Fields(5)->AsString(), QStringLiteral("ИП"));
        EXPECT_EQ(h->Fields(6)->AsLargeInt(), sale);
    }
    // The set began with the source's 100. Size 4 therefore means that the three new numbers
    // differ from it and from one another.
    EXPECT_EQ(numbers.size(), 4);
    EXPECT_EQ(Value(QStringLiteral("select doc_status from out_invoices where id = ?"), {invoice}).toInt(), 1);
    // Still the two marks of row 1: they moved along with it and were neither copied nor lost.
    EXPECT_EQ(Count("out_invoices_marks"), 2);
}

TEST_F(OutInvoiceDivide, BasesIntoOneInvoiceAndOtherCriteria)
{
    TOutInvoiceSplit split(dm, &rows, invoice);
    // Replaces the lookup with one that claims no goods, so the dtGisMT criterion further down has
    // to come out empty.
    split.IsGisMTGoods = [](qint64) { return false; };
    EXPECT_EQ(split.RowsTaken(TInInvoiceSplit::dtSelect, {2, 5}, {}), (QList<int>{2, 5}));
    // Row 1 is taken for its two marks alone, as ISMARKING is not set on any row. Once
    // IsMarkingIfHasMarks is off, the same criterion finds nothing.
    EXPECT_EQ(split.RowsTaken(TInInvoiceSplit::dtIsMarking, {}, {}), QList<int>{1});
    split.IsMarkingIfHasMarks = false;
    EXPECT_TRUE(split.RowsTaken(TInInvoiceSplit::dtIsMarking, {}, {}).isEmpty());
    EXPECT_TRUE(split.RowsTaken(TInInvoiceSplit::dtGisMT, {}, {}).isEmpty());
    // False as the last argument gathers the rows of both bases in a single invoice.
    const QList<qint64> made = split.Split(TInInvoiceSplit::dtOsnov, {}, {bases[1], bases[2]}, false);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(Rows(made[0]), (QStringList{QStringLiteral("r3 6/1 m0 12.5"), QStringLiteral("r4 3/1 m0 12.5")}));
}

TEST_F(OutInvoiceDivide, QuantitiesToSplitOffLeaveTheirRest)
{
    DivOff(1, 10, 1);  // whole, with its marks
    DivOff(2, 1, 2);   // 4/2 - 1/2 = 3/2
    DivOff(3, 4, 1);   // 6 - 4 = 2
    TOutInvoiceSplit split(dm, &rows, invoice);
    // Only rows with a quantity to split off take part, so rows 4 and 5 stay whole. Row 1 gives
    // away all of its 10 units and disappears from the source, and its two marks go with it.
    const QList<qint64> made = split.Split(TInInvoiceSplit::dtKolDiv, {}, {}, true);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(Rows(made[0]),
              (QStringList{QStringLiteral("r1 10/1 m2 12.5"), QStringLiteral("r2 1/2 m0 12.5"), QStringLiteral("r3 4/1 m0 12.5")}));
    EXPECT_EQ(Rows(invoice), (QStringList{QStringLiteral("r2 3/2 m0 12.5"), QStringLiteral("r3 2/1 m0 12.5"),
                                          QStringLiteral("r4 3/1 m0 12.5"), QStringLiteral("r5 1/1 m0 12.5")}));
}

TEST_F(OutInvoiceDivide, RefusalsCreateNothing)
{
    const qint64 before = Count("out_invoices");
    TOutInvoiceSplit split(dm, &rows, invoice);
    // No row answers to this criterion, and a split that would take nothing is refused instead of
    // making an empty invoice.
    EXPECT_THROW(split.Split(TInInvoiceSplit::dtLiveNeed, {}, {}, true), EInInvoiceSplitRefused);
    DivOff(4, 5, 1); // more than the row's 3
    EXPECT_THROW(split.Split(TInInvoiceSplit::dtKolDiv, {}, {}, true), EInInvoiceSplitRefused);
    // Invoice id 0 stands for a document not saved yet. Row 1 is a valid choice, so the id is the
    // only ground for this refusal.
    TOutInvoiceSplit unsaved(dm, &rows, 0);
    EXPECT_THROW(unsaved.Split(TInInvoiceSplit::dtSelect, {1}, {}, true), EInInvoiceSplitRefused);
    // Both sides are checked: no invoice was added, and the source still has its five rows after
    // three refused attempts.
    EXPECT_EQ(Count("out_invoices"), before);
    EXPECT_EQ(Rows(invoice).size(), 5);
}

TEST_F(OutInvoiceDivide, BasesDialogOffersTheBasesOfTheRows)
{
    QTemporaryDir folder;
    // The application path points into a temporary folder while the test runs. The inner block
    // ends the dialog's life before FreeAppIniFile is called, and the folder outlives both.
    const TScopedSetting<QString> exe(SetAppExeFileName, folder.path() + QStringLiteral("/shop"));
    {
        TDivNaklDialog dialog;
        dialog.SetEnabledCheckOsnov(true);
        // The bases of the rows' batches: the first two.
        dialog.EnableBases({bases[0], bases[1]});
        dialog.SetItemIndex(TInInvoiceSplit::dtOsnov);
        auto* tree = dialog.findChild<TTreeViewHelperDocReasons*>();
        // Fatal, because the lines below call through this pointer.
        ASSERT_NE(tree, nullptr);
        // The rows' bases can be checked by the user, the others not.
        for (TTreeNode* n : dialog.ListDocReasons->AllNodes())
            if (bases.contains(n->Data.ID))
                EXPECT_EQ(n->isDisabled(), n->Data.ID == bases[2]) << n->Data.ID;
        // Checking the bases is the only input given. The basis option and the option for several
        // invoices are expected to be on afterwards without being set here.
        tree->SetChecked(bases[0], Qt::Checked);
        tree->SetChecked(bases[1], Qt::Checked);
        EXPECT_TRUE(dialog.CheckOsnov->isChecked());
        EXPECT_TRUE(dialog.CheckManyNakl->isChecked());
        EXPECT_TRUE(dialog.PanelOsnov->isVisibleTo(&dialog));
        const QList<qint64> checked = dialog.CheckedBases();
        // Compared as sets, since the order in which the tree reports its checked bases does not
        // matter here.
        EXPECT_EQ(QSet<qint64>(checked.begin(), checked.end()), (QSet<qint64>{bases[0], bases[1]}));
        dialog.show();
        // Lets the pending show and paint events run, so that the picture is taken of a drawn
        // window.
        QCoreApplication::processEvents();
        saveShot(&dialog, "o43d-divide.png");
        // What the dialog gives splits into one invoice per basis.
        TOutInvoiceSplit split(dm, &rows, invoice);
        // Two checked bases with several invoices wanted give 2. The dialog's values go to the
        // splitter unchanged, which shows that both sides use the same criterion numbers and basis
        // ids.
        EXPECT_EQ(split.Split(dialog.ItemIndex(), {}, dialog.CheckedBases(), dialog.CheckManyNakl->isChecked()).size(), 2);
    }
    FreeAppIniFile();
}

} // namespace
