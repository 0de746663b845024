/*
 * Keeps a row of buttons in step with the program's windows. Changes lead to CheckWinButtons:
 * focus and MDI activation through TActiveFormWatcher and TabstrClass::ActiveFormChange, a resize
 * of the owner through its chained OnResize, and the end of a window through
 * TFormBtn::Notification. ActiveFormChange finds the strip by its tag, which CheckWinButtons sets,
 * so a new panel needs one direct call of CheckWinButtons first. The buttons share one popup menu,
 * which remembers the button it was opened for, and one picture. SetCustomizeDlgCaptions stands
 * apart and only sets dialog texts.
 */
#include "shell/kmWinButtons.h"

#include "core/Exception.h"
#include "gui/kmControls.h"
#include "gui/kmGraphicsDraw.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTabWidget>

namespace {

// Keeps the strip current while the active window changes.
class TActiveFormWatcher : public QObject
{
public:
    // The application object is the parent, so Qt deletes the watcher together with it.
    TActiveFormWatcher() : QObject(QCoreApplication::instance())
    {
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            m_focus = connect(app, &QApplication::focusChanged, this, [] { TabstrClass::ActiveFormChange(nullptr); });
    }
    // CheckWinButtons calls this on every pass; the contains test keeps an area from being
    // connected twice. A null area (an owner without MDI) is ignored.
    void watchArea(QMdiArea* area)
    {
        if (!area || m_areas.contains(area))
            return;
        m_areas.append(area);
        connect(area, &QMdiArea::subWindowActivated, this, [] { TabstrClass::ActiveFormChange(nullptr); });
    }
    // Final for this watcher: nothing sets m_cleared back, so CheckWinButtons adds no more areas
    // and ActiveFormChange returns at once.
    void clear()
    {
        disconnect(m_focus);
        // The pointers turn null when an area is destroyed, hence the test before disconnecting.
        for (const QPointer<QMdiArea>& a : std::as_const(m_areas))
            if (a)
                disconnect(a, nullptr, this, nullptr);
        m_areas.clear();
        m_cleared = true;
    }
    bool cleared() const { return m_cleared; }

private:
    QMetaObject::Connection m_focus;
    QList<QPointer<QMdiArea>> m_areas;
    bool m_cleared = false;
};

// The pointer is null before the first ensureWatcher and again after the application has deleted
// the watcher.
QPointer<TActiveFormWatcher>& watcher()
{
    static QPointer<TActiveFormWatcher> w;
    return w;
}

// Gives nullptr when there is no application object; callers test for it.
TActiveFormWatcher* ensureWatcher()
{
    if (!watcher() && QCoreApplication::instance())
        watcher() = new TActiveFormWatcher;
    return watcher();
}

// Takes direct children only, in child order, which is also the left-to-right order on the strip.
// Buttons marked "ostDropped" are left out: they wait for their deferred deletion and are still
// children until then.
QList<TFormBtn*> buttonsOf(const QWidget* panel)
{
    QList<TFormBtn*> out;
    for (QObject* o : panel->children())
        if (auto* b = qobject_cast<TFormBtn*>(o); b && !b->property("ostDropped").toBool())
            out.append(b);
    return out;
}

// The strip among the main form's components.
QWidget* findStrip(TForm* main)
{
    if (!main)
        return nullptr;
    for (QWidget* w : main->findChildren<QWidget*>())
        if (ComponentTag(w) == WinButtonsTag)
            return w;
    return nullptr;
}

QColor sysColor(TColor c) { return TColorToQColor(c); }

} // namespace

// ---- TFormBtn -----------------------------------------------------------------------------------

