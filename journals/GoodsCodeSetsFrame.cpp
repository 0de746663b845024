/*
 * Edits one list of goods patterns, CDS, which the grid, the variant commands and the embedding
 * window all share. The combo box keeps the set's id as item data: item 0 is the empty one, and a
 * later item with id 0 is a variant that has not been stored yet. Loading replaces the contents of
 * CDS, while saving writes them back and puts the resulting id into the combo. Goods arrive from
 * the goods book through AddFromRefGoods, which first needs an active list. Restore, Save, Delete
 * and a choice in the combo turn exceptions into hints, whereas direct callers of the same methods
 * receive the exceptions.
 */
#include "journals/GoodsCodeSetsFrame.h"

#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"
#include "grid/kmDBGrid.h"
#include "journals/GoodsCodeSets.h"
#include "platform/dataset/ClientDataSet.h"
#include "scripting/dialogs/QueryDialogsUnit.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The order matters: the combo box and CDS must exist before FillVariants and LoadVariant run at
// the end, and CDS before the grid is attached to it.
TNNVariantsFrame::TNNVariantsFrame(TDM& Dm, QWidget* Owner) : QFrame(Owner), FDm(Dm)
{
    setObjectName(QStringLiteral("NNVariantsFrame"));
    setWindowTitle(QStringLiteral("Набор кодов для фильтрации"));
    setFrameShape(QFrame::NoFrame);
    AskName = [](QString& Name) { return QueryString(Name, QStringLiteral("Укажите имя варианта"), true); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Вариант:"), this));
    EditNNVariants = new QComboBox(this);
    EditNNVariants->setMinimumWidth(200);
    top->addWidget(EditNNVariants, 1);
    // Builds one button of the top row. A slot given here runs inside a catch, because an
    // exception must not escape from a Qt slot into the event loop; with nullptr nothing is
    // connected and the caller wires the click itself.
    auto button = [this, top](const QString& text, const QString& hint, void (TNNVariantsFrame::*slot)()) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(hint);
        top->addWidget(b);
        if (slot)
            connect(b, &QToolButton::clicked, this, [this, slot] {
            try {
                (this->*slot)();
            } catch (...) {
                CreateHintE(CurrentExceptionMessage());
            }
        });
        return b;
    };
    // New needs a name before its command can run, so it is connected separately; a cancelled
    // question leaves the combo and the list as they are.
    BtnNew = button(QStringLiteral("Новый"), QStringLiteral("Создать новый вариант набора кодов"), nullptr);
    connect(BtnNew, &QToolButton::clicked, this, [this] {
        QString name;
        if (AskName(name))
            NewVariant(name);
    });
    BtnRestore = button(QStringLiteral("Восстановить"), QStringLiteral("Восстановить вариант набора кодов"),
                        &TNNVariantsFrame::LoadVariant);
    BtnSave = button(QStringLiteral("Сохранить"), QStringLiteral("Сохранить вариант набора кодов"),
                     &TNNVariantsFrame::SaveVariant);
    BtnDelete = button(QStringLiteral("Удалить"), QStringLiteral("Удалить вариант"), &TNNVariantsFrame::DeleteVariant);
    layout->addLayout(top);

    CDS = CreateNNVarsDataset(FDm, this);
    GridNNVars = new TkmDBGrid(this);
    // NAME_CURRENT is read-only because posting a row computes it. The titles hold Cyrillic text
    // and so are decoded as UTF-8, while the field names are plain Latin.
    const struct { const char* field; const char* title; bool readOnly; } columns[] = {
        {"CODE", "Код симв.", false}, {"NAME", "Наименование", false}, {"ID_GOODS", "ID товара", false},
        {"NAME_CURRENT", "Наименование по справочнику", true}};
    for (const auto& c : columns) {
        TkmColumn* column = GridNNVars->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.field));
        column->Title().SetCaption(QString::fromUtf8(c.title));
        column->SetReadOnly(c.readOnly);
    }
    GridNNVars->SetDataSet(CDS);
    layout->addWidget(GridNNVars, 1);
    auto* hint = new QLabel(QStringLiteral("Для указания шаблона кодов или наименований используйте знак '%', "
                                           "для отрицания ставьте перед текстом знак \"!\""),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    PopupMenu = new QMenu(this);
    QAction* add = PopupMenu->addAction(QStringLiteral("Добавить код из справочника товаров"));
    add->setShortcuts({QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_Insert), QKeySequence(Qt::Key_F6)});
    connect(add, &QAction::triggered, this, &TNNVariantsFrame::AddCodeFromRefGoods);
    QAction* del = PopupMenu->addAction(QStringLiteral("Удалить"));
    del->setShortcut(QKeySequence(Qt::Key_Delete));
    connect(del, &QAction::triggered, this, [this] {
        if (!CDS->IsEmpty())
            CDS->Delete();
    });
    connect(PopupMenu->addAction(QStringLiteral("Очистить список")), &QAction::triggered, this, [this] {
        if (!CDS->IsEmpty())
            CDS->EmptyDataSet();
    });
    // The actions belong to the grid as well as to the menu, and this context limits their keys to
    // the time when the grid or one of its children has the focus. Otherwise Insert or Delete
    // would act from elsewhere in the window.
    for (QAction* a : PopupMenu->actions())
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    GridNNVars->addActions(PopupMenu->actions());
    GridNNVars->SetPopupMenu(PopupMenu);

    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // FillVariants and NewVariant do not load a set through this handler.
    connect(EditNNVariants, &QComboBox::activated, this, [this] {
        try {
            LoadVariant();
        } catch (...) {
            CreateHintE(CurrentExceptionMessage());
        }
    });
    // A failed read of the sets is only reported; the constructor still completes and the frame
    // stays usable as an object.
    try {
        FillVariants(0);
        LoadVariant();
    } catch (...) {
        CreateHintE(CurrentExceptionMessage(), QStringLiteral("Ошибка открытия формы TNNVariantsForm"));
    }
}

