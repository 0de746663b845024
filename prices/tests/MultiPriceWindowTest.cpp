/*
 * Drives the multi-supplier price window and the dialogs around it by keys, page changes and
 * method calls, on a database where seven offers of two price lists are in use. Most tests open
 * the window through openWindow(), which waits for the background query, and then read the
 * window's dataset MainDS(), its labels and the saved settings. Modal dialogs are answered by a
 * handler installed for the length of a scope, so they need no person. The last two tests catch a
 * large result halfway, inside the query thread's ended signal, and look again when the rest has
 * arrived.
 */
#include "prices/tests/PriceTestSupport.h"

#include "refbooks/GetValUnit1.h"

#include "refbooks/TreeViewUtils.h"

#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmdbGridSaver.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/DefectUnit.h"
#include "prices/MultiPriceDialogs.h"
#include "prices/MultiPriceUIUnit.h"
#include "prices/PreqTyped.h"
#include "prices/PricePickerUnit.h"
#include "prices/PricesUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/ModalAnswers.h"
#include "testkit/ScriptedQuestions.h"
#include "testkit/TypeKeys.h"
#include "testkit/WindowShots.h"
#include "gui/tests/NoticeTestSupport.h"

#include <QCheckBox>
#include <QBuffer>
#include <QComboBox>
#include <QSpinBox>
#include <QKeyEvent>
#include <QSplitter>
#include <QImage>
#include <QPainter>
#include <QDoubleSpinBox>
#include <QFile>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>

class MultiPriceWindowTest : public PriceTest
{
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        // Puts the price lists already in the database out of use, so the window shows just the
        // offers inserted below. The headers created after this line are not touched by it.
        exec(QStringLiteral("update prices_headers set can_use = 0"));
        branch = insert(QStringLiteral("insert into orgs(name, smallname, is_storage) values ('Филиал на Ленина', "
                                       "'Ленина', 1) returning id"))
                     .toLongLong();
        const qint64 h = header(supplier);
        const qint64 h2 = header(insert(QStringLiteral("insert into orgs(name) values ('Второй') returning id")).toLongLong());
        const char* names[] = {"Аспирин таб", "Аспирин таб", "Аскорбинка", "Но-шпа таб", "Бинт", "Бинт", "Бинт"};
        // The price is 10 + i and the lists alternate: Аспирин at 10 and 11, Аскорбинка 12, Но-шпа
        // 13, Бинт at 14, 15 and 16, even positions in the first list and odd ones in the second.
        // One :p fills both prices, so there is no discount, and the offers have no goods.
        for (int i = 0; i < int(std::size(names)); ++i)
            insert(QStringLiteral("insert into prices_rows(id_prices_headers, name_original, price, price_discount) "
                                  "values (:h, :n, :p, :p) returning id"),
                   {i % 2 ? h2 : h, QString::fromUtf8(names[i]), 10 + i});
    }
    // Each test reads the settings of its own program folder.
    void TearDown() override
    {
        // Drops the open settings object while its folder still exists; appDir, a member, is
        // removed only after TearDown.
        FreeAppIniFile();
        PriceTest::TearDown();
    }
    // A window whose query has ended.
    std::unique_ptr<TMultiPriceUIForm> openWindow(const QList<qint64>& branches)
    {
        // Server search is off, so the whole result is loaded and filtered in the window. The wait
        // uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value; on a
        // timeout the form comes back all the same, still loading.
        auto form = std::make_unique<TMultiPriceUIForm>();
        form->resize(1200, 700);
        form->SetBranchesList(branches);
        form->SetServerSearch(false);
        form->OpenMultiPrice(false, false);
        EXPECT_TRUE(PumpUntil([&] { return !form->Opening(); }, 60000));
        return form;
    }
    static QStringList orderColumns(TMultiPriceUIForm* form)
    {
        // The column's index is part of the text, so a comparison covers the place of the order
        // columns as well as their names and titles.
        QStringList out;
        for (int i = 0; i < form->GridMain3->Columns().Count(); ++i) {
            TkmColumn* c = form->GridMain3->Columns()[i];
            if (c->FieldName().startsWith(QLatin1String("PREQ_FLD")))
                out << QStringLiteral("%1 %2 %3").arg(i).arg(c->FieldName(), c->Title().Caption());
        }
        return out;
    }

    // The order of these two members matters: appDir is constructed before its path is used, and
    // on destruction the setting is put back before the folder goes.
    QTemporaryDir appDir;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appDir.path() + QStringLiteral("/ostprice")};
    qint64 branch = 0;
};