TFormBtn::TFormBtn(QWidget* Panel, TForm* Form) : QWidget(Panel), FForm(Form)
{
    setCursor(Qt::PointingHandCursor);
    // The tool tip doubles as the button's caption: paintEvent draws toolTip(), so both change
    // together.
    setToolTip(Form ? Form->Caption() : QString());
    setContextMenuPolicy(Qt::DefaultContextMenu);
    if (Form) {
        // With this button as the context, the connection ends if the button is destroyed before
        // the window.
        connect(Form, &QObject::destroyed, this, [this] { Notification(); });
        // The button reads as the window's caption does, also when the window sets it later.
        connect(Form, &QWidget::windowTitleChanged, this, [this](const QString& Title) {
            setToolTip(Title);
            update();
        });
    }
}

// In an MDI program ScreenActiveForm already gives the child window, so the first comparison is
// enough. With plain windows the main form may be the active one itself, and the second rule then
// keeps the last used window's button pressed.
bool TFormBtn::Down() const
{
    TForm* const form = Form();
    if (!form)
        return false;
    TForm* active = ScreenActiveForm();
    if (active == form)
        return true;
    // Plain windows: the main form is active and this window was the one active before it.
    if (!IsMDIApplication() && active && active == ApplicationMainForm()) {
        const QList<TForm*> forms = AllForms();
        return forms.size() > 1 && forms.at(1) == form;
    }
    return false;
}

void TFormBtn::WinButtonClick()
{
    TForm* const form = Form();
    if (!form)
        return;
    BringFormToFront(form);
    if (parentWidget())
        parentWidget()->update();
}

void TFormBtn::Notification()
{
    // Cleared before the check, so that CheckWinButtons sees a button without a window and drops
    // it.
    FForm = nullptr;
    if (parentWidget())
        CheckWinButtons(parentWidget());
}

void TFormBtn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, sysColor(clBtnFace));
    // The first column of the content: 1 on the first button, 3 on the others, which draw a
    // two-pixel separator at their left edge.
    int start = 1;
    const QList<TFormBtn*> siblings = parentWidget() ? buttonsOf(parentWidget()) : QList<TFormBtn*>();
    if (!siblings.isEmpty() && siblings.first() != this) {
        p.setPen(sysColor(clBtnShadow));
        p.drawLine(0, 0, 0, r.height() - 1);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(1, 0, 1, r.height() - 1);
        start = 3;
    }
    if (Down()) {
        p.setPen(palette().color(QPalette::Shadow));
        p.drawLine(start, 0, start, r.height() - 2);
        p.drawLine(start, 0, r.width() - 2, 0);
        p.drawLine(start, r.height() - 2, r.width() - 2, r.height() - 2);
        p.drawLine(r.width() - 2, 0, r.width() - 2, r.height() - 2);
    }
    const QPixmap& pic = WindowPicture();
    // On a narrow button the picture is cut, not scaled: with a width of 10 and start 3, 10 - 3 -
    // 1 leaves 6 of its pixels.
    const int picWidth = qMin(pic.width(), qMax(0, r.width() - start - 1));
    p.drawPixmap(start + 1, 2, pic, 0, 0, picWidth, pic.height());
    // On a button 200 wide with start 3 the text begins at 3 + 1 + 16 + 3 = 23 and has 200 - 3 -
    // 23 = 174 pixels; a longer caption ends in an ellipsis.
    const int textLeft = qMin(start + 1 + pic.width() + 3, r.width() - 3);
    const QRect textRect(textLeft, 3, qMax(0, r.width() - 3 - textLeft), r.height() - 3);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               fontMetrics().elidedText(toolTip(), Qt::ElideRight, textRect.width()));
}

void TFormBtn::mouseReleaseEvent(QMouseEvent* e)
{
    // Releasing the mouse outside the button cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        WinButtonClick();
}

void TFormBtn::contextMenuEvent(QContextMenuEvent* e)
{
    TpopupMenuWind* menu = WinButtonsPopupMenu();
    // The shared menu must learn its button before it is shown, because popup() returns at once
    // and the actions run later.
    menu->OnPopupProc(this);
    menu->popup(e->globalPos());
}

