/*
 * Lets the user rearrange tool bars: one page ticks bars on and off, one offers actions by
 * category for dragging, one sets icon size and tool tips. A drag carries only an action's object
 * name; the event filter that AcceptDrops puts on a bar reads it and hands it to DropAction, which
 * looks the action up again under the manager and checks it anew. Categories and the tips switch
 * live as dynamic properties on the actions and bars, so they outlast the dialog. Show refills the
 * lists through Refresh before OnShow runs and the window appears.
 */
#include "shell/CustomizeDlgUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr char CategoryProperty[] = "ostCategory";
// Unset differs from false: a bar without this property shows its tips.
constexpr char ShowTipsProperty[] = "ostShowTips";

// Packs the name as UTF-8, which the drop filter decodes again. The caller takes over the new
// object; QDrag and the item view's drag both do.
QMimeData* actionMime(const QString& name)
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(ActionMimeType), name.toUtf8());
    return mime;
}

// The actions list: its items drag the action's name.
class TActionsListWidget : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    // Only the first dragged item counts, as a drop places one action. The object name was stored
    // under UserRole by fillActions. A null result means that no drag starts.
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        return items.isEmpty() ? nullptr : actionMime(items.first()->data(Qt::UserRole).toString());
    }
    QStringList mimeTypes() const override { return {QString::fromLatin1(ActionMimeType)}; }
};

// The separator button: pressed and dragged, it drags a separator.
class TSeparatorButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void mouseMoveEvent(QMouseEvent* e) override
    {
        // Moves without the left button held keep the ordinary button behaviour.
        if (!(e->buttons() & Qt::LeftButton))
            return QPushButton::mouseMoveEvent(e);
        // The drag swallows the mouse release, so without this the button would keep looking
        // pressed afterwards.
        setDown(false);
        auto* drag = new QDrag(this);
        drag->setMimeData(actionMime(QStringLiteral("-")));
        // Blocks until the drop or its cancelling, running a nested event loop meanwhile.
        drag->exec(Qt::CopyAction);
    }
};

// Drops onto a tool bar; tool tips of its buttons while tips are off.
class TBarDropFilter : public QObject
{
public:
    // The bar is the filter's parent, so the plain m_bar pointer cannot outlive its target. The
    // manager may go first; its guarded pointer then turns null and DropAction refuses actions,
    // though separators still go in.
    TBarDropFilter(QToolBar* bar, QObject* manager) : QObject(bar), m_bar(bar), m_manager(manager) {}

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Tool tip events go to the buttons, not to the bar. Returning true swallows the tip,
        // which happens only when the property is set and false; an unset property lets the tip
        // through.
        if (e->type() == QEvent::ToolTip && watched != m_bar)
            return !m_bar->property(ShowTipsProperty).value<bool>() && m_bar->property(ShowTipsProperty).isValid();
        // Below this point only the bar's own events matter; the buttons are watched for their
        // tips alone.
        if (watched != m_bar)
            return false;
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Drag enter and drag move events both derive from QDropEvent, so one cast serves
            // both. They must be accepted here, or Qt would not deliver the drop.
            auto* de = static_cast<QDropEvent*>(e);
            if (de->mimeData()->hasFormat(QString::fromLatin1(ActionMimeType))) {
                de->acceptProposedAction();
                return true;
            }
            return false;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(e);
            const QString name = QString::fromUtf8(de->mimeData()->data(QString::fromLatin1(ActionMimeType)));
            // The position is in the bar's coordinates. Over empty space actionAt gives null,
            // which makes DropAction append at the end.
            QAction* before = m_bar->actionAt(de->position().toPoint());
            if (TCustomizeDlg::DropAction(m_bar, m_manager, name, before))
                de->acceptProposedAction();
            else
                de->ignore();
            // Consumed even when refused, so the tool bar's own handling never sees the drop.
            return true;
        }
        // A button created for an action inserted later needs the filter too, or its tips would
        // ignore the switch. The event itself is passed on.
        case QEvent::ChildAdded:
            if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child()))
                w->installEventFilter(this);
            return false;
        default:
            return false;
        }
    }

private:
    QToolBar* m_bar;
    QPointer<QObject> m_manager;
};

