/*
 * Drives the quantity picker TGetNNKolForm against the rows of the shared card fixture, without a
 * user. A test prepares the tables and the form's Settings, starts a search with SetID_GOODS or
 * SetCodeGoods and moves through TaThis, the form's table of found batches. It then gives the
 * current row a quantity by SetQuantity, ApplyCellValue or a key press. What came of it is read
 * from the row's fields, such as THQUANTITY and BADTYPE, from the notices the fixture gathers and
 * from result(). Table updates have to come before the search, because the tests read what the
 * search loaded.
 */
#include <QApplication>
#include "journals/GetNNKolUnit.h"
#include "journals/tests/CardsQueryFixture.h"

#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/GetValStringUnit.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormSaver.h"
#include "services/IniFiles.h"
#include "shell/IniUnit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

class GetNNKolFormTest : public CardsQueryFixture
{
protected:
    void SetUp() override
    {
        // The base class goes first: the form's constructor takes *dm, which has to exist by then.
        CardsQueryFixture::SetUp();
        form = std::make_unique<TGetNNKolForm>(*dm);
        // Known settings replace what the constructor left there, so that a refusal in a test
        // comes from a setting it switched on.
        form->Settings = TGetNNKolSettings();
        // Off unless a test asks for it: with it on, half a marked package is refused with BADTYPE
        // 7.
        form->Settings.MDLPNoDivide = false;
    }
    void TearDown() override
    {
        // The form was built over *dm, so it is destroyed while the base fixture still stands.
        form.reset();
        CardsQueryFixture::TearDown();
    }
    qint64 id() const { return form->TaThis->FieldByName(QStringLiteral("ID"))->AsLargeInt(); }
    qint64 value(const char* Name) const { return form->TaThis->FieldByName(QString::fromLatin1(Name))->AsLargeInt(); }
    // Walks from the first row and leaves the cursor on the row with this ID; later reads and
    // quantity changes rely on that position.
    void goTo(qint64 ID)
    {
        for (form->TaThis->First(); !form->TaThis->Eof(); form->TaThis->Next())
            if (id() == ID)
                return;
        // FAIL ends goTo alone: the test is marked as failed but goes on, with the cursor past the
        // last row.
        FAIL() << ID;
    }

    std::unique_ptr<TGetNNKolForm> form;
};

TEST_F(GetNNKolFormTest, QuestionsBeforeShowing)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TGetNNKolForm&)> Search;
        bool Records, Multi, DivNum;
    };
    // Goods 11 gives two rows, 301 and 304, that count as one choice, while codes beginning with
    // 000 bring in a second goods and so give several.
    const TCase cases[] = {
        {"nothing found", [](TGetNNKolForm& f) { f.SetID_GOODS(14); }, false, false, false},
        {"two batches alike", [](TGetNNKolForm& f) { f.SetID_GOODS(11); }, true, false, false},
        {"batches of two goods", [](TGetNNKolForm& f) { f.SetCodeGoods(QStringLiteral("000")); }, true, true, false},
        {"another series at a zero balance", [](TGetNNKolForm& f) { f.EditNull->setCurrentIndex(1); f.SetID_GOODS(11); },
         true, false, false},
    };
    for (const TCase& c : cases) {
        // A new form for each case, so that the zero-balance choice or the rows of one search do
        // not reach the next.
        form = std::make_unique<TGetNNKolForm>(*dm);
        c.Search(*form);
        // The questions must not move the cursor, so the current ID is kept for comparison; -1
        // stands for a table that is closed or has no row to read.
        const qint64 before = form->TaThis->Active() && !form->TaThis->IsEmpty() ? id() : -1;
        EXPECT_EQ(c.Records, form->HasRecords()) << c.Name;
        EXPECT_EQ(c.Multi, form->HasMultiRecords()) << c.Name;
        EXPECT_EQ(c.DivNum, form->HasDivNum()) << c.Name;
        if (before >= 0)
            EXPECT_EQ(before, id()) << c.Name << ": the current row stays";
    }
    // A different series makes two batches of one goods distinct; analogues never count.
    exec("update cards set seria = 'ZZ' where id = 202");
    // A different series is not enough: the last case above shows that a batch at a zero balance
    // does not count, so row 302 also gets a balance of 1.
    exec("update in_invoices_rows_reg set balance = 1, balance_isnot0 = 1 where id = 302");
    form = std::make_unique<TGetNNKolForm>(*dm);
    form->SetID_GOODS(11);
    EXPECT_TRUE(form->HasMultiRecords());
    analogues(900, 0);
    form = std::make_unique<TGetNNKolForm>(*dm);
    form->SetID_GOODS(12);
    EXPECT_EQ(4, form->TaThis->RecordCount()); // 303 and its analogues 301, 302, 304
    // Four rows, yet one of them alone is of goods 12, so there is nothing to choose between.
    EXPECT_FALSE(form->HasMultiRecords());
}

