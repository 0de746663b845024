// The cash window's keys and commands offscreen: Alt+F7 from the client field adds to the
// defectura and never opens "Возв.чеки", Del deletes rows only in the grid, Shift+Ins/Del change
// the quantity, F12 moves between the paid sum and the grid, Alt+F11 is refused with rows, the
// cancelled check is logged, "Очистить и продолжить" empties the totals with the rows; the
// pay-type and client-mode buttons by rights and basis keys.
#include "cash/tests/CashFixture.h"

#include "cash/CashCommands.h"
#include "cash/CashKeys.h"
#include "cash/CashLog.h"
#include "cash/CashPrint.h"
#include "cash/CashRegistration.h"
#include "cash/CashUnit.h"
#include "grid/kmDBGrid.h"
#include "refbooks/r7GoodsInfoUnit.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "core/kmStringUtilsCodePage.h"
#include "datamodule/DBMainUnitGoods.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QWidgetAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QListWidget>
#include <QToolBar>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// A key typed into a control: the shortcuts of the window see it first, as with real input.
void keyClick(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Both events live on the stack, which works because sendEvent delivers at once and takes no
    // ownership. When keyClick returns the key has been handled, so a test can check its effect on
    // the next line.
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(w, &release);
}

// Answers the quantity question without a window: it accepts with a quantity of 2 and keeps the
// goods name it was asked about. The list shows both which goods were offered and how many times
// the dialog ran.
class TDefectDialog : public IEditGetNNKolDialog
{
public:
    bool Execute(TManualDefectValues& Values) override
    {
        asked << Values.GoodsName;
        Values.Quantity = 2;
        return true;
    }
    QStringList asked;
};

// Gives each test a new shown cash window on storage 11, with 12 as the alternative, and its
// TCashCommands. Tests fill the check through addCashRow and then act by key or by calling the
// command directly.
class CashCommandsTest : public CashTest
{
protected:
    void SetUp() override
    {
        RegisterCash();
        CashTest::SetUp();
        RegisterCashCommandsFeature();
        // As in the program, printing joins every cash window.
        RegisterCashPrintFeature();
        // Emptied so that a row later found for storage 11 can only come from the test itself.
        exec("delete from defecture_manual");
        AppIniFile().SetCurrentStorage(11);
        AppIniFile().SetRosnSummaDelay(0);
        // A window made while this setting is empty has ActionAltStorage disabled, so it is set
        // before the window is made.
        AppIniFile().SetAdvStorages(QStringLiteral("12"));
        cash = new TCashForm;
        cash->SetStopRestoreCashSession(true);
        cash->NewOpen();
        commands = TCashCommands::Of(*cash);
        ASSERT_NE(commands, nullptr);
        cash->show();
        // Qt gives keyboard focus only within the active window, and window shortcuts need it too.
        // Without this and the event processing after it, setFocus, hasFocus and the key tests
        // could not be relied on.
        QApplication::setActiveWindow(cash);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Tests install lambdas that capture their own locals by reference. Those are gone by now,
        // so the answerer is dropped before the window is destroyed.
        SetModalAnswerer({});
        // Deleting null does nothing, so a test may delete the window itself if it then sets the
        // pointer to null.
        delete cash;
        CashTest::TearDown();
    }

    // Appends a row and leaves it current, so the row added last is the one the commands act on.
    // ID, goods and price are filled in before SetRecord and SetQuantity run on the row.
    void addCashRow(qint64 id, qint64 idGoods, const char* code, double price, const TRational& quantity)
    {
        TDataSet* rows = cash->MainDS();
        rows->Append();
        rows->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(id);
        rows->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(idGoods);
        rows->FieldByName(QStringLiteral("CODE"))->SetAsString(QString::fromLatin1(code));
        rows->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Аспирин"));
        rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(price));
        cash->SetRecord();
        cash->SetQuantity(quantity);
        // Posts only if the row is still being edited after SetQuantity.
        if (rows->State() != dsBrowse)
            rows->Post();
    }

    // The quantity is kept as a fraction in two fields: 3/10 of a package is QUANTITY 3 and
    // QUANTITY_DNMR 10.
    TRational currentQuantity() const
    {
        TDataSet* rows = cash->MainDS();
        return TRational(rows->FieldByName(QStringLiteral("QUANTITY"))->AsLargeInt(),
                         rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->AsInteger());
    }

    TCashForm* cash = nullptr;
    TCashCommands* commands = nullptr;
};

} // namespace