// The branches' order columns come first with their titles; the saved layout never holds them and
// the next window recreates them from the branch list.
TEST_F(MultiPriceWindowTest, BranchColumnsAreNeverInTheSavedLayout)
{
    auto form = openWindow({0, branch});
    ASSERT_TRUE(form->MainDS()->Active());
    EXPECT_EQ(form->MainDS()->RecordCount(), 7);
    // Branch 0, the order without a branch, has the plain field PREQ_FLD and a plain title; a real
    // branch adds its id to the field name and its short name to the title.
    EXPECT_EQ(orderColumns(form.get()),
              (QStringList{QStringLiteral("0 PREQ_FLD Заказ"), QStringLiteral("1 PREQ_FLD_%1 Заказ Ленина").arg(branch)}));
    // The path is read while the window lives; the file is examined after form.reset(), by when
    // the window has saved its layout and colours.
    const QString layout = form->GridMain3->Saver()->LayoutFileName();
    form->Colors.MoreThanAmountBG = 0x123456;
    form->Colors.NoAutoPreqDefectura = 0x345678;
    form->Colors.GroupOrgNoPricesBG = 0x456789;
    form->Colors.GroupOrgNoPricesOtherFields = QStringLiteral("price_div_group");
    form->Colors.IsMarkingBG = 0x56789A;
    form.reset();
    QFile file(layout);
    // A file that cannot be opened gives an empty array. The check for content comes first, since
    // an empty array would also pass the check that no PREQ_FLD is in it.
    const QByteArray saved = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    EXPECT_FALSE(saved.isEmpty()) << layout.toStdString();
    EXPECT_FALSE(saved.contains("PREQ_FLD"));
    EXPECT_EQ(AppIniFile().ReadString(QStringLiteral("TMultiPriceUIForm"), QStringLiteral("brancheslist"), QString()),
              QStringLiteral("0,%1").arg(branch));

    // This window is made but not opened, so it has the restored branch list and no order columns
    // yet.
    auto again = std::make_unique<TMultiPriceUIForm>();
    EXPECT_TRUE(orderColumns(again.get()).isEmpty());
    EXPECT_EQ(again->BranchesList(), (QList<qint64>{0, branch}));
    EXPECT_EQ(again->Colors.MoreThanAmountBG, 0x123456);
    EXPECT_EQ(again->Colors.NoAutoPreqDefectura, 0x345678);
    EXPECT_EQ(again->Colors.GroupOrgNoPricesFields, QStringLiteral("min_price_group;percent_price_group"));
    EXPECT_EQ(again->Colors.GroupOrgNoPricesOtherFields, QStringLiteral("price_div_group"));
    // The supplier-group rules follow the page "Цвета" when "Данные" is shown.
    again->PageControl->setCurrentIndex(again->PageControl->count() - 1);
    again->PageControl->setCurrentIndex(0);
    const TShowColumnProperties& rules = again->GridMain3->ShowColumnProperties();
    // Collects the field lists in the order of the rules, so the final comparison fails on a
    // missing, doubled or reordered rule. The saved price_div_group is expected in upper case, the
    // way the rule gives it.
    QStringList seen;
    for (int i = 0; i < rules.Count(); ++i) {
        if (rules.Names(i) == QLatin1String("ORG_GROUP_NO_PRICES")) {
            EXPECT_EQ(rules.ColorBGs(i), 0x456789);
            seen << rules.FieldLists(i).join(u';');
        } else if (rules.Names(i) == QLatin1String("ORG_GROUP_NO_PRICES_OTHER")) {
            seen << rules.FieldLists(i).join(u';');
        } else if (rules.Names(i) == QLatin1String("ISMARKING")) {
            // The marked goods' rule, from the settings as the window was made.
            EXPECT_EQ(rules.ColorBGs(i), 0x56789A);
            seen << rules.FieldLists(i).join(u';');
        }
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("ISMARKING"), QStringLiteral("MIN_PRICE_GROUP;PERCENT_PRICE_GROUP"),
                                 QStringLiteral("PRICE_DIV_GROUP")}));
}

// List mode filters the loaded rows by name or form; the in-place search lands on the first row
// of a name group; the order filter keeps the typed rows.
TEST_F(MultiPriceWindowTest, ListFilterInPlaceSearchAndOrderFilter)
{
    auto form = openWindow({0});
    TDataSet* ds = form->MainDS();
    ASSERT_EQ(ds->RecordCount(), 7);
    form->EditSubText->setText(QStringLiteral("но-шпа"));
    form->ApplySearch();
    EXPECT_TRUE(ds->Filtered());
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Но-шпа таб"));
    form->EditSubText->clear();
    form->ApplySearch();
    EXPECT_EQ(ds->RecordCount(), 7);

    // Starts from the last row, so the search has to move the window. The letters add up to АСП;
    // after two of them Аскорбинка at 12 would fit as well. Tag 0 and the null percent tell that
    // the row found is the group's first, Аспирин at 10 and not at 11.
    ds->Last();
    form->GridInPlaceSearch(QStringLiteral("а"));
    form->GridInPlaceSearch(QStringLiteral("с"));
    form->GridInPlaceSearch(QStringLiteral("п"));
    EXPECT_EQ(form->GridInPlaceSearchText(), QStringLiteral("АСП"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Аспирин таб"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("GOODSCOLORTAG"))->AsInteger(), 0);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PERCENT_PLUS"))->IsNull(), true);

    // A typed quantity and the order filter.
    form->Preq()->AddPReqToCDS(0, 4, false);
    // The order of 4 is on the Аспирин row at 10, which the search left current, so the total
    // holds 4 * 10 = 40.
    form->ActionFilterPreqExecute(true);
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PREQ_FLD"))->AsInteger(), 4);
    EXPECT_TRUE(form->LabSumma->text().contains(QStringLiteral("40")));
    form->ActionFilterPreqExecute(false);
    EXPECT_EQ(ds->RecordCount(), 7);
}

// A digit in an order column opens the quantity editor with it; Enter opens it on the current
// quantity; Delete clears the branch's quantity.
TEST_F(MultiPriceWindowTest, QuantityKeysInTheGrid)
{
    auto form = openWindow({0, branch});
    form->CheckStyleChoicePREQ->setCurrentIndex(1);
    TDataSet* ds = form->MainDS();
    ds->First();
    form->GridMain3->SetSelectedIndex(1);  // the branch's column
    QStringList shown;
    int answer = 7;
    // Acts for the user: notes what the editor shows on opening, sets answer and accepts. answer
    // is captured by reference, so the 9 assigned later is used by the second call. The cast
    // presumes that no other dialog opens while this is installed.
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* editor = qobject_cast<TGetVal1Form*>(d);
                                                   shown << editor->EditValue->text();
                                                   editor->SetValue(answer);
                                                   return int(QDialog::Accepted);
                                               }};
    const auto key = [&](QEvent::Type type, int code, const QString& text = QString()) {
        QKeyEvent e(type, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(form->GridMain3, &e);
    };
    key(QEvent::KeyPress, Qt::Key_3, QStringLiteral("3"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PREQ_FLD_%1").arg(branch))->AsInteger(), 7);
    answer = 9;
    key(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PREQ_FLD_%1").arg(branch))->AsInteger(), 9);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("3"), QStringLiteral("7")}));
    key(QEvent::KeyRelease, Qt::Key_Delete);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PREQ_FLD_%1").arg(branch))->AsInteger(), 0);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PREQ_FLD"))->AsInteger(), 0);
}

