// The small dialogs of the cash desk offscreen: the storage picker (names from orgs, 64-bit ids,
// ids that are not numbers, the preselected storage kept), the goods-name variants kept through
// "Отмена", the division buttons' captions and results, the register sum dialog.
#include "cash/tests/CashFixture.h"

#include "cash/CashDialogs.h"
#include "gui/Forms.h"
#include "shell/MyDBIniUnit.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Runs the small cash dialogs with no user present. Each modal dialog is answered by a function
// handed to SetModalAnswerer before the call that opens it; the function gets the dialog, finds or
// casts to the controls it needs, checks or changes them and returns the modal result. The set-up
// puts the storage list into the settings, and the tests then compare what the dialogs return, or
// what a second form reads back, with fixed values.
class CashDialogsTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        exec("insert into orgs (id, name) values (5000000000, 'Склад аптеки 2')");
        AppIniFile().SetCurrentStorage(11);
        // The list mixes ';' and ',' and holds a word in place of an id; it must still give three
        // entries: 5000000000, 0 and 99.
        AppIniFile().SetAdvStorages(QStringLiteral("5000000000; склад ,99"));
    }
    void TearDown() override
    {
        // The answerer is set outside the fixture, so without this it would stay in place after
        // the test and answer the dialogs of the next one.
        SetModalAnswerer({});
        CashTest::TearDown();
    }
};

} // namespace

TEST_F(CashDialogsTest, StoragePickerNamesStoragesAndKeepsThePreselectedOne)
{
    // 11 comes first as the current storage. 99 is a proper number with no row in orgs, so it
    // shares the not-found name with the 0 made from the word.
    const QList<std::pair<qint64, QString>> expected = {{11, QStringLiteral("Аптека 1")},
                                                        {5000000000, QStringLiteral("Склад аптеки 2")},
                                                        {0, QStringLiteral("- Склад не найден -")},
                                                        {99, QStringLiteral("- Склад не найден -")}};
    EXPECT_EQ(RosnStorageItems(dm.get()), expected);

    // The preselected storage is current; another row is chosen.
    SetModalAnswerer([](QDialog* d) {
        auto* list = d->findChild<QListWidget*>(QStringLiteral("EditStorages"));
        EXPECT_EQ(list->count(), 4);
        EXPECT_EQ(list->currentRow(), 1);
        list->setCurrentRow(0);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(PickRosnStorage(dm.get(), 5000000000), 11);

    // A storage absent from the list comes back when nothing is chosen, and on "Отмена".
    SetModalAnswerer([](QDialog*) { return int(QDialog::Accepted); });
    EXPECT_EQ(PickRosnStorage(dm.get(), 777), 777);
    // The selection is moved to 5000000000 before the refusal, so getting 11 back shows that a
    // cancelled choice is ignored.
    SetModalAnswerer([](QDialog* d) {
        d->findChild<QListWidget*>(QStringLiteral("EditStorages"))->setCurrentRow(1);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(PickRosnStorage(dm.get(), 11), 11);
}

TEST_F(CashDialogsTest, GoodsNameVariantsSurviveCancel)
{
    {
        TGetSumCashWithoutGoodsForm form;
        EXPECT_TRUE(form.LabAdvText->text().isEmpty());
        EXPECT_EQ(form.EditSection->value(), 1);
        EXPECT_EQ(form.EditCheckType->currentText(), QStringLiteral("Наличные"));
        SetModalAnswerer([](QDialog* d) {
            auto* editor = qobject_cast<TEditTextForm*>(d);
            EXPECT_NE(editor, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Укажите варианты для выбора товаров:"));
            // The text ends in a line break, yet only two variants are expected below: the empty
            // last line must not become one.
            editor->EditMemo->setPlainText(QStringLiteral("Пакет\nУслуга доставки\n"));
            return int(QDialog::Accepted);
        });
        form.EditVariants();
        form.EditGoodsName->setEditText(QStringLiteral("Пакет"));
        form.reject();
    }
    EXPECT_TRUE(AppIniFile().ReadString(QStringLiteral("TGetSumCashWithoutGoodsForm"), QStringLiteral("memolist"), QString())
                    .contains(QStringLiteral("<ENTERSEPARATOR>")));
    // The first form is destroyed by now, so its variants and goods name are read back from what
    // was stored, not from live controls.
    TGetSumCashWithoutGoodsForm again;
    EXPECT_EQ(again.Variants(), QStringList({"Пакет", "Услуга доставки"}));
    EXPECT_EQ(again.EditGoodsName->currentText(), QStringLiteral("Пакет"));
    EXPECT_EQ(again.AgentID(), 0);
}

TEST_F(CashDialogsTest, DivisionButtonsTakeSharedCaptionsAndGiveTheirResults)
{
    TMyDBIniFile shared(nullptr, *dm->Ini());
    shared.SetCashBtnCaption(QStringLiteral("BN"), QStringLiteral("Расчетный счет"));
    TConfirmDivideCashOsnovForm form(dm.get());
    EXPECT_EQ(form.BtnNal->text(), QStringLiteral("Наличный расчет"));
    EXPECT_EQ(form.BtnBeznal->text(), QStringLiteral("Расчетный счет"));
    EXPECT_EQ(form.BtnKredit->text(), QStringLiteral("Платежная карта"));
    // BtnKredit ends the dialog with a code of its own, 101, and not with Accepted; returning
    // d->result() hands that code on to ShowModal.
    SetModalAnswerer([](QDialog* d) {
        d->findChild<QPushButton*>(QStringLiteral("BtnKredit"))->click();
        return d->result();
    });
    EXPECT_EQ(ShowModal(&form), 101);

    TGetMoneyForm money;
    EXPECT_FALSE(money.EditDevice->isEnabled());
    EXPECT_EQ(money.EditSection->value(), 1);
    EXPECT_EQ(money.EditDevice->text().trimmed(), QString());
}
