// The design surface, its handles and markers, and the designer's mouse protocol.
#include "reports/designer/PanelUnit.h"
#include "reports/designer/RepoEditDesigner.h"

#include "platform/report/QuickRep.h"
#include "platform/report/REBarCodeUnit.h"

#include <QLabel>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Frames of components being moved or sized and the rubber band, over the surface.
class TDesignOverlay : public QWidget
{
public:
    // Lies over the whole surface and draws only outlines. Mouse events pass through it, so the
    // surface below still gets the presses and moves that drive selection and dragging.
    TDesignOverlay(TRepoEditDesigner* Editor, QWidget* Parent) : QWidget(Parent), m_editor(Editor)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Frames and rubber band are kept in report units; scaling the painter by the zoom puts
        // them over the components they belong to.
        QPainter p(this);
        const double zoom = m_editor->ThReport() ? m_editor->ThReport()->Zoom / 100.0 : 1.0;
        p.scale(zoom, zoom);
        QPen pen(Qt::black, 1, Qt::DotLine);
        // A cosmetic pen ignores the painter's scale, so the dotted line stays one pixel wide at
        // any zoom.
        pen.setCosmetic(true);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (TQRComponent* c : m_editor->SelectedList()) {
            // A null frame marks a component with nothing to outline, so it is skipped. The
            // outline is drawn one unit smaller because drawRect with a one-unit pen covers one
            // unit more than the rectangle's width and height.
            const QRect f = m_editor->Frame(c);
            if (!f.isNull())
                p.drawRect(f.adjusted(0, 0, -1, -1));
        }
        if (m_editor->HasRubberBand())
            p.drawRect(m_editor->RubberBand().normalized());
    }

private:
    TRepoEditDesigner* m_editor;
};

// Rounds to the nearest multiple of 5: 12 gives 2.4, then 2, so 10; 13 gives 2.6, then 3, so 15.
// Negative values round the same way, -13 to -15.
int Snap5(int V)
{
    return qRound(V / 5.0) * 5;
}

// The text a component shows in design mode: its caption, field name, expression or lines as
// stored, not report data. The first matching class decides; a class without a branch here shows
// its object name.
QString PaintText(TQRComponent* C)
{
    if (auto* l = qobject_cast<TQRLabel*>(C))
        return l->Caption;
    if (auto* t = qobject_cast<TQRDBText*>(C))
        return t->DataField;
    if (auto* e = qobject_cast<TQRExpr*>(C))
        return e->Expression;
    if (auto* s = qobject_cast<TQRSysData*>(C))
        return s->Text + QStringLiteral("<") + QString::number(s->Data) + u'>';
    if (auto* m = qobject_cast<TQRMemo*>(C))
        return m->Lines.join(u'\n');
    if (auto* b = qobject_cast<TREBarcode*>(C))
        return b->Value;
    return C->objectName();
}

} // namespace

// ---- handles and markers ----------------------------------------------------------------------

TRectLabel::TRectLabel(TRepoEditDesigner* Editor, TQRComponent* AControl, TRectLabType Id, QWidget* Parent)
    : QWidget(Parent), ID(Id), Control(AControl), editor(Editor)
{
    setFixedSize(5, 5);
    static const Qt::CursorShape cursors[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                              Qt::SizeHorCursor};
    // Values four apart share a cursor, which fits handles numbered clockwise from 0 at the
    // top-left corner: opposite handles resize along the same axis. A change in the numbering of
    // the handle types has to keep this order or change the table.
    setCursor(cursors[ID % 4]);
}

void TRectLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Gray tells the user that the handles do not size now: ReportMouseDown starts sizing only
    // when a single component is selected.
    p.fillRect(rect(), editor->SelectedList().size() > 1 ? Qt::gray : Qt::black);
}