// Typed as a user types: the first digit in an order cell opens the quantity editor with that digit
// and the caret after it, the next digits follow it; «Итого» follows each typed order. A fraction
// is refused with a word and the editor stays; Esc then keeps the quantity the cell had.
TEST_F(MultiPriceWindowTest, TypedOrderDigitsStayTheNumberTyped)
{
    auto form = openWindow({0});
    form->show();
    form->CheckStyleChoicePREQ->setCurrentIndex(1);
    TDataSet* ds = form->MainDS();
    // Two digits, a number ending in 0, one digit, and 0 itself, each on a row of its own. For 25
    // the key 2 opens the editor, then 5 and Enter go to the dialog. Had the first digit been
    // selected on opening, 5 would replace it and Before would read 5 instead of 25.
    const struct { const char* typed; qint64 stored; } cases[] = {{"25", 25}, {"10", 10}, {"37", 37}, {"7", 7}, {"0", 0}};
    double total = 0;
    int row = 0;
    for (const auto& c : cases) {
        const QString typed = QString::fromLatin1(c.typed);
        SCOPED_TRACE(typed.toStdString());
        ds->GotoRow(row++);
        form->GridMain3->SetSelectedIndex(0);
        ASSERT_EQ(form->GridMain3->SelectedField()->FieldName(), QStringLiteral("PREQ_FLD"));
        // The answer is set up before the key is sent, since keyClick returns only when the modal
        // editor has closed. mid(1) is empty for a single digit, so there just Enter is typed.
        TTyped seen;
        TModalAnswers answers({TypeIntoDialog(typed.mid(1), {Qt::Key_Return}, &seen)});
        QTest::keyClick(form->GridMain3, typed.at(0).toLatin1());
        EXPECT_EQ(answers.Asked, 1);
        EXPECT_EQ(seen.Shown, typed.left(1));
        EXPECT_EQ(seen.Before, typed);
        EXPECT_EQ(ds->FieldByName(QStringLiteral("PREQ_FLD"))->AsLargeInt(), c.stored);
        // The price is read from the row, so the expected total does not depend on the sort; the
        // label must agree after each entry and not just at the end.
        total += double(c.stored) * ds->FieldByName(QStringLiteral("PRICE"))->AsFloat();
        EXPECT_EQ(form->LabSumma->text(), QStringLiteral("Итого: ") + QString::number(total, 'f', 2));
    }
    saveShot(form.get(), "multiprice-typed.png");

    // Earlier notices are cleared so that last() below is the one raised by this entry. Row 0
    // still holds the 25 from the first case.
    CloseHints();
    ds->GotoRow(0);
    form->GridMain3->SetSelectedIndex(0);
    TTyped seen;
    {
        // The key 4 and the text ,5 make 4,5. Enter is refused and leaves the editor open; without
        // the Escape after it the modal dialog would go on waiting.
        TModalAnswers answers({TypeIntoDialog(QStringLiteral(",5"), {Qt::Key_Return, Qt::Key_Escape}, &seen)});
        QTest::keyClick(form->GridMain3, '4');
    }
    EXPECT_TRUE(seen.StayedOpen);
    EXPECT_EQ(seen.Before, QStringLiteral("4,5"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PREQ_FLD"))->AsLargeInt(), 25);
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_TRUE(notices().last().contains(QStringLiteral("«4,5» — не целое число"))) << notices().last().toStdString();
    CloseHints();

    // A whole number beyond a quantity's range is refused in words; the cell keeps its quantity.
    {
        // 1 followed by 22 zeros is 10^22, far above the largest qint64, about 9.2 * 10^18, so the
        // text is a whole number and still cannot be stored.
        TModalAnswers answers({TypeIntoDialog(QString(22, u'0'), {Qt::Key_Return}, &seen)});
        QTest::keyClick(form->GridMain3, '1');
    }
    EXPECT_EQ(ds->FieldByName(QStringLiteral("PREQ_FLD"))->AsLargeInt(), 25);
    ASSERT_FALSE(notices().isEmpty());
    EXPECT_TRUE(notices().last().contains(QStringLiteral("Количество вне допустимого диапазона"))) << notices().last().toStdString();
    CloseHints();
}

// A setting that shapes the query, changed on its page, reopens the query when the page is left.
TEST_F(MultiPriceWindowTest, LeavingAChangedSettingsPageReopens)
{
    auto form = openWindow({0});
    // Moving between two settings pages with nothing changed must not start a query.
    form->PageControl->setCurrentIndex(3);
    form->PageControl->setCurrentIndex(4);
    EXPECT_FALSE(form->Opening());
    // With a limit of 5 percent the offers at 11 (+10), 15 (+7.1) and 16 (+14.3) go; 10, 12, 13
    // and 14 stay.
    form->EditMaxPercent->setValue(5);
    EXPECT_TRUE(form->FCheckedChanged);
    form->PageControl->setCurrentIndex(0);
    // Either the query is still running or it was quick enough to have ended with fewer rows, so
    // the check does not hang on timing.
    EXPECT_TRUE(form->Opening() || form->MainDS()->RecordCount() < 7);
    ASSERT_TRUE(PumpUntil([&] { return !form->Opening(); }, 60000));
    EXPECT_FALSE(form->FCheckedChanged);
    EXPECT_EQ(form->MainDS()->RecordCount(), 4);  // 11 over 10, 15 and 16 over 14 are hidden
}

// The rejected-series scan marks the rows found and offers to filter them.
TEST_F(MultiPriceWindowTest, BadSeriesScan)
{
    // The offer at 14 gets the goods and series named in the letter; the Бинт offers at 15 and 16
    // stay without either and must not be marked.
    const qint64 g = insert(QStringLiteral("insert into goods(name) values ('Бинт') returning id")).toLongLong();
    exec(QStringLiteral("update prices_rows set id_goods = :g, seria = 'A12' where name_original = 'Бинт' and price = 14"), {g});
    const qint64 letter = insert(QStringLiteral("insert into bad_s_letters(name, date_doc) values ('Письмо 01-1', '2026-03-01') "
                                                "returning id"))
                              .toLongLong();
    exec(QStringLiteral("insert into bad_series(id_bad_s_letters, name, seria, id_goods) values (:l, 'Бинт', 'A12', :g)"),
         {letter, g});
    auto form = openWindow({0});
    TScriptedQuestions yes({1});
    EXPECT_EQ(form->ScanBadSeries(), 1);
    EXPECT_EQ(yes.Asked(), QStringList{QStringLiteral("Отфильтровать найденные позиции?")});
    TDataSet* ds = form->MainDS();
    ASSERT_EQ(ds->RecordCount(), 1);
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("BADSERIES"))->AsString().startsWith(QStringLiteral("Письмо 01-1 / 01.03.2026 / A12")))
        << ds->FieldByName(QStringLiteral("BADSERIES"))->AsString().toStdString();
    form->SetFilterBadSeries(false);
    EXPECT_EQ(ds->RecordCount(), 7);
    form.reset();

    // Three rows are rejected; the stop button pressed once the first is found stops the scan, and
    // that finding stays.
    exec(QStringLiteral("update prices_rows set id_goods = :g, seria = 'A12'"), {g});
    form = openWindow({0});
    // A timer with interval 0 fires whenever events are handled, so it gets its turn inside the
    // running scan. Text in the wait window is the cue that something was found and the scan
    // should stop. The timer then ends itself, which the test checks later to know that the stop
    // did happen.
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (!WaitList().isEmpty() && !WaitList().last()->AdvancedText().isEmpty()) {
            WaitList().last()->SetStopped(true);
            stopper.stop();
        }
    });
    stopper.start(0);
    TScriptedQuestions no({0});
    EXPECT_EQ(form->ScanBadSeries(), 1);
    EXPECT_FALSE(stopper.isActive());
    int marked = 0;
    for (int r = 0; r < form->MainDS()->RowCount(); ++r) {
        const TDataSet::TRowScope row(form->MainDS(), r);
        marked += form->MainDS()->FieldByName(QStringLiteral("BADSERIES"))->AsString().isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(marked, 1);
    EXPECT_EQ(form->MainDS()->RecordCount(), 7);
    form.reset();
    exec(QStringLiteral("delete from bad_series"));
    exec(QStringLiteral("delete from prices_rows"));
    exec(QStringLiteral("delete from goods where id = :g"), {g});
}