TEST_F(GetNNKolFormTest, ChecksOfAChosenQuantity)
{
    // Row 301 is marked in all the cases; its fractions get past this check where MDLPNoDivide
    // stays off.
    exec("update cards set ismarking = 1 where id = 201");
    struct TCase
    {
        const char* Name;
        qint64 Row;
        TRational Quantity;
        std::function<void(TGetNNKolSettings&)> Settings;
        int BadType;
        // The notice expected on Enter, or null where Enter has to accept the choice.
        const char* Message;
    };
    const auto none = [](TGetNNKolSettings&) {};
    // Row 301 has a balance of 4 and an incoming quantity of at least 5 but below 11. So 11 breaks
    // the limit of the incoming, while 5 breaks that of the balance alone, which is an error under
    // CannotMinusOstat and passes without it. One half is refused under RosnOnlyIntegerKOL, but
    // passes when RosnOnlyIntegerDivNum is set too.
    const TCase cases[] = {
        {"negative", 301, TRational(-1, 1), none, 1, "Нельзя выбрать отрицательное кол-во!"},
        {"blocked row", 304, TRational(1, 1), none, 2, "Товар с данным основанием запрещен к отгрузке"},
        {"more than the incoming", 301, TRational(11, 1), none, 3, "Нельзя выбрать здесь кол-во больше,чем приход!"},
        {"more than the balance, refused", 301, TRational(5, 1), [](TGetNNKolSettings& s) { s.CannotMinusOstat = true; }, 4,
         "Нельзя выбрать здесь кол-во больше,чем остаток!"},
        {"a fraction refused", 301, TRational(1, 2), [](TGetNNKolSettings& s) { s.RosnOnlyIntegerKOL = true; }, 5,
         "Нельзя выбирать дробное количество!"},
        {"a marked package not divided", 301, TRational(1, 2), [](TGetNNKolSettings& s) { s.MDLPNoDivide = true; }, 7,
         "Нельзя фасовать маркированный товар согласно настройкам программы"},
        {"a fraction of goods sold in parts", 301, TRational(1, 2),
         [](TGetNNKolSettings& s) { s.RosnOnlyIntegerKOL = true; s.RosnOnlyIntegerDivNum = true; }, 0, nullptr},
        {"more than the balance, warned", 301, TRational(5, 1), none, 0, nullptr},
    };
    for (const TCase& c : cases) {
        form = std::make_unique<TGetNNKolForm>(*dm);
        form->Settings = TGetNNKolSettings();
        form->Settings.MDLPNoDivide = false;
        // The case's own change comes after the defaults, which would overwrite it, and before
        // SetQuantity, which does the checking.
        c.Settings(form->Settings);
        form->SetID_GOODS(11);
        goTo(c.Row);
        form->SetQuantity(c.Quantity);
        // The verdict is in the row as soon as the quantity is set; Enter turns it into a notice.
        EXPECT_EQ(c.BadType, value("BADTYPE")) << c.Name;
        notices.clear();
        form->ActionEnterExecute();
        if (c.Message) {
            ASSERT_EQ(1, notices.size()) << c.Name;
            EXPECT_EQ(QString::fromUtf8(c.Message), notices[0].Text) << c.Name;
            EXPECT_NE(QDialog::Accepted, form->result()) << c.Name;
        } else {
            EXPECT_EQ(QDialog::Accepted, form->result()) << c.Name;
        }
    }
}