namespace {
// Turns a position inside a child widget into report units: first to surface pixels, then divided
// by the zoom. At zoom 200 the surface pixel 301 becomes 150.5 and is rounded to 151.
QPoint ReportPoint(QWidget* From, const QPoint& Pos, TRepoEditDesigner* Editor)
{
    const QPoint p = From->mapTo(Editor->Surface(), Pos);
    const double zoom = Editor->ThReport() ? Editor->ThReport()->Zoom / 100.0 : 1.0;
    return QPoint(qRound(p.x() / zoom), qRound(p.y() / zoom));
}
} // namespace

void TRectLabel::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = ReportPoint(this, e->position().toPoint(), editor);
    // Passing the handle itself makes the protocol take the handle's Control as the item instead
    // of searching for a component under the point.
    editor->ReportMouseDown(e->button(), e->modifiers(), p.x(), p.y(), this);
}

void TRectLabel::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = ReportPoint(this, e->position().toPoint(), editor);
    // Qt keeps sending the moves of a drag to the widget that got the press, so the handle stays
    // the source even when the pointer has left its few pixels.
    editor->ReportMouseMove(e->buttons(), p.x(), p.y(), this);
}

void TRectLabel::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = ReportPoint(this, e->position().toPoint(), editor);
    editor->ReportMouseUp(e->button(), p.x(), p.y(), this);
}

tEnabledLab::tEnabledLab(TQRComponent* AControl, QWidget* Parent) : QWidget(Parent), Control(AControl)
{
    setFixedSize(6, 6);
    // A press on the marker goes through to what lies below it, so the marker does not get in the
    // way of selecting.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void tEnabledLab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::red);
}

// ---- the surface ------------------------------------------------------------------------------

TQRDesignSurface::TQRDesignSurface(TRepoEditDesigner* Editor, QWidget* Parent) : QWidget(Parent), editor(Editor)
{
    setObjectName(QStringLiteral("DesignSurface"));
    // Without tracking, Qt reports moves only while a button is down; the status bar and the
    // cursor for a pending new component need the other moves too.
    setMouseTracking(true);
    // A click gives the surface the keyboard focus, which keyPressEvent needs to see the Delete
    // key.
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Must exist before the first resize event, since resizeEvent uses Overlay without a null
    // check.
    Overlay = new TDesignOverlay(Editor, this);
    resize(800, 1100);
}

void TQRDesignSurface::keyPressEvent(QKeyEvent* e)
{
    // "Удалить" with its key, also where the window's shortcut does not reach.
    if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier && editor->DeleteItem()
        && editor->DeleteItem()->isEnabled()) {
        editor->DeleteItem()->trigger();
        return;
    }
    // Other keys, Delete with a modifier, and Delete while its menu item is missing or disabled
    // take the default path, where the parent widget can still handle them.
    QWidget::keyPressEvent(e);
}

void TQRDesignSurface::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The overlay is not in a layout, so it is fitted by hand here; raising it keeps the outlines
    // above the other child widgets.
    Overlay->setGeometry(rect());
    Overlay->raise();
}