// "Перейти на эту строку в форме "Прайс-листы"" moves the open price-list window to the row.
TEST_F(MultiPriceWindowTest, GoToThePriceListWindow)
{
    auto form = openWindow({0});
    form->GoToPricesForm();  // no price-list window: a warning only
    TDataSet* ds = form->MainDS();
    ds->Last();
    const qint64 row = ds->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    TPricesForm prices;
    prices.OpenDoc(ds->FieldByName(QStringLiteral("ID_PRICES_HEADERS"))->AsLargeInt());
    form->GoToPricesForm();
    EXPECT_EQ(prices.CurrentRowID(), row);
}

// The branch list: "Не указывается" first, the storages with their short names, the checked ones
// in list order; the auto-order branch choice names branch 0 "Не указано".
TEST_F(MultiPriceWindowTest, BranchDialogs)
{
    TCheckBranchesForm form;
    ASSERT_GE(form.List->count(), 2);
    EXPECT_EQ(form.List->item(0)->text(), QStringLiteral("Не указывается"));
    QStringList texts;
    for (int i = 0; i < form.List->count(); ++i)
        texts << form.List->item(i)->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Филиал на Ленина (Ленина)")));
    form.CheckList({branch});
    // Mode 2 inverts: the branch was checked and is cleared, the entry for 0 was clear and is
    // checked.
    form.SetAll(2);
    EXPECT_FALSE(form.Checked().contains(branch));
    EXPECT_TRUE(form.Checked().contains(0));

    // The list is both the starting choice and the result; its 0 is replaced by the branch, not
    // joined by it.
    QList<qint64> list{0};
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [&](QDialog* d) {
                                                   auto* f = qobject_cast<TCheckBranchesForm*>(d);
                                                   f->CheckList({branch});
                                                   return int(QDialog::Accepted);
                                               }};
    EXPECT_TRUE(SelectBranches(list));
    EXPECT_EQ(list, QList<qint64>{branch});

    // "Заказывать сколько есть" is stored as 3.
    TExtDefectParamsForm params;
    // The stored number is not the position in the box: 3 is shown as "Заказывать сколько есть",
    // while position 2 is stored as 1. The second option is set to false to see that it passes
    // through the dialog unchanged.
    TExtDefectOptions options;
    options.PreqForDemandLessThanAmount = 3;
    options.PreqForDemandCheckEnter = false;
    params.SetOptions(options);
    EXPECT_EQ(params.EditForDemandLessThanAmount->currentText(), QStringLiteral("Заказывать сколько есть"));
    params.EditForDemandLessThanAmount->setCurrentIndex(2);
    EXPECT_EQ(params.Options().PreqForDemandLessThanAmount, 1);
    EXPECT_FALSE(params.Options().PreqForDemandCheckEnter);

    TGetBranchForm choice;
    choice.AddBranches({0, branch});
    EXPECT_EQ(choice.EditBranch->itemText(0), QStringLiteral("Не указано"));
    EXPECT_EQ(choice.EditBranch->itemText(1), QStringLiteral("Филиал на Ленина"));
}