TEST_F(CashCommandsTest, AltF7FromTheClientFieldAddsToTheDefecturaAndDelStaysOutOfTheGrid)
{
    addCashRow(91, 71, "1201", 100, TRational(2));
    addCashRow(92, 72, "2001", 50, TRational(1));
    TDefectDialog dialog;
    // Declared after the dialog, so it is destroyed before it and the registration does not
    // outlive the object it points to.
    TRegistration<IEditGetNNKolDialog> registered(&dialog);
    int journalVoz = 0;
    QObject::connect(commands->ActionJournalVoz, &QAction::triggered, [&] { ++journalVoz; });

    CashClientField(*cash)->setFocus();
    keyClick(CashClientField(*cash), Qt::Key_F7, Qt::AltModifier);
    // Row 92 is current, having been added last, and its goods 72 are "Бинт". addCashRow wrote
    // another name into the row, so the name asked about is not that text.
    EXPECT_EQ(dialog.asked, QStringList({"Бинт"}));
    EXPECT_EQ(FIBQueryValue(QStringLiteral("select id_goods from defecture_manual where id_storage = 11"), {}, &db()).toLongLong(), 72);
    EXPECT_EQ(journalVoz, 0);

    CashClientField(*cash)->setText(QStringLiteral("Иван"));
    // setText leaves the cursor at the end, where Delete has nothing to remove. From position 0 it
    // takes the first letter, which proves that the key reached the field and not the rows.
    CashClientField(*cash)->setCursorPosition(0);
    keyClick(CashClientField(*cash), Qt::Key_Delete);
    EXPECT_EQ(cash->MainDS()->RecordCount(), 2);
    EXPECT_EQ(CashClientField(*cash)->text(), QStringLiteral("ван"));

    CashGrid(*cash)->setFocus();
    keyClick(CashGrid(*cash), Qt::Key_Delete);
    EXPECT_EQ(cash->MainDS()->RecordCount(), 1);
    // A row that is gone counts as zero, while row 91 keeps its 2.
    EXPECT_EQ(cash->Check()->GetQuantityByID(92), TRational(0));
    EXPECT_EQ(cash->Check()->GetQuantityByID(91), TRational(2));
}

