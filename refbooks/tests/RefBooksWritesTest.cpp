// Saves of the books that write more than one statement: when the database refuses the last of
// them, the database stays as it was.
#include "core/Variants.h"
#include "dbkit/IDArrayUnit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7EditGoodsUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementNotifiesUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefGoodsGroupsOps.h"
#include "refbooks/r7RefOrgsUnitDialogs.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "refbooks/tests/RefDMTest.h"
#include "testkit/RefusingTrigger.h"

#include <QComboBox>
#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>

namespace {

class RefBooksWritesTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // Tables that hold IDs of others come before them: GOODS_GROUPS_REF before GOODS and
        // GOODS_GROUPS, INVOICES_PRINT_PACK_ORGS before INVOICES_PRINT_PACK.
        ConnectDM({"GOODS_GROUPS_REF", "GOODS_ATTRIBUTES", "GOODS", "GOODS_GROUPS", "GOODS_GROUPS_CAT",
                   "INVOICES_PRINT_PACK_ORGS", "INVOICES_PRINT_PACK", "TEMP_IDS"});
        // ORGS is not emptied as a whole; only row 10 is replaced, and other organisations stay.
        // By now the print pack links that could point to it are gone.
        exec(QStringLiteral("delete from orgs where id = 10"));
        exec(QStringLiteral("insert into orgs (id, name) values (10, 'Поставщик')"));
        exec(QStringLiteral("insert into goods_groups_cat (id, name) values (1, 'Формы')"));
        exec(QStringLiteral("insert into goods_groups (id, name, id_goods_groups_cat) values (11, 'Таблетки', 1)"));
        exec(QStringLiteral("insert into goods_groups (id, name, id_goods_groups_cat) values (12, 'Мази', 1)"));
        exec(QStringLiteral("insert into goods (id, name, nds) values (1, 'Аспирин', 10)"));
        exec(QStringLiteral("insert into goods (id, name, nds) values (2, 'Бинт', 10)"));
        exec(QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (1, 11)"));
        exec(QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (2, 11)"));
        // The box starts as 'Б-1', so the editor case, which enters "Б-2", has an attribute to
        // change.
        exec(QStringLiteral("insert into goods_attributes (id_goods, id_storage, box) values (1, null, 'Б-1')"));
        exec(QStringLiteral("insert into invoices_print_pack (id, name, invoice_type) values (1, 'Приход', 0)"));
        exec(QStringLiteral("insert into invoices_print_pack (id, name, invoice_type) values (2, 'Расход', 1)"));
        // The organisation starts with a print pack for invoice type 0 and none for type 1.
        exec(QStringLiteral("insert into invoices_print_pack_orgs (id_orgs, invoice_type, id_invoices_print_pack) values (10, 0, 1)"));
        exec(QStringLiteral("delete from NOTIFY_LOGS"));
        for (int id : {1, 2})
            exec(QStringLiteral("insert into NOTIFY_LOGS (ID, NOTIFY_LOG_TYPE, MSG) values (?, 0, 'сообщение')"), {id});
    }
};

TEST_F(RefBooksWritesTest, ARefusedLastStatementLeavesTheDatabaseAsItWas)
{
    // Table, Event and Condition describe the trigger that refuses a write, Tables lists what must
    // stay unchanged, and Action is the save itself. The action runs twice, so it has to build its
    // elements and forms anew on every call.
    struct Case
    {
        const char* Name;
        const char* Table;
        const char* Event;
        const char* Condition;
        QStringList Tables;
        std::function<void()> Action;
    };
    // Conditions such as new.invoice_type = 1 refuse one row and let the others through. For the
    // notifications, new.id = 2 allows the write to row 1, so a save that kept its rows one by one
    // would leave a mark there and show up in the comparison.
    const Case cases[] = {
        // The goods, their groups and their attributes are saved from the editor together.
        {"goods saved with their groups and attributes", "goods_attributes", "insert or update", "1=1",
         {"GOODS", "GOODS_GROUPS_REF", "GOODS_ATTRIBUTES"},
         [&] {
             // Follows the path of a real edit: load the record, fill the form from it, change the
             // form, take the values back and save. Unchecking everything and then checking 12
             // moves goods item 1 out of group 11.
             auto* element = CreateRefElement<Tr7RefElementGoods>(&owner);
             element->SetIDInt(1);
             TEditGoodsForm form;
             element->OnGetValues(&form, false);
             form.EditName->setText(QStringLiteral("Аспирин Кардио"));
             form.GoodsGroupsHelper->SetCheckedAll(TmyCheckType::mctUncheck);
             form.GoodsGroupsHelper->SetChecked(12, Qt::Checked);
             form.EditBox->setText(QStringLiteral("Б-2"));
             element->OnSetValues(&form, false);
             element->Update();
         }},
        // Both kinds of documents get their print pack in one go.
        {"the print packs of both kinds", "invoices_print_pack_orgs", "insert", "new.invoice_type = 1",
         {"INVOICES_PRINT_PACK_ORGS"},
         [&] {
             auto* element = CreateRefElement<tr7RefElementOrgs>(&owner);
             element->SetID(QStringLiteral("10"));
             TOrgsPrintPackForm form(*element);
             form.EditIn->setCurrentIndex(0);
             // The pack is picked by its text, so its place in the list does not matter. findText
             // returns -1 for a text that is not there, which would leave the box with no choice.
             form.EditOut->setCurrentIndex(form.EditOut->findText(QStringLiteral("Расход")));
             form.Save();
         }},
        // The mass change of the groups' goods: every goods item or none.
        {"VAT of the groups' goods", "goods", "update", "new.id = 2", {"GOODS"},
         [&] {
             TIDArray ids;
             ids.Add(1, QStringLiteral("GGCAT1"), {11});
             const QString condition = TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(QStringLiteral("g.id"),
                                                                                           QStringLiteral("g.code"), ids, false);
             TGoodsAttrMassValues values;
             // Nds is the only value filled in. The goods were entered with 10, so 20 is a change
             // the snapshot can show.
             values.Nds = 20;
             EditGoodsAttributesMassRun(dm->FibDB(), values, condition, &ids, {}, nullptr);
         }},
        // "Пометить все как прочитанные": every notification shown, or none.
        {"notifications all marked read", "notify_logs", "update", "new.id = 2", {"NOTIFY_LOGS"},
         [&] { CreateRefElement<tr7RefElementNotifies>(&owner)->SetMarks({QStringLiteral("1"), QStringLiteral("2")},
                                                                        QStringLiteral("REGDT_READ"), true); }},
    };
    // SetUp ran once for the whole loop, so a case starts from what the earlier ones saved. That
    // is why the snapshot is taken anew for each.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList before = TablesSnapshot(db(), c.Tables);
        {
            // Lives only inside these braces: the trigger object must be gone before the action is
            // repeated below.
            const TRefusingTrigger refuse(db(), QString::fromLatin1(c.Table), QString::fromLatin1(c.Event),
                                          QString::fromLatin1(c.Condition));
            // An action that raises nothing yields "(no error)", which fails the check as well.
            // Looking for the trigger's own text makes sure that the save did not stop earlier for
            // some other reason.
            const QString refused = message(c.Action);
            EXPECT_TRUE(refused.contains(TRefusingTrigger::Message())) << refused.toStdString();
        }
        EXPECT_EQ(before, TablesSnapshot(db(), c.Tables));
        // Without the refusal the same action goes through.
        c.Action();
        // Guards the comparison above: an action that writes nothing would pass it without proving
        // anything.
        EXPECT_NE(before, TablesSnapshot(db(), c.Tables));
    }
}

} // namespace