// Draws the page, then each visible band followed by its printables, all in report units under the
// zoom scale. Selection frames are not drawn here but by the overlay, so they stay on top.
void TQRDesignSurface::paintEvent(QPaintEvent*)
{
    TQuickRep* rep = editor->ThReport();
    if (!rep)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const double zoom = rep->Zoom / 100.0;
    p.scale(zoom, zoom);
    const QRect page = editor->ReportRect(rep);
    p.fillRect(page, Qt::white);
    for (TQRCustomBand* band : rep->Bands()) {
        // Skipping a hidden band skips its printables as well; ControlAtPoint and SelectCOmponents
        // follow the same rule, so what is not drawn cannot be picked.
        if (editor->IsHidden(band))
            continue;
        const QRect br = editor->ReportRect(band);
        if (band->Color != Qt::white)
            p.fillRect(br, band->Color);
        QPen pen(QColor(120, 120, 160), 1, Qt::DashLine);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawRect(br.adjusted(0, 0, -1, -1));
        QFont small = font();
        small.setPointSize(7);
        p.setFont(small);
        p.setPen(QColor(150, 150, 190));
        p.drawText(br.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignBottom, band->objectName());
        for (TQRPrintable* c : band->Printables()) {
            // AppendOBJ is a new component still waiting for its place, so it is neither drawn nor
            // hit until a press puts it on a band.
            if (editor->IsHidden(c) || c == editor->AppendOBJ)
                continue;
            const QRect r = editor->ReportRect(c);
            // White is left out because the page is already filled with it. Shapes are left out
            // because they bring their own brush.
            if (!c->Transparent && c->Color != Qt::white && !qobject_cast<TQRShape*>(c))
                p.fillRect(r, c->Color);
            if (auto* shape = qobject_cast<TQRShape*>(c)) {
                p.setPen(shape->Pen);
                p.setBrush(shape->Brush);
                if (shape->Shape == qrsCircle)
                    p.drawEllipse(r.adjusted(0, 0, -1, -1));
                else if (shape->Shape == qrsVertLine)
                    p.drawLine(r.center().x(), r.top(), r.center().x(), r.bottom());
                else if (shape->Shape == qrsHorLine)
                    p.drawLine(r.left(), r.center().y(), r.right(), r.center().y());
                else
                    p.drawRect(r.adjusted(0, 0, -1, -1));
                // Resets the shape's brush; otherwise the outline of the next component or band
                // would be filled with it.
                p.setBrush(Qt::NoBrush);
            } else {
                // A design aid that shows the extent of components without a frame of their own.
                // The real frame, if any, is drawn over it further down.
                QPen outline(QColor(190, 190, 190), 1, Qt::DotLine);
                outline.setCosmetic(true);
                p.setPen(outline);
                p.drawRect(r.adjusted(0, 0, -1, -1));
                p.setFont(c->Font);
                p.setPen(c->FontColor);
                // Alignment 1 is right and 2 is centered; other values, and components that are no
                // custom labels, stay at the left.
                int align = Qt::AlignVCenter | Qt::AlignLeft;
                if (auto* l = qobject_cast<TQRCustomLabel*>(c))
                    align = Qt::AlignVCenter | (l->Alignment == 1 ? Qt::AlignRight : l->Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
                p.drawText(r, align, PaintText(c));
            }
            if (c->Frame.Any()) {
                // This pen is not cosmetic, so unlike the design outlines a frame line with a
                // width above zero grows with the zoom.
                QPen framePen(c->Frame.Color, c->Frame.Width, c->Frame.Style);
                p.setPen(framePen);
                if (c->Frame.DrawTop)
                    p.drawLine(r.topLeft(), r.topRight());
                if (c->Frame.DrawBottom)
                    p.drawLine(r.bottomLeft(), r.bottomRight());
                if (c->Frame.DrawLeft)
                    p.drawLine(r.topLeft(), r.bottomLeft());
                if (c->Frame.DrawRight)
                    p.drawLine(r.topRight(), r.bottomRight());
            }
        }
    }
}

namespace {
// Surface pixels to report units, the counterpart of ReportPoint for events that arrive at the
// surface itself and need no mapping.
QPoint SurfacePoint(TQRDesignSurface* S, const QPoint& Pos)
{
    const double zoom = S->editor->ThReport() ? S->editor->ThReport()->Zoom / 100.0 : 1.0;
    return QPoint(qRound(Pos.x() / zoom), qRound(Pos.y() / zoom));
}
} // namespace

void TQRDesignSurface::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = SurfacePoint(this, e->position().toPoint());
    // No handle: the protocol finds the item with ControlAtPoint.
    editor->ReportMouseDown(e->button(), e->modifiers(), p.x(), p.y(), nullptr);
}

void TQRDesignSurface::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = SurfacePoint(this, e->position().toPoint());
    editor->ReportMouseMove(e->buttons(), p.x(), p.y(), nullptr);
}

