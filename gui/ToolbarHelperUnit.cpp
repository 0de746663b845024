/*
 * Breaks a tool bar into rows that fit its parent's width and adjusts the height of the panel
 * around it. The constructors all end in init, which measures the panel's other controls, installs
 * event filters, adds the captions item to the bar's menu and applies the stored choice. From then
 * on a resize of the bar or its parent leads through eventFilter to CheckSizes, which sets the
 * wraps, lays out the bar and then fits the panel. A separate small timer class presses a button
 * down shortly after its creation.
 */
#include "gui/ToolbarHelperUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "gui/kmControls.h"
#include "services/kmIniUnit.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QMenu>

#include <algorithm>

namespace {

const QString CaptionsSection = QStringLiteral("PopupmenuHelper");

// Throws for a null owner as well, since qobject_cast gives nullptr for it.
TToolBar* toolBarOwner(QObject* owner)
{
    auto* bar = qobject_cast<TToolBar*>(owner);
    if (!bar)
        throw Exception(QStringLiteral("Owner должен быть элементом класса TToolbar"));
    return bar;
}

// Takes the separators present now; one added to the bar later does not become a wrap point.
// Without all, the owner is not looked at here and its check is left to the last constructor.
QList<TToolButton*> separatorButtons(QObject* owner, bool all)
{
    QList<TToolButton*> out;
    if (all)
        for (TToolButton* b : toolBarOwner(owner)->Buttons())
            if (b->Style() == tbsSeparator)
                out.append(b);
    return out;
}

int frameOf(const QWidget* w)
{
    const auto* frame = qobject_cast<const QFrame*>(w);
    return frame ? frame->frameWidth() : 0;
}

} // namespace

// --- construction ----------------------------------------------------------------------------

TToolbarHelper::TToolbarHelper(QObject* AOwner) : TToolbarHelper(AOwner, false) {}

TToolbarHelper::TToolbarHelper(QObject* AOwner, bool DisableCheckParentHeight)
    : TToolbarHelper(AOwner, DisableCheckParentHeight, QList<QWidget*>())
{
}

TToolbarHelper::TToolbarHelper(QObject* AOwner, bool DisableCheckParentHeight,
                               const QList<QWidget*>& DisableCheckParentControls)
    : TToolbarHelper(AOwner, DisableCheckParentHeight, DisableCheckParentControls, QList<TToolButton*>())
{
}

TToolbarHelper::TToolbarHelper(QObject* AOwner, bool DisableCheckParentHeight,
                               const QList<QWidget*>& DisableCheckParentControls, bool AllSeparators)
    : TToolbarHelper(AOwner, DisableCheckParentHeight, DisableCheckParentControls,
                     separatorButtons(AOwner, AllSeparators))
{
}

// The base class is initialised before the members, so toolBarOwner has already thrown on a wrong
// owner when the static_cast runs.
TToolbarHelper::TToolbarHelper(QObject* AOwner, bool DisableCheckParentHeight,
                               const QList<QWidget*>& DisableCheckParentControls,
                               const QList<TToolButton*>& Separators)
    : QObject(toolBarOwner(AOwner)), m_bar(static_cast<TToolBar*>(AOwner))
{
    init(DisableCheckParentHeight, DisableCheckParentControls, Separators);
}