// The search over all price rows moves the window to the row found; the history keeps 20.
TEST_F(MultiPriceWindowTest, SearchMovesTheWindow)
{
    auto form = openWindow({0});
    QPointer<TMultiPriceSearchForm> search = GetMultiPriceSearchForm(form.get());
    EXPECT_FALSE(search->Find());  // empty text
    // шпа stands inside the name and not at its start, so the mode that looks for text anywhere in
    // it is needed.
    search->BtnDoContaining->setChecked(true);
    search->EditText->setCurrentText(QStringLiteral("шпа"));
    ASSERT_TRUE(search->Find());
    ASSERT_EQ(search->Results()->RecordCount(), 1);
    search->GoToCurrent();
    EXPECT_EQ(form->MainDS()->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Но-шпа таб"));
    const qint64 h = header(supplier);
    // Inserted after the window loaded its rows, so the search can find them only by its own query
    // on the table.
    for (int i = 0; i < 25; ++i)
        exec(QStringLiteral("insert into prices_rows(id_prices_headers, name_original) values (:h, :n)"),
             {h, QStringLiteral("Пластырь %1").arg(i)});
    for (int i = 0; i < 25; ++i) {
        search->EditText->setCurrentText(QStringLiteral("Пластырь %1").arg(i));
        ASSERT_TRUE(search->Find());
        // At least one and not exactly one, as Пластырь 1 is also part of Пластырь 10 to 19.
        EXPECT_GE(search->Results()->RecordCount(), 1);
    }
    EXPECT_LE(search->History().size(), 20);
    delete search;
}

// The picker lists the rows of one needed item; typing moves the demand's ordered count by the
// difference, Delete takes the row's quantity off it; Enter takes the whole amount once.
TEST_F(MultiPriceWindowTest, PickerKeepsTheDemandCountInStep)
{
    const qint64 g = insert(QStringLiteral("insert into goods(name) values ('Бинт') returning id")).toLongLong();
    // Of the three Бинт offers the one at 14 becomes registered, which leaves 15 and 16 for the
    // choice of unregistered goods.
    exec(QStringLiteral("update prices_rows set id_goods = :g where name_original = 'Бинт' and price = 14"), {g});
    auto form = openWindow({0});
    // The picker needs no more of the demand row here than its field preq, which it changes
    // through the pointer, so the dataset has to outlive the pickers.
    TClientDataSet demand;
    demand.FieldDefs().Add(QStringLiteral("preq"), ftFloat);
    demand.CreateDataSet();
    demand.AppendRecord({0});

    TPreqGetGoodsForm picker(form.get());
    picker.NoSaveParams = true;
    picker.DemandRow = &demand;
    picker.SetSearchMode(2);
    picker.SetCurrentNameGoods(QStringLiteral("бинт"));
    picker.CheckNotRegGoods->setChecked(true);
    picker.OpenData();
    ASSERT_EQ(picker.CDS()->RecordCount(), 2);  // the registered one is left out
    picker.OldPREQField = QStringLiteral("PREQ_FLD");
    picker.TypeQuantity(3);
    // The count moves by the difference: 0 + 3 = 3, then 3 + (5 - 3) = 5. Adding the whole
    // quantity would give 8.
    picker.TypeQuantity(5);
    EXPECT_DOUBLE_EQ(demand.FieldByName(QStringLiteral("preq"))->AsFloat(), 5);
    EXPECT_EQ(picker.CDS()->FieldByName(QStringLiteral("PREQ_FLD"))->AsInteger(), 5);
    // Delete acts on the selected order column, which is looked up by name instead of assuming its
    // position. It then takes the 5 off, back to 0.
    for (int i = 0; i < picker.GridMain3->Columns().Count(); ++i)
        if (picker.GridMain3->Columns()[i]->FieldName() == QLatin1String("PREQ_FLD"))
            picker.GridMain3->SetSelectedIndex(i);
    picker.DeleteQuantity();
    EXPECT_DOUBLE_EQ(demand.FieldByName(QStringLiteral("preq"))->AsFloat(), 0);
    EXPECT_EQ(picker.CDS()->FieldByName(QStringLiteral("PREQ_FLD"))->AsInteger(), 0);

    TPreqGetGoodsForm whole(form.get());
    whole.NoSaveParams = true;
    whole.DemandRow = &demand;
    whole.NeedAmount = 4;
    whole.CurrentIDGoods = g;
    whole.SetSearchMode(0);
    whole.OpenData();
    ASSERT_EQ(whole.CDS()->RecordCount(), 1);
    // With NeedAmount 4 and nothing typed, Enter orders the whole amount and closes the picker: 0
    // + 4 = 4.
    EXPECT_TRUE(whole.EnterKey());
    EXPECT_EQ(whole.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(demand.FieldByName(QStringLiteral("preq"))->AsFloat(), 4);
    TPreqGetGoodsForm again(form.get());
    again.NoSaveParams = true;
    again.DemandRow = &demand;
    again.NeedAmount = 4;
    again.CurrentIDGoods = g;
    again.SetSearchMode(0);
    again.OpenData();
    again.OldPREQField = QStringLiteral("PREQ_FLD");
    // The row already holds the 4 taken by the picker before, so typing 2 gives 4 + (2 - 4) = 2.
    // After a typed quantity Enter must not add NeedAmount, or the count would be 6.
    again.TypeQuantity(2);
    EXPECT_TRUE(again.EnterKey());  // only closes
    EXPECT_DOUBLE_EQ(demand.FieldByName(QStringLiteral("preq"))->AsFloat(), 2);

    TPreqGetGoodsForm orphan;  // not owned by the window: refuses
    orphan.OpenData();
    EXPECT_FALSE(orphan.CDS()->Active());
    exec(QStringLiteral("delete from prices_rows"));
    exec(QStringLiteral("delete from goods where id = :g"), {g});
}

TEST_F(MultiPriceWindowTest, DefectBookWritesItsColumns)
{
    exec(QStringLiteral("delete from defect"));
    tr7RefElementDefect element(nullptr);
    TEditDefectForm form;
    form.EditName->setText(QStringLiteral("Йод 5%"));
    form.EditQuantity->setValue(2.5);
    form.EditPrice->setValue(12.3);
    element.OnSetValues(&form, true);
    element.Insert();
    // Multiplying by 10 and casting to integer compares exact numbers instead of fractions: 2.5
    // becomes 25 and 12.3 becomes 123. The last two values are flags for the date being today's
    // and the goods being left null.
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select name, cast(quantity * 10 as integer), cast(price * 10 as integer), "
                                              "iif(date_doc = current_date, 1, 0), iif(id_goods is null, 1, 0) from defect")),
              (QList<QVariantList>{{QStringLiteral("Йод 5%"), 25, 123, 1, 1}}));
}

