// Design mode of a QuickReport runner: the report drawn on a surface in a scroll area of a window
// of its own, selected with the mouse (sizing handles, move and size frames, a rubber band, all in
// report pixels snapped to 5), new components placed on bands, a context menu, a status bar, and
// the tool panel's menu and tool bars at the top. Edit runs a nested event loop until the window
// closes. One designer per runner, kept by it; the panel and the status bar live as long.
#ifndef REPORTS_DESIGNER_REPOEDITDESIGNER_H
#define REPORTS_DESIGNER_REPOEDITDESIGNER_H

#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "platform/report/QuickRep.h"
#include "reports/RepoManagerUnit.h"
#include "reports/designer/RepoEdit.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class TQRComponent;
class TQuickRep;
class TQREditPanelForm;
class TRepoEditDesigner;

enum class TFrameStyle { fsNone, fsMove, fsSize };
enum TRectLabType { rlTopLeft, rlTop, rlTopRight, rlRight, rlBottomRight, rlBottom, rlBottomLeft, rlLeft };

// A 5 x 5 sizing handle of a selected component, a child of the surface.
class TRectLabel : public QWidget
{
    Q_OBJECT
public:
    TRectLabel(TRepoEditDesigner* Editor, TQRComponent* Control, TRectLabType Id, QWidget* Parent);
    TRectLabType ID;
    TQRComponent* Control;
    TRepoEditDesigner* editor;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The red square at (5, 5) of a switched-off component.
class tEnabledLab : public QWidget
{
    Q_OBJECT
public:
    tEnabledLab(TQRComponent* Control, QWidget* Parent);
    QPointer<TQRComponent> Control;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The report drawn at its zoom; mouse events go to the designer in report pixels.
class TQRDesignSurface : public QWidget
{
    Q_OBJECT
public:
    TQRDesignSurface(TRepoEditDesigner* Editor, QWidget* Parent);
    TRepoEditDesigner* editor;
    QWidget* Overlay = nullptr;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// The window of design mode.
class TRepoEditDesignForm : public TForm
{
    Q_OBJECT
public:
    explicit TRepoEditDesignForm(QWidget* Owner = nullptr);
    QWidget* TopArea = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QWidget* StatusBar = nullptr;
    QLabel* StatusPanels[3] = {};
    TRepoEditDesigner* Designer = nullptr;
};

class TRepoEditDesigner : public QObject
{
    Q_OBJECT
public:
    explicit TRepoEditDesigner(TRepoEdit& Runner);
    ~TRepoEditDesigner() override;
    // The designer of a runner, made on first use.
    static TRepoEditDesigner* Of(TRepoEdit& Runner);

    TRepoEdit& Runner;
    TQuickRep* ThReport() const { return Runner.ThReport(); }
    QObject* MainWin() const { return Runner.MainWin(); }

    // Entering design mode without its loop (Edit = Enter, the loop, Leave).
    void Enter();
    void Edit();
    void Leave();
    bool IsEditing = false;

    TRepoEditDesignForm* Form() const { return FForm; }
    TQREditPanelForm* Panel() const { return FthPanel; }
    TQRDesignSurface* Surface() const { return FSurface; }
    QMenu* ThPopupMenu() const { return FPopup; }
    QAction* ActiveItem() const { return FActiveItem; }
    QAction* DeleteItem() const { return FDeleteItem; }

    // The selection in the order of selecting.
    const QList<TQRComponent*>& SelectedList() const { return FSelectedList; }
    void ClearSelection();
    void AddToSelection(TQRComponent* C);
    void RemoveFromSelection(TQRComponent* C);
    bool IsSelected(TQRComponent* C) const { return FSelectedList.contains(C); }
    QList<TRectLabel*> Handles(TQRComponent* C) const;

    TFrameStyle FrameStyle() const;
    void SetFrameStyle(TFrameStyle Value);
    void SetRectCoord();
    // The component's rectangle in report pixels; bands without a width span the page.
    QRect ReportRect(TQRComponent* C) const;
    // The frame of a component being moved or sized, in report pixels.
    QRect Frame(TQRComponent* C) const;
    QRect RubberBand() const { return FRegion; }
    bool HasRubberBand() const { return FHasRegion; }

    // Mouse protocol; X, Y in report pixels, Handle the handle the event came from.
    void ReportMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y, TRectLabel* Handle);
    void ReportMouseMove(Qt::MouseButtons Buttons, int X, int Y, TRectLabel* Handle);
    void ReportMouseUp(Qt::MouseButton Button, int X, int Y, TRectLabel* Handle);
    TQRComponent* ControlAtPoint(int X, int Y) const;
    void ApplyFrames();
    void SelectCOmponents();
    void UpdateStatusBar(int X, int Y);

    // Switched-off components hidden by the panel.
    bool IsHidden(TQRComponent* C) const;
    void SetHidden(TQRComponent* C, bool Hidden);
    void SetEvents();
    void UpdateMarkers();
    static QString KindText(const QObject* C);

    QPointer<TQRComponent> AppendOBJ;
    void CreateNewAPPENDOBJ(const QString& ClassName);
    void FreeAppendOBJ();

    void PopupMenuPopup();
    void ActiveItemClick();
    void OnDeleteItemClick();

    void ParamClick();
    void SeeAllClick();
    void SaveVariantClick();
    void ChangeVariantNameClick();
    void EditorFormClose();
    void Repaint();

    int OldX = 0, OldY = 0;
    // Set when the report is a template's page: saving writes the whole template.
    std::function<void()> SaveTemplate;
    // Set with SaveTemplate: fills the template's own menu of the designer's menu bar.
    std::function<void(QMenu* Menu)> TemplateMenu;

private:
    void placeHandles(TQRComponent* C, bool CornersOnly);
    void freeHandles(TQRComponent* C);

    QPointer<TRepoEditDesignForm> FForm;
    TQREditPanelForm* FthPanel = nullptr;
    TQRDesignSurface* FSurface = nullptr;
    QMenu* FPopup = nullptr;
    QAction* FActiveItem = nullptr;
    QAction* FDeleteItem = nullptr;
    QList<TQRComponent*> FSelectedList;
    QHash<TQRComponent*, QList<TRectLabel*>> FHandles;
    QHash<TQRComponent*, QRect> FFrames;
    QHash<TQRComponent*, tEnabledLab*> FMarkers;
    QList<QPointer<TQRComponent>> FHiddenList;
    TFrameStyle FStyle = TFrameStyle::fsNone;
    bool FHasRegion = false;
    QRect FRegion;
};

// Makes this designer the runners' design mode, and the report manager's designer of QuickReport
// variants and FR3 templates, for the object's lifetime.
class TRepoEditDesignerRegistration : public IRepoEditDesigner, public IReportDesignerOpener
{
public:
    TRepoEditDesignerRegistration() = default;
    void Edit(TRepoEdit& Runner) override;
    void OpenDesigner(const TReportRunRequest& Request) override;

private:
    TRegistration<IRepoEditDesigner> m_registration{this};
    TRegistration<IReportDesignerOpener> m_opener{this};
};

#endif // REPORTS_DESIGNER_REPOEDITDESIGNER_H