TEST_F(CashCommandsTest, ShiftInsAndShiftDelChangeTheQuantityByWholePackages)
{
    addCashRow(91, 71, "1201", 100, TRational(3, 10));
    CashGrid(*cash)->setFocus();
    keyClick(CashGrid(*cash), Qt::Key_Insert, Qt::ShiftModifier);
    // One package added to 3/10 gives 13/10. The two parts are checked separately to show that the
    // denominator stays 10.
    EXPECT_EQ(currentQuantity().Numerator, 13);
    EXPECT_EQ(currentQuantity().Denominator, 10);
    EXPECT_EQ(cash->MainDS()->State(), dsBrowse);

    cash->MainDS()->Edit();
    cash->MainDS()->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(1);
    cash->MainDS()->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsInteger(1);
    cash->MainDS()->Post();
    keyClick(CashGrid(*cash), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(currentQuantity(), TRational(0));
    // The quantity is already 0 here: another Shift+Del must neither take it below zero nor remove
    // the row.
    keyClick(CashGrid(*cash), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(currentQuantity(), TRational(0));
    EXPECT_EQ(cash->MainDS()->RecordCount(), 1);

    // A row without a code is left alone.
    cash->MainDS()->Edit();
    cash->MainDS()->FieldByName(QStringLiteral("CODE"))->Clear();
    cash->MainDS()->Post();
    commands->ActionIncKolExecute();
    EXPECT_EQ(currentQuantity(), TRational(0));
}

TEST_F(CashCommandsTest, F12MovesBetweenPaidSumAndGridAndInsertAppendsARow)
{
    auto* paid = cash->findChild<QDoubleSpinBox*>(QStringLiteral("CurrencySum"));
    CashGrid(*cash)->setFocus();
    keyClick(CashGrid(*cash), Qt::Key_F12);
    EXPECT_TRUE(paid->hasFocus());
    keyClick(paid, Qt::Key_F12);
    EXPECT_TRUE(CashGrid(*cash)->hasFocus());

    keyClick(CashGrid(*cash), Qt::Key_Insert);
    EXPECT_EQ(cash->MainDS()->State(), dsInsert);
    // Returns the rows to browsing, otherwise the dsInsert check after Return below would pass
    // without a new row being started.
    cash->MainDS()->Cancel();
    // The window's own key in its additional information field.
    QLineEdit* addInfo = cash->findChild<QLineEdit*>(QStringLiteral("EditAddInfo"));
    addInfo->setFocus();
    keyClick(addInfo, Qt::Key_Return);
    EXPECT_TRUE(CashGrid(*cash)->hasFocus());
    EXPECT_EQ(cash->MainDS()->State(), dsInsert);
    cash->MainDS()->Cancel();
}

TEST_F(CashCommandsTest, AltF11IsRefusedWithRowsAndOffersTheStoragesWithout)
{
    exec("insert into orgs (id, name) values (12, 'Аптека 2')");
    EXPECT_TRUE(commands->ActionAltStorage->isEnabled());
    {
        // A workstation without alternative storages has no storage switch.
        AppIniFile().SetAdvStorages(QString());
        TCashForm plain;
        plain.SetStopRestoreCashSession(true);
        EXPECT_FALSE(TCashCommands::Of(plain)->ActionAltStorage->isEnabled());
        AppIniFile().SetAdvStorages(QStringLiteral("12"));
    }
    addCashRow(91, 71, "1201", 100, TRational(1));
    int shown = 0;
    // Installed before the refused key press, so a dialog opened by mistake would be counted.
    // Index 1 in the list is storage 12, as the last check shows.
    SetModalAnswerer([&](QDialog* d) {
        ++shown;
        d->findChild<QListWidget*>(QStringLiteral("EditStorages"))->setCurrentRow(1);
        return int(QDialog::Accepted);
    });
    CashGrid(*cash)->setFocus();
    keyClick(CashGrid(*cash), Qt::Key_F11, Qt::AltModifier);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(cash->CurrStorage(), 11);
    EXPECT_TRUE(HintTexts().join(u'\n').contains(
        QStringLiteral(": Нельзя переключать склады, если в чеке набран товар.\rУдалите товары из чека.")));

    cash->Check()->ClearRows();
    keyClick(CashGrid(*cash), Qt::Key_F11, Qt::AltModifier);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(cash->CurrStorage(), 12);
}

TEST_F(CashCommandsTest, CancelLogsTheRowsAndClearAndContinueEmptiesTheTotals)
{
    // With the old log gone, the existence of the file tells whether anything was written.
    // Cancelling an empty check must write nothing and leave the check open.
    QFile::remove(CashUserLogFileName());
    commands->ActionCancelExecute();
    EXPECT_FALSE(QFile::exists(CashUserLogFileName()));
    EXPECT_TRUE(cash->Check()->IsOpen());

    addCashRow(91, 71, "1201", 100, TRational(2));
    keyClick(CashGrid(*cash), Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(cash->MainDS()->RecordCount(), 0);
    QFile log(CashUserLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(QStringLiteral("отмена чека").toUtf8()));

    // "Из прихода": "Отмена" keeps the rows, "Очистить и продолжить" empties them with their totals.
    addCashRow(91, 71, "1201", 100, TRational(2));
    // Answers are used up in order, one for each call: the first refuses and keeps the rows, the
    // second clears them. A further dialog would find the list empty.
    QList<int> answers = {mrCancel, mrOk};
    SetModalAnswerer([&](QDialog*) { return answers.takeFirst(); });
    EXPECT_FALSE(commands->PrepareLoadFromInInvoice());
    EXPECT_EQ(cash->Check()->GetQuantityByID(91), TRational(2));
    EXPECT_TRUE(commands->PrepareLoadFromInInvoice());
    EXPECT_EQ(cash->MainDS()->RecordCount(), 0);
    EXPECT_EQ(cash->Check()->GetQuantityByID(91), TRational(0));
}

TEST_F(CashCommandsTest, PayTypeAndClientModeButtonsFollowRightsAndBasisKeys)
{
    TMyDBIniFile shared(nullptr, *dm->Ini());
    // "BN" alone gets basis 501, and "Pension" with "BN1" gets 502. The second is enough to show
    // both ActionKredit and ActionPension, while ActionBeznal has its basis and is hidden only by
    // the refused right.
    shared.SetDocReasonFor(QStringLiteral("BN"), QString(), 501);
    shared.SetDocReasonFor(QStringLiteral("Pension"), QStringLiteral("BN1"), 502);
    TestUser user(qApp);
    user.Refused = {QStringLiteral("OPER:CASH_INVOICES:CAN_BEZNAL")};
    cash->CheckPayTypeActions();
    EXPECT_FALSE(CashAction(*cash, "ActionBeznal")->isVisible()) << "refused right";
    EXPECT_TRUE(CashAction(*cash, "ActionKredit")->isVisible()) << "the basis of a client mode with the card";
    EXPECT_TRUE(CashAction(*cash, "ActionPension")->isVisible());
    EXPECT_FALSE(CashAction(*cash, "ActionVip")->isVisible()) << "no basis";
    EXPECT_FALSE(CashAction(*cash, "ActionSert")->isVisible());
    EXPECT_TRUE(CashAction(*cash, "ActionNal")->isVisible());
    user.Refused.clear();
    // Visibility is worked out in this call, so it is repeated after the rights change.
    cash->CheckPayTypeActions();
    EXPECT_TRUE(CashAction(*cash, "ActionBeznal")->isVisible());

    // The keys of the map reach the actions of the window.
    EXPECT_EQ(CashAction(*cash, "ActionPension")->shortcuts(), TCashKeys::KeysOf("ActionPension"));
    // Two empty lists would also be equal, so the number of keys is checked as well.
    EXPECT_EQ(CashAction(*cash, "ActionPension")->shortcuts().size(), 2);
    EXPECT_EQ(commands->ActionDefect->shortcut(), QKeySequence(QStringLiteral("Alt+F7")));
    // Without a shortcut here, Alt+F7 belongs to ActionDefect alone.
    EXPECT_TRUE(commands->ActionJournalVoz->shortcut().isEmpty());
    QStringList bar;
    // The actions of the bar in the designed order, the sound's menu last.
    for (QAction* a : cash->ToolBarButtons->actions())
        if (!qobject_cast<QWidgetAction*>(a))
            bar << (a->isSeparator() ? QStringLiteral("|") : a->iconText());
    // Separators are written as "|" and embedded widgets are skipped, so the string fixes the
    // captions, their order and their grouping.
    EXPECT_EQ(bar.join(u' '), QStringLiteral("ЧЕК Отмена Возврат | Выплата | Склад | Печать | Из прихода | Уведомл. Товары | Выручка Выплаты Спис.чек. "
                                             "Возв.чеки Журн.прод Журн.Воз. | Звук"));
    // Windows of libraries above open by class name: disabled until their class is registered.
    EXPECT_FALSE(commands->ActionOutJournalGoods->isEnabled());
    EXPECT_TRUE(commands->ActionPayment->isEnabled());
    user.Refused = {QStringLiteral("OPER:CASH_INVOICES:PAYMENT")};
    commands->CheckActions();
    EXPECT_FALSE(commands->ActionPayment->isEnabled());
}

TEST_F(CashCommandsTest, ClosingTheWindowLogsItsRowsAndTheNoteFollowsTheCurrentRow)
{
    addCashRow(91, 71, "1201", 100, TRational(2));
    addCashRow(92, 72, "2001", 50, TRational(1));
    commands->ShowGoodsInfo(true);
    ASSERT_NE(commands->GoodsInfoForm(), nullptr);
    // The row added last is current, so the note starts on goods 72. After First and a posted edit
    // it must show 71.
    EXPECT_EQ(commands->GoodsInfoForm()->ThisID(), 72);
    cash->MainDS()->First();
    cash->MainDS()->Edit();
    cash->MainDS()->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(3);
    cash->MainDS()->Post();
    EXPECT_EQ(commands->GoodsInfoForm()->ThisID(), 71);

    QFile::remove(CashUserLogFileName());
    // Each logged row takes one number from this counter, so closing with two rows moves it by 2.
    // The log is removed first, so the two "закрытие окна" entries come from this closing.
    const int before = AppIniFile().ReadInteger(QStringLiteral("generators"), QStringLiteral("gencashlogfile"), 1);
    delete cash;
    cash = nullptr;
    EXPECT_EQ(AppIniFile().ReadInteger(QStringLiteral("generators"), QStringLiteral("gencashlogfile"), 1), before + 2);
    QFile log(CashUserLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count(QStringLiteral("закрытие окна").toUtf8()), 2);
}