void TToolbarHelper::init(bool DisableCheckParentHeight, const QList<QWidget*>& DisableCheckParentControls,
                          const QList<TToolButton*>& Separators)
{
    // Null entries, duplicates and buttons of another bar are dropped. The style is not checked,
    // so an ordinary button may serve as a wrap point too.
    for (TToolButton* b : Separators)
        if (b && b->parentWidget() == m_bar && !FSeparators.contains(b))
            FSeparators.append(b);
    std::sort(FSeparators.begin(), FSeparators.end(),
              [](const TToolButton* a, const TToolButton* b) { return a->Index() < b->Index(); });
    FDisableCheckParentHeight = DisableCheckParentHeight;

    // Where the panel's controls were placed, so that they can be moved along.
    QWidget* parent = m_bar->parentWidget();
    AttachCoordHelpers(parent ? parent : m_bar);

    // Measures what the panel needs above and below the bar, once, before anything is moved. With
    // a frame of 1, a layout margin of 4 and one control 20 high with spacing 2 above the bar,
    // HeightBefore is 1 + 4 + 22 = 27. The margin counts only on a side that holds something.
    if (QWidget* p = panel()) {
        const int bevel = frameOf(p);
        HeightBefore = bevel;
        HeightAfter = bevel;
        auto excluded = [&DisableCheckParentControls](QWidget* w) { return DisableCheckParentControls.contains(w); };
        // Aligned: placed by the panel's vertical box layout.
        if (auto* box = qobject_cast<QBoxLayout*>(p->layout()); box && box->direction() == QBoxLayout::TopToBottom) {
            const QMargins m = box->contentsMargins();
            int top = 0, bottom = 0;
            bool before = true;
            for (int i = 0; i < box->count(); ++i) {
                QLayoutItem* item = box->itemAt(i);
                // The bar or a vertically stretching spacer splits the layout: items before the
                // first divider count as top, later ones as bottom, and the dividers themselves
                // add nothing.
                const bool divider = item->widget() == m_bar
                                     || (item->spacerItem() && (item->expandingDirections() & Qt::Vertical));
                if (divider) {
                    before = false;
                    continue;
                }
                // An item is also empty when its widget is hidden, so hidden controls reserve no
                // height.
                if (item->isEmpty() || (item->widget() && excluded(item->widget())))
                    continue;
                const int h = item->sizeHint().height() + std::max(box->spacing(), 0);
                (before ? top : bottom) += h;
            }
            if (top > 0)
                HeightBefore += m.top() + top;
            if (bottom > 0)
                HeightAfter += m.bottom() + bottom;
        }
        // Non-aligned: placed by hand.
        for (QWidget* c : ChildControls(p)) {
            if (c == m_bar || excluded(c) || PlacedByLayout(c))
                continue;
            FirstCompTop = std::min(FirstCompTop, c->y());
            LastCompBottom = std::max(LastCompBottom, c->y() + c->height());
        }
    }
    // The start value is still there, so no control placed by hand was found; the span between the
    // two becomes 0 and fitPanel uses the bar's own height.
    if (FirstCompTop == 2147483647)
        FirstCompTop = LastCompBottom;

    m_bar->installEventFilter(this);
    if (parent)
        parent->installEventFilter(this);

    // The captions choice in the bar's menu.
    QMenu* menu = m_bar->PopupMenu();
    if (!menu) {
        // The helper owns this menu while the bar holds only a QPointer, so the bar's pointer
        // clears itself when the helper goes.
        m_ownMenu = std::make_unique<QMenu>();
        menu = m_ownMenu.get();
        m_bar->SetPopupMenu(menu);
    }
    if (!menu->actions().isEmpty())
        menu->addSeparator();
    // The item goes with the helper, also from a menu of the bar's own.
    m_captionsItem = new QAction(QStringLiteral("Отображать заголовки на кнопках"), this);
    menu->addAction(m_captionsItem);
    m_captionsItem->setCheckable(true);
    m_captionsItem->setChecked(m_bar->ShowCaptions());
    // triggered comes from the user's choice and not from setChecked, so the setChecked calls here
    // and in SetShowCaptions do not lead back into it.
    connect(m_captionsItem, &QAction::triggered, this, [this](bool checked) { SetShowCaptions(checked, true); });

    const QString key = captionsKey();
    if (TkmIniFile* ini = DefaultIniFile(); ini && !key.isEmpty()) {
        // The bar's present state is the default when nothing is stored. A stored value is applied
        // without saving, as it has just been read.
        const bool stored = ini->ReadBool(CaptionsSection, key, m_bar->ShowCaptions());
        m_captionsItem->setChecked(stored);
        if (stored != m_bar->ShowCaptions())
            SetShowCaptions(stored, false);
    }

    CheckSizes();
}

// Gives nullptr when the bar sits directly on a window or a form, whose height must not be fixed
// to the bar's.
QWidget* TToolbarHelper::panel() const
{
    QWidget* p = m_bar->parentWidget();
    return p && !p->isWindow() && !qobject_cast<TForm*>(p) ? p : nullptr;
}

// A bar tbMain on a form of class TMainForm gives "TMainForm_tbMain_ShowCaptions". Bars with the
// same object name on forms of one class share the setting. Without a form the key is empty, and
// callers then neither read nor write.
QString TToolbarHelper::captionsKey() const
{
    const TForm* form = OwnerForm(m_bar);
    if (!form)
        return QString();
    return QString::fromLatin1(form->metaObject()->className()) + u'_' + m_bar->objectName()
           + QStringLiteral("_ShowCaptions");
}

// --- captions ------------------------------------------------------------------------------------

void TToolbarHelper::SetShowCaptions(bool Value, bool SaveIni)
{
    // Saving and the check mark come before the early return, so both are brought up to date even
    // when the bar already shows the wanted state.
    if (SaveIni) {
        const QString key = captionsKey();
        if (TkmIniFile* ini = DefaultIniFile(); ini && !key.isEmpty())
            ini->WriteBool(CaptionsSection, key, Value);
    }
    if (m_captionsItem)
        m_captionsItem->setChecked(Value);
    if (m_bar->ShowCaptions() == Value)
        return;
    m_bar->SetShowCaptions(Value);
    CheckSizes();
}

// --- fitting -------------------------------------------------------------------------------------

void TToolbarHelper::CheckSizes()
{
    // Relayout and fitPanel resize the very widgets that eventFilter watches; the calls this
    // causes end here.
    if (FInCheckSizes > 0)
        return;
    const TScopedValue guard(FInCheckSizes, FInCheckSizes + 1);
    // The order matters: the wraps decide the number of rows, Relayout turns them into the bar's
    // height, and fitPanel builds on that height. With no wrap points, the wraps set on the
    // buttons stay untouched.
    if (!FSeparators.isEmpty())
        setWraps();
    m_bar->Relayout();
    QWidget* p = panel();
    if (!FDisableCheckParentHeight && p && !PlacedByLayout(m_bar))
        fitPanel(p);
}

