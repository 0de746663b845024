/*
 * Tests the editing panel through its real widgets: select() sets the designer's selection, a
 * button is clicked or a field is filled, and the components themselves are then read. The same
 * path is checked in reverse, as the panel's values and enabled states must follow the selection.
 * Several operations depend on which component was selected first, so the order inside
 * select({...}) matters. Where a dialog is expected, a TDialogAnswers object must exist before the
 * action that opens it; its Shown count tells how many appeared.
 */
#include "DesignerTestSupport.h"

#include "grid/kmColumsEditorDialogs.h"
#include "platform/report/REBarCodeUnit.h"
#include "reports/designer/EditBarCodeUnit.h"
#include "reports/designer/EditShapeUnit.h"
#include "gui/kmControlsIni.h"
#include "services/IniFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

namespace {

QRect Bounds(const TQRComponent* C)
{
    return QRect(C->Left, C->Top, C->Width, C->Height);
}

} // namespace

// A control is enabled only if it applies to the whole selection. The selections below go from
// nothing, through a label with a shape and a label with the report itself, to components added in
// the designer.
TEST_F(DesignerTest, PanelEnablesOnlyWhatFitsEveryComponentOfTheSelection)
{
    auto* shape = AddTo<TQRShape>(title, 350, 5, 40, 40);
    shape->setObjectName(QStringLiteral("Shape1"));
    // Components put straight on a band don't pass through the designer's own way of adding them,
    // so SetEvents is called before they are used.
    designer->SetEvents();

    select({});
    for (QWidget* w : QList<QWidget*>{panel->EditFont, panel->EditLeft, panel->BtnMinus, panel->BtnAlLeft, panel->EditCaption})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // With nothing selected the number box is blank, not 0, which would read as a real position.
    EXPECT_TRUE(panel->EditLeft->text().isEmpty());

    select({a, shape});
    // These need text, a font or a mask, which the shape lacks. BtnMinus is off for another
    // reason: it deletes, and neither component was added in the designer.
    for (QWidget* w : QList<QWidget*>{panel->EditFont, panel->BtnFontBold, panel->BtnWordWrap, panel->EditMask,
                                       panel->EditColor, panel->BtnEditCaption, panel->EditCaption, panel->BtnMinus})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w : QList<QWidget*>{panel->BtnFrameLeft, panel->EditFrameWidth, panel->BtnTransparent, panel->EditLeft,
                                       panel->EditWidth, panel->EditEnabled, panel->BtnAlLeft})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Both boxes show the first selected component: the label's 10 and 100, not the shape's 350
    // and 40.
    EXPECT_EQ(panel->EditLeft->value(), 10);
    EXPECT_EQ(panel->EditWidth->value(), 100);

    select({a, rep});
    // The report has a font too, so the font controls stay on, while text alignment, stacking
    // order and edge alignment don't apply to it.
    EXPECT_TRUE(panel->EditFont->isEnabled());
    EXPECT_TRUE(panel->BtnFontBold->isEnabled());
    EXPECT_FALSE(panel->BtnAlignLeft->isEnabled());
    EXPECT_FALSE(panel->BtnBringToFront->isEnabled());
    EXPECT_FALSE(panel->BtnAlLeft->isEnabled());

    designer->CreateNewAPPENDOBJ(QStringLiteral("TQRLabel"));
    click({300, 40});
    auto* added = form->findChild<TQRLabel*>(QStringLiteral("New_TQRLabel1"));
    ASSERT_TRUE(added);
    EXPECT_TRUE(panel->BtnMinus->isEnabled());
    EXPECT_TRUE(panel->NMinus->isEnabled());
    // One component that can't be deleted is enough to switch deletion off for the whole
    // selection.
    select({added, a});
    EXPECT_FALSE(panel->BtnMinus->isEnabled());
    EXPECT_FALSE(panel->NMinus->isEnabled());
}

