/*
 * Edits the user menu as a tree. LoadVariant reads one of the stored sources into nodes, the
 * actions change the nodes and set FChanged, and Save turns the tree back into items, stores them
 * and has the main menu rebuilt. The nodes are the sole copy of the entries while editing: their
 * fields sit in item data roles and the nesting is the tree's own. FLoaded remembers which source
 * the tree came from, so Save writes there even after the combo box has moved on.
 */
#include "scripting/forms/EditUsrMenuUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/ToolBars.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "shell/MainOstPriceUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

namespace {

// The raw fields are kept apart from the column texts, because a separator's shown text differs
// from its stored name.
enum TNodeRole { NameRole = Qt::UserRole, ScriptRole, ProcRole, GroupsRole, FreeRole };

// Copies the node's own fields without its children; nodeItems adds those.
TUsrMenuItem nodeItem(const QTreeWidgetItem* node)
{
    TUsrMenuItem item;
    item.Name = node->data(0, NameRole).toString();
    item.Script = node->data(0, ScriptRole).toString();
    item.Proc = node->data(0, ProcRole).toString();
    item.AccessGroups = node->data(0, GroupsRole).toString();
    item.FreeScript = node->data(0, FreeRole).toBool();
    return item;
}

void setNodeItem(QTreeWidgetItem* node, const TUsrMenuItem& item)
{
    node->setData(0, NameRole, item.Name);
    node->setData(0, ScriptRole, item.Script);
    node->setData(0, ProcRole, item.Proc);
    node->setData(0, GroupsRole, item.AccessGroups);
    node->setData(0, FreeRole, item.FreeScript);
    // A separator shows a readable label while NameRole keeps "-", so saving writes back the
    // original name. Children are not touched.
    node->setText(0, item.Name == u"-" ? QStringLiteral("[Разделитель]") : item.Name);
    node->setText(1, item.Script);
    node->setText(2, item.Proc);
    node->setText(3, item.AccessGroups);
}

TUsrMenuItems nodeItems(const QTreeWidgetItem* parent)
{
    // Recurses depth first and keeps the order of siblings, so the tree's order becomes the order
    // of the stored items. A node without children gets an empty list.
    TUsrMenuItems items;
    for (int i = 0; i < parent->childCount(); ++i) {
        TUsrMenuItem item = nodeItem(parent->child(i));
        item.Items = nodeItems(parent->child(i));
        items.append(item);
    }
    return items;
}

// The node's parent, the tree's invisible root for a top node.
QTreeWidgetItem* parentOf(QTreeWidgetItem* node)
{
    // parent() is null for a top node, so this lets the move actions treat top and nested nodes
    // alike.
    return node->parent() ? node->parent() : node->treeWidget()->invisibleRootItem();
}

} // namespace

// ---- The entry dialog