// ---- TpopupMenuWind -----------------------------------------------------------------------------

TpopupMenuWind::TpopupMenuWind(QWidget* Parent) : QMenu(Parent)
{
    QStyle* style = QApplication::style();
    NMinimize = addAction(style->standardIcon(QStyle::SP_TitleBarMinButton), QStringLiteral("Свернуть"));
    NMaximize = addAction(style->standardIcon(QStyle::SP_TitleBarMaxButton), QStringLiteral("Развернуть"));
    NRestore = addAction(style->standardIcon(QStyle::SP_TitleBarNormalButton), QStringLiteral("Восстановить"));
    NClose = addAction(style->standardIcon(QStyle::SP_TitleBarCloseButton), QStringLiteral("Закрыть"));
    connect(NMinimize, &QAction::triggered, this, &TpopupMenuWind::NMinimizeClick);
    connect(NMaximize, &QAction::triggered, this, &TpopupMenuWind::NMaximizeClick);
    connect(NRestore, &QAction::triggered, this, &TpopupMenuWind::NRestoreClick);
    connect(NClose, &QAction::triggered, this, &TpopupMenuWind::NCloseClick);
}

// Stores the button even when it is null, which makes the four actions do nothing.
void TpopupMenuWind::OnPopupProc(TFormBtn* Button)
{
    FButton = Button;
    if (Button)
        Button->WinButtonClick();
}

void TpopupMenuWind::NMinimizeClick()
{
    // The button or its window may have gone while the menu was open; the command is then dropped.
    // The other actions test the same.
    if (FButton && FButton->Form())
        FButton->Form()->SetWindowState(wsMinimized);
}

void TpopupMenuWind::NMaximizeClick()
{
    if (FButton && FButton->Form())
        FButton->Form()->SetWindowState(wsMaximized);
}

void TpopupMenuWind::NRestoreClick()
{
    if (FButton && FButton->Form())
        FButton->Form()->SetWindowState(wsNormal);
}

void TpopupMenuWind::NCloseClick()
{
    if (!FButton || !FButton->Form())
        return;
    // Closing runs the window's own code, which may destroy it; the guarded pointer is therefore
    // tested again before deleteLater.
    QPointer<TForm> form = FButton->Form();
    // The window's own close asks its close query; a window that refuses stays as it is.
    if (form->close() && form)
        form->deleteLater();
}

TpopupMenuWind* WinButtonsPopupMenu()
{
    // The menu has no parent widget. It is made on first use, and made anew should it have been
    // deleted.
    static QPointer<TpopupMenuWind> menu;
    if (!menu) {
        menu = new TpopupMenuWind;
        QObject::connect(QCoreApplication::instance(), &QObject::destroyed, [] { delete menu.data(); });
    }
    return menu;
}

const QPixmap& WindowPicture()
{
    // Painted once, on the first call. That call needs the application object to exist, as a
    // QPixmap cannot be made without it.
    static QPixmap pic = [] {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setPen(QColor(40, 60, 110));
        g.setBrush(Qt::white);
        g.drawRect(1, 2, 13, 11);
        g.fillRect(2, 3, 12, 3, QColor(50, 90, 170));
        return p;
    }();
    return pic;
}

// ---- the strip ---------------------------------------------------------------------------------

TForm* ScreenActiveForm()
{
    // The active window may be something other than a form; the form that owns it then counts. The
    // result is nullptr when no window of the program is active.
    QWidget* active = QApplication::activeWindow();
    TForm* form = qobject_cast<TForm*>(active);
    if (!form && active)
        form = OwnerForm(active);
    TForm* main = ApplicationMainForm();
    // If the active child is not a TForm, the main form itself is returned.
    if (form && form == main && main->MDIArea())
        if (QMdiSubWindow* sub = main->MDIArea()->activeSubWindow())
            if (auto* child = qobject_cast<TForm*>(sub->widget()))
                return child;
    return form;
}

