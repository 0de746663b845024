/*
 * Drives the goods-group windows as a user would, with a real database behind them and scripted
 * answers to the modal dialogs they open. A test queues its answers first, then calls the action;
 * the answerer installed by the fixture hands them out in turn, and the test checks how many were
 * used, which notices appeared and what was stored. The covered paths are choosing a category,
 * duplicating a mark-up row over storages, changing goods attributes in bulk, and saving and
 * restoring mark-up values.
 */
#include "core/ScopedValue.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/R7RefElementGoodsGroupsUnit.h"
#include "refbooks/r7EditGoodsAttrUnit.h"
#include "refbooks/r7EditGoodsGroupsUnit.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7RefGoodsGroupsUnit.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Member order matters here: the temporary folder must exist before its path is used for the
// application's file name, and the answerer, which captures this object and reads the queue, is
// declared last so that it is destroyed before the queue.
class GoodsGroupsFormTest : public RefDMTest
{
protected:
    // The two groups stand for the two kinds: group 1 belongs to category 7 and has no code, while
    // group 2 has code 05 and no category. The tests rely on these ids and on storages 10 to 12.
    void SetUp() override
    {
        ConnectDM({"GOODS_GROUPS_ATTRIBS", "GOODS_GROUPS_REF", "GOODS_ATTRIBUTES", "GOODS", "GOODS_GROUPS",
                   "GOODS_GROUPS_CAT", "ORGS"});
        exec(QStringLiteral("insert into goods_groups_cat (id, name) values (7, 'Аптечные')"));
        exec(QStringLiteral("insert into goods_groups (id, name, id_goods_groups_cat, isdisabled) values (1, 'Анальгетики', 7, 0)"));
        exec(QStringLiteral("insert into goods_groups (id, name, code, isdisabled) values (2, 'Код 05', '05', 0)"));
        for (const auto& [id, name] : {std::pair{10, "Склад 1"}, {11, "Склад 2"}, {12, "Склад 3"}})
            exec(QStringLiteral("insert into orgs (id, name, is_storage, isdisabled) values (?, ?, 1, 0)"),
                 {id, QString::fromUtf8(name)});
    }
    void TearDown() override
    {
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    // A notice with that message is on screen.
    static bool shown(const QString& Message)
    {
        // The separator is part of the comparison, so the whole message has to match and not
        // merely the tail of a longer one.
        for (const QString& n : notices())
            if (n.endsWith(u'|' + Message))
                return true;
        // Listing the notices that did appear makes a failed check readable, since the caller's
        // own assertion would say no more than false.
        ADD_FAILURE() << "no notice " << Message.toStdString() << " among " << notices().join(u'\n').toStdString();
        return false;
    }
    // Moves the table's cursor and leaves it at the end, so a caller that needs a current record
    // must find it again. The texts are sorted, which means the table's own order is not checked.
    static QStringList column(TDataSet* Table, const char* Name)
    {
        QStringList texts;
        for (Table->First(); !Table->Eof(); Table->Next())
            texts << Table->FieldByName(QString::fromLatin1(Name))->AsString();
        texts.sort();
        return texts;
    }
    // Resetting the counter together with the list makes the next dialog take the first new
    // answer; without it, a second call in one test would start in the middle of the queue.
    void answer(const QList<std::function<bool(QDialog*)>>& Answers)
    {
        answers = Answers;
        asked = 0;
    }

    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    QList<std::function<bool(QDialog*)>> answers;
    int asked = 0;
    const TScopedSetting<TModalAnswerer> modal{SetModalAnswerer, [this](QDialog* d) {
                                                   // A dialog beyond the queue fails the test and is
                                                   // rejected at once, so code that keeps asking gets a
                                                   // refusal instead of waiting for a user.
                                                   if (asked >= answers.size()) {
                                                       ADD_FAILURE() << "an unexpected dialog " << d->metaObject()->className();
                                                       return int(QDialog::Rejected);
                                                   }
                                                   // The counter moves on before the answer runs, so a
                                                   // dialog opened from inside an answer would take the
                                                   // next one.
                                                   return answers[asked++](d) ? int(QDialog::Accepted)
                                                                              : int(QDialog::Rejected);
                                               }};
};

TEST_F(GoodsGroupsFormTest, TheCategoryChoosesTheGroupsListed)
{
    std::unique_ptr<tR7RefGoodsGroupsForm> list(CreateRefForm<tR7RefGoodsGroupsForm>());
    ASSERT_TRUE(list->EditGoodsGroupsCat);
    // The two entries are category 7 and the built-in entry for groups that go by code, which
    // comes first and has the id 0.
    EXPECT_EQ(list->EditGoodsGroupsCat->count(), 2);
    EXPECT_EQ(list->EditGoodsGroupsCat->itemText(0), QStringLiteral("Группы на символьных кодах"));
    list->Open();
    EXPECT_EQ(column(list->Table(), "NAME"), QStringList{QStringLiteral("Код 05")});
    list->EditGoodsGroupsCat->setCurrentIndex(1);
    list->Open();
    EXPECT_EQ(column(list->Table(), "NAME"), QStringList{QStringLiteral("Анальгетики")});
    // The filter string holds the search text on its first line, empty here, and the category id
    // on its second. Reading back a string with 0 there must switch from category 7 to the code
    // groups.
    EXPECT_EQ(list->GetFilterString(), QStringLiteral("\r\n7\r\n"));
    list->SetFilterString(QStringLiteral("Код\r\n0\r\n"));
    EXPECT_EQ(list->CurrentCat(), 0);
    // The first window is destroyed before the second is created, so the second can take the
    // category from nothing but what was remembered.
    list.reset();
    // The choice is remembered for the next window.
    std::unique_ptr<tR7RefGoodsGroupsForm> again(CreateRefForm<tR7RefGoodsGroupsForm>());
    EXPECT_EQ(again->CurrentCat(), 0);
}

TEST_F(GoodsGroupsFormTest, DuplicateAsksForStoragesUntilOneIsTicked)
{
    exec(QStringLiteral("insert into goods_groups_attribs (id, id_goods_groups, id_storage, price_percent, max_price) "
                        "values (100, 2, 10, 25, 0)"));
    std::unique_ptr<tR7RefGoodsGroupsForm> list(CreateRefForm<tR7RefGoodsGroupsForm>());
    list->show();
    list->Open();
    list->FindRec(QStringLiteral("2"));
    list->OpenDetail(QString());
    ASSERT_EQ(list->TableDetail()->RecordCount(), 1);
    // Focus decides whether a detail row counts as selected: with the main grid focused, the
    // action must refuse even though the detail table has a current row.
    list->Grid->setFocus();
    QApplication::processEvents();
    list->ActionDuplicateExecute();
    EXPECT_TRUE(shown(QStringLiteral("Выделите строку в таблице детализации, которую требуется продублировать")));
    // Clears the refusal, so that the later checks see the notices of the second attempt alone.
    CloseHints();

    list->GridDetail->setFocus();
    QApplication::processEvents();
    if (list->focusWidget() != list->GridDetail)
        GTEST_SKIP() << "no keyboard focus on this platform";
    // Accepting with nothing ticked must bring a notice and the same question again, so two
    // dialogs are expected for one action.
    answer({[](QDialog*) { return true; },  // nothing ticked
            [](QDialog* d) {
                auto* f = qobject_cast<TGetStorageListForm*>(d);
                f->StoragesHelper->SetChecked(11, Qt::Checked);
                f->StoragesHelper->SetChecked(12, Qt::Checked);
                return true;
            }});
    list->ActionDuplicateExecute();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(shown(QStringLiteral("Не выбрано ни одного склада")));
    EXPECT_TRUE(shown(QStringLiteral("Процедура завершена")));
    // Storage 10 keeps its 25 percent and both ticked storages receive a copy, giving three rows.
    EXPECT_EQ(value(QStringLiteral("select list(id_storage || ':' || cast(price_percent as numeric(9,2))) from (select * from "
                                   "goods_groups_attribs order by id_storage)"))
                  .toString(),
              QStringLiteral("10:25.00,11:25.00,12:25.00"));
}

TEST_F(GoodsGroupsFormTest, MassChangeAsksAgainWithoutValues)
{
    // The goods item has no link to the group; it belongs to group 2 because its code 05001 begins
    // with the group's code 05.
    exec(QStringLiteral("insert into goods (id, name, code) values (1, 'Товар', '05001')"));
    exec(QStringLiteral("insert into goods_attributes (id_goods, id_storage, isrequired) values (1, null, 0)"));
    answer({[](QDialog*) { return true; },  // no values
            [](QDialog* d) {
                auto* f = qobject_cast<TEditGoodsAttrForm*>(d);
                // The third choice in the list stands for a required item and is stored as 1,
                // which differs from the 0 inserted above, so one row really changes.
                f->EditIsRequired->setCurrentIndex(2);
                return true;
            }});
    EditGoodsAttributesMass(2, 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(value(QStringLiteral("select isrequired from goods_attributes where id_goods = 1")).toInt(), 1);
    EXPECT_TRUE(shown(QStringLiteral("Вы не указали ни одного параметра, который нужно выставить")));
    EXPECT_TRUE(shown(QStringLiteral("Операция изменения данных завершена. Найдено 1 позиций, изменено 1 позиций.")));
}

TEST_F(GoodsGroupsFormTest, MarkupRowsAreSavedAndTheLastValuesRestored)
{
    auto* e = CreateRefElement<Tr7RefElementGoodsGroups>(&owner);
    e->SetIDInt(2);
    {
        Tr7EditGoodsGroupsAttribForm form;
        // The calls follow the order of a real edit: clear the detail values, fill the form from
        // them, let the user type, read the form back, then insert. Reading the form back must
        // come before the insert, or the typed values would not reach the row.
        e->ClearValuesDetail();
        e->OnGetValuesDetail(&form, true);
        form.StorageElement()->SetIDInt(11);
        form.EditMaxPrice->setText(QStringLiteral("150"));
        // A comma is accepted as the decimal sign: 25,5 is stored as 25.50 and comes back in the
        // restored form as 25.5.
        form.EditPerc->setText(QStringLiteral("25,5"));
        form.EditPercDisc->setText(QStringLiteral("2"));
        e->OnSetValuesDetail(&form, true);
        e->InsertDetail();
        form.done(QDialog::Accepted);
    }
    // The second percentage was left blank and must be stored as null, not as zero; the query
    // turns the null into a word because joining a null would make the whole text null.
    EXPECT_EQ(value(QStringLiteral("select id_goods_groups || ':' || id_storage || ':' || cast(price_percent as numeric(9,2)) || "
                                   "':' || coalesce(cast(price_percent1 as varchar(30)), 'null') || ':' || max_price from goods_groups_attribs"))
                  .toString(),
              QStringLiteral("2:11:25.50:null:150.0000"));
    // A fresh form starts without the earlier widgets, so the values it shows after the button is
    // pressed must have been kept outside the first form.
    Tr7EditGoodsGroupsAttribForm form;
    form.BtnRestoreStoragesClick();
    EXPECT_EQ(form.StorageElement()->IDInt(), 11);
    EXPECT_EQ(form.EditStorage->text(), QStringLiteral("Склад 2"));
    EXPECT_EQ(form.EditMaxPrice->text(), QStringLiteral("150"));
    EXPECT_EQ(form.EditPerc->text(), QStringLiteral("25.5"));
    EXPECT_EQ(form.EditPercDisc->text(), QStringLiteral("2"));
    EXPECT_TRUE(form.EditPerc1->text().isEmpty());
}

} // namespace