// Reuses the layout of ParentControl or creates one, and sets its margins to zero in both cases.
// Without a parent the frame becomes a separate window that the caller has to delete.
TNNVariantsFrame* TNNVariantsFrame::CreateNNVars(TDM& Dm, QWidget* ParentControl)
{
    auto* frame = new TNNVariantsFrame(Dm, ParentControl);
    if (ParentControl) {
        if (!ParentControl->layout())
            new QVBoxLayout(ParentControl);
        ParentControl->layout()->setContentsMargins(0, 0, 0, 0);
        ParentControl->layout()->addWidget(frame);
    }
    frame->show();
    return frame;
}

// The search goes through all levels of children below Owner, and a null Owner raises the same
// exception as a missing frame. The returned list remains the frame's own, so edits to it show in
// the grid.
TClientDataSet* TNNVariantsFrame::GetNNVarsDataset(QObject* Owner)
{
    TNNVariantsFrame* frame = Owner ? Owner->findChild<TNNVariantsFrame*>() : nullptr;
    if (!frame)
        throw Exception(QStringLiteral("Не найден компонент TNNVariantsForm в функции GetNNVarsDataset"));
    return frame->CDS;
}

// Gives 0 for no selection, for the empty first item and for a variant not stored yet.
qint64 TNNVariantsFrame::SelectedID() const
{
    return EditNNVariants->currentIndex() < 0 ? 0 : EditNNVariants->currentData().toLongLong();
}

// Rebuilds the combo from the stored sets, which drops variants not saved yet. An unknown id falls
// back to the empty item: with ids 0, 3, 7, SelectID 7 selects index 2, while 9 is not found (-1)
// and selects index 0.
void TNNVariantsFrame::FillVariants(qint64 SelectID)
{
    EditNNVariants->clear();
    for (const TNNVariant& v : GetNNVarsNamesList(FDm))
        EditNNVariants->addItem(v.Name, v.ID);
    const int i = EditNNVariants->findData(SelectID);
    EditNNVariants->setCurrentIndex(i < 0 ? 0 : i);
}