// An action needs an object name because the drag carries nothing else. Hidden actions are those
// the user may not use; separators and actions that open a menu are left out as well.
bool offered(const QAction* a)
{
    return a && !a->isSeparator() && !a->objectName().isEmpty() && a->isVisible() && !a->menu();
}

} // namespace

// Null and an action without a category both give an empty string, and such an action is neither
// listed nor accepted in a drop.
QString ActionCategory(const QAction* Action)
{
    return Action ? Action->property(CategoryProperty).toString() : QString();
}

// Unlike the reader above, this needs a non-null action.
void SetActionCategory(QAction* Action, const QString& Category)
{
    Action->setProperty(CategoryProperty, Category);
}

TCustomizeDlg::TCustomizeDlg(QObject* ActionManager, const QList<QToolBar*>& Bars, QWidget* Parent)
    : QDialog(Parent), FActionManager(ActionManager)
{
    setObjectName(QStringLiteral("CustomizeDlg"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Guarded pointers: a destroyed bar leaves a null entry instead of shifting the rest, so row i
    // of ToolbarsList keeps meaning FBars.at(i).
    for (QToolBar* b : Bars)
        FBars.append(b);

    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));

    // Tool bars.
    auto* toolbarsPage = new QWidget;
    toolbarsPage->setObjectName(QStringLiteral("ToolbarsPage"));
    auto* toolbarsLabel = new QLabel(toolbarsPage);
    toolbarsLabel->setObjectName(QStringLiteral("ToolbarsLabel"));
    ToolbarsList = new QListWidget(toolbarsPage);
    ToolbarsList->setObjectName(QStringLiteral("ToolbarsList"));
    auto* note = new QLabel(toolbarsPage);
    note->setObjectName(QStringLiteral("VisibilityNote"));
    auto* barOptions = new QGroupBox(toolbarsPage);
    barOptions->setObjectName(QStringLiteral("ToolbarOptionsGroup"));
    auto* captionLabel = new QLabel(barOptions);
    captionLabel->setObjectName(QStringLiteral("CaptionOptionsLabel"));
    // Checked: the buttons show their captions beside the icons.
    auto* captionCheck = new QCheckBox(barOptions);
    captionCheck->setObjectName(QStringLiteral("CaptionOptionsCheck"));
    auto* applyAll = new QCheckBox(barOptions);
    applyAll->setObjectName(QStringLiteral("ApplyToAllCheck"));
    auto* optionsLayout = new QVBoxLayout(barOptions);
    auto* captionRow = new QHBoxLayout;
    captionRow->addWidget(captionLabel);
    captionRow->addWidget(captionCheck);
    captionRow->addStretch();
    optionsLayout->addLayout(captionRow);
    optionsLayout->addWidget(applyAll);
    auto* toolbarsLayout = new QVBoxLayout(toolbarsPage);
    toolbarsLayout->addWidget(toolbarsLabel);
    toolbarsLayout->addWidget(ToolbarsList, 1);
    toolbarsLayout->addWidget(note);
    toolbarsLayout->addWidget(barOptions);
    Tabs->addTab(toolbarsPage, QString());
    // Changes the selected bar, or every bar with the second box ticked. With three bars, row 1
    // current and that box clear, only FBars.at(1) changes; with no current row none does. A
    // single bar needs no selection. The second box is read only at this moment, so ticking it
    // alone changes nothing.
    connect(captionCheck, &QCheckBox::toggled, this, [this, applyAll](bool captions) {
        const Qt::ToolButtonStyle style = captions ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
        const int row = ToolbarsList->currentRow();
        for (int i = 0; i < FBars.size(); ++i)
            if (FBars.at(i) && (applyAll->isChecked() || i == row || FBars.size() == 1))
                FBars.at(i)->setToolButtonStyle(style);
    });
    // Fires for any change to an item, not just its tick, so code that fills the list must block
    // the signal, as Refresh does.
    connect(ToolbarsList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int i = ToolbarsList->row(item);
        if (i >= 0 && i < FBars.size() && FBars.at(i))
            FBars.at(i)->setVisible(item->checkState() == Qt::Checked);
    });

    // Actions.
    auto* actionsPage = new QWidget;
    actionsPage->setObjectName(QStringLiteral("ActionsPage"));
    auto* categoriesLabel = new QLabel(actionsPage);
    categoriesLabel->setObjectName(QStringLiteral("CategoriesLabel"));
    CategoriesList = new QListWidget(actionsPage);
    CategoriesList->setObjectName(QStringLiteral("CategoriesList"));
    auto* actionsLabel = new QLabel(actionsPage);
    actionsLabel->setObjectName(QStringLiteral("ActionsLabel"));
    ActionsList = new TActionsListWidget(actionsPage);
    ActionsList->setObjectName(QStringLiteral("ActionsList"));
    ActionsList->setDragEnabled(true);
    // The list is only a source: nothing can be dropped into it or reordered.
    ActionsList->setDragDropMode(QAbstractItemView::DragOnly);
    auto* description = new QGroupBox(actionsPage);
    description->setObjectName(QStringLiteral("DescriptionGroup"));
    DescriptionLabel = new QLabel(description);
    DescriptionLabel->setObjectName(QStringLiteral("DescriptionLabel"));
    DescriptionLabel->setWordWrap(true);
    (new QVBoxLayout(description))->addWidget(DescriptionLabel);
    auto* info = new QLabel(actionsPage);
    info->setObjectName(QStringLiteral("InfoLabel"));
    info->setWordWrap(true);
    auto* lists = new QHBoxLayout;
    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(categoriesLabel);
    leftColumn->addWidget(CategoriesList);
    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(actionsLabel);
    rightColumn->addWidget(ActionsList);
    lists->addLayout(leftColumn, 2);
    lists->addLayout(rightColumn, 3);
    auto* actionsLayout = new QVBoxLayout(actionsPage);
    actionsLayout->addWidget(info);
    actionsLayout->addLayout(lists, 1);
    actionsLayout->addWidget(description);
    Tabs->addTab(actionsPage, QString());
    connect(CategoriesList, &QListWidget::currentRowChanged, this, [this] { fillActions(); });
    // Looks the action up by name instead of keeping a pointer, so an action deleted meanwhile
    // just empties the label, as does a cleared list. Without a status tip the caption serves,
    // with its mnemonic mark removed: "&Open" reads "Open".
    connect(ActionsList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        QAction* a = item && FActionManager
            ? FActionManager->findChild<QAction*>(item->data(Qt::UserRole).toString())
            : nullptr;
        DescriptionLabel->setText(a ? (a->statusTip().isEmpty() ? a->text().remove(u'&') : a->statusTip()) : QString());
    });

    // Options.
    auto* optionsPage = new QWidget;
    optionsPage->setObjectName(QStringLiteral("OptionsPage"));
    auto* personalize = new QLabel(optionsPage);
    personalize->setObjectName(QStringLiteral("PersonalizeLabel"));
    RecentlyUsedCheck = new QCheckBox(optionsPage);
    RecentlyUsedCheck->setObjectName(QStringLiteral("RecentlyUsedCheck"));
    auto* reset = new QPushButton(optionsPage);
    reset->setObjectName(QStringLiteral("ResetUsageBtn"));
    // Menus here keep no usage to clear.
    reset->setEnabled(false);
    auto* other = new QLabel(optionsPage);
    other->setObjectName(QStringLiteral("OtherLabel"));
    LargeIconsCheck = new QCheckBox(optionsPage);
    LargeIconsCheck->setObjectName(QStringLiteral("LargeIconsCheck"));
    ShowTipsCheck = new QCheckBox(optionsPage);
    ShowTipsCheck->setObjectName(QStringLiteral("ShowTipsCheck"));
    ShortCutTipsCheck = new QCheckBox(optionsPage);
    ShortCutTipsCheck->setObjectName(QStringLiteral("ShortCutTipsCheck"));
    auto* animationLabel = new QLabel(optionsPage);
    animationLabel->setObjectName(QStringLiteral("MenuAnimationLabel"));
    auto* animation = new QComboBox(optionsPage);
    animation->setObjectName(QStringLiteral("MenuAnimationCombo"));
    animation->setEnabled(false);
    auto* optionsPageLayout = new QVBoxLayout(optionsPage);
    optionsPageLayout->addWidget(personalize);
    optionsPageLayout->addWidget(RecentlyUsedCheck);
    optionsPageLayout->addWidget(reset, 0, Qt::AlignLeft);
    optionsPageLayout->addSpacing(8);
    optionsPageLayout->addWidget(other);
    optionsPageLayout->addWidget(LargeIconsCheck);
    optionsPageLayout->addWidget(ShowTipsCheck);
    optionsPageLayout->addWidget(ShortCutTipsCheck);
    auto* animationRow = new QHBoxLayout;
    animationRow->addWidget(animationLabel);
    animationRow->addWidget(animation, 1);
    optionsPageLayout->addLayout(animationRow);
    optionsPageLayout->addStretch();
    Tabs->addTab(optionsPage, QString());

    // The first bar stands for all of them. This runs before the connections below, so setting the
    // boxes does not write anything back to the bars.
    if (!FBars.isEmpty() && FBars.first()) {
        QToolBar* bar = FBars.first();
        // The threshold lies between the two sizes set below: a height of 32 ticks the box, 20
        // leaves it clear.
        LargeIconsCheck->setChecked(bar->iconSize().height() > 24);
        const QVariant tips = bar->property(ShowTipsProperty);
        // An unset property counts as on, matching the test in the drop filter.
        ShowTipsCheck->setChecked(!tips.isValid() || tips.toBool());
    }
    connect(RecentlyUsedCheck, &QCheckBox::toggled, this, [this] { fillActions(); });
    // Applies to every living bar, whatever row is selected on the first page.
    connect(LargeIconsCheck, &QCheckBox::toggled, this, [this](bool large) {
        for (const QPointer<QToolBar>& b : std::as_const(FBars))
            if (b)
                b->setIconSize(large ? QSize(32, 32) : QSize(20, 20));
    });
    connect(ShowTipsCheck, &QCheckBox::toggled, this, [this] { applyTips(); });
    connect(ShortCutTipsCheck, &QCheckBox::toggled, this, [this] { applyTips(); });

    // Placed beside the tabs, so a separator can be dragged whichever page is open.
    SeparatorBtn = new TSeparatorButton(this);
    SeparatorBtn->setObjectName(QStringLiteral("SeparatorBtn"));
    CloseBtn = new QPushButton(this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SeparatorBtn);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Tabs, 1);
    layout->addLayout(buttons);
    resize(420, 440);
}