// The first selected component is the reference: it stays where it is and the others are moved to
// match it.
TEST_F(DesignerTest, AlignmentAndDistribution)
{
    auto* c = AddLabel(title, 0, QStringLiteral("В"), 30);
    c->setObjectName(QStringLiteral("LabelC"));
    a->SetBounds(10, 10, 40, 17);
    b->SetBounds(50, 30, 20, 10);
    c->SetBounds(100, 20, 30, 17);

    select({a, b});
    panel->BtnAlLeft->click();
    EXPECT_EQ(b->Left, 10);
    EXPECT_EQ(a->Left, 10);
    panel->BtnAlRight->click();
    EXPECT_EQ(b->Left, 30);  // 10 + 40 - 20
    panel->BtnAlBottom->click();
    EXPECT_EQ(b->Top, 17);  // 10 + 17 - 10
    panel->BtnAlHorCenter->click();
    EXPECT_EQ(b->Left, 20);  // 10 + 20 - 10
    // Halves are cut to whole pixels: 17 / 2 gives 8 and 10 / 2 gives 5.
    panel->BtnAlVertCenter->click();
    EXPECT_EQ(b->Top, 13);  // 10 + 8 - 5

    // The alignments above have moved b, so the starting places are set again before distribution
    // is tested.
    a->SetBounds(10, 10, 40, 17);
    b->SetBounds(50, 30, 20, 10);
    select({a, b, c});
    // Left edges are spaced evenly, not the gaps between components: the outer two stay at 10 and
    // 100, and b goes to 10 + (100 - 10) / 2 = 55. Equal gaps would have put it at 65.
    panel->BtnAlHorSpace->click();
    EXPECT_EQ(b->Left, 55);
    EXPECT_EQ(a->Left, 10);
    EXPECT_EQ(c->Left, 100);
    // Two components: distribution needs three and changes nothing.
    select({a, b});
    b->Left = 77;
    panel->BtnAlHorSpace->click();
    EXPECT_EQ(b->Left, 77);

    // Centring in the band: one component stays; two spanning 100..200 in 600 pixels move by 150.
    a->SetBounds(100, 10, 40, 17);
    b->SetBounds(160, 30, 40, 10);
    select({a});
    panel->BtnAlHORWIndCENTER->click();
    EXPECT_EQ(a->Left, 100);
    select({a, b});
    // The selection is centred as a block, so the 60 pixels between the two left edges are kept.
    panel->BtnAlHORWIndCENTER->click();
    EXPECT_EQ(a->Left, 250);
    EXPECT_EQ(b->Left, 310);
    // Vertically in the 60-pixel band: 10..40 goes to 15..45.
    panel->btnAlVertWindCenter->click();
    EXPECT_EQ(a->Top, 15);
    EXPECT_EQ(b->Top, 35);
    // The handles follow.
    EXPECT_EQ(handle(a, rlTopLeft)->pos(), QPoint(248, 13));
}

TEST_F(DesignerTest, SelectAllZOrderAndZoom)
{
    // This label lies directly on the report, not on a band, so it must be picked up together with
    // the bands.
    auto* loose = AddTo<TQRLabel>(rep, 5, 70, 50, 17);
    loose->setObjectName(QStringLiteral("LooseLabel"));
    designer->SetEvents();
    select({});
    panel->NSelectAll->trigger();
    // With no selection to start from, the report's direct children are taken; the labels inside
    // the bands are left out.
    EXPECT_EQ(selection(), list({title, detail, loose}));

    // From a label: its band's printables.
    select({b});
    panel->NSelectAll->trigger();
    EXPECT_EQ(selection(), list({b, a}));

    select({a});
    panel->BtnBringToFront->click();
    // The list of printables doubles as the stacking order: the last one is in front and the first
    // one at the back.
    EXPECT_EQ(title->Printables().last(), a);
    panel->BtnSendToBack->click();
    EXPECT_EQ(title->Printables().first(), a);

    panel->BtnZoomIn->click();
    EXPECT_EQ(rep->Zoom, 110);
    // Handles are placed in zoomed pixels: 108 * 1.1 = 118.8 rounds to 119 and 25 * 1.1 = 27.5
    // rounds to 28.
    EXPECT_EQ(handle(a, rlBottomRight)->pos(), QPoint(qRound(108 * 1.1), qRound(25 * 1.1)));
    // One click changes the zoom by 10, so two clicks take 110 through 100 to 90.
    panel->btnZoomOut->click();
    panel->btnZoomOut->click();
    EXPECT_EQ(rep->Zoom, 90);
    EXPECT_EQ(designer->Form()->StatusPanels[1]->text(), QStringLiteral("  90%"));
}