void TQRDesignSurface::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = SurfacePoint(this, e->position().toPoint());
    editor->ReportMouseUp(e->button(), p.x(), p.y(), nullptr);
}

// ---- the protocol -----------------------------------------------------------------------------

TQRComponent* TRepoEditDesigner::ControlAtPoint(int X, int Y) const
{
    TQuickRep* rep = ThReport();
    if (!rep)
        return nullptr;
    const QPoint pt(X, Y);
    // Goes from the last child to the first, so where siblings overlap the later one wins.
    auto hit = [&](const QList<TQRComponent*>& Children) -> TQRComponent* {
        for (int i = Children.size() - 1; i >= 0; --i) {
            TQRComponent* c = Children[i];
            if (c == AppendOBJ || IsHidden(c))
                continue;
            if (ReportRect(c).contains(pt))
                return c;
        }
        return nullptr;
    };
    // Looks at the report's direct children first and goes one level down only when a band is hit.
    // A printable wins over its band, the band is returned for its free area, and a point outside
    // all children gives null, never the report.
    TQRComponent* found = hit(rep->findChildren<TQRComponent*>(Qt::FindDirectChildrenOnly));
    if (auto* band = qobject_cast<TQRCustomBand*>(found)) {
        if (TQRComponent* inner = hit(band->findChildren<TQRComponent*>(Qt::FindDirectChildrenOnly)))
            return inner;
    }
    return found;
}

void TRepoEditDesigner::ReportMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y,
                                        TRectLabel* Handle)
{
    TQuickRep* rep = ThReport();
    if (!rep)
        return;
    // The start of a drag; ReportMouseMove measures its steps from here and then moves the point
    // along.
    OldX = X;
    OldY = Y;
    TQRComponent* item = Handle ? Handle->Control : ControlAtPoint(X, Y);
    if (Button == Qt::RightButton) {
        FreeAppendOBJ();
        // A right press on a selected item keeps the whole selection, so the menu opened on
        // release can serve a group. On an unselected item it selects that item alone, or adds it
        // when Shift is held. On free space the selection is emptied even with Shift.
        if (!(Shift & Qt::ShiftModifier) && (!item || !IsSelected(item)))
            ClearSelection();
        if (!item) {
            ClearSelection();
            return;
        }
        if (IsSelected(item))
            return;
        AddToSelection(item);
        return;
    }
    if (Button != Qt::LeftButton)
        return;
    if (AppendOBJ) {
        // A pending component can only be dropped where the band itself is hit. A press on
        // anything else gives the pending component up.
        if (auto* band = qobject_cast<TQRCustomBand*>(item)) {
            TQRComponent* placed = AppendOBJ;
            const QRect br = ReportRect(band);
            placed->setParent(band);
            // Bounds are relative to the band. With the band at 38,100 a press at 138,125 gives
            // Left 100 and Top 25; the drop point is not snapped.
            placed->SetBounds(X - br.x(), Y - br.y(), placed->Width, placed->Height);
            ClearSelection();
            AddToSelection(placed);
            // Makes the placed component the item of this press, so the end of the method can
            // start a move and the user can drag it on without releasing.
            item = placed;
            // Cleared before a next one is created, so the placed component stops being the
            // pending one. Shift creates another of the same class, which allows several to be
            // placed in a row.
            AppendOBJ = nullptr;
            if (Shift & Qt::ShiftModifier)
                CreateNewAPPENDOBJ(QString::fromLatin1(placed->metaObject()->className()));
            else if (FSurface)
                FSurface->unsetCursor();
            SetEvents();
        } else {
            FreeAppendOBJ();
            return;
        }
    } else if ((Shift & Qt::ControlModifier) || !item || item == rep) {
        // A press on free space starts the rubber band. Ctrl does so over a component too, which
        // is the way to begin a region on a band.
        FHasRegion = true;
        FRegion = QRect(QPoint(X, Y), QPoint(X, Y));
        Repaint();
        return;
    } else if (Shift & Qt::ShiftModifier) {
        // Shift toggles. After a removal the method returns early, so no move starts for the
        // components that remain.
        if (IsSelected(item)) {
            RemoveFromSelection(item);
            SetRectCoord();
            return;
        }
        AddToSelection(item);
    } else {
        // A press on a component already selected leaves the selection alone, so a group can be
        // dragged by any of its members.
        if (!IsSelected(item)) {
            ClearSelection();
            AddToSelection(item);
        }
        // With several components selected a handle does not size; the style is then still none
        // and the code below starts a move of the group.
        if (Handle && FSelectedList.size() == 1)
            SetFrameStyle(TFrameStyle::fsSize);
    }
    if (item && FrameStyle() == TFrameStyle::fsNone)
        SetFrameStyle(TFrameStyle::fsMove);
}

