// The pay types and pricing joined to the cash window offscreen: the ten buttons price the check,
// a client mode without a basis for the pay type is reported, "-%" and a price-script button
// pressed by its action and by its scanned code.
#include "cash/tests/CashFixture.h"

#include "cash/CashPayTypesFeature.h"
#include "cash/CashPrepayForms.h"
#include "cash/CashRowFillFeature.h"
#include "cash/CashUnit.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Opens a real cash window on a check of two rows and presses its actions, or calls the feature
// behind them, then compares the row prices, the checked buttons and the hints. A test writes its
// settings first and calls open() afterwards, so the window starts with them.
class CashPayTypesFeatureTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        AppIniFile().SetCurrentStorage(11);
        AppIniFile().SetRosnSummaDelay(0);
    }
    void TearDown() override
    {
        // The window goes first, while the database it works with is still there and its tables
        // are still filled.
        form.reset();
        // Coupons are deleted before the coupon types they refer to.
        for (const char* table : {"ORGS_CASH_DISCOUNTS", "DISCOUNT_COUPONS", "DISCOUNT_COUPON_TYPES"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        CashTest::TearDown();
    }
    // Writes through a store object of its own, so the value reaches the window by way of the
    // database.
    void setting(const char* key, const QString& value, const char* section = "common")
    {
        TMyDBIniFile(nullptr, &db()).WriteString(QString::fromLatin1(section), QString::fromLatin1(key), value);
    }
    // Opens the window with a check of one row of 100.00 and one of 40.00.
    TCashPayTypesFeature* open()
    {
        // Returns the feature attached to the window, which can be null, so the tests that use it
        // check it first. The checks here are EXPECT because ASSERT cannot be used in a function
        // that returns a value.
        form = std::make_unique<TCashForm>();
        // Set before NewOpen; the tests rely on a check that holds only the two rows added below.
        form->SetStopRestoreCashSession(true);
        EXPECT_TRUE(form->NewOpen());
        addRow(*form->Check(), 91, 71, "1201", 100, 100, 1);
        addRow(*form->Check(), 92, 72, "2001", 40, 40, 1);
        return TCashPayTypesFeature::Of(*form);
    }
    // Reads the prices from the first row to the last and leaves the dataset at its end, so a test
    // that changes a row afterwards must position it again.
    QList<double> prices()
    {
        QList<double> result;
        TDataSet* rows = form->MainDS();
        for (rows->First(); !rows->Eof(); rows->Next())
            result.append(rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency().toDouble());
        return result;
    }

    // Declared before the form, so it is constructed first and destroyed last.
    TCashPayTypesFeatureScope partScope;
    std::unique_ptr<TCashForm> form;
};

} // namespace