// Follows the layout through three panels in turn: the first saves a changed layout when it is
// destroyed, the second restores it and then erases it, and the third finds nothing saved.
TEST_F(DesignerTest, ToolBarLayoutIsSavedRestoredAndResetByDefault)
{
    QToolBar* font = panel->ControlBarTop11->findChild<QToolBar*>(QStringLiteral("ToolBar4"));
    ASSERT_TRUE(font);
    EXPECT_EQ(panel->ToolBars.size(), 16);
    EXPECT_EQ(panel->NPanelsList->actions().size(), 16);
    // The position in the menu is not the number in the bar's name: entry 1 belongs to ToolBar4.
    EXPECT_EQ(panel->NPanelsList->actions().at(1)->text(), QStringLiteral("Шрифт"));
    EXPECT_EQ(designer->Form()->layout()->menuBar(), panel->MainMenuEditor);
    EXPECT_EQ(panel->ControlBarTop11->window(), designer->Form());

    // Hidden through "Панели" and moved, then saved when the designer goes.
    panel->NPanelsList->actions().at(1)->trigger();
    // isHidden() tells whether the bar itself was hidden, even if its window isn't on screen,
    // which !isVisible() could not.
    EXPECT_TRUE(font->isHidden());
    QToolBar* sizes = panel->ControlBarTop11->findChild<QToolBar*>(QStringLiteral("ToolBar5"));
    sizes->move(300, 46);
    // Destroying the form takes the designer and its panel along, and that is when the layout is
    // written. Pointers to the old bars are dead from here on, so they are looked up again after
    // SetUp().
    form.reset();
    {
        TMemIniFile ini(GetControlBarsIniFileName());
        // The defaults, -1 here and true below, differ from the expected values, so a missing key
        // fails the test.
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("TQREditPanelForm"), QStringLiteral("ToolBar5_Left"), -1), 300);
        EXPECT_FALSE(ini.ReadBool(QStringLiteral("TQREditPanelForm"), QStringLiteral("ToolBar4_Visible"), true));
    }

    // A new designer comes back with it.
    SetUp();
    sizes = panel->ControlBarTop11->findChild<QToolBar*>(QStringLiteral("ToolBar5"));
    EXPECT_EQ(sizes->pos(), QPoint(300, 46));
    EXPECT_TRUE(panel->ControlBarTop11->findChild<QToolBar*>(QStringLiteral("ToolBar4"))->isHidden());
    EXPECT_FALSE(panel->NPanelsList->actions().at(1)->isChecked());
    // Moves the bar away without saving, so its return to (300, 46) shows that the restore command
    // reads the stored layout.
    sizes->move(10, 0);
    panel->NRestoreBars->trigger();
    EXPECT_EQ(sizes->pos(), QPoint(300, 46));

    // "По-умолчанию": the section is erased, stays so after closing; the next panel has the design layout.
    TDialogAnswers answers;
    answers.Steps = {[](QDialog*) { return 1; }};
    panel->NDefaultBars->trigger();
    EXPECT_EQ(answers.Shown, 1);
    // The flag keeps the closing panel from writing its layout again, which would bring back the
    // section just erased.
    EXPECT_TRUE(panel->NotSaveToolBars);
    form.reset();
    {
        TMemIniFile ini(GetControlBarsIniFileName());
        EXPECT_FALSE(ini.SectionExists(QStringLiteral("TQREditPanelForm")));
    }
    SetUp();
    EXPECT_FALSE(panel->ControlBarTop11->findChild<QToolBar*>(QStringLiteral("ToolBar4"))->isHidden());
    // With no section to read, the bar stands where the design puts it, which only has to differ
    // from the saved place.
    EXPECT_NE(panel->ControlBarTop11->findChild<QToolBar*>(QStringLiteral("ToolBar5"))->pos(), QPoint(300, 46));
}

