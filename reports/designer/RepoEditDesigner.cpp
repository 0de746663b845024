/*
 * Runs the design mode of a report: builds its window once, keeps the selection with its handles
 * and frames, and carries out the menu and panel commands. Enter prepares and shows the window,
 * Edit then pumps events until the window is hidden or gone, and Leave drops the selection and any
 * unplaced component. Geometry is kept in unzoomed report pixels by ReportRect and multiplied by
 * the zoom only when widgets are placed. Changes to the selection or to components take effect on
 * screen through SetRectCoord, UpdateMarkers and Repaint, so callers finish with those.
 */
#include "reports/designer/RepoEditDesigner.h"

#include "core/Exception.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/report/QuickRep.h"
#include "platform/report/REBarCodeUnit.h"
#include "reports/RepoEditPreviewUnit.h"
#include "reports/designer/EditFormUnit.h"
#include "reports/designer/FrxDesignUnit.h"
#include "reports/designer/PanelUnit.h"
#include "reports/designer/SeeAllUnit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Reserved name: SaveVariantClick disables the OK button while the current variant bears it and
// refuses it as the name of a new variant.
const QString DefaultVariantName = QStringLiteral("- Вариант по умолчанию -");

// Closing the design window hands over to the designer once the close is accepted.
class TDesignFormCloseWatch : public QObject
{
public:
    // The watched window must be passed as Parent, because eventFilter compares the event's object
    // with parent().
    TDesignFormCloseWatch(TRepoEditDesigner* Designer, QObject* Parent) : QObject(Parent), m_designer(Designer) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Hide comes after a close has been accepted, while Close comes when it can still be
        // refused. The hide() in Leave passes here too and merely clears IsEditing again.
        if (e->type() == QEvent::Hide && o == parent())
            m_designer->EditorFormClose();
        // False lets the window handle the event as usual; the watch only listens.
        return false;
    }

private:
    TRepoEditDesigner* m_designer;
};

} // namespace

// ---- the window -------------------------------------------------------------------------------

TRepoEditDesignForm::TRepoEditDesignForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("RepoEditDesignForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stays empty until Enter moves the panel's control bar into it.
    TopArea = new QWidget(this);
    auto* top = new QVBoxLayout(TopArea);
    top->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TopArea);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setBackgroundRole(QPalette::Dark);
    // Stretch 1 gives the scroll area all the height that the tool area and the status bar leave.
    layout->addWidget(ScrollBox, 1);
    StatusBar = new QWidget(this);
    auto* status = new QHBoxLayout(StatusBar);
    status->setContentsMargins(2, 1, 2, 1);
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(StatusBar);
        StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
        // The first two panels get fixed widths below; the third has the only stretch and takes
        // the rest of the row.
        status->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
    StatusPanels[0]->setFixedWidth(70);
    StatusPanels[1]->setFixedWidth(50);
    StatusPanels[0]->setAlignment(Qt::AlignCenter);
    StatusPanels[1]->setAlignment(Qt::AlignCenter);
    layout->addWidget(StatusBar);
    resize(1000, 700);
}

// ---- the designer -----------------------------------------------------------------------------

TRepoEditDesigner::TRepoEditDesigner(TRepoEdit& ARunner) : QObject(&ARunner), Runner(ARunner) {}

TRepoEditDesigner::~TRepoEditDesigner()
{
    // Must run before the form is deleted: it resets the cursor of FSurface, which the form's
    // scroll area owns.
    FreeAppendOBJ();
    delete FthPanel;
    // The form is created without an owner, so it is deleted here. The QPointer yields null if the
    // form has already gone, and deleting null does nothing.
    delete FForm.data();
}

TRepoEditDesigner* TRepoEditDesigner::Of(TRepoEdit& Runner)
{
    // The constructor makes the runner the designer's parent, so a designer made below is found
    // here on the next call.
    if (auto* d = Runner.findChild<TRepoEditDesigner*>(QString(), Qt::FindDirectChildrenOnly))
        return d;
    return new TRepoEditDesigner(Runner);
}

void TRepoEditDesignerRegistration::Edit(TRepoEdit& Runner)
{
    TRepoEditDesigner::Of(Runner)->Edit();
}

