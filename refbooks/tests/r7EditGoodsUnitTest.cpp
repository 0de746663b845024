/*
 * Drives the goods editor form, the goods note window and the queued balance refresh through their
 * public members, then compares the widgets with what was typed or with rows read back by SQL.
 * Editor tests seed groups, producers or units before they construct the form, because its lists
 * and choosers are expected to offer the seeded rows. Choosers opened by a click are answered from
 * a scripted list of steps installed for the life of one object. The note test also switches a
 * user right off and on between saves.
 */
#include "testkit/WindowShots.h"
#include "refbooks/r7EditGoodsUnit.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "refbooks/InterfaceRefreshBalancesGoodsUnit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7GoodsInfoUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/ActiveProcessUnit.h"
#include "refbooks/r7RefUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestUser.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Each modal dialog gets the next answer of the list (none left: Cancel).
class TGoodsModalScript
{
public:
    explicit TGoodsModalScript(QList<std::function<int(QDialog*)>> Steps) : m_steps(std::move(Steps))
    {
        // The lambda keeps `this`, so the script must stay where it was built while dialogs can
        // appear. The former answerer is remembered for the destructor, which means nested scripts
        // have to end in reverse order.
        m_old = SetModalAnswerer([this](QDialog* d) {
            ++Asked;
            // takeFirst removes the step before it is called, so a dialog opened from inside a
            // step would get the following step and not the same one again. Asked also counts
            // dialogs met with an empty list.
            return m_steps.isEmpty() ? int(QDialog::Rejected) : m_steps.takeFirst()(d);
        });
    }
    ~TGoodsModalScript() { SetModalAnswerer(m_old); }
    int Asked = 0;

private:
    QList<std::function<int(QDialog*)>> m_steps;
    TModalAnswerer m_old;
};

// Chooses the group of that id in the goods-groups chooser.
std::function<int(QDialog*)> chooseGroup(const QString& ID)
{
    // ID is captured by value because the step runs later, when the caller's temporary string is
    // gone.
    return [ID](QDialog* d) {
        auto* chooser = d->findChild<Tr7RefForm*>();
        // FindRec needs loaded rows, so the step first waits until the chooser has stopped opening
        // and its table exists and is active.
        EXPECT_TRUE(PumpUntil([&] { return !chooser->Opening() && chooser->Table() && chooser->Table()->Active(); }, 10000));
        EXPECT_TRUE(chooser->FindRec(ID));
        // The answer is whatever result the select action left on the dialog, not a fixed
        // Accepted, so the chooser's own selection path is what gets tested.
        chooser->ActionSelect->trigger();
        return d->result();
    };
}

} // namespace

class GoodsEditorTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"GOODS_GROUPS_REF", "GOODS_ATTRIBUTES", "GOODS", "GOODS_GROUPS", "GOODS_GROUPS_CAT", "PRODUCERS",
                   "COUNTRIES", "UNITS"});
    }
    void TearDown() override
    {
        // Closed before the base teardown, so no hint left by a test is still open when the base
        // class releases its part.
        CloseHints();
        RefDMTest::TearDown();
    }
};

TEST_F(GoodsEditorTest, TheFormBarKeepsACharacterPositionOfTheName)
{
    TEditGoodsForm form;
    form.EditName->setText(QStringLiteral("Аспирин таб. 500мг №10"));
    const QFontMetrics fm(form.EditName->font());
    // Expected bar value for a number of leading characters: their pixel width plus 2. Position p
    // needs bar(p - 1), so 9 measures the 8 characters of "Аспирин " and points at the "т" of
    // "таб.". The max matters at position 0, because left(-1) would return the whole name.
    const auto bar = [&](int chars) { return fm.horizontalAdvance(form.EditName->text().left(std::max(0, chars))) + 2; };

    struct Case
    {
        int written;
        int read;
    };
    // Positions 1 and 2 (and 0) mean no form part.
    for (const Case& c : QList<Case>{{9, 9}, {14, 14}, {3, 3}, {2, 0}, {1, 0}, {0, 0}}) {
        form.SetFormPos(c.written);
        EXPECT_EQ(bar(c.written - 1), form.EditFormPos->value()) << c.written;
        EXPECT_EQ(c.read, form.FormPos()) << c.written;
    }

    // Beyond the end of the name: no form part, and the bar is not pulled back.
    form.EditFormPos->setMaximum(10000);
    // 20 pixels past the width of the whole name. The raised maximum is needed because a slider
    // clamps setValue to its range.
    form.EditFormPos->setValue(bar(int(form.EditName->text().size())) + 20);
    EXPECT_EQ(0, form.FormPos());
    form.SnapFormPos();
    EXPECT_EQ(0, form.FormPos());

    // Moving the bar snaps to the start of the word under it.
    form.EditFormPos->setValue(bar(10));  // inside "таб."
    // bar(10) ends after "та"; the snap goes back to the first letter of that word, character 9.
    form.SnapFormPos();
    EXPECT_EQ(9, form.FormPos());
    form.EditFormPos->setValue(bar(4));  // inside the first word
    // The first word starts at character 1, whose bar value is 0 + 2, and that position reads as
    // 0.
    form.SnapFormPos();
    EXPECT_EQ(2, form.EditFormPos->value());
    EXPECT_EQ(0, form.FormPos());
}

