#include "shell/PoliciesUnitForm.h"

#include "gui/Forms.h"
#include "shell/PoliciesUnit.h"
#include "shell/tests/LoginFixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class PoliciesFormTest : public LoginTest
{
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        addGroup(2, QStringLiteral("Кассиры"));
        addGroup(3, QStringLiteral("Уволенные"), true, true);
        addRule(QStringLiteral("REF"), 2, false);
        addRule(QStringLiteral("OPER:CASH_INVOICES"), 3, true);
    }

    QString ruleOf(const QString& key, qint64 group)
    {
        return FIBQueryValue(QStringLiteral("select ENABLED from DB_POLICIES where NAME = ? and ID_DB_USERS_GROUPS = ?"),
                             {key, group}, &db())
            .toString();
    }

    NoticeRecorder m_notices;
};

QString parentKey(TPoliciesForm& form, const char* key)
{
    QTreeWidgetItem* node = form.FindNode(QString::fromUtf8(key));
    return node && node->parent() ? TPoliciesForm::NodeRec(node->parent()).Key : QString();
}

} // namespace

TEST_F(PoliciesFormTest, TheTreeShowsTheCatalogueWithTheGroupsRules)
{
    TPoliciesForm form(&db());
    form.SetID_GROUP(2);
    EXPECT_EQ(QStringLiteral("Кассиры"), form.EditGroup->text());
    EXPECT_TRUE(m_notices.texts.isEmpty());
    // The first areas by weight, then keys without regard to case.
    EXPECT_EQ(QStringLiteral("OPER"), TPoliciesForm::NodeRec(form.Tree->topLevelItem(0)).Key);
    EXPECT_EQ(QStringLiteral("JOURNAL"), TPoliciesForm::NodeRec(form.Tree->topLevelItem(1)).Key);
    // A plain text prefix makes the parent.
    EXPECT_EQ(QStringLiteral("MONEYS:PAY"), parentKey(form, "MONEYS:PAYSUMM"));
    EXPECT_EQ(QStringLiteral("OPER:OUT_INVOICES:PRINT"), parentKey(form, "OPER:OUT_INVOICES:PRINTCASH"));
    EXPECT_EQ(QStringLiteral("REF:ORGS:EDIT"), parentKey(form, "REF:ORGS:EDIT:TELEPHONE"));
    EXPECT_EQ(Qt::Unchecked, form.FindNode(QStringLiteral("REF"))->checkState(0));
    EXPECT_EQ(Qt::Checked, form.FindNode(QStringLiteral("REF:ORGS"))->checkState(0));
    EXPECT_EQ(Qt::Unchecked, form.FindNode(QStringLiteral("УСТАНОВКИ:PARAMSPROG"))->checkState(0));
    EXPECT_FALSE(form.FindNode(QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ"))->data(0, Qt::CheckStateRole).isValid());
    EXPECT_EQ(QStringLiteral("Стандартные меню, доступные для каждой таблицы"),
              form.FindNode(QStringLiteral("УСТАНОВКИ:ТАБЛИЦЫ"))->text(1));

    form.SetID_GROUP(3);
    EXPECT_EQ((QStringList{QStringLiteral(" |Группа отключена. Созданные правила не будут использованы"),
                           QStringLiteral(" |Группа имеет права администраторов. Созданные правила не будут использованы")}),
              m_notices.texts);
    EXPECT_EQ(Qt::Checked, form.FindNode(QStringLiteral("OPER:CASH_INVOICES"))->checkState(0));
}

TEST_F(PoliciesFormTest, SavingWritesTheChangedBoxesOfTheGroup)
{
    TPoliciesForm form(&db());
    form.show();
    form.SetID_GROUP(2);
    form.FindNode(QStringLiteral("OPER:CASH_INVOICES"))->setCheckState(0, Qt::Unchecked);
    form.FindNode(QStringLiteral("REF"))->setCheckState(0, Qt::Checked);
    QTest::mouseClick(form.BtnSave, Qt::LeftButton);
    EXPECT_EQ(QStringList{QStringLiteral(" |Настройки сохранены")}, m_notices.texts);
    EXPECT_EQ(QStringLiteral("0"), ruleOf(QStringLiteral("OPER:CASH_INVOICES"), 2));
    EXPECT_EQ(QStringLiteral("1"), ruleOf(QStringLiteral("REF"), 2));
    EXPECT_EQ(QStringLiteral("1"), ruleOf(QStringLiteral("OPER:CASH_INVOICES"), 3));
    EXPECT_EQ(QVariant(2), FIBQueryValue(QStringLiteral("select count(*) from DB_POLICIES where ID_DB_USERS_GROUPS = 2"),
                                         QVariantList(), &db()));
    EXPECT_FALSE(CheckGroupAccess(QStringLiteral("OPER:CASH_INVOICES:CAN_KREDIT"), 2));
    EXPECT_TRUE(CheckGroupAccess(QStringLiteral("REF:ORGS"), 2));

    // Without a group nothing is written.
    form.SetID_GROUP(0);
    m_notices.clear();
    form.SaveCurrTreePolicies();
    EXPECT_EQ(QStringList{QStringLiteral(" |Не указана группа пользователей")}, m_notices.texts);
}

TEST_F(PoliciesFormTest, TheGroupIsChosenFromAList)
{
    const TScopedSetting<TModalAnswerer> answers(SetModalAnswerer, [](QDialog* d) {
        auto* list = d->findChild<QListWidget*>(QStringLiteral("List"));
        if (!list)
            return int(QDialog::Rejected);
        const auto found = list->findItems(QStringLiteral("Кассиры"), Qt::MatchExactly);
        if (found.isEmpty())
            return int(QDialog::Rejected);
        list->setCurrentItem(found.first());
        return int(QDialog::Accepted);
    });
    TPoliciesForm form(&db());
    form.show();
    QTest::mouseClick(form.BtnChooseGroup, Qt::LeftButton);
    EXPECT_EQ(2, form.GetID_GROUP());
    EXPECT_EQ(QStringLiteral("Кассиры"), form.EditGroup->text());
    ASSERT_NE(nullptr, form.FindNode(QStringLiteral("REF")));

    addUser(5, QStringLiteral("Кассиры"), QStringLiteral("x"), 3);
    qint64 group = 0;
    EXPECT_TRUE(ChooseUserGroup(&db(), nullptr, true, group));
    EXPECT_EQ(3, group);
}
