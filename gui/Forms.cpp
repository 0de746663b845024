/*
 * Implements a form that can be a window, an MDI child or a control in a host widget, and keeps
 * the process-wide form list, main form and modal hook. Frame() is the pivot: state and bounds
 * code works on the sub-window when there is one, else on the form. Style and border changes to a
 * window end in applyWindowFlags, which recomputes the Qt flags. Constructor and destructor keep
 * the list in step, except that a closed MDI child leaves it early. A main form with an MDI area
 * must be set before SetFormStyle(fsMDIChild) has an effect.
 */
#include "gui/Forms.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVariant>

namespace {

QList<TForm*>& forms()
{
    static QList<TForm*> list;
    return list;
}

// The QPointer turns null once the main form is destroyed, so no dangling pointer is handed out.
QPointer<TForm>& mainForm()
{
    static QPointer<TForm> form;
    return form;
}

TModalAnswerer& modalAnswerer()
{
    static TModalAnswerer answerer;
    return answerer;
}

const char* const TagProperty = "Tag";

void collectOwned(const QObject* owner, QObjectList& out)
{
    for (QObject* child : owner->children()) {
        out.append(child);
        if (!qobject_cast<TForm*>(child))
            collectOwned(child, out);
    }
}

} // namespace

// --- TFormFrame --------------------------------------------------------------------------------

// The MDI frame of a form. A frame that goes first (with its MDI area) takes the form with it: the
// form is told beforehand, so that it does not free its frame a second time.
class TFormFrame : public QMdiSubWindow
{
public:
    // Deleting the frame also deletes the form as its child widget; with m_subWindow already null,
    // ~TForm skips its own frame cleanup. The comparison leaves alone a form that no longer counts
    // this frame as its own.
    ~TFormFrame() override
    {
        if (auto* form = qobject_cast<TForm*>(widget()); form && form->m_subWindow == this)
            form->m_subWindow = nullptr;
    }
};

// --- TForm -------------------------------------------------------------------------------------

TForm::TForm(QWidget* Owner)
    : QWidget(Owner, Owner ? Qt::Window : Qt::WindowFlags()), m_owner(Owner)
{
    m_handle = RegisterWindow(this);
    forms().append(this);
    if (!Owner)
        AddApplicationWindow(this);
}

TForm::~TForm()
{
    UnregisterWindow(m_handle);
    if (ApplicationMainFormHandle() == m_handle)
        SetApplicationMainFormHandle(0);
    if (OnDestroy) {
        // The handler is called through a copy, since it may replace or clear the member while it
        // runs, which would destroy the function being executed. The other events do the same.
        const TNotifyProc handler = OnDestroy;
        handler(this);
    }
    forms().removeOne(this);
    RemoveApplicationWindow(this);
    if (QMdiSubWindow* sub = m_subWindow) {
        // The frame goes with the form: the form leaves it first, so that the frame does not
        // destroy the form a second time.
        m_subWindow = nullptr;
        sub->removeEventFilter(this);
        sub->setWidget(nullptr);
        delete sub;
    }
}

LRESULT TForm::Perform(unsigned Msg, WPARAM WParam, LPARAM LParam)
{
    TMessage msg{Msg, WParam, LParam, 0};
    WndProc(msg);
    return msg.Result;
}

void TForm::WndProc(TMessage&) {}

QWidget* TForm::Frame() const
{
    if (m_subWindow)
        return m_subWindow;
    return const_cast<TForm*>(this);
}

void TForm::SetFormStyle(TFormStyle Style)
{
    if (Style == fsMDIChild) {
        TForm* main = ApplicationMainForm();
        if (m_subWindow || !main || main == this || !main->MDIArea())
            return;
        const bool wasVisible = isVisible();
        const QRect bounds(pos(), size());
        auto* sub = new TFormFrame;
        // Closing must not free the frame: closeEvent schedules the form's deletion, and the
        // form's destructor then deletes the frame.
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        setWindowFlags(Qt::Widget);
        sub->setWidget(this);
        sub->setWindowTitle(windowTitle());
        main->MDIArea()->addSubWindow(sub);
        sub->installEventFilter(this);
        m_subWindow = sub;
        m_formStyle = fsMDIChild;
        // The larger value wins in each direction: a hint of 300x200 and a former size of 250x400
        // give 300x400.
        sub->resize(sub->sizeHint().expandedTo(bounds.size()));
        if (wasVisible) {
            QWidget::setVisible(true);
            sub->show();
        } else {
            sub->hide();
        }
        return;
    }
    if (m_subWindow) {
        QMdiSubWindow* sub = m_subWindow;
        const bool wasVisible = sub->isVisible();
        sub->removeEventFilter(this);
        // The form has to leave the frame before the frame is deleted, or it would be deleted
        // along with it. deleteLater lets events still in progress for the frame finish.
        sub->setWidget(nullptr);
        m_subWindow = nullptr;
        setParent(m_owner, m_owner ? Qt::Window : Qt::WindowFlags());
        sub->deleteLater();
        m_formStyle = Style;
        applyWindowFlags();
        if (wasVisible)
            show();
        return;
    }
    // Without an MDI area the request is ignored and the old style stays; SetMDIArea is what turns
    // a form into an MDI frame.
    if (Style == fsMDIForm && !m_mdiArea)
        return;
    m_formStyle = Style;
    applyWindowFlags();
}

