#include "prices/tests/PriceTestSupport.h"

#include "grid/GetGridColorsUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/PriceCrossUnit.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "services/kmIniUnit.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QKeyEvent>
#include <QTabWidget>

// Saves a picture of the widget when OST_SHOTS_DIR names a folder.
static void SaveCrossShot(QWidget* Widget, const char* Name)
{
    const QString folder = qEnvironmentVariable("OST_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    Widget->grab().save(folder + u'/' + QString::fromLatin1(Name));
}

class PriceCrossWindowTest : public PriceTest
{
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        coded = header(supplier);
        exec(QStringLiteral("update prices_headers set code = 'ПЛ-1' where id = :id"), {coded});
        plain = header(insert(QStringLiteral("insert into orgs(name) values ('Аптечный склад') returning id")).toLongLong());
        const char* names[] = {"Аспирин", "Бинт", "Бромгексин", "Вата"};
        const double prices[][2] = {{10, 12}, {30, 25}, {7, 0}, {5, 5}};
        for (int i = 0; i < 4; ++i) {
            const qint64 g = insert(QStringLiteral("insert into goods(name) values (:n) returning id"), {QString::fromUtf8(names[i])})
                                 .toLongLong();
            for (int j = 0; j < 2; ++j)
                if (prices[i][j] > 0) {
                    insert(QStringLiteral("insert into prices_rows(id_prices_headers, name_original, price, id_goods) values "
                                          "(:h, 'x', :p, :g) returning id"),
                           {j ? plain : coded, prices[i][j], g});
                }
        }
    }
    void TearDown() override
    {
        FreeAppIniFile();
        PriceTest::TearDown();
    }
    std::unique_ptr<TPricesCrossForm> open()
    {
        auto form = std::make_unique<TPricesCrossForm>();
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->resize(1000, 600);
        form->EditDetailByProducer->setChecked(false);
        form->EditSort->setCurrentIndex(0);
        form->ActionOpenExecute();
        return form;
    }
    static QStringList captions(TPricesCrossForm* f)
    {
        QStringList out;
        for (int i = 0; i < f->Grid->Columns().Count(); ++i)
            if (f->Grid->Columns()[i]->Visible())
                out << f->Grid->Columns()[i]->Title().Caption();
        return out;
    }
    // Font bold, font colour and background of the field's cell in the current row.
    static std::tuple<bool, TColor, TColor> cell(TPricesCrossForm* f, const QString& field)
    {
        TGridFont font;
        font.Color = clWindowText;
        TColor back = clWindow;
        f->Grid->OnGetCellParams(nullptr, f->CDS->FieldByName(field), font, back, false);
        return {font.Bold, font.Color, back};
    }
    static void key(QWidget* w, Qt::Key k, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &release);
    }
    QString name(TPricesCrossForm* f) const { return f->CDS->FieldByName(QStringLiteral("NAME"))->AsString(); }

    qint64 coded = 0, plain = 0;
};

// Columns after opening: producer and country hidden without detail, each price list with its
// code, or its supplier's name when it has none, over its two columns.
TEST_F(PriceCrossWindowTest, ColumnsFollowThePriceLists)
{
    auto f = open();
    ASSERT_TRUE(f->CDS->Active());
    EXPECT_EQ(f->PageControl->currentIndex(), 0);
    EXPECT_EQ(f->CDS->RecordCount(), 4);
    const QStringList c = captions(f.get());
    EXPECT_FALSE(c.contains(QStringLiteral("Производитель"))) << c.join(u',').toStdString();
    EXPECT_FALSE(c.contains(QStringLiteral("Страна")));
    EXPECT_TRUE(c.contains(QStringLiteral("ПЛ-1|Цена"))) << c.join(u',').toStdString();
    EXPECT_TRUE(c.contains(QStringLiteral("ПЛ-1|%+")));
    EXPECT_TRUE(c.contains(QStringLiteral("Аптечный склад|Цена")));
    EXPECT_TRUE(c.contains(QStringLiteral("Аптечный склад|%+")));

    f->EditDetailByProducer->setChecked(true);
    f->ActionOpenExecute();
    const QStringList detailed = captions(f.get());
    EXPECT_TRUE(detailed.contains(QStringLiteral("Производитель")));
    // A second opening keeps one pair of columns per price list.
    EXPECT_EQ(detailed.count(QStringLiteral("ПЛ-1|Цена")), 1);
}