TEST_F(CashPayTypesFeatureTest, ButtonsPriceTheCheckByPayTypeAndClientMode)
{
    // Three bases are set: 1 by default, 2 for cashless and 3 for pensioners. VIP gets none, which
    // is why its button is hidden below.
    setting("Defaultosnov", QStringLiteral("1"));
    setting("BNosnov", QStringLiteral("2"));
    setting("Pensionosnov", QStringLiteral("3"));
    setting("PensionProcent", QStringLiteral("5"));
    setting("BNProcent", QStringLiteral("2"));
    TCashPayTypesFeature* part = open();
    ASSERT_NE(part, nullptr);
    EXPECT_FALSE(CashAction(*form, "ActionVip")->isVisible());  // no basis at all

    CashAction(*form, "ActionPension")->trigger();
    EXPECT_TRUE(CashAction(*form, "ActionPension")->isChecked());
    // 5 percent off: 100 becomes 95 and 40 becomes 38.
    EXPECT_EQ(prices(), (QList<double>{95, 38}));
    EXPECT_EQ(part->Modes().GetOsnov(), 3);
    form->resize(1200, 600);
    form->show();
    QApplication::processEvents();
    saveShot(form.get(), "c48c-cash-pension.png");

    // Pensioners have no cashless basis: "Бн" cannot be pressed.
    EXPECT_FALSE(CashAction(*form, "ActionBeznal")->isEnabled());
    // Triggering the disabled action changes nothing, so cash stays chosen.
    CashAction(*form, "ActionBeznal")->trigger();
    EXPECT_TRUE(CashAction(*form, "ActionNal")->isChecked());
    // Put on otherwise (a re-pricing of the scanner) it is reported, and closing would refuse.
    CloseHints();
    // Setting the mode directly goes round the disabled button. ActionDiskontExecute then brings
    // the buttons into line with the mode, and CheckModificatorsEnabled refuses the combination
    // and gives the hint.
    part->Modes().PayType = TTypeClose::tcBeznal;
    part->ActionDiskontExecute(nullptr);
    EXPECT_TRUE(CashAction(*form, "ActionBeznal")->isChecked());
    EXPECT_FALSE(part->CheckModificatorsEnabled(false));
    ASSERT_FALSE(HintTexts().isEmpty());
    EXPECT_TRUE(HintTexts().last().endsWith(QStringLiteral("Использование \"Бн\" сейчас невозможно.\nЧек не будет сохранен")))
        << HintTexts().last().toStdString();

    // Back to cash the pensioner may stay; pressed again the mode goes off; "Бн" pressed twice
    // stays on.
    CashAction(*form, "ActionNal")->trigger();
    EXPECT_TRUE(part->CheckModificatorsEnabled(false));
    EXPECT_EQ(prices(), (QList<double>{95, 38}));
    CashAction(*form, "ActionPension")->trigger();
    EXPECT_FALSE(CashAction(*form, "ActionPension")->isChecked());
    EXPECT_EQ(prices(), (QList<double>{100, 40}));
    CashAction(*form, "ActionBeznal")->trigger();
    CashAction(*form, "ActionBeznal")->trigger();
    EXPECT_TRUE(CashAction(*form, "ActionBeznal")->isChecked());
    // 2 percent off for cashless: 98 and 39.2. The basis is now 2, since the pensioner mode that
    // brought basis 3 is off.
    EXPECT_EQ(prices(), (QList<double>{98, 39.2}));
    EXPECT_EQ(part->Modes().GetOsnov(), 2);

    CashAction(*form, "ActionNal")->trigger();
    EXPECT_TRUE(CashAction(*form, "ActionNal")->isChecked());
    EXPECT_FALSE(CashAction(*form, "ActionBeznal")->isChecked());
    EXPECT_EQ(prices(), (QList<double>{100, 40}));
    EXPECT_EQ(part->Modes().GetOsnov(), 1);
}

TEST_F(CashPayTypesFeatureTest, HardDiscountAndPriceScriptButtons)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("price.pas"));
    {
        // The inner block closes the file, so the whole script is on disk before a button runs it.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each run takes 10 more points off the document's percent, so repeated runs add up.
        f.write("begin CurrentDocPercent := CurrentDocPercent - 10; CurrentDocPercentIsLiveneed := -10; end.\n");
    }
    setting("DefaultSKProcent", QStringLiteral("3"));
    // The value packs the script's path with further parts behind the marks ._1., ._2. and ._3.;
    // the last one is the code by which the button is found when scanned.
    setting("Ten", script + QStringLiteral("._1.Десять._2.._3.2000001"), "pricecashscripts");
    TCashPayTypesFeature* part = open();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(form->ActionNacDef->text(), QStringLiteral("3%"));

    form->ActionNacDef->trigger();
    // 3 percent off: 100 becomes 97 and 40 becomes 38.8.
    EXPECT_EQ(prices(), (QList<double>{97, 38.8}));

    ASSERT_EQ(form->PriceScriptActions.size(), 1);
    form->PriceScriptActions[0]->trigger();
    // The percents are added, not multiplied: -3 and -10 give -13, and the rows are priced from
    // the sale price, so 100 becomes 87 and 40 becomes 34.8.
    EXPECT_DOUBLE_EQ(form->Check()->ActiveNakladNacenka, -13);
    EXPECT_EQ(prices(), (QList<double>{87, 34.8}));
    // A known code runs the same script as the button and brings the percent to -23, hence 77 and
    // 30.8. An unknown code returns false.
    EXPECT_TRUE(part->RunPriceScriptActionsByCode(QStringLiteral("2000001")));
    EXPECT_EQ(prices(), (QList<double>{77, 30.8}));
    EXPECT_FALSE(part->RunPriceScriptActionsByCode(QStringLiteral("2000002")));
}