void TForm::SetMDIArea(QMdiArea* Area)
{
    m_mdiArea = Area;
    if (Area)
        m_formStyle = fsMDIForm;
    else if (m_formStyle == fsMDIForm)
        m_formStyle = fsNormal;
}

void TForm::SetBorderStyle(TFormBorderStyle Style)
{
    m_borderStyle = Style;
    applyWindowFlags();
}

void TForm::applyWindowFlags()
{
    // For an MDI child or a hosted control the styles are only stored; they take effect when the
    // form becomes a window again.
    if (!isWindow())
        return;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::FramelessWindowHint, m_borderStyle == bsNone);
    flags.setFlag(Qt::WindowStaysOnTopHint, m_formStyle == fsStayOnTop);
    // The tool-window borders make a plain window a tool window and back; dialogs stay dialogs.
    const bool tool = m_borderStyle == bsToolWindow || m_borderStyle == bsSizeToolWin;
    const auto type = Qt::WindowType(int(flags & Qt::WindowType_Mask));
    // The test is for the opposite type, so only a needed swap happens: bsToolWindow on a
    // Qt::Window gives Qt::Tool, while a Qt::Dialog matches neither and is kept.
    if (type == (tool ? Qt::Window : Qt::Tool))
        flags = (flags & ~Qt::WindowFlags(Qt::WindowType_Mask)) | (tool ? Qt::Tool : Qt::Window);
    if (flags != windowFlags()) {
        // setWindowFlags hides a visible window, so it is called only on a real change and the
        // window is shown again.
        const bool wasVisible = isVisible();
        setWindowFlags(flags);
        if (wasVisible)
            show();
    }
}

TWindowState TForm::WindowState() const
{
    // A window minimised from the maximised state can carry both flags; it counts as minimised.
    const Qt::WindowStates st = Frame()->windowState();
    if (st & Qt::WindowMinimized)
        return wsMinimized;
    if (st & Qt::WindowMaximized)
        return wsMaximized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState State)
{
    if (State == WindowState())
        return;
    if (State == wsNormal)
        rememberNormalBounds();
    Qt::WindowStates st = Frame()->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (State == wsMinimized)
        st |= Qt::WindowMinimized;
    else if (State == wsMaximized)
        st |= Qt::WindowMaximized;
    // The bounds must be taken before the state changes, because afterwards the frame has its
    // maximised or minimised geometry.
    if (WindowState() == wsNormal)
        rememberNormalBounds();
    Frame()->setWindowState(st);
}

void TForm::SetParentControl(QWidget* Host)
{
    if (m_subWindow)
        SetFormStyle(fsNormal);
    // setParent leaves the form hidden, so the caller has to show it again.
    if (Host)
        setParent(Host, Qt::Widget);
    else
        setParent(m_owner, m_owner ? Qt::Window : Qt::WindowFlags());
    applyWindowFlags();
}

QWidget* TForm::ParentControl() const
{
    if (isWindow() || m_subWindow)
        return nullptr;
    return parentWidget();
}

