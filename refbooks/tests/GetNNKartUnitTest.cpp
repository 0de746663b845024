#include "refbooks/GetNNKartUnit.h"

#include "shell/IniUnit.h"

#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/r7RefGoodsUnit.h"
#include "refbooks/tests/GetNNKartFixture.h"
#include "testkit/PumpUntil.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A picker whose load is stopped before its thread runs.
class TStoppedGetNNKartForm : public TGetNNKartForm
{
protected:
    void StartLoad(TGetNNKartFormThread* Thread) override
    {
        Thread->Terminate();
        Thread->Start();
    }
};

} // namespace

class GetNNKartFormTest : public GetNNKartFixture
{
protected:
    static bool loadEnds(TGetNNKartForm& form)
    {
        return PumpUntil([&] { return !form.Loading() && !form.StartTimer->isActive(); }, 20000);
    }
};

TEST_F(GetNNKartFormTest, ALoadShowsTheBatchesTheirSumAndTheCaption)
{
    TGetNNKartForm form;
    form.EditNull->setCurrentIndex(GetNNKart::fAllAllStorages);
    form.thID_STORAGE = kStorageB;
    form.SetID_GOODS(11);
    form.Open();  // the timer needs no bound grid for the first load
    ASSERT_TRUE(loadEnds(form));
    ASSERT_TRUE(form.DataBound());
    EXPECT_EQ(3, form.TaThis->RecordCount());
    EXPECT_EQ(QStringLiteral("7"), form.LabKol->text());  // 4 + 0 + 3
    EXPECT_EQ(QStringLiteral("Карточки товаров с ID товара: 11 : Аспирин"), form.windowTitle());
    EXPECT_EQ(form.TaThis, form.Grid->DataSet());
    EXPECT_NE(nullptr, form.TaThis->FindField(QStringLiteral("BOX_TYPE_NAME")));
    EXPECT_TRUE(form.EditNull->isEnabled());  // the controls come back

    // A new code reloads through the timer; nothing found leaves an empty grid and a zero sum.
    form.SetSeria(QStringLiteral("нет такой"));
    ASSERT_TRUE(loadEnds(form));
    EXPECT_TRUE(form.DataBound());
    EXPECT_EQ(0, form.TaThis->RecordCount());
    EXPECT_EQ(QStringLiteral("0"), form.LabKol->text());
    EXPECT_EQ(QStringLiteral("Карточки товаров с серией: нет такой"), form.windowTitle());

}

TEST_F(GetNNKartFormTest, AStoppedLoadLeavesTheGridUnbound)
{
    TStoppedGetNNKartForm form;
    form.SetID_GOODS(11);
    form.Open();
    ASSERT_TRUE(loadEnds(form));
    EXPECT_FALSE(form.DataBound());
    EXPECT_EQ(nullptr, form.Grid->DataSet());
    EXPECT_FALSE(form.TaThis->Active());
    EXPECT_TRUE(form.EditNull->isEnabled());
}

// With OST_SHOTS_DIR: every batch of both goods with the colours of a blocked, a marked, an expired
// and an uncertified batch.
TEST_F(GetNNKartFormTest, Screenshot)
{
    const QString shots = qEnvironmentVariable("OST_SHOTS_DIR");
    if (shots.isEmpty())
        GTEST_SKIP() << "OST_SHOTS_DIR not set";
    exec("update cards set ismarking = 1 where id = 203");
    exec("update cards set shelf_life = '2020-01-01', certificate = 'РОСС RU.1', analize = 'A-1' where id = 202");
    TAppIniFile& ini = AppIniFile();
    ini.SetColorNotSertifOrAnalize(0x0000A0);
    ini.SetColorInInvoicesRowsBlockBG(0xD0D0FF);
    ini.SetColorShelfLife(0x0000FF);
    TGetNNKartForm form;
    form.EditNull->setCurrentIndex(GetNNKart::fAllAllStorages);
    form.SetMNNLike(QStringLiteral("цет"));
    form.Open();
    ASSERT_TRUE(loadEnds(form));
    form.resize(1300, 240);
    form.PanelBottom->show();
    form.show();
    PumpEvents(200);
    form.grab().save(QDir(shots).filePath(QStringLiteral("gwin31-batch-picker.png")));
}