TEST_F(CashPayTypesFeatureTest, AlcoholTradeNoticeAndPrescriptionPanel)
{
    TMyDBIniFile shared(nullptr, &db());
    shared.SetEgaisMinTime(QTime(9, 0));
    shared.SetEgaisMaxTime(QTime(21, 0));
    TCashPayTypesFeature* part = open();
    ASSERT_NE(part, nullptr);
    const QDate today = QDate::currentDate();
    // A notice comes only when the answer changes between allowed and forbidden. With hours from 9
    // to 21, 10:00 and 22:00 speak, while 12:00 and 23:00 repeat the state before them and stay
    // silent.
    const struct
    {
        QTime Now;
        const char* Notice;
    } steps[] = {
        {QTime(10, 0), "Торговля вино-водочными продуктами разрешена"},
        {QTime(12, 0), nullptr},
        {QTime(22, 0), "Внимание! Торговля вино-водочными продуктами запрещена"},
        {QTime(23, 0), nullptr},
    };
    // Starting from "forbidden" makes the first allowed time count as a change.
    form->FOldCheckEgais = false;
    for (const auto& s : steps) {
        CloseHints();
        // The window's clock is set by hand, so the result does not depend on when the test runs.
        form->SetNowForTests(QDateTime(today, s.Now));
        part->CheckEgaisTradeTime();
        if (s.Notice) {
            ASSERT_EQ(HintTexts().size(), 1) << s.Now.toString().toStdString();
            EXPECT_TRUE(HintTexts()[0].endsWith(QString::fromUtf8(s.Notice)));
        } else {
            EXPECT_TRUE(HintTexts().isEmpty()) << s.Now.toString().toStdString();
        }
    }

    EXPECT_FALSE(form->Check()->Inputs.ReceptShown);
    TDataSet* rows = form->MainDS();
    rows->First();
    rows->Edit();
    rows->FieldByName(QStringLiteral("IsNeedRecept"))->SetAsInteger(1);
    // Posting the row is enough to show the panel; CheckReceptPanel is not called here.
    rows->Post();
    EXPECT_TRUE(form->Check()->Inputs.ReceptShown);
    rows->Next();
    part->CheckReceptPanel(false);  // any row needs one
    EXPECT_TRUE(form->Check()->Inputs.ReceptShown);
    rows->First();
    // This was the one row with the mark, so the next check of the panel turns it off.
    rows->Delete();
    part->CheckReceptPanel(false);
    EXPECT_FALSE(form->Check()->Inputs.ReceptShown);
}

// The feature reads the data module's store: hours changed by another workstation reach an open
// window once the database tells that the settings changed.
TEST_F(CashPayTypesFeatureTest, AlcoholHoursChangedElsewhereReachAnOpenWindow)
{
    // A second store object on the same database plays the other workstation.
    TMyDBIniFile other(nullptr, &db());
    other.SetEgaisMinTime(QTime(9, 0));
    other.SetEgaisMaxTime(QTime(21, 0));
    TCashPayTypesFeature* part = open();
    ASSERT_NE(part, nullptr);
    form->SetNowForTests(QDateTime(QDate::currentDate(), QTime(12, 0)));
    // The first call settles the state at 12:00, inside 9 to 21, and any hint from it is closed.
    // What comes later is then due to the changed hours alone.
    part->CheckEgaisTradeTime(nullptr);
    CloseHints();
    other.SetEgaisMinTime(QTime(13, 0));
    QList<TCashNotice> told;
    // News of the changed settings arrives through the event loop, so the check is repeated until
    // it has something to tell. With 13:00 as the new start, 12:00 falls outside the hours.
    EXPECT_TRUE(PumpUntil([&] {
        // Given a list, the method puts its notice there and shows no hint, as the last line of
        // the test confirms.
        part->CheckEgaisTradeTime(&told);
        return !told.isEmpty();
    }));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].Text, QStringLiteral("Внимание! Торговля вино-водочными продуктами запрещена"));
    EXPECT_TRUE(HintTexts().isEmpty());
}