TEditUSRMenuItemForm::TEditUSRMenuItemForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("EditUSRMenuItemForm"));
    setWindowTitle(QStringLiteral("Пользовательское меню"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    EditName = new QLineEdit(this);
    EditName->setToolTip(QStringLiteral("Название пункта меню; '-' - разделитель"));
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(EditName, 1);
    nameRow->addWidget(new QLabel(QStringLiteral("'-' - разделитель"), this));
    form->addRow(QStringLiteral("Название"), nameRow);

    EditScript = new QLineEdit(this);
    EditScript->setToolTip(QStringLiteral("Файл скрипта, программы или отчета (отчет без каталога, имя варианта "
                                          "отчета можно указать в квадратных скобках)"));
    BtnScript = new QPushButton(QStringLiteral("..."), this);
    auto* scriptRow = new QHBoxLayout;
    scriptRow->addWidget(EditScript, 1);
    scriptRow->addWidget(BtnScript);
    form->addRow(QStringLiteral("Скрипт, отчет или программа"), scriptRow);
    connect(BtnScript, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("Скрипты FastScript(pas,cpp,vb,jv) (*.pas *.cpp *.vb *.jv)"),
                               QStringLiteral("Исполняемые файлы (com,exe,bat,js,vbs) (*.com *.exe *.bat *.js *.vbs)"),
                               QStringLiteral("Отчеты (fr3,frf,qrsa,xls) (*.fr3 *.frf *.qrsa *.xls)"),
                               QStringLiteral("Все файлы (*.*) (*)")});
        dialog.selectFile(EditScript->text());
        // Cancelling leaves the typed text as it was. An accepted choice replaces the whole text,
        // including a variant name in brackets.
        if (ShowModal(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            EditScript->setText(dialog.selectedFiles().constFirst());
    });

    EditProc = new QLineEdit(this);
    EditProc->setToolTip(QStringLiteral("Имя процедуры скрипта, параметры программы или режим отчета (1 или print, "
                                        "2 или preview, 3 или design или edit, 0 или пусто - диалог, 5 или export)"));
    form->addRow(QStringLiteral("Процедура, параметры или режим отчета"), EditProc);

    EditGroups = new QLineEdit(this);
    EditGroups->setToolTip(QStringLiteral("Коды групп пользователей через запятую или точку с запятой; пусто - для всех"));
    form->addRow(QStringLiteral("Группы пользователей с доступом"), EditGroups);

    CheckFreeScript = new QCheckBox(QStringLiteral("Освобождать объекты после отработки скрипта"), this);
    // The default for a new entry; SetItem overrides it when an existing one is edited.
    CheckFreeScript->setChecked(true);
    layout->addWidget(CheckFreeScript);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnAccept = new QPushButton(QStringLiteral("Принять"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnAccept->setDefault(true);
    buttons->addWidget(BtnAccept);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnAccept, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the width and keeps the current height.
    resize(560, height());
}

void TEditUSRMenuItemForm::SetItem(const TUsrMenuItem& Item)
{
    EditName->setText(Item.Name);
    EditScript->setText(Item.Script);
    EditProc->setText(Item.Proc);
    EditGroups->setText(Item.AccessGroups);
    CheckFreeScript->setChecked(Item.FreeScript);
}

void TEditUSRMenuItemForm::GetItem(TUsrMenuItem& Item) const
{
    // An empty name is stored as "-", so accepting a blank dialog makes a separator. Item.Items
    // isn't written, so sub-entries held by the caller's item remain.
    Item.Name = EditName->text().isEmpty() ? QStringLiteral("-") : EditName->text();
    Item.Script = EditScript->text();
    Item.Proc = EditProc->text();
    Item.AccessGroups = EditGroups->text();
    Item.FreeScript = CheckFreeScript->isChecked();
}

// ---- The editor

TEditUsrMenuForm::TEditUsrMenuForm(QMenuBar* MainMenu, QAction* Anchor, bool InsertBefore, QWidget* Owner)
    : TForm(Owner), FMainMenu(MainMenu), FAnchor(Anchor), FInsertBefore(InsertBefore)
{
    setObjectName(QStringLiteral("EditUsrMenuForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("Пользовательское меню"));
    // Has to come before the code below, which fills VariantBox and loads into Tree.
    BuildControls();
    resize(760, 460);
    FormSaver = new TkmFormSaver(this);
    FormSaver->setObjectName(QStringLiteral("kmFormSaver1"));
    OnCloseQuery = [this](QObject*, bool& CanClose) { FormCloseQuery(CanClose); };

    // A position in VariantBox is used directly as an index into FVariants, so the captions must
    // stay in the order of UsrMenuSources.
    const QList<TUsrMenuSource> sources = UsrMenuSources();
    if (GetDBFilesInterface()) {
        FVariants = sources;
        VariantBox->addItems({QStringLiteral("Основное в файле"), QStringLiteral("Дополнительное в файле"),
                              QStringLiteral("Основное в базе"), QStringLiteral("Дополнительное в базе")});
        // With a database the main menu stored there, index 2, is opened first.
        VariantBox->setCurrentIndex(2);
    } else {
        // Without a database just the first two sources, the file ones, are offered, so the
        // indexes 0 and 1 still fit.
        FVariants = sources.mid(0, 2);
        VariantBox->addItems({QStringLiteral("Основное"), QStringLiteral("Дополнительное")});
        VariantBox->setCurrentIndex(0);
    }
    LoadVariant(VariantBox->currentIndex());
    // Connected after the first load; otherwise filling the box and setting its index would
    // already run VariantChanged.
    connect(VariantBox, &QComboBox::currentIndexChanged, this, [this](int i) { VariantChanged(i); });
}

void TEditUsrMenuForm::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QWidget(this);
    auto* topRow = new QHBoxLayout(top);
    topRow->addWidget(new QLabel(QStringLiteral("вариант меню"), top));
    VariantBox = new QComboBox(top);
    VariantBox->setObjectName(QStringLiteral("VariantBox"));
    topRow->addWidget(VariantBox);
    topRow->addStretch(1);
    layout->addWidget(top);
    ToolBar1 = new TToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    layout->addWidget(ToolBar1);

    // Wraps each handler so that a std::exception is shown to the user instead of passing through
    // Qt's signal delivery. The handler is captured by value, since the action outlives this call.
    auto makeAction = [this](const char* name, const QString& caption, QStyle::StandardPixmap icon,
                             std::function<void()> handler) {
        auto* a = new QAction(style()->standardIcon(icon), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] {
            try {
                handler();
            } catch (const std::exception& e) {
                ApplicationHandleException(this, e);
            }
        });
        return a;
    };
    ActionAdd = makeAction("ActionAdd", QStringLiteral("Добавить"), QStyle::SP_FileDialogNewFolder, [this] { ActionAddExecute(); });
    ActionEdit = makeAction("ActionEdit", QStringLiteral("Изменить"), QStyle::SP_FileDialogDetailedView,
                            [this] { ActionEditExecute(); });
    ActionDelete = makeAction("ActionDelete", QStringLiteral("Удалить"), QStyle::SP_TrashIcon, [this] { ActionDeleteExecute(); });
    ActionUp = makeAction("ActionUp", QStringLiteral("Выше"), QStyle::SP_ArrowUp, [this] { ActionUpExecute(); });
    ActionDown = makeAction("ActionDown", QStringLiteral("Ниже"), QStyle::SP_ArrowDown, [this] { ActionDownExecute(); });
    ActionIn = makeAction("ActionIn", QStringLiteral("Вложить"), QStyle::SP_ArrowRight, [this] { ActionInExecute(); });
    ActionOut = makeAction("ActionOut", QStringLiteral("Выложить"), QStyle::SP_ArrowLeft, [this] { ActionOutExecute(); });
    ActionSave = makeAction("ActionSave", QStringLiteral("Сохранить"), QStyle::SP_DialogSaveButton, [this] { Save(); });
    // The toolbar and the context menu share these actions, so both run the same handlers.
    const QList<QAction*> all = {ActionAdd, ActionEdit, ActionDelete, ActionUp, ActionDown, ActionIn, ActionOut, ActionSave};
    for (QAction* a : all)
        ToolBar1->addAction(a);

    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setColumnCount(4);
    Tree->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Скрипт"), QStringLiteral("Процедура"),
                           QStringLiteral("Доступ (группы)")});
    Tree->setColumnWidth(0, 220);
    Tree->setColumnWidth(1, 260);
    Tree->setColumnWidth(2, 120);
    layout->addWidget(Tree, 1);
    PopupMenu = new QMenu(this);
    PopupMenu->addActions(all);
    // This merely marks the entry as the default in the menu; the double click is wired separately
    // below.
    PopupMenu->setDefaultAction(ActionEdit);
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as the tree, the position arrives in viewport coordinates, hence the
    // mapping through viewport().
    connect(Tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu->popup(Tree->viewport()->mapToGlobal(p)); });
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] { ActionEdit->trigger(); });
}

