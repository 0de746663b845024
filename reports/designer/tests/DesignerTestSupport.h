// A print form in design mode: a report "QuickRep1" with a title band (labels A and B) and a
// detail band (a DB text), each band 600 pixels wide; mouse events sent to the surface and handles.
#ifndef REPORTS_DESIGNER_TESTS_DESIGNERTESTSUPPORT_H
#define REPORTS_DESIGNER_TESTS_DESIGNERTESTSUPPORT_H

#include "reports/tests/ReportsTestSupport.h"
#include "platform/report/tests/ReportTestSupport.h"
#include "reports/designer/PanelUnit.h"
#include "reports/designer/RepoEditDesigner.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

// Builds the print form, attaches a runner and opens the designer before each test. The form owns
// the report and its components, and the plain pointers below are shortcuts into that tree. The
// helpers send mouse events in surface coordinates, which equal report pixels at zoom 100, or set
// the selection directly when the mouse is not what is being tested.
class DesignerTest : public ReportsTest
{
protected:
    // The print form as built: every run of it starts from this.
    static std::unique_ptr<QObject> MakePrintForm(TDataSet* Goods)
    {
        auto form = std::make_unique<QObject>();
        form->setObjectName(QStringLiteral("TGoodsForm"));
        // The report is a child of the form, so deleting the form removes the report too.
        auto* rep = new TQuickRep(form.get());
        rep->setObjectName(QStringLiteral("QuickRep1"));
        rep->DataSet = Goods;
        // The title band covers y 0 to 60 and the detail band y 100 to 140; tests choose their
        // click points by these ranges.
        auto* title = AddBand(rep, rbTitle, 0, 60);
        title->setObjectName(QStringLiteral("TitleBand"));
        title->Width = 600;
        auto* a = AddLabel(title, 10, QStringLiteral("Итого"), 100);
        a->setObjectName(QStringLiteral("LabelA"));
        // Fixes the exact bounds whatever size AddLabel gave; drags and expected list lines count
        // on them.
        a->SetBounds(10, 10, 100, 17);
        auto* b = AddLabel(title, 200, QStringLiteral("Прайс"), 100);
        b->setObjectName(QStringLiteral("LabelB"));
        b->SetBounds(200, 10, 100, 17);
        auto* detail = AddBand(rep, rbDetail, 100, 40);
        detail->setObjectName(QStringLiteral("DetailBand"));
        detail->Width = 600;
        auto* name = AddTo<TQRDBText>(detail, 0, 5, 150, 17);
        name->setObjectName(QStringLiteral("QRDBTextName"));
        name->DataSet = Goods;
        name->DataField = QStringLiteral("NAME");
        return form;
    }

    void SetUp() override
    {
        ReportsTest::SetUp();
        goods = MakeGoods(3, 10);
        form = MakePrintForm(goods.get());
        // Found by type or by name in the finished form, since MakePrintForm returns nothing but
        // the form.
        rep = form->findChild<TQuickRep*>();
        title = form->findChild<TQRBand*>(QStringLiteral("TitleBand"));
        detail = form->findChild<TQRBand*>(QStringLiteral("DetailBand"));
        a = form->findChild<TQRLabel*>(QStringLiteral("LabelA"));
        b = form->findChild<TQRLabel*>(QStringLiteral("LabelB"));
        name = form->findChild<TQRDBText*>(QStringLiteral("QRDBTextName"));
        runner = new TRepoEdit(form.get());
        runner->Loaded();
        // Report and variant names are set before the designer is entered, so editing begins on
        // the variant "Склад".
        runner->ReportName = QStringLiteral("TGoodsForm");
        runner->VariantName = QStringLiteral("Склад");
        designer = TRepoEditDesigner::Of(*runner);
        designer->Enter();
        panel = designer->Panel();
        surface = designer->Surface();
    }
    void TearDown() override
    {
        // Without its close query the window can go away with unsaved changes and no save
        // question. Form() is tested first because it may be null.
        if (designer->Form())
            designer->Form()->OnCloseQuery = nullptr;
        // The form goes while goods still exists, as its report and field point to that dataset.
        form.reset();
        ReportsTest::TearDown();
    }