void TRepoEditDesigner::ReportMouseMove(Qt::MouseButtons Buttons, int X, int Y, TRectLabel* Handle)
{
    UpdateStatusBar(X, Y);
    if (Buttons & Qt::LeftButton) {
        if (FHasRegion) {
            // Dragging up or to the left makes the rectangle's size negative; the readers of the
            // region normalize it.
            FRegion.setBottomRight(QPoint(X, Y));
            Repaint();
            return;
        }
        // The pointer is snapped, not the component's edges. Press at 12, move to 14: the snapped
        // position is 15, the step 3, and OldX becomes 15; a move on to 21 gives 20 and a step of
        // 5. A component at 8 goes to 11, then 16.
        const int sx = Snap5(X), sy = Snap5(Y);
        const int dx = sx - OldX, dy = sy - OldY;
        // The first test keeps a press off the grid from shifting anything before the pointer has
        // moved: at 12 the snapped value 10 would otherwise give a step of -2.
        if ((X == OldX && Y == OldY) || (dx == 0 && dy == 0))
            return;
        const TFrameStyle style = FrameStyle();
        if (style == TFrameStyle::fsMove) {
            // Only the frames move during the drag; the components keep their bounds until
            // ApplyFrames on release.
            for (TQRComponent* c : FSelectedList)
                if (FFrames.contains(c))
                    FFrames[c].translate(dx, dy);
            OldX += dx;
            OldY += dy;
        } else if (style == TFrameStyle::fsSize && Handle && FSelectedList.size() == 1) {
            QRect& f = FFrames[FSelectedList.first()];
            // Each setter moves one edge and leaves the opposite one in place. For a frame at 10
            // with width 50, a step of 5 gives width 55 on the right handle, but left 15 and width
            // 45 on the left handle.
            switch (Handle->ID) {
            case rlTopLeft:
                f.setLeft(f.left() + dx);
                f.setTop(f.top() + dy);
                break;
            case rlTop:
                f.setTop(f.top() + dy);
                break;
            case rlTopRight:
                f.setRight(f.right() + dx);
                f.setTop(f.top() + dy);
                break;
            case rlRight:
                f.setRight(f.right() + dx);
                break;
            case rlBottomRight:
                f.setRight(f.right() + dx);
                f.setBottom(f.bottom() + dy);
                break;
            case rlBottom:
                f.setBottom(f.bottom() + dy);
                break;
            case rlBottomLeft:
                f.setLeft(f.left() + dx);
                f.setBottom(f.bottom() + dy);
                break;
            case rlLeft:
                f.setLeft(f.left() + dx);
                break;
            }
            OldX += dx;
            OldY += dy;
        }
        Repaint();
        return;
    }
    // Reached only without the left button: while a new component is pending, the cursor tells
    // whether there is a component under the pointer.
    if (AppendOBJ && FSurface) {
        TQRComponent* under = ControlAtPoint(X, Y);
        FSurface->setCursor(under && under != ThReport() ? Qt::CrossCursor : Qt::ForbiddenCursor);
    }
}