TEST_F(GetNNKolFormTest, TheRemainderBeyondTheBalanceGoesToARowWithoutABatch)
{
    form->Settings.CannotMinusOstat = true;
    form->Settings.CanChooseWithoutKart = true;
    form->Settings.CanChooseWithoutKartCurrent = true;
    form->SetID_GOODS(11);
    goTo(301);
    // The balance is 4, so 5 splits into 4 on row 301 and 1 on an added row, the third beside 301
    // and 304. Row 301 no longer exceeds its balance, hence BADTYPE 0 here.
    form->SetQuantity(TRational(5, 1));
    EXPECT_EQ(4, value("THQUANTITY"));
    EXPECT_EQ(0, value("BADTYPE"));
    ASSERT_EQ(3, form->TaThis->RecordCount());
    // The added row has no batch and so a null ID, which is why goTo cannot find it. The flag
    // matters because the checks inside the loop would simply be skipped if no such row existed.
    bool found = false;
    for (form->TaThis->First(); !form->TaThis->Eof(); form->TaThis->Next())
        if (form->TaThis->FieldByName(QStringLiteral("ID"))->IsNull()) {
            found = true;
            EXPECT_EQ(1, value("THQUANTITY"));
            EXPECT_EQ(11, value("ID_GOODS"));
            EXPECT_EQ(QStringLiteral("AB1"), form->TaThis->FieldByName(QStringLiteral("SERIA_CARDS"))->AsString());
            EXPECT_DOUBLE_EQ(12.5, form->TaThis->FieldByName(QStringLiteral("PRICE_OUT"))->AsFloat());
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(0, form->DublicateID_GOODS);
}

// Regression: the picker rounded the supplier's mark-up to hundreds and the mark-up over the
// registry price to tens; they keep two decimals and one, as in the card file.
TEST_F(GetNNKolFormTest, MarkUpsKeepTheirDecimals)
{
    // 80 with 10% is 88, and 100 / 88 = 1.1364 gives 13.64; 135 / 110 = 1.2273 gives 22.7.
    // Rounding to hundreds or tens would turn them into 0 and 20.
    exec("update cards set price = 100, nds = 10, price_first = 80, price_registry = 110 where id = 201");
    exec("update in_invoices_rows set price_out = 135, nds_out = 10 where id = 301");
    form->SetID_GOODS(11);
    goTo(301);
    // 100 over 80 + 10% VAT; 135 over the registry's 110.
    const QList<std::pair<const char*, double>> expected = {{"PERCENT_IN", 13.64}, {"PERCENT_REGISTRY", 22.7}};
    for (const auto& [name, number] : expected)
        EXPECT_DOUBLE_EQ(number, form->TaThis->FieldByName(QLatin1String(name))->AsFloat()) << name;
}

TEST_F(GetNNKolFormTest, TypedQuantities)
{
    exec("update in_invoices_rows set place_cap = 10 where id = 301");
    // With a purchase price of 10 without VAT, the selling price of 12.5 gives the 25 percent
    // expected below.
    exec("update cards set price = 10, nds = 0 where id = 201");
    form->SetID_GOODS(11);
    goTo(301);
    // The computed columns of the shown list.
    EXPECT_DOUBLE_EQ(25, form->TaThis->FieldByName(QStringLiteral("PERCENT"))->AsFloat());
    EXPECT_DOUBLE_EQ(100, form->TaThis->FieldByName(QStringLiteral("PERCENT_IN"))->AsFloat());
    // The expired batch's shelf-life cell takes the shelf-life colours; other cells do not.
    const auto background = [this](const char* Field) {
        // The grid's event is called by hand. The colour starts as clNone, so a handler that
        // leaves the cell alone returns that and not a colour of its own.
        TGridFont font;
        TColor bg = clNone;
        form->DBGrid1->OnGetCellParams(nullptr, form->TaThis->FieldByName(QString::fromLatin1(Field)), font, bg, false);
        return bg;
    };
    EXPECT_EQ(AppIniFile().GetColorShelfLifeBG(), background("SHELF_LIFE_CARDS"));
    EXPECT_NE(AppIniFile().GetColorShelfLifeBG(), background("SERIA_CARDS"));
    // The text is held as the improper fraction 3/2, its two parts in separate fields, and shown
    // again as a whole part with the rest in brackets.
    ASSERT_TRUE(form->ApplyCellValue(QStringLiteral("THQUANTITY_STRING"), QStringLiteral("1 1/2")));
    EXPECT_EQ(3, value("THQUANTITY"));
    EXPECT_EQ(2, value("THQUANTITY_DNMR"));
    EXPECT_EQ(QStringLiteral("1 (1/2)"), form->TaThis->FieldByName(QStringLiteral("THQUANTITY_STRING"))->AsString());
    notices.clear();
    EXPECT_FALSE(form->ApplyCellValue(QStringLiteral("THQUANTITY_STRING"), QStringLiteral("полторы")));
    ASSERT_EQ(1, notices.size());
    EXPECT_EQ(QStringLiteral("Неверно введено количество"), notices[0].Text);
    EXPECT_EQ(3, value("THQUANTITY"));
    // Places times the capacity.
    ASSERT_TRUE(form->ApplyCellValue(QStringLiteral("THQUANTITY_PACK"), QStringLiteral("3")));
    EXPECT_EQ(30, value("THQUANTITY"));
    EXPECT_EQ(3, value("THQUANTITY_PACK"));
    // With OST_SHOTS_DIR set, the picker is saved as a picture there (for a look under a display).
    if (const QString shots = qEnvironmentVariable("OST_SHOTS_DIR"); !shots.isEmpty()) {
        form->show();
        form->grab().save(shots + QStringLiteral("/j42a-picker.png"));
    }

    struct TCase
    {
        const char* Text;
        bool Ok;
        TRational Value;
    };
    // A comma is a decimal mark, so 1,25 equals 5/4; a colon divides like a slash, and a plus
    // joins a whole part to a fraction. A zero denominator, an empty text and a second slash are
    // refused.
    for (const TCase& c : {TCase{"2", true, TRational(2, 1)}, TCase{"1,25", true, TRational(5, 4)},
                           TCase{"3:4", true, TRational(3, 4)}, TCase{"1+1/2", true, TRational(3, 2)},
                           TCase{"1/0", false, {}}, TCase{"", false, {}}, TCase{"1/2/3", false, {}}}) {
        TRational r;
        EXPECT_EQ(c.Ok, ReadQuantityText(QString::fromUtf8(c.Text), r)) << c.Text;
        if (c.Ok)
            EXPECT_EQ(c.Value, r) << c.Text;
    }
}

TEST_F(GetNNKolFormTest, PositionAcceptAndTheSortBox)
{
    form->EditOrder->setCurrentIndex(0); // the sort box comes from the workstation's settings
    // ThID names the row on which the search is to leave the cursor; with zero, further down, it
    // stays on the first row.
    form->ThID = 304;
    form->SetID_GOODS(11);
    EXPECT_EQ(304, id());
    form->ThID = 0;
    form->SetCodeGoods(QStringLiteral("000"));
    EXPECT_EQ(301, id());
    form->TaThis->Last();
    EXPECT_EQ(305, id());
    // A new sort order searches again and closes nothing.
    form->EditOrder->setCurrentIndex(2);
    EXPECT_NE(QDialog::Accepted, form->result());
    // The last row shows that the order changed: it was 305 and is 303 now.
    form->TaThis->Last();
    EXPECT_EQ(303, id());
    // Accept on a row without a quantity takes the default quantity.
    form->TaThis->First();
    form->ActionEnterExecute();
    EXPECT_EQ(QDialog::Accepted, form->result());
    EXPECT_EQ(1, value("THQUANTITY"));
}

// An activated window gives the grid the focus, wherever it was before.
TEST_F(GetNNKolFormTest, TheGridTakesTheFocusOnActivation)
{
    form->SetID_GOODS(11);
    form->show();
    // The focus is put elsewhere first, so that the grid has to take it on activation and does not
    // merely keep it.
    form->EditSelected->setFocus();
    QApplication::setActiveWindow(form.get());
    // Activation arrives as events, so they have to run before the focus is read.
    QApplication::processEvents();
    ASSERT_TRUE(form->isActiveWindow());
    EXPECT_EQ(form->focusWidget(), form->DBGrid1);
}

TEST_F(GetNNKolFormTest, ADigitTypedInTheGridOpensTheDialogOverTheCell)
{
    form->SetID_GOODS(11);
    form->DBGrid1->SetSelectedIndex(0); // "Выбрать"
    QString shown;
    int asked = 0;
    const TScopedSetting<TModalAnswerer> answer{SetModalAnswerer, [&](QDialog* d) {
                                                    auto* dialog = qobject_cast<TGetValStringForm*>(d);
                                                    EXPECT_NE(nullptr, dialog);
                                                    // ASSERT cannot be used in a lambda that returns a
                                                    // value, so a wrong dialog is rejected by hand
                                                    // before it is dereferenced.
                                                    if (!dialog)
                                                        return int(QDialog::Rejected);
                                                    // Overwritten at each showing, so in the end it
                                                    // holds the text of the second one: the refused x,
                                                    // offered again.
                                                    shown = dialog->Edit->text();
                                                    // A text that is no quantity is asked again.
                                                    dialog->Edit->setText(++asked == 1 ? QStringLiteral("x")
                                                                                       : QStringLiteral("1 1/2"));
                                                    return int(QDialog::Accepted);
                                                }};
    QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    // sendEvent returns after the key is handled, both showings of the dialog included, so the
    // checks can follow at once.
    QCoreApplication::sendEvent(form->DBGrid1, &press);
    EXPECT_EQ(2, asked);
    EXPECT_EQ(QStringLiteral("x"), shown);
    EXPECT_EQ(3, value("THQUANTITY"));
    EXPECT_EQ(2, value("THQUANTITY_DNMR"));
    // Enter closed the dialog: the choice is accepted.
    EXPECT_EQ(QDialog::Accepted, form->result());
}

TEST_F(GetNNKolFormTest, AnInsertedRowTakesTheCurrentGoodsWhereChoosingWithoutABatchIsAllowed)
{
    form->Settings.CanChooseWithoutKart = true;
    form->Settings.CanChooseWithoutKartCurrent = true;
    // The goods have the code 0001, which begins with 00; the 99 further down does not match it.
    form->Settings.MinusGroups = {QStringLiteral("00")};
    form->SetID_GOODS(11);
    goTo(301);
    EXPECT_EQ(11, form->CurrBuffID_GOODS);
    EXPECT_EQ(QStringLiteral("0001"), form->CurrBuffNN);
    form->TaThis->Append();
    EXPECT_EQ(11, value("ID_GOODS"));
    EXPECT_DOUBLE_EQ(12.5, form->TaThis->FieldByName(QStringLiteral("PRICE_OUT"))->AsFloat());
    form->TaThis->Cancel();
    // Another goods group: nothing is filled in.
    form->Settings.MinusGroups = {QStringLiteral("99")};
    // Row 304 is of the same goods 11, so the changed group is what stops the filling.
    goTo(304);
    form->TaThis->Append();
    EXPECT_TRUE(form->TaThis->FieldByName(QStringLiteral("ID_GOODS"))->IsNull());
    form->TaThis->Cancel();
}

// The picker is a dialog: its placement is kept in the windows' shared file all the same, and a
// placement off every screen is not restored.
TEST_F(GetNNKolFormTest, ThePlacementIsKeptBetweenOpenings)
{
    const QRect placed(40, 50, 700, 420);
    form->setGeometry(placed);
    // The old form has to go first: a plain assignment would build the new form before destroying
    // the old one, and the new one could not read a placement saved on closing.
    form.reset();
    form = std::make_unique<TGetNNKolForm>(*dm);
    EXPECT_EQ(placed, form->geometry());

    form->setGeometry(QRect(-5000, -5000, 700, 420));
    form.reset();
    form = std::make_unique<TGetNNKolForm>(*dm);
    EXPECT_NE(-5000, form->geometry().x());
    FormsIniFile().EraseSection(QStringLiteral("GetNNKolForm"));
}