TEST_F(GoodsEditorTest, ScanProducerAndNewCode)
{
    exec(QStringLiteral("insert into countries (id, name) values (5, 'Германия')"));
    exec(QStringLiteral("insert into producers (id, name, id_countries) values (6, 'Байер', 5)"));
    exec(QStringLiteral("insert into goods_groups (id, name, code) values (30, 'Антибиотики', 'A1')"));
    exec(QStringLiteral("insert into units (id, name, smallname) values (1, 'Упаковка', 'УП')"));
    TEditGoodsForm form;
    EXPECT_EQ(QStringLiteral("ШТ"), form.EditED->currentText());
    EXPECT_NE(-1, form.EditED->findText(QStringLiteral("УП")));
    EXPECT_EQ((QStringList{QString(), QStringLiteral("Открытая"), QStringLiteral("Закрытая")}),
              (QStringList{form.EditNNBox_Type->itemText(0), form.EditNNBox_Type->itemText(1), form.EditNNBox_Type->itemText(2)}));

    form.EditBarcode->setText(QStringLiteral("111"));
    // An empty scan must leave both the barcode and the current page alone; a real one replaces
    // the barcode and moves to the producer page.
    form.ScanBarcode(QString());
    EXPECT_EQ(QStringLiteral("111"), form.EditBarcode->text());
    EXPECT_EQ(0, form.Pages->currentIndex());
    form.ScanBarcode(QStringLiteral("4600000000017"));
    EXPECT_EQ(QStringLiteral("4600000000017"), form.EditBarcode->text());
    EXPECT_EQ(QStringLiteral("Производитель"), form.Pages->tabText(form.Pages->currentIndex()));

    // The country is not typed: it follows the chosen producer through id_countries (6 leads to 5,
    // "Германия") and empties together with the producer.
    form.ProducerElement()->SetIDInt(6);
    EXPECT_EQ(QStringLiteral("Германия"), form.EditCountry->text());
    form.ProducerElement()->SetID(QString());
    EXPECT_EQ(QString(), form.EditCountry->text());

    // NewCode treats the typed code as a prefix, or AUTO when the field is empty, and appends a
    // ten-digit number: A1 gives A1 + 0000000001. This test inserts no goods, so both prefixes
    // start at 1.
    form.EditCODE->clear();
    form.NewCode();
    EXPECT_EQ(QStringLiteral("AUTO0000000001"), form.EditCODE->text());
    form.EditCODE->setText(QStringLiteral("A1"));
    form.NewCode();
    EXPECT_EQ(QStringLiteral("A10000000001"), form.EditCODE->text());
}

TEST_F(GoodsEditorTest, TheGroupButtonTakesTheCodeOfACodeGroup)
{
    exec(QStringLiteral("insert into goods_groups (id, name, code) values (30, 'Антибиотики', 'A1')"));
    exec(QStringLiteral("insert into goods_groups (id, name, code) values (31, 'Без кода', null)"));
    TEditGoodsForm form;
    form.EditCODE->setText(QStringLiteral("X"));
    {
        // A group without a code is refused and the chooser shown again.
        TGoodsModalScript script({chooseGroup(QStringLiteral("31")), chooseGroup(QStringLiteral("30"))});
        form.SpeedButtonNewGroup->click();
        EXPECT_EQ(2, script.Asked);
    }
    EXPECT_EQ(QStringLiteral("A1"), form.EditCODE->text());
    EXPECT_TRUE(notices().join(u'\n').contains(QStringLiteral("Нужно выбрать символьный код")));
    {
        // With no steps the dialog is cancelled. Asked stays at 1, so a cancelled chooser is not
        // reopened the way a refused group reopens it, and the typed code survives.
        TGoodsModalScript cancel({});
        form.EditCODE->setText(QStringLiteral("X"));
        form.SpeedButtonNewGroup->click();
        EXPECT_EQ(1, cancel.Asked);
    }
    EXPECT_EQ(QStringLiteral("X"), form.EditCODE->text());
}

TEST_F(GoodsEditorTest, Screenshot)
{
    exec(QStringLiteral("insert into goods_groups_cat (id, name) values (1, 'Формы')"));
    exec(QStringLiteral("insert into goods_groups (id, name, id_goods_groups_cat) values (11, 'Таблетки', 1)"));
    auto* element = CreateRefElement<Tr7RefElementGoods>(&owner);
    TEditGoodsForm form;
    element->OnGetValues(&form, true);
    form.EditName->setText(QStringLiteral("Аспирин таб. 500мг №10"));
    form.SetFormPos(9);
    form.EditCODE->setText(QStringLiteral("A10005"));
    form.show();
    // Lets the shown window be laid out and painted before the first picture.
    QApplication::processEvents();
    saveShot(&form, "gelem31-goods-editor.png");
    form.Pages->setCurrentIndex(1);
    saveShot(&form, "gelem31-goods-editor-attributes.png");
    form.Pages->setCurrentIndex(2);
    saveShot(&form, "gelem31-goods-editor-groups.png");
    // Showing the form and switching its pages must not disturb the stored position.
    EXPECT_EQ(9, form.FormPos());
}