// Fills each row greedily. seen is the last wrap point that still fitted, and sinceSeen the width
// of what follows it. With 100 available and widths 40, separator 8, 40, separator 8, 40, the sum
// is 96 at the second separator and 136 at the last button; the second separator wraps and the new
// row starts with 40.
void TToolbarHelper::setWraps()
{
    const QWidget* parent = m_bar->parentWidget();
    if (!parent)
        return;
    const int available = parent->contentsRect().width() - 5;
    // Breaks made inside a group last time are taken back first.
    for (TToolButton* b : std::as_const(FGroupWraps))
        if (b)
            b->SetWrap(false);
    FGroupWraps.clear();
    int running = 0;
    int sinceSeen = 0;
    TToolButton* seen = nullptr;
    TToolButton* previous = nullptr;
    for (TToolButton* b : m_bar->Buttons()) {
        if (b->isHidden())
            continue;
        const int w = b->sizeHint().width();
        running += w;
        if (seen)
            sinceSeen += w;
        if (running >= available && seen) {
            // The buttons after the wrap point open the next row.
            seen->SetWrap(true);
            running = sinceSeen;
            seen = nullptr;
        }
        // running > w means that the row already holds something, so a single button wider than
        // the bar is not given a break before it. With 100 available and three buttons of 40, the
        // third makes 120: the second wraps and the row restarts at 40.
        if (running >= available && !seen && previous && running > w && b->Style() == tbsButton
            && !FSeparators.contains(previous)) {
            // A group wider than the bar: its row breaks before the button that does not fit.
            previous->SetWrap(true);
            FGroupWraps << previous;
            running = w;
        }
        previous = b;
        if (!FSeparators.contains(b))
            continue;
        if (running < available) {
            // Also takes back a wrap from an earlier, narrower layout.
            b->SetWrap(false);
            seen = b;
            sinceSeen = 0;
        } else {
            // Its row is full already: the next one starts after it.
            b->SetWrap(true);
            running = 0;
        }
    }
}

// The height is borders, aligned controls on both sides (at least 1 each) and the band, which is
// the taller of the bar and the extent of the controls placed by hand. With no borders or aligned
// controls, a bar of 30 and controls from 2 to 42, the band is 40 and the panel 42 high; the bar
// moves to 1 + 5 = 6.
void TToolbarHelper::fitPanel(QWidget* Panel)
{
    const int bevel = frameOf(Panel);
    const QMargins m = Panel->contentsMargins();
    const int borderTop = std::max(m.top() - bevel, 0);
    const int borderBottom = std::max(m.bottom() - bevel, 0);
    const int before = std::max(HeightBefore, 1);
    const int span = std::max(m_bar->height(), LastCompBottom - FirstCompTop);
    const int height = borderTop + borderBottom + before + std::max(HeightAfter, 1) + span;
    // The limits are compared as well, because a panel of the right height may not be fixed to it
    // yet.
    if (Panel->height() != height || Panel->minimumHeight() != height || Panel->maximumHeight() != height)
        Panel->setFixedHeight(height);
    // The bar in the middle of the band between the aligned controls.
    const int d = span - m_bar->height();
    // An odd remainder is rounded up: for d = 11 the offset is 5 + 1 = 6.
    m_bar->move(m_bar->x(), borderTop + before + d / 2 + d % 2);
    const QList<QWidget*> bar{m_bar};
    ApplyCoordHelperToChildren(Panel, bar, Panel, chTop, chTop);
    ApplyCoordHelperToChildren(Panel, bar, m_bar, chLeft, 0);
}

bool TToolbarHelper::eventFilter(QObject* Watched, QEvent* Event)
{
    // The event is only observed: it goes on to the base class and is not swallowed here.
    if (Event->type() == QEvent::Resize && (Watched == m_bar || Watched == m_bar->parentWidget()))
        CheckSizes();
    return QObject::eventFilter(Watched, Event);
}

TToolbarHelper* GetToolBarHelper(const QWidget* Toolbar, bool RaiseIfMissing)
{
    // The constructor makes the helper a direct child of its bar, so deeper levels are not
    // searched. A null Toolbar counts as not found.
    TToolbarHelper* helper =
        Toolbar ? Toolbar->findChild<TToolbarHelper*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!helper && RaiseIfMissing)
        throw Exception(QStringLiteral("GetToolBarHelper: искомый объект типа TToolbarHelper не найден"));
    return helper;
}

// --- TDownTBHelper -------------------------------------------------------------------------------

TDownTBHelper::TDownTBHelper(QAbstractButton* AOwner) : QTimer(AOwner)
{
    setInterval(10);
    connect(this, &QTimer::timeout, this, [this] {
        // Stopped at the first timeout, so it cannot fire again before the deferred deletion.
        stop();
        // setDown changes only the button's look and emits no clicked signal.
        if (auto* button = qobject_cast<QAbstractButton*>(parent()))
            button->setDown(true);
        // Deletion is deferred because the timer is still inside its own signal. If the button is
        // destroyed earlier, the timer goes with it as its child.
        deleteLater();
    });
    start();
}