void TForm::rememberNormalBounds()
{
    QWidget* frame = Frame();
    if (frame->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    m_normalBounds = QRect(frame->pos(), frame->size());
}

QRect TForm::NormalBounds() const
{
    QWidget* frame = Frame();
    // The live rectangle counts only in the normal state. Otherwise the remembered one is used,
    // then Qt's own normal geometry, which is asked of top-level windows only, and as a last
    // resort the present rectangle.
    if (!(frame->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return QRect(frame->pos(), frame->size());
    if (m_normalBounds.isValid())
        return m_normalBounds;
    if (frame->isWindow() && frame->normalGeometry().isValid())
        return frame->normalGeometry();
    return QRect(frame->pos(), frame->size());
}

void TForm::SetNormalBounds(const QRect& Bounds)
{
    QWidget* frame = Frame();
    m_normalBounds = Bounds;
    if (frame->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    frame->move(Bounds.topLeft());
    frame->resize(Bounds.size());
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery) {
        const TCloseQueryProc handler = OnCloseQuery;
        handler(this, canClose);
    }
    return canClose;
}

void TForm::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    // The base call affects only the form inside its frame; the frame has to follow, or an empty
    // one would stay in the MDI area.
    if (m_subWindow && m_subWindow->isVisible() != visible)
        m_subWindow->setVisible(visible);
}

void TForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, for example on minimising or restoring; only
    // showing by the program runs OnShow. hideEvent draws the same line.
    if (!e->spontaneous() && OnShow) {
        const TNotifyProc handler = OnShow;
        handler(this);
    }
}

void TForm::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (!e->spontaneous() && OnHide) {
        const TNotifyProc handler = OnHide;
        handler(this);
    }
}

void TForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (!m_subWindow)
        rememberNormalBounds();
    if (OnResize) {
        const TNotifyProc handler = OnResize;
        handler(this);
    }
}

void TForm::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    if (!m_subWindow)
        rememberNormalBounds();
}

void TForm::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowTitleChange && m_subWindow)
        m_subWindow->setWindowTitle(windowTitle());
}

bool TForm::eventFilter(QObject* watched, QEvent* e)
{
    // An MDI child's bounds are those of its frame, which only this filter sees; resizeEvent and
    // moveEvent therefore record nothing for a child.
    if (watched == m_subWindow && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
        rememberNormalBounds();
    return QWidget::eventFilter(watched, e);
}

void TForm::closeEvent(QCloseEvent* e)
{
    // Closing the frame makes QMdiSubWindow close the form inside it, so an ignored event here
    // keeps the frame open too.
    if (!CloseQuery()) {
        e->ignore();
        return;
    }
    e->accept();
    if (m_subWindow && !m_inClose) {
        // The flag keeps a close event that arrives while the frame is being hidden from doing
        // this part a second time.
        m_inClose = true;
        m_subWindow->hide();
        m_inClose = false;
        // A child window the user closes is gone, with its document and its frame: it leaves
        // the list of forms at once and is freed when control returns to the event loop.
        forms().removeOne(this);
        deleteLater();
    }
}

// --- application --------------------------------------------------------------------------------

QList<TForm*> AllForms() { return forms(); }

TForm* ApplicationMainForm() { return mainForm(); }

TForm* SetApplicationMainForm(TForm* Form)
{
    SetApplicationMainFormHandle(Form ? Form->Handle() : 0);
    return std::exchange(mainForm(), Form);
}

int ShowModal(QDialog* Dialog)
{
    // The copy lets an answerer call SetModalAnswerer while it runs.
    const TModalAnswerer answerer = modalAnswerer();
    if (answerer)
        return answerer(Dialog);
    return Dialog->exec();
}

TModalAnswerer SetModalAnswerer(TModalAnswerer Answerer)
{
    return std::exchange(modalAnswerer(), std::move(Answerer));
}

qintptr ComponentTag(const QObject* Component)
{
    // An unset property converts to 0, so an untagged component and a null pointer give the same
    // answer.
    return Component ? Component->property(TagProperty).value<qintptr>() : 0;
}

void SetComponentTag(QObject* Component, qintptr Tag)
{
    if (Component)
        Component->setProperty(TagProperty, QVariant::fromValue(Tag));
}

QObjectList OwnedComponents(const QObject* Owner)
{
    QObjectList out;
    if (!Owner)
        return out;
    if (Owner == QCoreApplication::instance())
        return ApplicationComponents();
    collectOwned(Owner, out);
    if (auto* form = qobject_cast<const TForm*>(Owner)) {
        // A form keeps its Owner() when an MDI area or a host widget becomes its Qt parent, so the
        // walk over children can miss it. Forms the walk did find are not added twice.
        for (TForm* f : forms())
            if (f->Owner() == form && !out.contains(f))
                out.append(f);
    }
    return out;
}

TForm* OwnerForm(const QObject* Component)
{
    for (const QObject* o = Component; o; o = o->parent())
        if (auto* f = qobject_cast<const TForm*>(o))
            return const_cast<TForm*>(f);
    return nullptr;
}