// Renders the window with two branches, typed orders, colours, separators and a picture into
// $OST_SHOT_DIR (run by hand under a display with --gtest_also_run_disabled_tests).
TEST_F(MultiPriceWindowTest, DISABLED_Pictures)
{
    const QString dir = qEnvironmentVariable("OST_SHOT_DIR");
    ASSERT_FALSE(dir.isEmpty());
    exec(QStringLiteral("delete from prices_rows"));
    const qint64 h1 = header(supplier);
    const qint64 h2 = header(insert(QStringLiteral("insert into orgs(name) values ('ООО \"Фармкомплект\"') returning id")).toLongLong());
    const qint64 h3 = header(insert(QStringLiteral("insert into orgs(name) values ('АО \"Протек\"') returning id")).toLongLong());
    const qint64 aspirin = insert(QStringLiteral("insert into goods(name, nds) values ('Аспирин кардио табл 100мг N28', 10) returning id"))
                               .toLongLong();
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(QColor(230, 240, 255));
    {
        // The painter lives in its own block, as it must be finished with the image before the
        // image is saved.
        QPainter p(&image);
        p.setBrush(QColor(200, 30, 30));
        p.drawEllipse(40, 40, 120, 120);
        p.setPen(Qt::white);
        p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Аспирин"));
    }
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    exec(QStringLiteral("insert into goods_images(id_goods, image, filename, packed_type, is_main) values (:g, :i, 'a.png', 0, 1)"),
         {aspirin, png});
    struct
    {
        qint64 h;
        const char* name;
        const char* producer;
        double price;
        int stock;
        int cap;
    } offers[] = {
        {h1, "Аспирин кардио табл 100мг N28", "Байер", 145.30, 120, 1}, {h2, "Аспирин кардио табл 100мг N28", "Байер", 151.00, 6, 4},
        {h3, "Аспирин кардио табл 100мг N28", "Байер", 139.90, 40, 1},  {h2, "Аспирин кардио табл 100мг N28", "Медисорб", 120.00, 15, 1},
        {h1, "Арбидол капс 100мг N20", "Фармстандарт", 268.40, 200, 1}, {h3, "Арбидол капс 100мг N20", "Фармстандарт", 255.10, 8, 1},
        {h1, "Бинт марлевый 7мх14см", "Навтекс", 24.30, 500, 10},       {h2, "Бинт марлевый 7мх14см", "Навтекс", 22.80, 300, 10},
        {h3, "Бинт марлевый 7мх14см", "Навтекс", 26.00, 80, 10},        {h1, "Но-шпа табл 40мг N24", "Хиноин", 125.00, 90, 1},
        {h2, "Но-шпа табл 40мг N24", "Хиноин", 119.50, 50, 1},          {h3, "Пенталгин табл N24", "Фармстандарт", 189.90, 75, 1},
    };
    // Holds the new ids in the order of offers; the numbers below, such as ids[7], are positions
    // in that table.
    QList<qint64> ids;
    for (const auto& o : offers) {
        const qint64 id = insert(QStringLiteral("insert into prices_rows(id_prices_headers, name_original, name_producer_original, "
                                                "price, price_discount, place_cap, shelf_life, nds) values (:h, :n, :p, :pr, :pd, "
                                                ":c, dateadd(400 day to current_date), 10) returning id"),
                                 {o.h, QString::fromUtf8(o.name), QString::fromUtf8(o.producer), o.price, o.price * 0.97, o.cap})
                             .toLongLong();
        exec(QStringLiteral("insert into prices_rows_registries(id, balance, balance_dnmr) values (:id, :b, 1)"), {id, o.stock});
        ids << id;
    }
    // Links the first three offers to the goods with the picture; the fourth Аспирин, from another
    // producer, stays without goods.
    exec(QStringLiteral("update prices_rows set id_goods = :g where name_original like 'Аспирин%' and name_producer_original = 'Байер'"),
         {aspirin});
    exec(QStringLiteral("update prices_rows set shelf_life = dateadd(20 day to current_date) where id = :id"), {ids[9]});
    auto form = openWindow({0, branch});
    form->Colors.MoreThanAmountBG = 0x9999FF;
    form->Colors.BadPlaceCapBG = 0x99FFFF;
    form->Colors.PreqColor = 0xFFE0C0;
    form->resize(1400, 560);
    TDataSet* ds = form->MainDS();
    const auto order = [&](qint64 row, qint64 b, qint64 q) {
        ds->Locate(QStringLiteral("ID"), row);
        form->Preq()->AddPReqToCDS(b, q, false);
    };
    // The quantities meet the limits that have colours: 10 of an offer with 6 in stock and packs
    // of 4, then, on the Бинт at 22.80 with packs of 10, a fitting 20 and an unfitting 15.
    order(ids[1], 0, 10);
    order(ids[2], branch, 5);
    order(ids[7], 0, 20);
    order(ids[7], branch, 15);
    order(ids[10], branch, 3);
    // A colour of the third price list in its tree.
    if (TTreeNode* node = TTreeViewHelper::GetHelper(form->TreeOrg)->FindNode(h3, false))
        node->Data.Color = 0xE0FFE0;
    form->show();
    if (auto* splitter = qobject_cast<QSplitter*>(form->PageControl->widget(0)))
        splitter->setSizes({1150, 230});
    PumpEvents(100);
    // The current row ends on ids[2], whose goods has the picture, and the pause lets the window
    // handle the change of row before the grab.
    ds->Locate(QStringLiteral("ID"), ids[3]);
    ds->Locate(QStringLiteral("ID"), ids[2]);
    PumpEvents(500);
    form->grab().save(dir + QStringLiteral("/i37a-multiprice.png"));
    form->PageControl->setCurrentIndex(1);
    PumpEvents(200);
    form->grab().save(dir + QStringLiteral("/i37a-pricelists.png"));
    form->PageControl->setCurrentIndex(0);
}

