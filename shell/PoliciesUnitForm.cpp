/*
 * Shows the access keys as a tree of check boxes for one user group and writes changed ticks back
 * as that group's rules. SetID_GROUP drives it: CreateTreePolicies reads the group and its rules,
 * hangs the keys in a tree and sorts it. Each node carries its key, its weight and, if it has a
 * check box, the value it was built with; SaveCurrTreePolicies passes the ticks that differ from
 * that value to SaveGroupPolicy. Group id 0 means no group: the tree stays empty and nothing is
 * saved.
 */
#include "shell/PoliciesUnitForm.h"

#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmCursorUnit.h"
#include "services/NoticeHook.h"
#include "shell/PoliciesUnit.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Data of column 0. EnabledRole is set just for keys with a check box; an invalid value there
// marks a node that saving passes over.
enum Roles { KeyRole = Qt::UserRole, EnabledRole, IndexRole };

// Sorts one level by weight, then by key, and goes down into each child. Of the weights 5, 0 and 0
// the two zeros come first, in key order, and the 5 last.
void sortChildren(QTreeWidgetItem* Parent)
{
    QList<QTreeWidgetItem*> children = Parent->takeChildren();
    std::stable_sort(children.begin(), children.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        const int ia = a->data(0, IndexRole).toInt(), ib = b->data(0, IndexRole).toInt();
        if (ia != ib)
            return ia < ib;
        return a->data(0, KeyRole).toString().compare(b->data(0, KeyRole).toString(), Qt::CaseInsensitive) < 0;
    });
    Parent->addChildren(children);
    for (QTreeWidgetItem* child : children)
        sortChildren(child);
}

} // namespace

TPoliciesForm::TPoliciesForm(TFbDatabase* DB, QWidget* Owner) : QDialog(Owner), FDB(DB)
{
    setObjectName(QStringLiteral("PoliciesForm"));
    setWindowTitle(QStringLiteral("Редактор правил доступа группы пользователей"));
    EditGroup = new QLineEdit(this);
    EditGroup->setObjectName(QStringLiteral("EditGroup"));
    EditGroup->setEnabled(false);
    BtnChooseGroup = new QToolButton(this);
    BtnChooseGroup->setText(QStringLiteral("..."));
    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Описание")});
    Tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Группа пользователей:"), this));
    top->addWidget(EditGroup, 1);
    top->addWidget(BtnChooseGroup);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnSave);
    buttons->addWidget(BtnCancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(Tree, 1);
    main->addLayout(buttons);
    resize(800, 600);

    connect(BtnOk, &QPushButton::clicked, this, &TPoliciesForm::BtnOkClick);
    connect(BtnSave, &QPushButton::clicked, this, &TPoliciesForm::BtnSaveClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnChooseGroup, &QToolButton::clicked, this, &TPoliciesForm::BtnChooseGroupClick);
}

void TPoliciesForm::SetID_GROUP(qint64 Value)
{
    FID_GROUP = Value;
    CreateTreePolicies();
}

void TPoliciesForm::CreateTreePolicies()
{
    TWaitCursor wait;
    Tree->setUpdatesEnabled(false);
    Tree->clear();
    EditGroup->clear();
    // Turns repainting back on at every way out, including the early return for group 0 and an
    // exception from a query.
    struct TRestore
    {
        QTreeWidget* tree;
        ~TRestore() { tree->setUpdatesEnabled(true); }
    } restore{Tree};
    if (FID_GROUP == 0)
        return;
    TFbDatabase* db = RequirePoliciesDatabase(FDB);
    const QVariantList group = FIBQueryValues(
        QStringLiteral("select NAME, ISDISABLED, ADMINS from DB_USERS_GROUPS where ID = :ID_GROUP"),
        {QStringLiteral("ID_GROUP")}, {FID_GROUP}, db);
    if (!group.isEmpty()) {
        EditGroup->setText(group[0].toString());
        if (!VarIsClear(group[1]) && group[1].toLongLong() != 0)
            ShowNotice(QStringLiteral("Группа отключена. Созданные правила не будут использованы"), QStringLiteral(" "), -1,
                       nkInformation);
        if (!VarIsClear(group[2]) && group[2].toLongLong() != 0)
            ShowNotice(QStringLiteral("Группа имеет права администраторов. Созданные правила не будут использованы"),
                       QStringLiteral(" "), -1, nkInformation);
    }
    QHash<QString, bool> rules;
    const QVariant t = FIBQueryValues2D(QStringLiteral("select NAME, ENABLED from db_policies "
                                                       "where id_db_users_groups = :id_db_users_groups order by name"),
                                        {QStringLiteral("id_db_users_groups")}, {FID_GROUP}, db);
    const QVariantList f = t.toList();
    // The result is indexed by column, then by row, so the row count is the length of column 0.
    // Names are put in upper case to match the catalogue's keys, and an empty ENABLED counts as
    // granted.
    for (int r = 0; !f.isEmpty() && r < f[0].toList().size(); ++r)
        rules.insert(f[0].toList()[r].toString().toUpper(),
                     VarIsClear(f[1].toList()[r]) || f[1].toList()[r].toLongLong() != 0);

    QTreeWidgetItem* last = nullptr;
    for (const TAccessRight& right : AccessRightsCatalogue()) {
        // The catalogue comes in key order, so a prefix of this key is the last node or one of its
        // ancestors. With OPER, OPER:IN_INVOICES and OPER:IN_INVOICES:EDIT placed, OPER:OUT climbs
        // past the last two and lands under OPER. A key with no prefix in that chain becomes a top
        // node.
        QTreeWidgetItem* parent = last;
        while (parent && !right.Name.startsWith(parent->data(0, KeyRole).toString()))
            parent = parent->parent();
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(Tree);
        node->setText(0, right.MSG);
        node->setText(1, right.HINT);
        node->setData(0, KeyRole, right.Name);
        node->setData(0, IndexRole, right.IndexValue);
        if (right.Checking) {
            const auto rule = rules.constFind(right.Name);
            // A stored rule wins over the default: a default of true with a stored ENABLED of 0
            // gives an empty box. The value is remembered in EnabledRole as well, so a key without
            // a rule gets none until its tick is changed.
            const bool enabled = rule != rules.constEnd() ? *rule : right.DefaultValue;
            node->setData(0, EnabledRole, enabled);
            node->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
        }
        last = node;
    }
    sortChildren(Tree->invisibleRootItem());
    // Expanding comes after sorting, because items taken out of the tree lose their expanded
    // state.
    Tree->expandAll();
}

