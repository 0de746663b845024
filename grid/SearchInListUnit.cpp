/*
 * Steps through the items of a list or a tree until one contains the typed text, then selects it
 * and announces it. The search runs in the GUI thread inside ButtonSearchClick and calls
 * processEvents between items, so the same button, Escape or closing the window can end it. The
 * button's caption is the running flag that Searching reads. LastItemIndex and LastNode remember
 * the last hit, so that pressing search again moves on from it. The form deletes itself once it is
 * closed.
 */
#include "grid/SearchInListUnit.h"

#include "gui/kmConfirmUnit.h"
#include "gui/kmFormSaver.h"
#include "services/NoticeHook.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {
const QString CaptionSearch = QStringLiteral("Поиск");
const QString CaptionStop = QStringLiteral("СТОП");
const QString RestartQuestion = QStringLiteral("Поиск достиг конца списка.\rНачать заново?");

// Flattens the tree so that it can be walked by index like a list: a parent comes before its
// children, collapsed branches included. Root A with children A1 and A2, followed by root B, gives
// indexes 0, 1, 2 and 3.
QList<QTreeWidgetItem*> TreeNodes(QTreeWidget* Tree)
{
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItemIterator it(Tree); *it; ++it)
        nodes << *it;
    return nodes;
}
} // namespace

TSearchInListForm::TSearchInListForm(QWidget* AOwner)
    : TForm(AOwner), m_list(AOwner)
{
    setObjectName(QStringLiteral("SearchInListForm"));
    setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    SetCaption(QStringLiteral("Поиск в списке:"));
    auto* layout = new QHBoxLayout(this);
    EditSearch = new QLineEdit(this);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    EditSearch->setFont(font);
    ButtonSearch = new QPushButton(this);
    layout->addWidget(EditSearch, 1);
    layout->addWidget(ButtonSearch);
    kmFormSaver1 = new TkmFormSaver(this);
    ActnESC = new QAction(this);
    ActnESC->setShortcut(Qt::Key_Escape);
    ActnESC->setShortcutContext(Qt::WindowShortcut);
    ActionEnter = new QAction(this);
    ActionEnter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    ActionEnter->setShortcutContext(Qt::WindowShortcut);
    addAction(ActnESC);
    addAction(ActionEnter);
    connect(ActnESC, &QAction::triggered, this, [this] { ActnESCExecute(); });
    connect(ActionEnter, &QAction::triggered, this, [this] { ActionEnterExecute(); });
    connect(ButtonSearch, &QPushButton::clicked, this, [this] { ButtonSearchClick(); });
    FormCreate();
}

void TSearchInListForm::FormCreate()
{
    // No row has this index, so the first search tests the current row itself instead of skipping
    // it.
    LastItemIndex = -100;
    LastNode = nullptr;
    ButtonSearch->setText(CaptionSearch);
    EditSearch->setFocus();
}

// The deletion is deferred because a search loop may still be on the stack when the close arrives
// through processEvents. A refused close keeps the form.
void TSearchInListForm::closeEvent(QCloseEvent* e)
{
    TForm::closeEvent(e);
    if (e->isAccepted())
        deleteLater();
}

void TSearchInListForm::ActnESCExecute()
{
    close();
}

// Goes through the button, so Enter during a search stops it, just as a click does.
void TSearchInListForm::ActionEnterExecute()
{
    ButtonSearch->click();
}

// Tested before each item: a second click changes the caption, and hiding the form or quitting the
// program ends the loop too.
bool TSearchInListForm::Searching() const
{
    return ButtonSearch->text() == CaptionStop && !ApplicationTerminated() && isVisible();
}