    // Mouse events at report pixels (zoom 100).
    void press(QPoint At, Qt::KeyboardModifiers Mods = Qt::NoModifier, Qt::MouseButton Button = Qt::LeftButton)
    {
        QTest::mousePress(surface, Button, Mods, At);
    }
    void release(QPoint At, Qt::MouseButton Button = Qt::LeftButton)
    {
        QTest::mouseRelease(surface, Button, Qt::NoModifier, At);
    }
    void click(QPoint At, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        press(At, Mods);
        release(At);
    }
    static void moveTo(QWidget* W, QPoint At, Qt::MouseButtons Buttons = Qt::LeftButton)
    {
        // A move changes no button, hence NoButton, while Buttons tells which are held down; the
        // default left button makes the move a drag. sendEvent delivers it before returning.
        QMouseEvent e(QEvent::MouseMove, QPointF(At), W->mapToGlobal(QPointF(At)), Qt::NoButton, Buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(W, &e);
    }
    void drag(QPoint From, QPoint To, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        press(From, Mods);
        // One move straight to the target, with no points in between.
        moveTo(surface, To);
        release(To);
    }
    // A handle of a selected component, with a point of the surface as the handle's own.
    TRectLabel* handle(TQRComponent* C, TRectLabType Id)
    {
        // Gives null when the component has no handle of that kind, for example because it is not
        // selected.
        for (TRectLabel* h : designer->Handles(C))
            if (h->ID == Id)
                return h;
        return nullptr;
    }
    void dragHandle(TRectLabel* H, QPoint To)
    {
        QTest::mousePress(H, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        // To is a point of the surface, while the event needs the handle's own coordinates: with
        // the handle at (108, 8), To (150, 8) becomes (42, 0). The release works out pos() anew,
        // since the handle may have moved with the drag.
        moveTo(H, To - H->pos());
        QTest::mouseRelease(H, Qt::LeftButton, Qt::NoModifier, To - H->pos());
    }
    QList<TQRComponent*> selection() const { return designer->SelectedList(); }
    static QList<TQRComponent*> list(std::initializer_list<TQRComponent*> L) { return L; }
    static int visibleHandles(const QList<TRectLabel*>& Handles)
    {
        int n = 0;
        // isVisible() also needs the parents to be shown, so in a closed designer window no handle
        // counts.
        for (TRectLabel* h : Handles)
            n += h->isVisible() ? 1 : 0;
        return n;
    }
    void select(std::initializer_list<TQRComponent*> Items)
    {
        // Replaces the selection without mouse events; an empty list just clears it. Frame style
        // and panel buttons are refreshed by hand afterwards, so that edits on the panel meet the
        // new selection.
        designer->ClearSelection();
        for (TQRComponent* c : Items)
            designer->AddToSelection(c);
        designer->SetFrameStyle(TFrameStyle::fsNone);
        panel->SetEditorButtons();
    }

    // Dialogs nobody expects are cancelled rather than left waiting.
    TDialogAnswers unexpected;
    // Declared before form so that it is destroyed after it, even if TearDown did not reset the
    // form.
    std::unique_ptr<TClientDataSet> goods;
    std::unique_ptr<QObject> form;
    // These pointers own nothing; those into the form's tree dangle once TearDown has reset the
    // form.
    TQuickRep* rep = nullptr;
    TQRBand* title = nullptr;
    TQRBand* detail = nullptr;
    TQRLabel* a = nullptr;
    TQRLabel* b = nullptr;
    TQRDBText* name = nullptr;
    TRepoEdit* runner = nullptr;
    TRepoEditDesigner* designer = nullptr;
    TQREditPanelForm* panel = nullptr;
    TQRDesignSurface* surface = nullptr;
};

#endif // REPORTS_DESIGNER_TESTS_DESIGNERTESTSUPPORT_H