// Each changed tick is written in a transaction of its own: if one write throws, the earlier ones
// stay saved and the later ones are not tried.
void TPoliciesForm::SaveCurrTreePolicies()
{
    if (FID_GROUP == 0) {
        ShowNotice(QStringLiteral("Не указана группа пользователей"), QStringLiteral(" "), -1, nkWarning);
        return;
    }
    TWaitCursor wait;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        const QVariant remembered = (*it)->data(0, EnabledRole);
        if (!remembered.isValid())
            continue;
        const bool ticked = (*it)->checkState(0) == Qt::Checked;
        if (ticked != remembered.toBool())
            SaveGroupPolicy(FDB, (*it)->data(0, KeyRole).toString(), ticked, FID_GROUP);
    }
}

void TPoliciesForm::BtnOkClick()
{
    SaveCurrTreePolicies();
    accept();
}

void TPoliciesForm::BtnSaveClick()
{
    SaveCurrTreePolicies();
    ShowNotice(QStringLiteral("Настройки сохранены"));
}

void TPoliciesForm::BtnChooseGroupClick()
{
    // The chooser works on a copy, so a cancelled choice leaves the group and its tree alone.
    qint64 group = FID_GROUP;
    if (ChooseUserGroup(FDB, this, false, group))
        SetID_GROUP(group);
}

// The nodes hold normalised keys, so Key is normalised first and may come in any case or with
// blanks around the colons.
QTreeWidgetItem* TPoliciesForm::FindNode(const QString& Key) const
{
    const QString name = NormalizeAccessKey(Key);
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        if ((*it)->data(0, KeyRole).toString() == name)
            return *it;
    return nullptr;
}

// A node without a check box gives enabled = false, because its EnabledRole is unset.
TTreeRec TPoliciesForm::NodeRec(const QTreeWidgetItem* Node)
{
    TTreeRec r;
    r.Key = Node->data(0, KeyRole).toString();
    r.Caption = Node->text(0);
    r.Hint = Node->text(1);
    r.enabled = Node->data(0, EnabledRole).toBool();
    r.IndexValue = Node->data(0, IndexRole).toInt();
    return r;
}

int ShowPoliciesForm(TFbDatabase* DB, qint64 GroupID)
{
    TPoliciesForm form(DB);
    form.SetID_GROUP(GroupID);
    return ShowModal(&form);
}

bool ChooseUserGroup(TFbDatabase* DB, QWidget* Owner, bool ByUser, qint64& GroupID)
{
    // A registered chooser takes over completely; DB is then not used.
    if (IUserGroupChooser* chooser = Registered<IUserGroupChooser>())
        return chooser->ChooseUserGroup(Owner, ByUser, GroupID);
    TFbDatabase* db = RequirePoliciesDatabase(DB);
    // Both queries give a name first and a group id second, so the code below serves either list.
    const QVariant t = FIBQueryValues2D(
        ByUser ? QStringLiteral("select NAME, ID_DB_USERS_GROUPS from DB_USERS where ISDISABLED = 0 order by NAME")
               : QStringLiteral("select NAME, ID from DB_USERS_GROUPS order by NAME"),
        QVariantList(), db);
    QDialog dlg(Owner);
    dlg.setObjectName(QStringLiteral("ChooseUserGroup"));
    dlg.setWindowTitle(ByUser ? QStringLiteral("Пользователи") : QStringLiteral("Группы пользователей"));
    auto* list = new QListWidget(&dlg);
    list->setObjectName(QStringLiteral("List"));
    const QVariantList f = t.toList();
    for (int r = 0; !f.isEmpty() && r < f[0].toList().size(); ++r) {
        auto* item = new QListWidgetItem(f[0].toList()[r].toString(), list);
        const QVariant id = f[1].toList()[r];
        item->setData(Qt::UserRole, VarIsClear(id) ? qint64(0) : id.toLongLong());
        // Several users can share one group, so GroupID does not point to a single user and the
        // list of users gets no preselection.
        if (item->data(Qt::UserRole).toLongLong() == GroupID && !ByUser)
            list->setCurrentItem(item);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // GroupID is written only past this test, so the caller's value survives a cancel or an OK
    // with nothing selected.
    if (ShowModal(&dlg) != QDialog::Accepted || !list->currentItem())
        return false;
    GroupID = list->currentItem()->data(Qt::UserRole).toLongLong();
    return true;
}