// Id 0 only empties CDS, so the first item and an unsaved variant both give an empty list. Edits
// not saved before the call are lost.
void TNNVariantsFrame::LoadVariant()
{
    LoadNNVariant(FDm, EditNNVariants->currentIndex() > 0 ? SelectedID() : 0, CDS);
}

bool TNNVariantsFrame::NewVariant(const QString& Name)
{
    if (FindNNVariant(FDm, Name) != 0) {
        CreateHintE(QStringLiteral("Такой вариант уже существует"));
        return false;
    }
    // The id is stored as qint64, the type of the other items' data. It stays 0 until SaveVariant
    // replaces it.
    EditNNVariants->addItem(Name, qint64(0));
    EditNNVariants->setCurrentIndex(EditNNVariants->count() - 1);
    LoadVariant();
    return true;
}

// Handles three cases. On the first item it asks for a name, inserts a set and refills the combo
// so that the new set appears in its place by name. An unsaved variant is inserted under its item
// text, and a stored one is written under its own id.
void TNNVariantsFrame::SaveVariant()
{
    const bool first = EditNNVariants->currentIndex() <= 0;
    qint64 id = first ? 0 : SelectedID();
    QString name = first ? QString() : EditNNVariants->currentText();
    if (first && !AskName(name))
        return;
    id = SaveNNVariant(FDm, id, name, CDS);
    // Keeping the returned id in the item makes the next save update the same set: an item with 0
    // that was stored as 12 is saved as 12 from then on.
    if (first)
        FillVariants(id);
    else
        EditNNVariants->setItemData(EditNNVariants->currentIndex(), id);
    CreateHint(QStringLiteral("Вариант ") + name + QStringLiteral(" сохранен."));
}

void TNNVariantsFrame::DeleteVariant()
{
    const qint64 id = EditNNVariants->currentIndex() > 0 ? SelectedID() : 0;
    if (id == 0) {
        CreateHintW(QStringLiteral("Для удаления необходимо выбрать сохраненный вариант"));
        return;
    }
    // The name is read before removeItem, after which the combo shows another item.
    const QString name = EditNNVariants->currentText();
    DeleteNNVariant(FDm, id);
    CreateHint(QStringLiteral("Вариант ") + name + QStringLiteral(" удален."));
    EditNNVariants->removeItem(EditNNVariants->currentIndex());
}

bool TNNVariantsFrame::IsOpened()
{
    if (!CDS->Active())
        return false;
    if (!parentWidget())
        return true;
    // QTabWidget keeps its pages in an inner stacked widget, so the tabs are two levels above the
    // page: page, stack, tab widget. A frame whose parent is not such a page counts as not opened.
    auto* tabs = parentWidget()->parentWidget() ? qobject_cast<QTabWidget*>(parentWidget()->parentWidget()->parentWidget())
                                                : nullptr;
    return tabs && tabs->currentWidget() == parentWidget();
}

void TNNVariantsFrame::ShowForm()
{
    QWidget* page = parentWidget();
    // Follows the same path to the tabs as IsOpened; the page is made current before its window is
    // raised.
    auto* tabs = page && page->parentWidget() ? qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget()) : nullptr;
    if (tabs) {
        tabs->setCurrentWidget(page);
        tabs->window()->show();
        tabs->window()->raise();
    } else {
        show();
        raise();
    }
}

void TNNVariantsFrame::AddFromRefGoods(qint64 ID_GOODS)
{
    if (!CDS->Active()) {
        CreateHintE(QStringLiteral("Таблица набора кодов в фильтр по кодам не открыта"), QStringLiteral(" "));
        return;
    }
    // A row still being edited is posted first, so that its changes are kept before the new row
    // begins.
    if (CDS->State() == dsEdit || CDS->State() == dsInsert)
        CDS->Post();
    // Only the goods id is set; the posting of the row then fills NAME_CURRENT from it.
    CDS->Append();
    CDS->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(ID_GOODS);
    CDS->Post();
}

void TNNVariantsFrame::AddCodeFromRefGoods()
{
    if (IsOpened())
        ShowRefGoodsForm(0);
}