void CheckWinButtons(QWidget* WinButtons)
{
    if (!WinButtons)
        throw Exception(QStringLiteral("В функции CheckWinButtons необходимо указать непустой параметр WinButtons"));
    TForm* owner = OwnerForm(WinButtons);
    // The tag marks a panel that is already set up. Without this test each call would wrap
    // OnResize once more, and a single resize would run the check many times.
    if (ComponentTag(WinButtons) != WinButtonsTag) {
        SetComponentTag(WinButtons, WinButtonsTag);
        if (owner) {
            const TNotifyProc former = owner->OnResize;
            // The handler lives in the owner and may outlast the panel. The pointer is then null
            // and WinButtonsResize falls back to searching for the strip.
            QPointer<QWidget> strip = WinButtons;
            owner->OnResize = [former, strip](QObject* Sender) {
                if (former)
                    former(Sender);
                TabstrClass::WinButtonsResize(strip);
            };
        }
    }
    // The first call also creates the watcher, which starts the tracking of focus changes.
    if (TActiveFormWatcher* w = ensureWatcher(); w && !w->cleared() && owner)
        w->watchArea(owner->MDIArea());

    TForm* current = ScreenActiveForm();
    // No active form, or one that does not qualify for a button, must not lose the current MDI
    // child: the area's current subwindow is taken instead. Plain windows have no such fallback.
    if (!IsTopLevelCaptionedForm(current)) {
        current = nullptr;
        if (IsMDIApplication())
            if (QMdiSubWindow* sub = ApplicationMainForm()->MDIArea()->currentSubWindow())
                current = qobject_cast<TForm*>(sub->widget());
    }

    bool hasCurrent = false;
    const QList<TFormBtn*> before = buttonsOf(WinButtons);
    for (qsizetype i = before.size() - 1; i >= 0; --i) {
        TFormBtn* b = before.at(i);
        if (b->Form()) {
            if (b->toolTip() != b->Form()->Caption())
                b->setToolTip(b->Form()->Caption());
            hasCurrent = hasCurrent || b->Form() == current;
        } else {
            // The button is marked because deleteLater only takes effect later, and buttonsOf
            // below must not count it. It is not deleted outright, since this may run inside the
            // button's own Notification.
            b->setProperty("ostDropped", true);
            b->hide();
            b->deleteLater();
        }
    }
    // At most one button is added per call, for the current window; windows that have never been
    // current have none.
    if (current && IsTopLevelCaptionedForm(current) && !hasCurrent) {
        auto* b = new TFormBtn(WinButtons, current);
        b->move(0, 0);
        b->setContextMenuPolicy(Qt::DefaultContextMenu);
        b->show();
    }

    const QList<TFormBtn*> buttons = buttonsOf(WinButtons);
    if (!buttons.isEmpty()) {
        const int clientWidth = owner ? owner->width() : WinButtons->width();
        // An owner 1000 wide with 5 buttons gives (1000 - 200) / 5 = 160 each; with 2 buttons 400
        // is cut to 200. An owner narrower than the reserve gives a negative width, which is
        // raised to 0 below.
        const int width = qMin(WinButtonMaxWidth, (clientWidth - WinButtonsReservedWidth) / int(buttons.size()));
        const int height = WinButtons->contentsRect().height();
        for (int i = 0; i < buttons.size(); ++i)
            buttons.at(i)->setGeometry(width * i, 0, qMax(0, width), height);
        // The panel sizes itself to its buttons.
        WinButtons->setFixedWidth(qMax(0, width * int(buttons.size())));
    } else {
        WinButtons->setFixedWidth(0);
    }
    WinButtons->update();
    // The pressed look depends on the active window, so all buttons are repainted even when no
    // size has changed.
    for (TFormBtn* b : buttons)
        b->update();
}