// A summary larger than its first screen: the query's end shows that screen with the restored order's
// «Итого» whole, the rest still to come (held until the event loop runs); a quantity typed then is
// kept as the rest arrives, and the count and total in the end are those of the full result.
TEST_F(MultiPriceWindowTest, FirstScreenAtOnceTheRestInTheBackground)
{
    constexpr int Offers = 1500;
    // Names run from Товар 0001 to Товар 1500; the zeros make text order equal to number order.
    // Prices repeat from 1 to 50. The header id is the block's one parameter, while the count is
    // put into the text.
    exec(QStringLiteral("execute block (h bigint = ?) as declare i integer = 1; begin while (i <= %1) do begin "
                        "insert into prices_rows(id_prices_headers, name_original, price, price_discount) values "
                        "(:h, 'Товар ' || lpad(:i, 4, '0'), 1 + mod(:i, 50), 1 + mod(:i, 50)); i = i + 1; end end")
             .arg(Offers),
         {header(supplier)});
    const int total = Offers + 7;
    // The handler is in force while the returned object lives, so the caller has to keep it in a
    // variable over the key press.
    const auto answerWith = [](int quantity) {
        return TScopedSetting<TModalAnswerer>{SetModalAnswerer, [quantity](QDialog* d) {
                                                  qobject_cast<TGetVal1Form*>(d)->SetValue(quantity);
                                                  return int(QDialog::Accepted);
                                              }};
    };
    const auto typeInto = [](TMultiPriceUIForm* form, int row) {
        form->MainDS()->GotoRow(row);
        form->GridMain3->SetSelectedIndex(0);
        QTest::keyClick(form->GridMain3, '1');
    };
    // An order typed on a row far past the first screen, kept in the order file.
    qint64 lateID = 0;
    double lateTotal = 0;
    {
        auto form = openWindow({0});
        // Row total - 5 is past the first screen, so the rest has to be in before an order can be
        // typed there.
        ASSERT_TRUE(PumpUntil([&] { return !form->LoadingRest(); }));
        form->CheckStyleChoicePREQ->setCurrentIndex(1);
        const auto answer = answerWith(4);
        typeInto(form.get(), total - 5);
        lateID = form->MainDS()->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        lateTotal = 4 * form->MainDS()->FieldByName(QStringLiteral("PRICE"))->AsFloat();
        ASSERT_EQ(4, form->MainDS()->FieldByName(QStringLiteral("PREQ_FLD"))->AsLargeInt());
    }
    auto form = std::make_unique<TMultiPriceUIForm>();
    form->resize(1200, 700);
    form->SetBranchesList({0});
    form->SetServerSearch(false);
    form->CheckStyleChoicePREQ->setCurrentIndex(1);
    form->OpenMultiPrice(true, false);
    // The query thread has just been started and is taken as the last in the list; the slot has to
    // be connected before the event loop runs, or the end of the query could be missed.
    const QList<TDBThread*> threads = TDBThreads::Of(dm.get())->Threads();
    ASSERT_FALSE(threads.isEmpty());
    // Filled in the slot and checked afterwards. The start values, -1 and false, fail the checks
    // if the slot did not run.
    struct { int rows = -1, gridRows = -1; bool more = false, loading = false; QString records, summa; } first;
    qint64 earlyID = 0;
    double earlyTotal = 0;
    bool typedWhileLoading = false;
    // At the query's end, before the event loop runs again.
    QObject::connect(threads.last(), &TDBThread::ended, form.get(), [&] {
        TDataSet* ds = form->MainDS();
        first = {ds->RecordCount(), form->GridMain3->model()->rowCount(), ds->CanFetchMore(), form->LoadingRest(),
                 form->LabRecords->text(), form->LabSumma->text()};
        // Row 2 is among the loaded ones; CanFetchMore() after the typing shows that entering a
        // quantity did not make the rest load first.
        const auto answer = answerWith(7);
        typeInto(form.get(), 2);
        earlyID = ds->FieldByName(QStringLiteral("ID"))->AsLargeInt();
        earlyTotal = 7 * ds->FieldByName(QStringLiteral("PRICE"))->AsFloat();
        typedWhileLoading = ds->CanFetchMore();
    });
    ASSERT_TRUE(PumpUntil([&] { return !form->Opening() && !form->LoadingRest(); }));
    EXPECT_GT(first.rows, 20);
    EXPECT_LT(first.rows, total);
    EXPECT_EQ(first.rows, first.gridRows);
    EXPECT_TRUE(first.more);
    EXPECT_TRUE(first.loading);
    EXPECT_EQ(QString::number(first.rows) + QStringLiteral("…"), first.records);
    // The ordered row itself is not loaded yet at that moment, so this total cannot come from
    // summing the rows at hand.
    EXPECT_EQ(QStringLiteral("Итого: ") + QString::number(lateTotal, 'f', 2), first.summa);   // the restored order whole
    EXPECT_TRUE(typedWhileLoading);

    TDataSet* ds = form->MainDS();
    EXPECT_EQ(total, ds->RecordCount());
    EXPECT_EQ(QString::number(total), form->LabRecords->text());
    EXPECT_EQ(QStringLiteral("Итого: ") + QString::number(lateTotal + earlyTotal, 'f', 2), form->LabSumma->text());
    // Both quantities must sit on their own rows: the one typed during the load and the one
    // restored to a row that came late.
    for (const auto& [id, quantity] : {std::pair{earlyID, 7}, std::pair{lateID, 4}}) {
        ASSERT_TRUE(ds->Locate(QStringLiteral("ID"), id));
        EXPECT_EQ(quantity, ds->FieldByName(QStringLiteral("PREQ_FLD"))->AsLargeInt()) << id;
    }
}