TEST_F(GetNNKartFormTest, AWindowClosedDuringALoadLeavesTheLoadItsRows)
{
    auto* form = new TGetNNKartForm;
    form->SetID_GOODS(11);
    form->Open();
    QPointer<TClientDataSet> rows = form->TaThis;
    delete form;
    EXPECT_TRUE(rows);  // the thread's result until the thread goes
    EXPECT_TRUE(PumpUntil([&] { return rows.isNull(); }, 20000));
}

TEST_F(GetNNKartFormTest, RowColoursFollowTheBatch)
{
    exec("update cards set ismarking = 1, certificate = 'С-1' where id = 203");
    exec("update in_invoices_rows_reg set balance = -2 where id = 303");
    TAppIniFile& ini = AppIniFile();
    ini.SetColorNotSertifOrAnalize(0x0000A0);
    ini.SetColorNotAnalize(0x00A000);
    ini.SetColorInInvoicesRowsBlockBG(0xD0D0FF);
    TGetNNKartForm form;
    form.EditNull->setCurrentIndex(GetNNKart::fAllAllStorages);
    form.SetMNNLike(QStringLiteral("цет"));
    form.Open();
    ASSERT_TRUE(loadEnds(form));
    struct Case
    {
        qint64 row;
        const char* field;
        TColor font;
        TColor background;
        bool bold;
    };
    const TColor none = clNone;
    const QList<Case> cases = {
        {301, "NAME_GOODS", 0x0000A0, none, false},           // neither certificate nor analysis
        {304, "NAME_GOODS", 0x0000A0, 0xD0D0FF, false},       // ... and blocked
        {303, "NAME_GOODS", 0x00A000, none, true},            // no analysis, negative balance
        {303, "ISMARKING_CARDS", 0x00A000, clYellow, true},   // a marked batch's own column
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(form.TaThis->Locate(QStringLiteral("ID"), c.row));
        TGridFont font;
        font.Color = none;
        TColor background = none;
        form.Grid->OnGetCellParams(form.Grid, form.TaThis->FieldByName(QString::fromLatin1(c.field)), font, background,
                                   false);
        EXPECT_EQ(c.font, font.Color) << c.row << c.field;
        EXPECT_EQ(c.background, background) << c.row << c.field;
        EXPECT_EQ(c.bold, font.Bold) << c.row << c.field;
    }
}

// F12 of the goods book opens the picker on the current goods; every row gets its mark-ups and
// maximum prices from the batch's prices, rates and the goods' maximum mark-up.
TEST_F(GetNNKartFormTest, TheGoodsBookOpensThePickerWithTheMarkUpsComputed)
{
    exec("update cards set price = 100, nds = 10, price_first = 80, price_registry = 110 where id = 203");
    exec("update in_invoices_rows set price_out = 132, nds_out = 10, nds = 10 where id = 303");
    exec("update goods set maxpercent = 25 where id = 12");
    std::unique_ptr<tR7RefGoodsForm> goods(CreateRefForm<tR7RefGoodsForm>(nullptr));
    goods->Open();
    ASSERT_TRUE(goods->Table()->Locate(QStringLiteral("ID"), 12));
    goods->ActionCurrCens->trigger();
    QPointer<TGetNNKartForm> picker = ExistingGetNNKartForm();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(PumpUntil([&] { return picker->DataBound() && !picker->Loading() && !picker->StartTimer->isActive(); },
                          20000));
    ASSERT_EQ(1, picker->TaThis->RecordCount());
    const auto value = [&](const char* Name) { return picker->TaThis->FieldByName(QLatin1String(Name))->AsFloat(); };
    // Purchase 100 over the producer's 80 + 10% VAT; sale 132 (120 without VAT) over 100, over the
    // producer's 80 and over the registry's 110; the goods' 25% gives 80 * 1.25 + VAT and 110 * 1.25 + VAT.
    const QList<std::pair<const char*, double>> expected = {
        {"PERCENT_IN", 13.64}, {"PERCENT", 32},    {"PERCENT_FIRST", 50}, {"PERCENT_REGISTRY", 20},
        {"MAXPERCENT", 25},    {"MAXPERCENT_OPT", 0}, {"MAXPRICE_OUT", 110}, {"MAXPRICE_OUT_REG", 151.25},
    };
    for (const auto& [name, number] : expected)
        EXPECT_DOUBLE_EQ(number, value(name)) << name;
    delete picker.data();
}