class GoodsInfoTest : public RefDMTest
{
protected:
    void SetUp() override { ConnectDM({"GOODS"}); }
    void TearDown() override
    {
        CloseHints();
        RefDMTest::TearDown();
    }
    qint64 goods(const QString& Info)
    {
        return ::AsInt64(dm->ExecSQL(QStringLiteral("insert into goods (name, info) values ('Т', :i) returning id"), QVariantList{Info}));
    }
    // Reads the row directly, so text that is typed but not saved does not show up here.
    QVariant info(qint64 ID) { return value(QStringLiteral("select info from goods where id = ?"), {ID}); }

    // Its Refused list decides which rights fail. The destructor deletes it after each test, so a
    // refusal does not outlive its test.
    TestUser* user = new TestUser(qApp);

public:
    ~GoodsInfoTest() override { delete user; }
};

TEST_F(GoodsInfoTest, TheNoteFollowsTheGoodsAndSavesByUpdateOnly)
{
    const qint64 a = goods(QStringLiteral("Первая"));
    const qint64 b = goods(QStringLiteral("Вторая"));
    GoodsInfoForm = new TTovarInfoForm;
    TTovarInfoForm* form = GoodsInfoForm;
    form->SetThisID(a);
    EXPECT_EQ(QStringLiteral("Первая"), form->Memo->toPlainText());
    EXPECT_FALSE(form->SpeedButtonSave->isEnabled());

    // Typing enables saving; the same goods again keeps the text, another one drops it.
    form->Memo->setPlainText(QStringLiteral("Правка"));
    EXPECT_TRUE(form->SpeedButtonSave->isEnabled());
    form->SetThisID(a);
    EXPECT_EQ(QStringLiteral("Правка"), form->Memo->toPlainText());
    form->SetThisID(b);
    EXPECT_EQ(QStringLiteral("Вторая"), form->Memo->toPlainText());
    // The edit of the first goods was dropped, not written, when the form moved to the second.
    EXPECT_EQ(QStringLiteral("Первая"), ::AsString(info(a)));

    form->Memo->setPlainText(QStringLiteral("Новая"));
    form->Save();
    EXPECT_EQ(QStringLiteral("Новая"), ::AsString(info(b)));
    EXPECT_FALSE(form->SpeedButtonSave->isEnabled());

    // Without the editing right nothing is written.
    user->Refused = {QStringLiteral("REF:GOODS:EDIT")};
    form->Memo->setPlainText(QStringLiteral("Без прав"));
    // message gives "(no error)" when nothing is raised, so a different text means Save was
    // refused. The button stays enabled because the text is still unsaved.
    EXPECT_NE(QStringLiteral("(no error)"), message([&] { form->Save(); }));
    EXPECT_EQ(QStringLiteral("Новая"), ::AsString(info(b)));
    EXPECT_TRUE(form->SpeedButtonSave->isEnabled());
    user->Refused.clear();

    // A goods item deleted meanwhile is reported and not made anew.
    exec(QStringLiteral("delete from goods where id = ?"), {b});
    form->Memo->setPlainText(QStringLiteral("Поздно"));
    EXPECT_EQ(QStringLiteral("Товар с кодом %1 не найден (возможно, удален)").arg(b), message([&] { form->Save(); }));
    EXPECT_EQ(0, ::AsInteger(value(QStringLiteral("select count(*) from goods where id = ?"), {b})));
    EXPECT_TRUE(form->SpeedButtonSave->isEnabled());

    delete form;
    // GoodsInfoForm becomes null by itself when the form is deleted.
    EXPECT_TRUE(GoodsInfoForm.isNull());
}

// A window that shows balances, counting its refreshes.
class TTestBalancesForm : public TForm, public IInterfaceRefreshBalancesGoods
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceRefreshBalancesGoods)
public:
    using TForm::TForm;
    int Refreshed = 0;
    // Q_INTERFACES lets qobject_cast find this interface on the window, which a plain TForm does
    // not offer.
    void RefreshBalancesGoods() override { ++Refreshed; }
};

TEST(RefreshBalancesGoods, AQueuedRefreshReachesEveryBalanceWindowOnce)
{
    TTestBalancesForm first;
    // Has no balances interface; the refresh must pass over it without harm.
    TForm other;
    TTestBalancesForm second;
    // Queuing alone refreshes nothing. The work happens in RunProcessStack, and a second run finds
    // the request already used up, so the counter stays at 1.
    QueueRefreshBalancesGoods();
    EXPECT_EQ(0, first.Refreshed);
    RunProcessStack(true);
    EXPECT_EQ(1, first.Refreshed);
    EXPECT_EQ(1, second.Refreshed);
    RunProcessStack(true);
    EXPECT_EQ(1, first.Refreshed);
}

#include "r7EditGoodsUnitTest.moc"