// Most edits here apply to the whole selection at once. The exceptions are the caption, which goes
// by class, and the band type, where each band accepts or refuses the change on its own.
TEST_F(DesignerTest, PropertyControlsChangeTheSelection)
{
    auto* group = AddTo<TQRGroup>(rep, 0, 70, 600, 20);
    group->setObjectName(QStringLiteral("Group1"));
    auto* expr = AddExpr(detail, 200, QStringLiteral("PRICE"), 80);
    expr->setObjectName(QStringLiteral("Expr1"));
    designer->SetEvents();

    // The caption box changes only the components of the first one's class.
    select({name, a, b});
    EXPECT_EQ(panel->EditCaption->text(), QStringLiteral("NAME"));
    panel->EditCaption->setText(QStringLiteral("GRP"));
    // For a field component the caption box edits DataField, not Caption. The two labels are of
    // another class and keep their texts.
    EXPECT_EQ(name->DataField, QStringLiteral("GRP"));
    EXPECT_EQ(a->Caption, QStringLiteral("Итого"));
    EXPECT_EQ(b->Caption, QStringLiteral("Прайс"));
    select({a, b});
    panel->EditCaption->setText(QStringLiteral("Всего"));
    EXPECT_EQ(a->Caption, QStringLiteral("Всего"));
    EXPECT_EQ(b->Caption, QStringLiteral("Всего"));

    // Typing a left moves every selected component there; the top box's up arrow lowers it.
    panel->EditLeft->setValue(42);
    EXPECT_EQ(a->Left, 42);
    EXPECT_EQ(b->Left, 42);
    const int top = panel->EditTop->value();
    panel->EditTop->stepUp();
    EXPECT_EQ(panel->EditTop->value(), top - 1);
    EXPECT_EQ(a->Top, top - 1);
    const int width = panel->EditWidth->value();
    // Unlike the top box, the width box counts up with its up arrow.
    panel->EditWidth->stepUp();
    EXPECT_EQ(a->Width, width + 1);

    panel->BtnFontBold->click();
    EXPECT_TRUE(a->Font.bold() && b->Font.bold());
    panel->BtnFrameBottom->click();
    EXPECT_TRUE(a->Frame.DrawBottom && b->Frame.DrawBottom);
    panel->BtnAlignRight->click();
    // The value 1 stands for right alignment, and pressing this button releases the one for left.
    EXPECT_EQ(a->Alignment, 1);
    EXPECT_FALSE(panel->BtnAlignLeft->isChecked());
    panel->EditFontSize->setCurrentText(QStringLiteral("14"));
    EXPECT_EQ(a->Font.pointSize(), 14);
    {
        TDialogAnswers answers;  // the conversion error
        // The text isn't a number, so one message is shown and the font keeps its last valid size,
        // 14.
        panel->EditFontSize->setCurrentText(QStringLiteral("1x"));
        EXPECT_EQ(answers.Shown, 1);
    }
    EXPECT_EQ(a->Font.pointSize(), 14);
    panel->EditEnabled->setChecked(false);
    EXPECT_FALSE(a->Enabled);

    select({expr});
    panel->EditMask->setCurrentText(QStringLiteral("#.00"));
    EXPECT_EQ(expr->Mask, QStringLiteral("#.00"));
    panel->BtnResetAfterPrint->click();
    EXPECT_TRUE(expr->ResetAfterPrint);

    // Band types: a group stays a group, no other band becomes one.
    select({group, title});
    {
        // A fresh object in its own scope starts counting at zero for this one change.
        TDialogAnswers answers;
        panel->EditBandType->setCurrentIndex(10);  // "Подчиненная (Child)"
        // The one message is for the group, which is skipped, yet the title in the same selection
        // still changes.
        EXPECT_EQ(answers.Shown, 1);
    }
    EXPECT_EQ(group->BandType, rbGroupHeader);
    EXPECT_EQ(title->BandType, rbChild);
    select({title});
    {
        TDialogAnswers answers;
        panel->EditBandType->setCurrentIndex(5);  // "Заголовок группы (Groupheader)"
        // The refusal also works the other way: an ordinary band can't be made a group header and
        // stays rbChild.
        EXPECT_EQ(answers.Shown, 1);
    }
    EXPECT_EQ(title->BandType, rbChild);
    panel->EditBandType->setCurrentIndex(4);
    EXPECT_EQ(title->BandType, rbSummary);
    select({group});
    // A group has no caption of its own, so the box shows its Expression.
    EXPECT_EQ(panel->EditCaption->text(), group->Expression);
    EXPECT_EQ(panel->EditBandType->currentIndex(), 5);
}