// Works as a start and stop switch. In a second, nested call the caption is already the stop text;
// it is put back and the outer loop ends at its next test. The comparison ignores case, and an
// empty text is contained in any item, so it simply steps to the next one.
void TSearchInListForm::ButtonSearchClick()
{
    if (ButtonSearch->text() == CaptionStop) {
        ButtonSearch->setText(CaptionSearch);
        return;
    }
    ButtonSearch->setText(CaptionStop);
    // Puts the caption back, otherwise the next click would be taken as a stop.
    const auto fail = [this](const QString& Text) {
        ShowNotice(Text, QStringLiteral(" "), -1, nkError);
        ButtonSearch->setText(CaptionSearch);
    };
    auto* list = qobject_cast<QListWidget*>(m_list.data());
    auto* tree = qobject_cast<QTreeWidget*>(m_list.data());
    if (!m_list)
        return fail(QStringLiteral("Не указан список, в котором будет произведен поиск"));
    if (!list && !tree)
        return fail(QStringLiteral("Указанный список имеет неизвестный тип"));
    if ((list && list->count() == 0) || (tree && tree->topLevelItemCount() == 0))
        return fail(QStringLiteral("Указанный список пуст"));
    const QString text = EditSearch->text().toUpper();
    // The confirmation box and processEvents both run other events, which may delete this form;
    // after them members may be touched only while this pointer is set.
    const QPointer<TSearchInListForm> alive(this);

    if (list) {
        // Starts at the current row, or one further if that row is the last hit. With current row
        // 4 and last hit 4 it starts at 5, or at 0 when the list has five rows; after the user
        // moves to row 7, row 7 itself is tested.
        const int before = list->currentRow();
        int i = before < 0 ? 0 : before;
        if (i == LastItemIndex)
            i = i + 1 >= list->count() ? 0 : i + 1;
        while (alive && Searching()) {
            if (i >= list->count()) {
                if (GetConfirm(RestartQuestion) != mrOk)
                    break;
                i = 0;
                continue;
            }
            if (list->item(i)->text().toUpper().contains(text)) {
                list->setCurrentRow(i);
                LastItemIndex = i;
                ShowNotice(list->item(i)->text(), QStringLiteral(" "), -1, nkInformation);
                break;
            }
            ++i;
            // Lets the stop click and the Escape key in between two items.
            QCoreApplication::processEvents();
        }
        if (!alive)
            return;
        ButtonSearch->setText(CaptionSearch);
        // Setting the row in code does not emit itemClicked, so it is emitted here for those who
        // react to clicks. It is skipped when the search ended on the row it began with.
        if (list->currentRow() != before && list->currentItem())
            emit list->itemClicked(list->currentItem());
        return;
    }

    const QList<QTreeWidgetItem*> nodes = TreeNodes(tree);
    QTreeWidgetItem* before = tree->currentItem();
    int i = before ? int(nodes.indexOf(before)) : 0;
    if (i < 0)
        i = 0;
    // nodes.value gives null for an index outside the list, hence the test that LastNode is set
    // before the two are compared.
    if (LastNode && nodes.value(i) == LastNode)
        i = i + 1 >= nodes.size() ? 0 : i + 1;
    const int columns = std::max(1, tree->columnCount());
    while (alive && Searching()) {
        if (i >= nodes.size()) {
            if (GetConfirm(RestartQuestion) != mrOk)
                break;
            i = 0;
            continue;
        }
        QTreeWidgetItem* node = nodes[i];
        bool found = false;
        // Stops at the first column that matches, in its text or in its second text, so one node
        // yields one notice.
        for (int c = 0; c < columns && !found; ++c) {
            const QString cell = node->text(c);
            const QString staticText = node->data(c, StaticTextRole).toString();
            if (cell.toUpper().contains(text) || staticText.toUpper().contains(text)) {
                found = true;
                tree->setCurrentItem(node);
                node->setSelected(true);
                LastNode = node;
                ShowNotice(staticText.isEmpty() ? cell : cell + QStringLiteral("\n") + staticText, QStringLiteral(" "), -1,
                           nkInformation);
            }
        }
        if (found)
            break;
        ++i;
        QCoreApplication::processEvents();
    }
    if (!alive)
        return;
    ButtonSearch->setText(CaptionSearch);
    if (tree->currentItem() != before && tree->currentItem())
        emit tree->itemClicked(tree->currentItem(), 0);
}

// The caller need not delete the form, as closing does that; the returned pointer is good only
// until then.
TSearchInListForm* ShowSearchInList(QWidget* AOwner)
{
    auto* form = new TSearchInListForm(AOwner);
    form->show();
    return form;
}

// Asks the meta-object for the interface id, which works for classes that declare the interface to
// Qt and needs no header of theirs. A null component gives false.
bool SupportsRefControl(QObject* Component)
{
    return Component && Component->qt_metacast(IkmRefControlInterface_iid);
}