namespace {

// The journals' discount-client picker as a cashier would answer it.
class TPickedClient final : public ICashDiscountClientPicker
{
public:
    // 0 stands for a picker closed without a choice.
    qint64 Answer = 0;
    // Counts the calls, so a test can tell a press that asks for a client from one that does not.
    int Asked = 0;
    qint64 SelectDiscountClient() override
    {
        ++Asked;
        return Answer;
    }
};

} // namespace

TEST_F(CashPayTypesFeatureTest, AccumulativeClientAndOrdersWithACoupon)
{
    setting("Defaultosnov", QStringLiteral("1"));
    setting("Diskont1osnov", QStringLiteral("4"));
    setting("Preqosnov", QStringLiteral("5"));
    setting("VIPosnov", QStringLiteral("6"));
    setting("VIPProcent", QStringLiteral("10"));
    exec("insert into orgs (id, name) values (7001, 'Покупатель')");
    exec("insert into orgs_cash_discounts (id, id_orgs, discount_percent, mg_discount_percent) values (7001, 7001, 8, 0)");
    TPickedClient picker;
    // Declared after the picker, so the registration ends before the picker is destroyed.
    const TRegistration<ICashDiscountClientPicker> pickerRegistration(&picker);
    TCashPayTypesFeature* part = open();
    ASSERT_NE(part, nullptr);

    // A cancelled picker leaves "Ди1" off, and VIP has been turned off already.
    CashAction(*form, "ActionVip")->trigger();
    EXPECT_EQ(prices(), (QList<double>{90, 36}));
    CashAction(*form, "ActionDiskont1")->trigger();
    EXPECT_EQ(picker.Asked, 1);
    EXPECT_FALSE(CashAction(*form, "ActionDiskont1")->isChecked());
    EXPECT_FALSE(CashAction(*form, "ActionVip")->isChecked());
    EXPECT_EQ(prices(), (QList<double>{100, 40}));

    picker.Answer = 7001;
    CashAction(*form, "ActionDiskont1")->trigger();
    EXPECT_TRUE(CashAction(*form, "ActionDiskont1")->isChecked());
    EXPECT_EQ(part->Modes().ClientId, 7001);
    // The client's 8 percent: 100 becomes 92 and 40 becomes 36.8.
    EXPECT_EQ(prices(), (QList<double>{92, 36.8}));
    CashAction(*form, "ActionDiskont1")->trigger();
    EXPECT_FALSE(CashAction(*form, "ActionDiskont1")->isChecked());
    // One call was cancelled and one answered; pressing "Ди1" again to turn it off asks for
    // nobody.
    EXPECT_EQ(picker.Asked, 2);

    // Orders refuse a check with a discount coupon.
    exec("insert into discount_coupon_types (id, min_summary_use) values (1, 0)");
    exec("insert into discount_coupons (id, id_discount_coupon_types) values (5, 1)");
    CloseHints();
    // The coupon is put on the check directly, without scanning. Set back to 0 below, it lets the
    // same press succeed.
    form->Check()->FDSC_CP_ID_USED = 5;
    CashAction(*form, "ActionPreq")->trigger();
    EXPECT_FALSE(CashAction(*form, "ActionPreq")->isChecked());
    ASSERT_EQ(HintTexts().size(), 1);
    EXPECT_TRUE(HintTexts()[0].endsWith(QStringLiteral("Нельзя использовать купон на скидку для заявок")));
    form->Check()->FDSC_CP_ID_USED = 0;
    CashAction(*form, "ActionPreq")->trigger();
    EXPECT_TRUE(CashAction(*form, "ActionPreq")->isChecked());
    // Orders have a basis here but no percent, so the rows keep their full prices.
    EXPECT_EQ(prices(), (QList<double>{100, 40}));
}