void TRepoEditDesigner::ReportMouseUp(Qt::MouseButton Button, int X, int Y, TRectLabel* Handle)
{
    Q_UNUSED(Handle);
    if (Button == Qt::RightButton) {
        SetFrameStyle(TFrameStyle::fsNone);
        if (FPopup && FSurface) {
            const double zoom = ThReport() ? ThReport()->Zoom / 100.0 : 1.0;
            // The menu needs screen pixels, so the report point is multiplied by the zoom again
            // before it is mapped.
            FPopup->popup(FSurface->mapToGlobal(QPoint(qRound(X * zoom), qRound(Y * zoom))));
        }
    } else if (Button == Qt::LeftButton) {
        if (FHasRegion) {
            SelectCOmponents();
            // The region is used up by the selection above; clearing the flag before the repaint
            // takes the rubber band off the surface.
            FHasRegion = false;
            Repaint();
        } else {
            // The frames are written to the components first, while the move or size is still in
            // force; only then does the style go back to none.
            ApplyFrames();
            SetFrameStyle(TFrameStyle::fsNone);
        }
    }
    if (FthPanel)
        FthPanel->SetEditorButtons();
}

void TRepoEditDesigner::ApplyFrames()
{
    TQuickRep* rep = ThReport();
    for (TQRComponent* c : FSelectedList) {
        if (!FFrames.contains(c))
            continue;
        const QRect f = FFrames.value(c);
        QPoint origin;
        // Frames are in report coordinates, bounds relative to the parent. A frame at 60,130 in a
        // band at 38,100 becomes Left 22, Top 30. A direct child of the report keeps the origin
        // 0,0.
        if (auto* parent = qobject_cast<TQRComponent*>(c->parent()); parent && parent != rep)
            origin = ReportRect(parent).topLeft();
        c->SetBounds(f.x() - origin.x(), f.y() - origin.y(), f.width(), f.height());
    }
    Repaint();
}

void TRepoEditDesigner::SelectCOmponents()
{
    ClearSelection();
    TQuickRep* rep = ThReport();
    if (!rep)
        return;
    const QRect region = FRegion.normalized();
    // The search goes through all levels, so it finds printables inside bands; bands themselves
    // are not picked by a region.
    for (TQRPrintable* c : rep->findChildren<TQRPrintable*>()) {
        if (c == AppendOBJ || IsHidden(c))
            continue;
        if (auto* band = qobject_cast<TQRComponent*>(c->parent()); band && IsHidden(band))
            continue;
        // Touching is enough, full enclosure is not needed: for a region from 10 to 50 a component
        // starting at 51 is still taken, one starting at 52 is not.
        const QRect r = ReportRect(c);
        // Edges included.
        if (r.left() <= region.right() + 1 && region.left() <= r.left() + r.width()
            && r.top() <= region.bottom() + 1 && region.top() <= r.top() + r.height())
            AddToSelection(c);
    }
    SetFrameStyle(TFrameStyle::fsNone);
    if (FthPanel)
        FthPanel->SetEditorButtons();
}

void TRepoEditDesigner::UpdateStatusBar(int X, int Y)
{
    TQuickRep* rep = ThReport();
    if (!rep || !FForm)
        return;
    FForm->StatusPanels[0]->setText(QString::number(X) + u':' + QString::number(Y));
    FForm->StatusPanels[1]->setText(QStringLiteral("  ") + QString::number(rep->Zoom) + u'%');
    TQRComponent* c = ControlAtPoint(X, Y);
    // Left and Top are relative to the component's parent, while the first panel shows the pointer
    // in report coordinates, so the two differ inside a band. The panel is emptied when nothing is
    // under the pointer.
    FForm->StatusPanels[2]->setText(c ? QStringLiteral("  ") + c->property("Hint").toString() + QStringLiteral(" : ")
                                            + QString::number(c->Left) + u':' + QString::number(c->Top)
                                      : QString());
}