// Can be called again while the dialog is open: the lists are refilled and the window comes to the
// front. OnShow finds the lists already filled; it may be left empty.
void TCustomizeDlg::Show()
{
    Refresh();
    if (OnShow)
        OnShow(this);
    show();
    raise();
}

QList<QAction*> TCustomizeDlg::OfferedActions(const QString& Category) const
{
    QList<QAction*> out;
    if (!FActionManager)
        return out;
    // Direct children only, the same reach as the lookup in DropAction; a deeper action would be
    // listed but then refused.
    for (QAction* a : FActionManager->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!offered(a) || ActionCategory(a).isEmpty())
            continue;
        // With the box ticked, disabled actions are dropped here, which also removes a category
        // holding nothing else from Categories.
        if (RecentlyUsedCheck && RecentlyUsedCheck->isChecked() && !a->isEnabled())
            continue;
        if (Category.isEmpty() || ActionCategory(a) == Category)
            out.append(a);
    }
    return out;
}

// Actions in File, Edit, File give File, Edit. Since OfferedActions skips actions without a
// category, no entry is empty.
QStringList TCustomizeDlg::Categories() const
{
    QStringList out;
    for (QAction* a : OfferedActions())
        if (!out.contains(ActionCategory(a)))
            out.append(ActionCategory(a));
    return out;
}