QTreeWidgetItem* TEditUsrMenuForm::AddNode(QTreeWidgetItem* Parent, const TUsrMenuItem& Item)
{
    // Appends the entry as the last child of Parent, or at top level when Parent is null, then
    // adds its sub-entries under it recursively. The returned node is the one for Item itself,
    // which ActionAddExecute selects.
    auto* node = new QTreeWidgetItem;
    setNodeItem(node, Item);
    (Parent ? Parent : Tree->invisibleRootItem())->addChild(node);
    for (const TUsrMenuItem& sub : Item.Items)
        AddNode(node, sub);
    return node;
}

void TEditUsrMenuForm::SelectNode(QTreeWidgetItem* Node)
{
    // A null Node clears the current item, and there is then nothing to scroll to.
    Tree->setCurrentItem(Node);
    if (Node)
        Tree->scrollToItem(Node);
}

void TEditUsrMenuForm::SetChanged()
{
    // Save and LoadVariant clear this flag; VariantChanged and FormCloseQuery ask about saving
    // while it is set.
    FChanged = true;
}

void TEditUsrMenuForm::LoadVariant(int Index)
{
    // The old nodes go first, so that entries of two sources don't mix. An index outside the list,
    // such as the combo box's -1 for no selection, leaves an empty tree, and Save then does
    // nothing.
    Tree->clear();
    FLoaded = Index;
    FChanged = false;
    if (Index < 0 || Index >= FVariants.size())
        return;
    try {
        for (const TUsrMenuItem& item : LoadUsrMenuSource(FVariants.at(Index), GetDBFilesInterface()))
            AddNode(nullptr, item);
        Tree->expandAll();
    } catch (const std::exception& e) {
        CreateHintE(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
    }
}

TUsrMenuItems TEditUsrMenuForm::Items() const
{
    return nodeItems(Tree->invisibleRootItem());
}

void TEditUsrMenuForm::Save()
{
    if (FLoaded < 0 || FLoaded >= FVariants.size())
        return;
    // If storing throws, FChanged stays set and the main menu isn't rebuilt.
    SaveUsrMenuSource(FVariants.at(FLoaded), GetDBFilesInterface(), Items());
    FChanged = false;
    // Gets none of the edited items, so it has to follow the storing in order to pick up the
    // changes.
    LoadUserMenus(FMainMenu, FAnchor, FInsertBefore);
    CreateHint(QStringLiteral("Сохранено"));
}

void TEditUsrMenuForm::VariantChanged(int Index)
{
    // The combo box already shows the new choice, but FLoaded still names the old source, so Save
    // writes the edits where they belong. Any answer other than mrOk drops them with the load
    // below.
    if (FChanged && GetConfirm(QStringLiteral("Меню изменено. Сохранить?")) == mrOk)
        Save();
    LoadVariant(Index);
}

void TEditUsrMenuForm::FormCloseQuery(bool& CanClose)
{
    if (!FChanged)
        return;
    // mrOk saves and lets the window close, mrIgnore keeps it open, and any other answer closes it
    // and discards the changes.
    switch (GetConfirm(QStringLiteral("Сохранить изменения?"), QStringLiteral("СТОП"), QStringLiteral("Принять"),
                       QStringLiteral("Нет"))) {
    case mrOk:
        Save();
        break;
    case mrIgnore:
        CanClose = false;
        break;
    default:
        break;
    }
}

void TEditUsrMenuForm::ActionAddExecute()
{
    TEditUSRMenuItemForm dialog(this);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    TUsrMenuItem item;
    dialog.GetItem(item);
    // The new entry goes inside the selected one, as its last child, and not beside it. With
    // nothing selected it goes to the end of the top level.
    SelectNode(AddNode(Tree->currentItem(), item));
    SetChanged();
}

void TEditUsrMenuForm::ActionEditExecute()
{
    QTreeWidgetItem* node = Tree->currentItem();
    // With nothing selected, editing acts as adding, which also applies to a trigger from the
    // toolbar.
    if (!node) {
        ActionAddExecute();
        return;
    }
    TEditUSRMenuItemForm dialog(this);
    dialog.SetItem(nodeItem(node));
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    // Starts from the node's present fields and overwrites them with the dialog's. setNodeItem
    // leaves child nodes in place, so the submenu survives although this item carries no
    // sub-entries.
    TUsrMenuItem item = nodeItem(node);
    dialog.GetItem(item);
    setNodeItem(node, item);
    SetChanged();
}

void TEditUsrMenuForm::ActionDeleteExecute()
{
    QTreeWidgetItem* node = Tree->currentItem();
    if (!node || GetConfirm(QStringLiteral("Вы хотите удалить выделенный пункт меню?")) != mrOk)
        return;
    // Deleting a QTreeWidgetItem takes it out of the tree along with its children, so a whole
    // submenu goes at once.
    delete node;
    SetChanged();
}

void TEditUsrMenuForm::ActionUpExecute()
{
    QTreeWidgetItem* node = Tree->currentItem();
    if (!node)
        return;
    QTreeWidgetItem* parent = parentOf(node);
    const int at = parent->indexOfChild(node);
    // The first sibling can't move up; it stays within its parent.
    if (at <= 0)
        return;
    // The node is taken out before it is inserted: from position 2 it goes to 1, and the former 1
    // becomes 2. Its children move with it.
    parent->insertChild(at - 1, parent->takeChild(at));
    // Taking a node out of the tree moves the current item elsewhere, so it is selected again;
    // repeated clicks then keep moving the same entry.
    SelectNode(node);
    SetChanged();
}

void TEditUsrMenuForm::ActionDownExecute()
{
    QTreeWidgetItem* node = Tree->currentItem();
    if (!node)
        return;
    QTreeWidgetItem* parent = parentOf(node);
    const int at = parent->indexOfChild(node);
    // The last sibling can't move down.
    if (at < 0 || at + 1 >= parent->childCount())
        return;
    // at + 1 is counted after the removal: for A, B, C with B at 1, taking B leaves A, C, and
    // inserting at 2 gives A, C, B.
    parent->insertChild(at + 1, parent->takeChild(at));
    SelectNode(node);
    SetChanged();
}

void TEditUsrMenuForm::ActionInExecute()
{
    QTreeWidgetItem* node = Tree->currentItem();
    if (!node)
        return;
    QTreeWidgetItem* parent = parentOf(node);
    const int at = parent->indexOfChild(node);
    // Nesting goes under the sibling just above, and the first one has none.
    if (at <= 0)
        return;
    QTreeWidgetItem* previous = parent->child(at - 1);
    // Becomes the last child of that sibling, which is then expanded so that the moved node stays
    // visible.
    previous->addChild(parent->takeChild(at));
    previous->setExpanded(true);
    SelectNode(node);
    SetChanged();
}

void TEditUsrMenuForm::ActionOutExecute()
{
    QTreeWidgetItem* node = Tree->currentItem();
    // A top node has no level to move out to.
    if (!node || !node->parent())
        return;
    QTreeWidgetItem* parent = node->parent();
    QTreeWidgetItem* grand = parentOf(parent);
    const int parentAt = grand->indexOfChild(parent);
    // Lands right after its former parent: with the parent at 1, the node goes to 2. Siblings that
    // followed it stay with the old parent.
    grand->insertChild(parentAt + 1, parent->takeChild(parent->indexOfChild(node)));
    SelectNode(node);
    SetChanged();
}

TEditUsrMenuForm* ShowEditUserMenu(QMenuBar* MainMenu, QAction* Anchor, bool InsertBefore)
{
    // The form has no owner and deletes itself on closing, so the returned pointer is good until
    // then. It keeps the menu bar and anchor pointers for Save, so both must outlive it.
    auto* form = new TEditUsrMenuForm(MainMenu, Anchor, InsertBefore);
    form->show();
    return form;
}