// The lowest price of a row is bold and coloured as set; with bold off and no colours nothing is.
TEST_F(PriceCrossWindowTest, BestPriceHighlight)
{
    auto f = open();
    ASSERT_TRUE(f->CDS->Locate(QStringLiteral("NAME"), QStringLiteral("Бинт")));
    const QString cheap = QStringLiteral("PRICE%1").arg(plain), dear = QStringLiteral("PRICE%1").arg(coded);
    f->CheckMinPriceBold->setChecked(true);
    f->SetMinPriceColors(clRed, clYellow);
    EXPECT_EQ(cell(f.get(), cheap), std::make_tuple(true, clRed, clYellow));
    EXPECT_EQ(cell(f.get(), dear), std::make_tuple(false, clWindowText, clWindow));
    f->show();
    SaveCrossShot(f.get(), "x38a-price-cross.png");
    f->CheckMinPriceBold->setChecked(false);
    f->SetMinPriceColors(clNone, clNone);
    EXPECT_EQ(cell(f.get(), cheap), std::make_tuple(false, clWindowText, clWindow));
    // Black counts as no colour.
    f->CheckMinPriceBold->setChecked(true);
    f->SetMinPriceColors(clBlack, clNone);
    EXPECT_EQ(cell(f.get(), cheap), std::make_tuple(true, clWindowText, clWindow));
}

// Typing goes to the first name that starts with the letters in any case, unless the current row
// already does; two clicks on one price title sort by it descending.
TEST_F(PriceCrossWindowTest, TypeAheadAndTitleSort)
{
    auto f = open();
    f->CDS->First();
    key(f->Grid, Qt::Key_B, QStringLiteral("б"));
    EXPECT_EQ(name(f.get()), QStringLiteral("Бинт"));
    key(f->Grid, Qt::Key_R, QStringLiteral("Р"));
    EXPECT_EQ(name(f.get()), QStringLiteral("Бромгексин"));
    key(f->Grid, Qt::Key_Left, QString());
    key(f->Grid, Qt::Key_B, QStringLiteral("Б"));
    // "Б" matches the current row: it stays.
    EXPECT_EQ(name(f.get()), QStringLiteral("Бромгексин"));

    TkmColumn* price = f->Grid->Columns().FindColumnByFieldName(QStringLiteral("PRICE%1").arg(coded));
    ASSERT_TRUE(price);
    f->Grid->OnTitleClick(price);
    f->CDS->First();
    EXPECT_EQ(name(f.get()), QStringLiteral("Вата"));
    f->Grid->OnTitleClick(price);
    f->CDS->First();
    EXPECT_EQ(name(f.get()), QStringLiteral("Бинт"));

    // Reopened without the sorted price list: the rows come, unsorted by the column gone.
    f->FTreeOrgHelper->SetChecked(coded, Qt::Unchecked);
    f->ActionOpenExecute();
    ASSERT_TRUE(f->CDS->Active());
    EXPECT_EQ(f->CDS->RecordCount(), 3);
    EXPECT_FALSE(f->CDS->FindField(QStringLiteral("PRICE%1").arg(coded)));
}

// Without a checked price list the refusal is a warning and the window stays without data.
TEST_F(PriceCrossWindowTest, NothingCheckedLeavesNoData)
{
    auto f = std::make_unique<TPricesCrossForm>();
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    f->FTreeOrgHelper->SetCheckedAll(TmyCheckType::mctUncheck);
    f->ActionOpenExecute();
    EXPECT_FALSE(f->CDS->Active());
    EXPECT_TRUE(f->ActionOpen->isEnabled());
}

// The price-list tree sorts descending by its row count until the user sorts it otherwise; the
// user's order comes back in the next window. The best-price boxes take any colour.
TEST_F(PriceCrossWindowTest, PriceListSortingKeptAndAnyBestPriceColour)
{
    for (const char* key : {"treeorgsortcolumn", "treeorgsortdirection"})
        TTreeViewHelper::IniFile().DeleteKey(QStringLiteral("TPricesCrossForm.TreeOrg"), QLatin1String(key));
    {
        auto f = std::make_unique<TPricesCrossForm>();
        f->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(1, f->TreeOrg->SortColumn);
        EXPECT_EQ(Qt::DescendingOrder, f->TreeOrg->SortDirection);
        f->TreeOrg->DoHeaderClick(0, Qt::LeftButton);
        f->TreeOrg->DoHeaderClick(0, Qt::LeftButton);
        EXPECT_EQ(0, f->TreeOrg->SortColumn);
        EXPECT_EQ(Qt::AscendingOrder, f->TreeOrg->SortDirection);

        EXPECT_GT(f->EditMinPriceColor->count(), 20);
        f->SetMinPriceColors(TColor(0x123456), clNone);
        EXPECT_EQ(TColor(0x123456), f->MinPriceColor());
        EXPECT_EQ(clNone, f->MinPriceBackground());
    }
    auto f = std::make_unique<TPricesCrossForm>();
    f->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(0, f->TreeOrg->SortColumn);
    EXPECT_EQ(Qt::AscendingOrder, f->TreeOrg->SortDirection);
    EXPECT_EQ(TColor(0x123456), f->MinPriceColor());
}