void TCustomizeDlg::Refresh()
{
    {
        // Without the block, setFlags below would already report a change while the item has no
        // tick yet, and the handler would hide the bar.
        const QSignalBlocker block(ToolbarsList);
        ToolbarsList->clear();
        for (const QPointer<QToolBar>& b : std::as_const(FBars)) {
            auto* item = new QListWidgetItem(b ? b->windowTitle() : QString(), ToolbarsList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // isVisible also depends on the parents, so a bar in a hidden window appears unticked.
            item->setCheckState(b && b->isVisible() ? Qt::Checked : Qt::Unchecked);
        }
    }
    // Kept as text, because clear deletes the items.
    const QString current = CategoriesList->currentItem() ? CategoriesList->currentItem()->text() : QString();
    {
        // Holds back currentRowChanged, so the actions are filled once, by the call at the end,
        // after the selection has settled.
        const QSignalBlocker block(CategoriesList);
        CategoriesList->clear();
        CategoriesList->addItems(Categories());
        const QList<QListWidgetItem*> same = CategoriesList->findItems(current, Qt::MatchExactly);
        // If "Edit" was selected and the new list is File, Edit, row 1 is chosen again; if "Edit"
        // has gone, row 0. In an empty list no item becomes current, which fillActions allows for.
        CategoriesList->setCurrentRow(same.isEmpty() ? 0 : CategoriesList->row(same.first()));
    }
    fillActions();
}

void TCustomizeDlg::fillActions()
{
    // Losing the current item also blanks the description through currentItemChanged.
    ActionsList->clear();
    const QListWidgetItem* category = CategoriesList->currentItem();
    if (!category)
        return;
    for (QAction* a : OfferedActions(category->text())) {
        auto* item = new QListWidgetItem(a->icon(), a->text().remove(u'&'), ActionsList);
        // The key that dragging and the description both use; the shown caption could repeat or be
        // translated.
        item->setData(Qt::UserRole, a->objectName());
        // Only a greyed look: a disabled action can still be dragged, and DropAction takes it.
        if (!a->isEnabled())
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
}

// Serves both tip boxes and reads both each time. The bar's property decides whether tips appear
// at all, the action's text what they say.
void TCustomizeDlg::applyTips()
{
    for (const QPointer<QToolBar>& b : std::as_const(FBars)) {
        if (!b)
            continue;
        b->setProperty(ShowTipsProperty, ShowTipsCheck->isChecked());
        for (QAction* a : b->actions()) {
            const QString text = a->text().remove(u'&');
            // "&Save" with Ctrl+S becomes "Save (Ctrl+S)", or just "Save" with the box clear or no
            // shortcut. The tip belongs to the action, so it changes wherever that action is
            // shown, and replaces the previous one.
            a->setToolTip(ShortCutTipsCheck->isChecked() && !a->shortcut().isEmpty()
                              ? text + QStringLiteral(" (") + a->shortcut().toString(QKeySequence::NativeText) + u')'
                              : text);
        }
    }
}

// Bar must not be null. The filter belongs to the bar and goes with it. Buttons already present
// are hooked here, later ones when the bar reports a new child.
void TCustomizeDlg::AcceptDrops(QToolBar* Bar, QObject* ActionManager)
{
    Bar->setAcceptDrops(true);
    auto* filter = new TBarDropFilter(Bar, ActionManager);
    Bar->installEventFilter(filter);
    for (QWidget* w : Bar->findChildren<QWidget*>())
        w->installEventFilter(filter);
}

// Rechecks the name on its own, since the data comes from a drag and the action's state may have
// changed since it was listed.
bool TCustomizeDlg::DropAction(QToolBar* Bar, QObject* ActionManager, const QString& Name, QAction* Before)
{
    if (!Bar)
        return false;
    if (Name == QStringLiteral("-")) {
        // The bar makes and owns a new separator each time, so any number can be added.
        Bar->insertSeparator(Before);
        return true;
    }
    QAction* a = ActionManager ? ActionManager->findChild<QAction*>(Name, Qt::FindDirectChildrenOnly) : nullptr;
    if (!offered(a) || ActionCategory(a).isEmpty())
        return false;
    // Dropped onto itself: removing it first would leave no valid place to insert before, and the
    // action would jump to the end.
    if (a == Before)
        return true;
    // Makes the drop a move within this bar: C dropped on A in A, B, C gives C, A, B. Other bars
    // holding the action keep it.
    Bar->removeAction(a);
    Bar->insertAction(Before, a);
    return true;
}