// The list filter while the rest of a large summary still comes: the rows at hand are filtered at
// once, further rows are fetched only while none passes, and the rows that arrive later are
// filtered as they come.
TEST_F(MultiPriceWindowTest, ListFilterDuringTheLoadTakesTheRowsAtHand)
{
    constexpr int Offers = 1500;
    exec(QStringLiteral("execute block (h bigint = ?) as declare i integer = 1; begin while (i <= %1) do begin "
                        "insert into prices_rows(id_prices_headers, name_original, price, price_discount) values "
                        "(:h, 'Товар ' || lpad(:i, 4, '0'), 1 + mod(:i, 50), 1 + mod(:i, 50)); i = i + 1; end end")
             .arg(Offers),
         {header(supplier)});
    auto form = std::make_unique<TMultiPriceUIForm>();
    form->resize(1200, 700);
    form->SetBranchesList({0});
    form->SetServerSearch(false);
    form->OpenMultiPrice(false, false);
    const QList<TDBThread*> threads = TDBThreads::Of(dm.get())->Threads();
    ASSERT_FALSE(threads.isEmpty());
    struct TSeen
    {
        int rows = -1;
        bool more = false;
        QString name, records;
    };
    TSeen atHand, further;
    // At the query's end, before the event loop runs again: the rest is still to come.
    QObject::connect(threads.last(), &TDBThread::ended, form.get(), [&] {
        TDataSet* ds = form->MainDS();
        const auto seen = [&] {
            return TSeen{ds->RecordCount(), ds->CanFetchMore(), ds->FieldByName(QStringLiteral("NAME"))->AsString(),
                         form->LabRecords->text()};
        };
        // One of the loaded names fits. The filter shows it at once and does not fetch the rest,
        // so CanFetchMore() stays true and the label reads 1 with an ellipsis.
        form->EditSubText->setText(QStringLiteral("товар 0005"));
        form->ApplySearch();
        atHand = seen();
        // Names only past the first screen.
        form->EditSubText->setText(QStringLiteral("товар 12"));
        // No loaded name fits, so rows are fetched until one passes: the first is Товар 1200. How
        // many come with it depends on the size of a fetch, hence the check for at least one.
        form->ApplySearch();
        further = seen();
    });
    ASSERT_TRUE(PumpUntil([&] { return !form->Opening() && !form->LoadingRest(); }));
    EXPECT_EQ(1, atHand.rows);
    EXPECT_TRUE(atHand.more);
    EXPECT_EQ(QStringLiteral("Товар 0005"), atHand.name);
    EXPECT_EQ(QStringLiteral("1…"), atHand.records);
    EXPECT_GE(further.rows, 1);
    EXPECT_EQ(QStringLiteral("Товар 1200"), further.name);

    TDataSet* ds = form->MainDS();
    EXPECT_TRUE(ds->Filtered());
    // Товар 1200 to Товар 1299. The rows that came after the search passed through its filter too,
    // without a new call to ApplySearch().
    EXPECT_EQ(100, ds->RecordCount());
    EXPECT_EQ(QStringLiteral("100"), form->LabRecords->text());
    form->EditSubText->clear();
    form->ApplySearch();
    EXPECT_EQ(Offers + 7, ds->RecordCount());
}