void TRepoEditDesignerRegistration::OpenDesigner(const TReportRunRequest& Request)
{
    // A template is designed by a different editor, so the request ends here and no runner is
    // looked up.
    if (Request.Template) {
        DesignFR3Template(*Request.Template);
        return;
    }
    // A QuickReport variant: its print form runs in design mode.
    TReportRunRequest design = Request;
    // The request is const, so a copy carries the changed action. If no runner is registered for
    // this report type, nothing opens.
    design.Action = TReportAction::Design;
    if (IReportRunner* runner = ReportRunner(TReportTypes::rtQR))
        runner->Run(design);
}

// Builds the window, panel and popup on the first call and refreshes their state on each call.
// Without a report it returns before IsEditing is set, so the loop in Edit is skipped.
void TRepoEditDesigner::Enter()
{
    TQuickRep* rep = ThReport();
    if (!rep)
        return;
    if (!FForm) {
        FForm = new TRepoEditDesignForm();
        FForm->Designer = this;
        // The form is the watch's parent, so the watch lives exactly as long as the window it
        // filters.
        FForm->installEventFilter(new TDesignFormCloseWatch(this, FForm));
        FSurface = new TQRDesignSurface(this, FForm->ScrollBox);
        FForm->ScrollBox->setWidget(FSurface);
        FthPanel = new TQREditPanelForm(this);
        FForm->TopArea->layout()->addWidget(FthPanel->ControlBarTop11);
        FthPanel->ControlBarTop11->setVisible(!FthPanel->NHideButtons->isChecked());
        FForm->layout()->setMenuBar(FthPanel->MainMenuEditor);
    }
    InitRepoEditFolders();
    if (!FPopup) {
        // Made once: a runner entering design mode again reuses it.
        FPopup = new QMenu(FForm);
        FPopup->setObjectName(QStringLiteral("POPUPREPORT_KM"));
        FActiveItem = FPopup->addAction(QStringLiteral("Активен"));
        FActiveItem->setCheckable(true);
        connect(FActiveItem, &QAction::triggered, this, [this](bool Now) {
            // Qt toggles a checkable action before it emits triggered, while ActiveItemClick
            // expects the state from before the click. With the item ticked, a click gives Now =
            // false; the tick is put back, and ActiveItemClick then computes on = false and
            // switches the components off.
            FActiveItem->setChecked(!Now);
            ActiveItemClick();
        });
        FPopup->addSeparator();
        FDeleteItem = FPopup->addAction(QStringLiteral("Удалить"));
        FDeleteItem->setShortcut(QKeySequence::Delete);
        FDeleteItem->setShortcutContext(Qt::WindowShortcut);
        // Added to the window as well, so that the Delete key works there without the popup being
        // open.
        FForm->addAction(FDeleteItem);
        connect(FDeleteItem, &QAction::triggered, this, [this] { OnDeleteItemClick(); });
        connect(FPopup, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    }
    // A template has no variant files of its own to rename, clear or delete.
    for (QAction* a : {FthPanel->NChangeVariantName, FthPanel->NClearVariant, FthPanel->NDeleteVariant})
        a->setEnabled(!SaveTemplate);
    // Found by object name, so that a later entry reuses the menu instead of adding a second one
    // to the menu bar.
    QMenu* templateMenu = FthPanel->MainMenuEditor->findChild<QMenu*>(QStringLiteral("TemplateMenu"));
    if (TemplateMenu && !templateMenu) {
        templateMenu = FthPanel->MainMenuEditor->addMenu(QStringLiteral("Шаблон"));
        templateMenu->setObjectName(QStringLiteral("TemplateMenu"));
    }
    if (templateMenu) {
        // Refilled on each entry; without clear() the items of the previous entry would appear
        // twice. The menu is hidden when no TemplateMenu callback is set.
        templateMenu->clear();
        templateMenu->menuAction()->setVisible(bool(TemplateMenu));
        if (TemplateMenu)
            TemplateMenu(templateMenu);
    }
    SetEvents();
    FthPanel->OldOnClose = FForm->OnCloseQuery;
    FForm->OnCloseQuery = [this](QObject* Sender, bool& CanClose) { FthPanel->ThOnClose(Sender, CanClose); };
    rep->Left = 0;
    rep->Top = 0;
    FForm->ScrollBox->horizontalScrollBar()->setValue(0);
    FForm->ScrollBox->verticalScrollBar()->setValue(0);
    // Caption is the title, or the runner's name if there is none, then the data sets, the
    // report's own first. A title Sales with main set Q1 and a further set Q2 gives "Sales
    // :Таблица: Q1,Q2".
    QString caption = rep->ReportTitle.isEmpty() ? Runner.ReportName : rep->ReportTitle;
    bool first = true;
    if (rep->DataSet) {
        caption += QStringLiteral(" :Таблица: ") + rep->DataSet->objectName();
        first = false;
    }
    if (QObject* main = MainWin()) {
        for (TDataSet* ds : main->findChildren<TDataSet*>()) {
            // Already named at the head of the list.
            if (ds == rep->DataSet)
                continue;
            caption += (first ? QStringLiteral(" :Таблица: ") : QStringLiteral(",")) + ds->objectName();
            first = false;
        }
    }
    FForm->SetCaption(caption);
    // Edit tests this flag right after Enter returns; the close watch clears it when the window
    // hides.
    IsEditing = true;
    // Inside the main window or a window of its own, as previews open.
    if (IsMDIApplication() || PreviewFormStyleFlag() == 0)
        FForm->SetFormStyle(PreviewFormStyleFlag() != 0 ? fsMDIChild : fsNormal);
    FForm->SetWindowState(wsMaximized);
    FForm->show();
    FthPanel->EditHideDisabled->setChecked(false);
    FthPanel->HideDisabledClick();
    // Resets a move or size style left by an earlier session; through SetRectCoord and Repaint it
    // also places the handles and fits the surface to the page.
    SetFrameStyle(TFrameStyle::fsNone);
    FthPanel->SetEditorButtons();
}

void TRepoEditDesigner::Edit()
{
    Enter();
    // WaitForMoreEvents sleeps until something happens, so the loop does not spin. FForm is tested
    // on each pass because handling an event may destroy the window.
    while (IsEditing && FForm && FForm->isVisible() && !QCoreApplication::closingDown())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Leave();
}

// Keeps the window, panel, popup and markers for the next Enter. After the user has closed the
// window it is no longer visible, so the last block is skipped.
void TRepoEditDesigner::Leave()
{
    IsEditing = false;
    FreeAppendOBJ();
    ClearSelection();
    if (FForm && FForm->isVisible()) {
        FForm->OnCloseQuery = nullptr;
        FForm->hide();
    }
}

void TRepoEditDesigner::EditorFormClose()
{
    // Only the flag changes here; the loop in Edit then ends and Leave does the clearing, outside
    // the handling of the hide event.
    IsEditing = false;
}

// ---- selection --------------------------------------------------------------------------------

void TRepoEditDesigner::ClearSelection()
{
    for (TQRComponent* c : FSelectedList)
        freeHandles(c);
    FSelectedList.clear();
    // FStyle keeps its value, but FrameStyle reports fsNone from now on because no selected
    // component has a frame.
    FFrames.clear();
}

void TRepoEditDesigner::AddToSelection(TQRComponent* C)
{
    // Refusing duplicates keeps one set of eight handles per component; a second insert would
    // replace the first set in the hash without deleting it.
    if (!C || FSelectedList.contains(C))
        return;
    FSelectedList << C;
    QList<TRectLabel*> handles;
    for (int i = rlTopLeft; i <= rlLeft; ++i) {
        auto* h = new TRectLabel(this, C, TRectLabType(i), FSurface);
        // A new handle has no position yet. It stays hidden until the caller runs SetRectCoord.
        h->hide();
        handles << h;
    }
    FHandles.insert(C, handles);
}

void TRepoEditDesigner::RemoveFromSelection(TQRComponent* C)
{
    if (FSelectedList.removeAll(C) > 0) {
        freeHandles(C);
        FFrames.remove(C);
    }
}

void TRepoEditDesigner::freeHandles(TQRComponent* C)
{
    // take also removes the hash entry, so no deleted handle can be looked up later. A component
    // without handles yields an empty list and nothing happens.
    qDeleteAll(FHandles.take(C));
}

QList<TRectLabel*> TRepoEditDesigner::Handles(TQRComponent* C) const
{
    return FHandles.value(C);
}

// Works in unzoomed report pixels relative to the page. A null component or a missing report gives
// an empty rectangle.
QRect TRepoEditDesigner::ReportRect(TQRComponent* C) const
{
    TQuickRep* rep = ThReport();
    if (!C || !rep)
        return {};
    if (C == rep) {
        const QSizeF page = rep->PageSizePixels();
        return QRect(0, 0, qRound(page.width()), qRound(page.height()));
    }
    if (auto* band = qobject_cast<TQRCustomBand*>(C)) {
        int width = band->Width;
        // A width of 0 means the printable width: on a page 800 pixels wide with margins of 80
        // pixels together, the band is 720 wide.
        if (width <= 0)
            width = qRound(rep->PageSizePixels().width()
                           - MMToQRPixels(rep->Page.LeftMargin + rep->Page.RightMargin));
        return QRect(band->Left, band->Top, width, band->Height);
    }
    QPoint origin;
    // Positions are relative to the parent, so parents are added up recursively. A label at (5,
    // 20) on a band at (10, 100) lies at (15, 120). The report itself adds no offset.
    if (auto* parent = qobject_cast<TQRComponent*>(C->parent()); parent && parent != rep)
        origin = ReportRect(parent).topLeft();
    return QRect(origin.x() + C->Left, origin.y() + C->Top, C->Width, C->Height);
}

QRect TRepoEditDesigner::Frame(TQRComponent* C) const
{
    return FFrames.value(C);
}

TFrameStyle TRepoEditDesigner::FrameStyle() const
{
    // FStyle alone is not enough: a style set while nothing was selected has no frame to act on
    // and counts as fsNone.
    for (TQRComponent* c : FSelectedList)
        if (FFrames.contains(c))
            return FStyle;
    return TFrameStyle::fsNone;
}

// Starting a move or size hides the handles and gives each selected component a frame copied from
// its rectangle. The components themselves are not changed here; fsNone discards the frames and
// brings the handles back.
void TRepoEditDesigner::SetFrameStyle(TFrameStyle Value)
{
    FStyle = Value;
    for (TQRComponent* c : FSelectedList) {
        if (Value != TFrameStyle::fsNone) {
            for (TRectLabel* h : FHandles.value(c))
                h->hide();
            // A frame that already exists is kept, so changing between move and size does not lose
            // how far it has been dragged.
            if (!FFrames.contains(c))
                FFrames.insert(c, ReportRect(c));
        } else {
            FFrames.remove(c);
        }
    }
    if (Value == TFrameStyle::fsNone) {
        FFrames.clear();
        SetRectCoord();
    }
    if (FSurface) {
        FSurface->setCursor(Value == TFrameStyle::fsMove ? Qt::SizeAllCursor : Qt::ArrowCursor);
        Repaint();
    }
}

void TRepoEditDesigner::placeHandles(TQRComponent* C, bool CornersOnly)
{
    const QRect r = ReportRect(C);
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Listed clockwise from the top left in the order of TRectLabType, because the handle's ID is
    // the index. The 2 centres a 5 pixel handle on its point: for a 100 x 40 rectangle at (10, 20)
    // the top handle goes to (58, 18), and at 200 % zoom to (116, 36).
    const QPoint at[8] = {{x - 2, y - 2},
                          {x + w / 2 - 2, y - 2},
                          {x + w - 2, y - 2},
                          {x + w - 2, y + h / 2 - 2},
                          {x + w - 2, y + h - 2},
                          {x + w / 2 - 2, y + h - 2},
                          {x - 2, y + h - 2},
                          {x - 2, y + h / 2 - 2}};
    const double zoom = ThReport() ? ThReport()->Zoom / 100.0 : 1.0;
    for (TRectLabel* handle : FHandles.value(C)) {
        const QPoint p = at[handle->ID];
        handle->move(qRound(p.x() * zoom), qRound(p.y() * zoom));
        // The corners have the even IDs 0, 2, 4 and 6.
        const bool corner = handle->ID % 2 == 0;
        handle->setVisible(!CornersOnly || corner);
        handle->raise();
        handle->update();
    }
}

void TRepoEditDesigner::SetRectCoord()
{
    // With more than one component selected, only the corner handles are shown.
    const bool several = FSelectedList.size() > 1;
    for (TQRComponent* c : FSelectedList)
        placeHandles(c, several);
    UpdateMarkers();
    if (FSurface)
        FSurface->update();
}

void TRepoEditDesigner::Repaint()
{
    if (!FSurface)
        return;
    if (TQuickRep* rep = ThReport()) {
        const QSizeF page = rep->PageSizePixels() * (rep->Zoom / 100.0);
        // One pixel larger than the zoomed page: 800 x 1100 at 50 % gives 401 x 551.
        FSurface->resize(qRound(page.width()) + 1, qRound(page.height()) + 1);
    }
    FSurface->update();
    // The overlay is a widget of its own, so it is updated explicitly.
    if (FSurface->Overlay)
        FSurface->Overlay->update();
}

// ---- components -------------------------------------------------------------------------------

QString TRepoEditDesigner::KindText(const QObject* C)
{
    // Runs parallel to texts, so both need the same order and length. inherits() also accepts base
    // classes and the first match wins, so a derived class has to stand before its base.
    static const char* const classes[] = {"TQRLabel", "TQRDBText", "TQRMemo", "TQRImage", "TQRDBImage",
                                          "TQRShapeAH", "TQRShape", "TQRExpr", "TQRSysData", "TQRGroup",
                                          "TQRBand", "TQRSubDetail", "TQRRichText"};
    static const QString texts[] = {QStringLiteral("Текст"), QStringLiteral("Поле"),
                                    QStringLiteral("Текст, загр. из файла"), QStringLiteral("Рисунок, загр. из файла"),
                                    QStringLiteral("Рисунок - поле"), QStringLiteral("Вертикальная линия снизу доверху"),
                                    QStringLiteral("Фигура"), QStringLiteral("Сводные цифры"),
                                    QStringLiteral("Системные цифры"), QStringLiteral("Панель для группировки"),
                                    QStringLiteral("Панель для вывода"), QStringLiteral("Панель детализации"),
                                    QStringLiteral("Форматированный текст")};
    for (size_t i = 0; i < std::size(classes); ++i)
        if (C->inherits(classes[i]))
            return texts[i];
    // A class the list does not name shows its class name.
    return QString::fromLatin1(C->metaObject()->className());
}

bool TRepoEditDesigner::IsHidden(TQRComponent* C) const
{
    for (const auto& p : FHiddenList)
        if (p == C)
            return true;
    return false;
}

void TRepoEditDesigner::SetHidden(TQRComponent* C, bool Hidden)
{
    // Removing first prevents duplicates. The second call drops entries whose component has been
    // destroyed, since their QPointers have become null.
    FHiddenList.removeAll(QPointer<TQRComponent>(C));
    FHiddenList.removeAll(QPointer<TQRComponent>());
    if (Hidden)
        FHiddenList << C;
}

// Can be run again whenever components are added: only those without a marker get one, while the
// footer links and hints are renewed for all but the unplaced component.
void TRepoEditDesigner::SetEvents()
{
    TQuickRep* rep = ThReport();
    if (!rep)
        return;
    for (TQRComponent* c : rep->findChildren<TQRComponent*>()) {
        if (c == AppendOBJ)
            continue;
        if (auto* group = qobject_cast<TQRGroup*>(c))
            TRepoEdit::LinkGroupFooter(rep, group, nullptr);
        else if (auto* band = qobject_cast<TQRCustomBand*>(c))
            TRepoEdit::LinkGroupFooter(rep, nullptr, band);
        if (!FMarkers.contains(c) || !FMarkers.value(c)) {
            auto* marker = new tEnabledLab(c, FSurface);
            FMarkers.insert(c, marker);
        }
        c->setProperty("Hint", KindText(c) + QStringLiteral(" : ") + c->objectName());
    }
    UpdateMarkers();
    Repaint();
}

void TRepoEditDesigner::UpdateMarkers()
{
    const double zoom = ThReport() ? ThReport()->Zoom / 100.0 : 1.0;
    for (auto it = FMarkers.begin(); it != FMarkers.end();) {
        tEnabledLab* marker = it.value();
        // Control becomes null when its component is destroyed. The hash key is then a dangling
        // pointer, so the component is reached through Control and never through the key.
        if (!marker || !marker->Control) {
            delete marker;
            it = FMarkers.erase(it);
            continue;
        }
        TQRComponent* c = marker->Control;
        const QRect r = ReportRect(c);
        marker->move(qRound((r.x() + 5) * zoom), qRound((r.y() + 5) * zoom));
        // A component also counts as hidden when its direct parent is, so no marker is left
        // floating over a hidden band.
        bool hidden = IsHidden(c);
        if (auto* parent = qobject_cast<TQRComponent*>(c->parent()))
            hidden = hidden || IsHidden(parent);
        marker->setVisible(!c->Enabled && !hidden);
        marker->raise();
        ++it;
    }
}

void TRepoEditDesigner::FreeAppendOBJ()
{
    delete AppendOBJ.data();
    AppendOBJ = nullptr;
    if (FSurface)
        FSurface->unsetCursor();
}

// A band is put on the report at once. Any other component is held in AppendOBJ under a cross
// cursor until it is placed, and a later call discards it if it is still waiting.
void TRepoEditDesigner::CreateNewAPPENDOBJ(const QString& ClassName)
{
    TQuickRep* rep = ThReport();
    QObject* main = MainWin();
    if (!rep || !main)
        return;
    FreeAppendOBJ();
    TQRComponent* c = CreateQRComponent(ClassName, main);
    if (!c)
        return;
    const QString prefix = QStringLiteral("New_") + QString::fromLatin1(c->metaObject()->className());
    int i = 1;
    // Takes the lowest free number: if New_TQRLabel1 and New_TQRLabel2 exist, the new label
    // becomes New_TQRLabel3. The New_ prefix is also what later allows a component to be deleted.
    while (main->findChild<QObject*>(prefix + QString::number(i)))
        ++i;
    c->setObjectName(prefix + QString::number(i));
    if (auto* memo = qobject_cast<TQRMemo*>(c)) {
        memo->AutoSize = false;
        memo->SetBounds(memo->Left, memo->Top, 100, 100);
    } else if (auto* band = qobject_cast<TQRCustomBand*>(c)) {
        if (!qobject_cast<TQRGroup*>(band))
            band->BandType = rbSummary;
        int bottom = 0;
        // The new band goes 5 pixels below the lowest one: if that ends at 140, its top is 145.
        // Width 0 makes ReportRect span the page, and a band without a height gets 40.
        for (TQRCustomBand* b : rep->Bands())
            bottom = qMax(bottom, b->Top + b->Height);
        band->setParent(rep);
        band->SetBounds(0, bottom + 5, 0, band->Height > 0 ? band->Height : 40);
        // Gives the new band its marker and hint immediately. AppendOBJ stays null, as nothing is
        // left to place.
        SetEvents();
        return;
    } else if (c->Width <= 0 || c->Height <= 0) {
        c->SetBounds(c->Left, c->Top, c->Width > 0 ? c->Width : 65, c->Height > 0 ? c->Height : 17);
    }
    // A label with no text would show nothing on the page, so it gets its object name.
    if (auto* label = qobject_cast<TQRLabel*>(c); label && label->Caption.isEmpty())
        label->Caption = c->objectName();
    AppendOBJ = c;
    if (FSurface)
        FSurface->setCursor(Qt::CrossCursor);
}

// ---- context menu -----------------------------------------------------------------------------

void TRepoEditDesigner::PopupMenuPopup()
{
    if (!FPopup)
        return;
    if (!FSelectedList.isEmpty())
        FActiveItem->setChecked(FSelectedList.first()->Enabled);
    // Delete is offered only if every selected component has the New_ prefix; an empty selection
    // disables it.
    bool allNew = !FSelectedList.isEmpty();
    for (TQRComponent* c : FSelectedList)
        allNew = allNew && c->objectName().startsWith(QStringLiteral("New_"));
    FDeleteItem->setEnabled(allNew);
}

void TRepoEditDesigner::ActiveItemClick()
{
    // The tick shows the state of the first selected component, and its opposite is applied to
    // all. A mixed selection therefore ends up uniform.
    const bool on = !FActiveItem->isChecked();
    for (TQRComponent* c : FSelectedList)
        c->Enabled = on;
    FActiveItem->setChecked(on);
    UpdateMarkers();
    Repaint();
    if (FthPanel)
        FthPanel->SetEditorButtons();
}

void TRepoEditDesigner::OnDeleteItemClick()
{
    // Runs backwards because RemoveFromSelection shortens the list. The name is tested again here,
    // since the Delete key does not go through PopupMenuPopup.
    for (int i = FSelectedList.size() - 1; i >= 0; --i) {
        TQRComponent* c = FSelectedList.value(i);
        if (!c || !c->objectName().startsWith(QStringLiteral("New_")))
            continue;
        try {
            // Handles and marker refer to the component, so they go before it does.
            RemoveFromSelection(c);
            delete FMarkers.take(c);
            delete c;
        } catch (const std::exception& e) {
            CreateHintE(QStringLiteral("Не могу удалить объект!\r\rСообщение: ") + ExceptionMessage(e),
                        QStringLiteral("Ошибка в TRepoEdit"));
        }
    }
    SetRectCoord();
    Repaint();
    if (FthPanel)
        FthPanel->SetEditorButtons();
}

// ---- the panel's commands ---------------------------------------------------------------------

void TRepoEditDesigner::ParamClick()
{
    TEditReportPropertiesForm dialog(FForm);
    dialog.ThRepEdit = &Runner;
    dialog.Designer = this;
    ShowModal(&dialog);
    Repaint();
}

void TRepoEditDesigner::SeeAllClick()
{
    TSeeAllForm dialog(FForm);
    dialog.ThEditor = &Runner;
    ShowModal(&dialog);
    auto* chosen = qobject_cast<TQRComponent*>(dialog.UserVibor.data());
    if (!chosen)
        return;
    // The chosen component becomes the whole selection and goes straight into move mode, with the
    // mouse position as the starting point.
    ClearSelection();
    AddToSelection(chosen);
    const QRect r = ReportRect(chosen);
    OldX = r.x();
    OldY = r.y();
    if (FSurface) {
        // Widget pixels are divided by the zoom: 300 pixels at 150 % are report position 200.
        const double zoom = ThReport()->Zoom / 100.0;
        const QPoint p = FSurface->mapFromGlobal(QCursor::pos());
        OldX = qRound(p.x() / zoom);
        OldY = qRound(p.y() / zoom);
    }
    SetFrameStyle(TFrameStyle::fsMove);
    SetRectCoord();
    if (FthPanel)
        FthPanel->SetEditorButtons();
}

void TRepoEditDesigner::SaveVariantClick()
{
    FreeAppendOBJ();
    // For a template the callback writes the whole template, so no variant is chosen or named.
    if (SaveTemplate) {
        SaveTemplate();
        return;
    }
    TSaveVarConfirmForm confirm(FForm);
    confirm.BitBtnOk->setEnabled(Runner.VariantName != DefaultVariantName);
    // Answer 1 saves under the current name, 4 asks for a new one, and the rest cancel.
    const int answer = ShowModal(&confirm);
    if (answer == 1) {
        Runner.SaveReport();
        return;
    }
    if (answer != 4)
        return;
    // Repeats until a name is accepted or the dialog is cancelled. A refused name brings a hint
    // and a fresh, empty-handed dialog.
    for (;;) {
        TNewVariantForm dialog(FForm);
        if (ShowModal(&dialog) != 1)
            return;
        const QString name = dialog.EditName->text().trimmed();
        if (name.isEmpty()) {
            CreateHintW(QStringLiteral("Не указано наименование отчета"), QStringLiteral(" "));
        } else if (name == DefaultVariantName) {
            CreateHintW(QStringLiteral("Недопустимое имя файла.\r Смените имя файла."), QStringLiteral(" "));
        } else if (QFileInfo::exists(RepoEditVariantFileName(Runner.ReportName, name, false))
                   || (GetDBFilesInterface()
                       && GetDBFilesInterface()->DBFileExists(RepoEditVariantFileName(Runner.ReportName, name, true)))) {
            // A variant of that name in the file store would be overwritten as well.
            CreateHintW(QStringLiteral("Файл с указанным именем уже существует!\rПоменяйте наименование"),
                        QStringLiteral(" "));
        } else {
            InitRepoEditFolders();
            Runner.VariantName = name;
            // With a file store available the new variant is marked as belonging there, otherwise
            // as a plain file.
            Runner.IsDBFile = GetDBFilesInterface() != nullptr;
            Runner.SaveReport();
            return;
        }
    }
}

void TRepoEditDesigner::ChangeVariantNameClick()
{
    TGetNameForm dialog(FForm);
    dialog.EditName->setText(Runner.VariantName);
    if (ShowModal(&dialog) != 1)
        return;
    const QString name = dialog.EditName->text().trimmed();
    if (name.isEmpty() || name == Runner.VariantName)
        return;
    // FileName() is read before and after VariantName changes, to get both ends of the rename.
    const QString oldFile = Runner.FileName();
    Runner.VariantName = name;
    const QString newFile = Runner.FileName();
    // A null store means the variant is a file on disk. If the old file exists in neither case,
    // only the name in the runner changes.
    IDBFilesInterface* store = Runner.IsDBFile ? GetDBFilesInterface() : nullptr;
    if (store) {
        if (store->DBFileExists(oldFile))
            store->DBFileRename(oldFile, newFile);
    } else if (QFileInfo::exists(oldFile)) {
        QFile::rename(oldFile, newFile);
    }
}