// One button opens the editor that suits the selected component. The steps are used up in order,
// one per dialog: shape cancelled, shape accepted, barcode accepted.
TEST_F(DesignerTest, ShapeAndBarcodeEditorsOpenFromThePanel)
{
    auto* shape = AddTo<TQRShape>(title, 350, 5, 40, 40);
    shape->setObjectName(QStringLiteral("Shape1"));
    auto* bar = AddTo<TREBarcode>(detail, 300, 2, 120, 36);
    bar->setObjectName(QStringLiteral("New_TREBarcode1"));
    // Value is an expression, so the digits stand in quotes as a string literal and keep them all
    // the way through the editor.
    bar->Value = QStringLiteral("'460123456789'");
    designer->SetEvents();

    TDialogAnswers answers;
    answers.Steps = {[](QDialog* d) {
                         auto* e = qobject_cast<TEditShapeForm*>(d);
                         EXPECT_TRUE(e);
                         // The dialog works on its own copy, SeeImage, which reaches the component
                         // only when the dialog is accepted.
                         e->SeeImage.Shape = qrsCircle;
                         e->SeeImage.RoundFactor = 0.5;
                         return 2;  // cancelled: nothing changes
                     },
                     [](QDialog* d) {
                         auto* e = static_cast<TEditShapeForm*>(d);
                         // Opened again after the cancel, the dialog starts from the component's
                         // unchanged shape, not from the circle set last time.
                         EXPECT_EQ(e->SeeImage.Shape, qrsRectangle);
                         e->SeeImage.Shape = qrsCircle;
                         e->SeeImage.RoundFactor = 0.5;
                         return 1;
                     },
                     [](QDialog* d) {
                         auto* e = qobject_cast<TEditBarCodeForm*>(d);
                         EXPECT_TRUE(e);
                         EXPECT_EQ(e->EditBarcode.Value, QStringLiteral("'460123456789'"));
                         e->EditBarcode.Value = QStringLiteral("'4601234567893'");
                         e->EditBarcode.ShowCode = false;
                         return 1;
                     }};
    select({shape});
    EXPECT_FALSE(panel->EditCaption->isEnabled());
    panel->BtnDopParams->click();
    EXPECT_EQ(shape->Shape, qrsRectangle);
    panel->BtnDopParams->click();
    EXPECT_EQ(shape->Shape, qrsCircle);
    EXPECT_EQ(shape->RoundFactor, 0.5);
    select({bar});
    EXPECT_EQ(panel->EditCaption->text(), QStringLiteral("'460123456789'"));
    panel->BtnDopParams->click();
    EXPECT_EQ(bar->Value, QStringLiteral("'4601234567893'"));
    EXPECT_FALSE(bar->ShowCode);
    // The selection hasn't changed, so the panel must refresh its caption box by itself once the
    // editor closes.
    EXPECT_EQ(panel->EditCaption->text(), QStringLiteral("'4601234567893'"));
    EXPECT_EQ(answers.Shown, 3);
}