// After ClearActiveFormChange this returns before it reaches for the main form, which may then be
// under destruction.
void TabstrClass::ActiveFormChange(QObject*)
{
    if (TActiveFormWatcher* w = watcher(); w && w->cleared())
        return;
    if (QWidget* strip = findStrip(ApplicationMainForm()))
        CheckWinButtons(strip);
}

void TabstrClass::WinButtonsResize(QObject* Sender)
{
    // The chained resize handler passes the strip itself. A null or untagged sender leads to a
    // search from the main form.
    auto* strip = qobject_cast<QWidget*>(Sender);
    if (strip && ComponentTag(strip) == WinButtonsTag)
        CheckWinButtons(strip);
    else
        ActiveFormChange(Sender);
}

void ClearActiveFormChange()
{
    // Creates the watcher if there is none yet, so that the cleared mark is kept even when no
    // strip was ever checked.
    if (TActiveFormWatcher* w = ensureWatcher())
        w->clear();
}

// ---- customize dialog texts -----------------------------------------------------------------

void SetCustomizeDlgCaptions(QWidget* Dialog)
{
    if (!Dialog)
        return;
    Dialog->setWindowTitle(QStringLiteral("Настройки панели"));
    // Picks the setter by the widget's class; check boxes pass as QAbstractButton. A name that is
    // absent or belongs to another class is skipped silently.
    auto text = [Dialog](const char* name, const QString& value) {
        QWidget* w = Dialog->findChild<QWidget*>(QLatin1String(name));
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(value);
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(value);
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(value);
    };
    text("CloseBtn", QStringLiteral("Закрыть"));
    text("SeparatorBtn", QStringLiteral("Разделитель"));
    if (QWidget* sep = Dialog->findChild<QWidget*>(QStringLiteral("SeparatorBtn")))
        sep->setToolTip(QStringLiteral("Нажать и, не отпуская кнопки, тащить на нужное место"));
    text("CaptionOptionsLabel", QStringLiteral("Заголовки"));
    text("ApplyToAllCheck", QStringLiteral("Применить опции заголовков ко всем панелям"));
    if (auto* tabs = Dialog->findChild<QTabWidget*>(QStringLiteral("Tabs"))) {
        const std::pair<const char*, QString> pages[] = {{"ToolbarsPage", QStringLiteral("Панели")},
                                                         {"ActionsPage", QStringLiteral("Кнопки")},
                                                         {"OptionsPage", QStringLiteral("Параметры")}};
        // The page widget is found by name and its tab by the page, so the order of the tabs does
        // not matter.
        for (const auto& [name, caption] : pages)
            if (QWidget* page = Dialog->findChild<QWidget*>(QLatin1String(name)))
                tabs->setTabText(tabs->indexOf(page), caption);
    }
    text("ToolbarsLabel", QStringLiteral(" Панели"));
    text("VisibilityNote", QStringLiteral("(Флажки - видимость панелей)"));
    text("ToolbarOptionsGroup", QStringLiteral("Параметры панелей"));
    text("CategoriesLabel", QStringLiteral("Категории"));
    text("ActionsLabel", QStringLiteral("Кнопки"));
    text("DescriptionGroup", QStringLiteral("Назначение кнопки"));
    text("InfoLabel", QStringLiteral(" Для добавления в меню или на панель инструментов необходимо взять кнопку и "
                                     "перетащить куда нужно."));
    text("RecentlyUsedCheck", QStringLiteral("Убрать отключенные"));
    text("PersonalizeLabel", QStringLiteral("Персональные меню и панели"));
    text("ResetUsageBtn", QStringLiteral("Очистить все"));
    text("OtherLabel", QStringLiteral("Другие"));
    text("LargeIconsCheck", QStringLiteral("Большие иконки"));
    text("ShowTipsCheck", QStringLiteral("Показать подсказки"));
    text("ShortCutTipsCheck", QStringLiteral("Показать горячие клавищи в подсказках"));
    text("MenuAnimationLabel", QStringLiteral("Анимация меню"));
}