TEST_F(CashPayTypesFeatureTest, MinimumSumCountsTheCheckAtSalePrices)
{
    setting("Pensionosnov", QStringLiteral("3"));
    setting("VIPosnov", QStringLiteral("6"));
    setting("PensionProcent", QStringLiteral("5"));
    setting("VIPProcent", QStringLiteral("10"));
    // Exactly the sum of the two rows, 100 and 40, so the test also shows that reaching the
    // minimum is enough.
    setting("minrosnsummaryfordiscount", QStringLiteral("140"));
    open();
    CashAction(*form, "ActionPension")->trigger();
    EXPECT_EQ(prices(), (QList<double>{95, 38}));
    CashAction(*form, "ActionVip")->trigger();  // 140.00 at sale prices, although 133.00 is charged
    EXPECT_TRUE(CashAction(*form, "ActionVip")->isChecked());
    EXPECT_EQ(prices(), (QList<double>{90, 36}));

    TDataSet* rows = form->MainDS();
    rows->Last();
    // Without the row of 40 the check is worth 100, below the minimum of 140. The new mode is
    // refused, and the one already on stays.
    rows->Delete();
    CloseHints();
    CashAction(*form, "ActionPension")->trigger();
    EXPECT_FALSE(CashAction(*form, "ActionPension")->isChecked());
    EXPECT_TRUE(CashAction(*form, "ActionVip")->isChecked());
    ASSERT_EQ(HintTexts().size(), 1);
    EXPECT_TRUE(HintTexts()[0].contains(QStringLiteral("Текущими настройками запрещена скидка")));
}

// A row filled from its batch in a window with both features takes the sale price whatever the mode;
// the mode's re-pricing then gives the row its percent.
TEST_F(CashPayTypesFeatureTest, ARowFilledFromItsBatchIsPricedByTheWindowsPricing)
{
    setting("Defaultosnov", QStringLiteral("1"));
    setting("Pensionosnov", QStringLiteral("3"));
    setting("PensionProcent", QStringLiteral("5"));
    form = std::make_unique<TCashForm>();
    form->SetStopRestoreCashSession(true);
    new TCashRowFillFeature(*form);
    ASSERT_TRUE(form->NewOpen());
    CashAction(*form, "ActionPension")->trigger();
    IInterfaceCashTarget* target = form.get();
    TDataSet* rows = target->Rows();
    rows->Append();
    // The id of the batch has to be in the row before SetRecord, which fills the row from that
    // batch. The post comes last, once price and quantity are in place.
    rows->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(91);
    target->SetRecord();
    target->SetQuantity(TRational(1));
    rows->Post();
    // The pensioner mode is on, yet filling the row gives 100; the 5 percent come off only with
    // the explicit re-pricing below.
    EXPECT_EQ(prices(), QList<double>{100});
    TCashPayTypesFeature::Of(*form)->ActionDiskontExecute(nullptr);
    EXPECT_EQ(prices(), QList<double>{95});
}

// "Се" clears the prepayment and opens the chooser of prepayments, not modal.
TEST_F(CashPayTypesFeatureTest, CertificatePayOpensThePrepaymentChooser)
{
    setting("Defaultosnov", QStringLiteral("1"));
    // The basis is what makes "Се" available; the test checks this before pressing it.
    setting("Sertosnov", QStringLiteral("4"));
    open();
    ASSERT_TRUE(CashAction(*form, "ActionSert")->isEnabled());
    CashAction(*form, "ActionSert")->trigger();
    EXPECT_TRUE(CashAction(*form, "ActionSert")->isChecked());
    // The chooser is a child of the window. The press returns while it is still open, so the test
    // can examine it without a prepared answer.
    auto* chooser = form->findChild<TSelectPaymentForm*>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_TRUE(chooser->EditOrg->isEnabled()) << "no client on the check";
    chooser->close();
}

// A client chosen in the client field brings his discount to the rows.
TEST_F(CashPayTypesFeatureTest, AClientChosenInTheFieldPricesTheRowsByHisDiscount)
{
    setting("Defaultosnov", QStringLiteral("1"));
    exec("insert into orgs (id, name, is_out_orgs) values (7001, 'Покупатель', 1)");
    exec("insert into orgs_cash_discounts (id, id_orgs, discount_percent, mg_discount_percent) values (7001, 7001, 8, 0)");
    open();
    // Setting the id in the field is all it takes: no button is pressed, and the 8 percent still
    // reach both rows.
    GetElement(CashClientField(*form), false)->SetID(QStringLiteral("7001"));
    EXPECT_EQ(prices(), (QList<double>{92, 36.8}));
}
