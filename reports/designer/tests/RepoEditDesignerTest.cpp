/*
 * Tests the designer's surface with simulated mouse and keyboard input: selecting, dragging,
 * resizing, adding and deleting components. The mouse helpers take surface coordinates, while a
 * component's Left and Top are relative to its band: title starts at y = 0 and is 60 high, and
 * detail starts at y = 100. At the start a is at 10,10 and b at 200,10, both 100 by 17 on title,
 * and name is at 0,5 on detail. Tests that add components rely on their New_ names, since only
 * such components may be deleted.
 */
#include "DesignerTestSupport.h"

#include <QMenu>

namespace {

// Draws the handle into an image and reads a pixel inside it, so the colour is checked as it is
// painted.
QColor HandleColor(TRectLabel* H)
{
    return H->grab().toImage().pixelColor(2, 2);
}

} // namespace

TEST_F(DesignerTest, ClickGivesEightBlackHandlesShiftClickGrayCornersOnly)
{
    click({20, 15});
    ASSERT_EQ(selection(), list({a}));
    const QList<TRectLabel*> handles = designer->Handles(a);
    ASSERT_EQ(handles.size(), 8);
    EXPECT_EQ(visibleHandles(handles), 8);
    EXPECT_EQ(HandleColor(handles.first()), QColor(Qt::black));
    // Top-left handle at (X - 2, Y - 2), bottom-right at (X + W - 2, Y + H - 2).
    EXPECT_EQ(handle(a, rlTopLeft)->pos(), QPoint(8, 8));
    EXPECT_EQ(handle(a, rlBottomRight)->pos(), QPoint(108, 25));

    // The point lies inside b (200 to 300). With two components selected, the side handles
    // disappear and the corners turn gray.
    click({220, 15}, Qt::ShiftModifier);
    ASSERT_EQ(selection(), list({a, b}));
    // The casts give the braced list a single element type, which the loop needs.
    for (TQRComponent* c : {static_cast<TQRComponent*>(a), static_cast<TQRComponent*>(b)}) {
        EXPECT_EQ(visibleHandles(designer->Handles(c)), 4);
        EXPECT_TRUE(handle(c, rlBottomRight)->isVisible());
        EXPECT_FALSE(handle(c, rlTop)->isVisible());
        EXPECT_EQ(HandleColor(handle(c, rlTopLeft)), QColor(Qt::gray));
    }
    // Shift-click on a selected one takes it out.
    click({220, 15}, Qt::ShiftModifier);
    EXPECT_EQ(selection(), list({a}));
    // Deselecting removes a component's handles from the designer's list instead of just hiding
    // them.
    EXPECT_TRUE(designer->Handles(b).isEmpty());
}

TEST_F(DesignerTest, DraggingMovesOnTheFivePixelGridIntoTheBandsCoordinates)
{
    press({20, 15});
    // Pressing alone starts the move mode; only a frame follows the pointer until the button is
    // released.
    EXPECT_EQ(designer->FrameStyle(), TFrameStyle::fsMove);
    moveTo(surface, {32, 27});  // snapped to (30, 25): 10 and 10 from the press
    EXPECT_EQ(designer->Frame(a), QRect(20, 20, 100, 17));
    moveTo(surface, {32, 26});  // the same grid point: nothing moves
    EXPECT_EQ(designer->Frame(a), QRect(20, 20, 100, 17));
    // The grid takes the nearest point, not the lower one: 41 goes down to 40, but 24 goes up to
    // 25.
    moveTo(surface, {41, 24});  // (40, 25)
    EXPECT_EQ(designer->Frame(a), QRect(30, 20, 100, 17));
    EXPECT_EQ(a->Left, 10) << "the label moves on release";
    release({41, 24});
    EXPECT_EQ(QRect(a->Left, a->Top, a->Width, a->Height), QRect(30, 20, 100, 17));
    EXPECT_EQ(designer->FrameStyle(), TFrameStyle::fsNone);

    // On the detail band (top 100) the new place is the band's own.
    drag({10, 110}, {30, 135});
    EXPECT_EQ(name->parent(), detail);
    // The pointer went 20 right and 25 down, so 0,5 becomes 20,30. In surface coordinates that
    // would be y = 130.
    EXPECT_EQ(QPoint(name->Left, name->Top), QPoint(20, 30));
}

TEST_F(DesignerTest, BottomRightHandleResizesOneCornerHandleMovesTwo)
{
    click({20, 15});
    // Only the pointer is snapped, to (130, 35), and the difference is taken from the real corner:
    // 130 - 110 = 20 and 35 - 27 = 8.
    dragHandle(handle(a, rlBottomRight), {131, 36});  // from (110, 27): dx 20 and dy 8 on the grid
    EXPECT_EQ(QRect(a->Left, a->Top, a->Width, a->Height), QRect(10, 10, 120, 25));
    EXPECT_EQ(handle(a, rlBottomRight)->pos(), QPoint(128, 33));

    click({220, 15}, Qt::ShiftModifier);
    ASSERT_EQ(selection().size(), 2);
    // With several components selected a corner handle moves them all and resizes none, so both
    // shift by 20,20 and keep their sizes.
    dragHandle(handle(b, rlTopLeft), {220, 30});  // from (200, 10): 20 and 20
    EXPECT_EQ(QRect(a->Left, a->Top, a->Width, a->Height), QRect(30, 30, 120, 25));
    EXPECT_EQ(QRect(b->Left, b->Top, b->Width, b->Height), QRect(220, 30, 100, 17));
}

TEST_F(DesignerTest, RubberBandAcrossTwoBandsSelectsTheirLabelsAndNoBand)
{
    // Dragged from bottom right to top left, so the rectangle has to work in either direction. It
    // starts at x = 15 while a starts at 10, so touching a component is enough to select it.
    drag({650, 150}, {15, 15});
    EXPECT_EQ(selection(), list({a, b, name}));
    // A band from outside the labels selects nothing.
    drag({650, 70}, {640, 90});
    EXPECT_TRUE(selection().isEmpty());
    // Ctrl starts a band on a label too.
    drag({5, 112}, {25, 118}, Qt::ControlModifier);
    // The press at (5, 112) is on the field itself; without Ctrl it would start a move.
    EXPECT_EQ(selection(), list({name}));
}

TEST_F(DesignerTest, NewLabelsAreNumberedPlacedOnBandsAndFreedOutside)
{
    designer->CreateNewAPPENDOBJ(QStringLiteral("TQRLabel"));
    // The label exists and has its number before it is placed. AppendOBJ holds it until the next
    // click and is null when nothing is waiting.
    ASSERT_TRUE(designer->AppendOBJ);
    EXPECT_EQ(designer->AppendOBJ->objectName(), QStringLiteral("New_TQRLabel1"));
    click({300, 40});
    auto* first = form->findChild<TQRLabel*>(QStringLiteral("New_TQRLabel1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent(), title);
    EXPECT_EQ(QPoint(first->Left, first->Top), QPoint(300, 40));
    EXPECT_EQ(selection(), list({first}));
    EXPECT_FALSE(designer->AppendOBJ);

    // With Shift the next one is pending at once.
    designer->CreateNewAPPENDOBJ(QStringLiteral("TQRLabel"));
    press({400, 120}, Qt::ShiftModifier);
    release({400, 120});
    auto* second = form->findChild<TQRLabel*>(QStringLiteral("New_TQRLabel2"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->parent(), detail);
    // The click at y = 120 is 20 pixels below the top of detail, and that band becomes the parent.
    EXPECT_EQ(QPoint(second->Left, second->Top), QPoint(400, 20));
    ASSERT_TRUE(designer->AppendOBJ);
    EXPECT_EQ(designer->AppendOBJ->objectName(), QStringLiteral("New_TQRLabel3"));

    // A click outside any band frees it.
    click({300, 80});
    EXPECT_FALSE(designer->AppendOBJ);
    // The waiting label is destroyed, not just dropped from AppendOBJ.
    EXPECT_FALSE(form->findChild<QObject*>(QStringLiteral("New_TQRLabel3")));
    // The fixture's two labels and the two placed here.
    EXPECT_EQ(rep->findChildren<TQRLabel*>().size(), 4);
}

TEST_F(DesignerTest, ContextMenuDeletesOnlyNewComponentsAndSwitchesThemOff)
{
    designer->CreateNewAPPENDOBJ(QStringLiteral("TQRLabel"));
    click({300, 40});
    designer->CreateNewAPPENDOBJ(QStringLiteral("TQRLabel"));
    click({450, 40});
    auto* n1 = form->findChild<TQRLabel*>(QStringLiteral("New_TQRLabel1"));
    auto* n2 = form->findChild<TQRLabel*>(QStringLiteral("New_TQRLabel2"));
    ASSERT_TRUE(n1 && n2);

    // Right click on a form label: selected alone, "Удалить" disabled, "Активен" ticked.
    press({20, 15}, Qt::NoModifier, Qt::RightButton);
    release({20, 15}, Qt::RightButton);
    ASSERT_EQ(selection(), list({a}));
    // The menu's items are brought up to date here, so it is called again after every change
    // before their state is read.
    designer->PopupMenuPopup();
    EXPECT_FALSE(designer->DeleteItem()->isEnabled());
    EXPECT_TRUE(designer->ActiveItem()->isChecked());
    designer->ThPopupMenu()->hide();

    // "Активен" switches it off and shows the red square; the next time it is not ticked.
    designer->ActiveItem()->trigger();
    EXPECT_FALSE(a->Enabled);
    // Finds the marker by the component it belongs to. The return type is spelled out because the
    // lambda returns both a pointer and nullptr.
    auto markerOf = [&](TQRComponent* C) -> tEnabledLab* {
        for (tEnabledLab* m : surface->findChildren<tEnabledLab*>())
            if (m->Control == C)
                return m;
        return nullptr;
    };
    ASSERT_TRUE(markerOf(a));
    EXPECT_TRUE(markerOf(a)->isVisible());
    // The marker sits 5 pixels inside the label's top-left corner at (10, 10).
    EXPECT_EQ(markerOf(a)->pos(), QPoint(15, 15));
    EXPECT_EQ(markerOf(a)->grab().toImage().pixelColor(2, 2), QColor(Qt::red));
    designer->PopupMenuPopup();
    EXPECT_FALSE(designer->ActiveItem()->isChecked());
    designer->ActiveItem()->trigger();
    EXPECT_TRUE(a->Enabled);
    // Switching the label on again hides its marker but keeps it, so it can still be found.
    EXPECT_FALSE(markerOf(a)->isVisible());

    // A form label with a new one: still disabled; the two new ones: enabled, and both go.
    click({310, 45}, Qt::ShiftModifier);
    designer->PopupMenuPopup();
    EXPECT_FALSE(designer->DeleteItem()->isEnabled());
    select({n1, n2});
    designer->PopupMenuPopup();
    EXPECT_TRUE(designer->DeleteItem()->isEnabled());
    const int handlesBefore = surface->findChildren<TRectLabel*>().size();
    designer->DeleteItem()->trigger();
    EXPECT_FALSE(form->findChild<QObject*>(QStringLiteral("New_TQRLabel1")));
    EXPECT_FALSE(form->findChild<QObject*>(QStringLiteral("New_TQRLabel2")));
    EXPECT_TRUE(selection().isEmpty());
    // Each selected component has eight handle widgets even when only its corners are shown, so
    // deleting two removes 2 * 8 = 16.
    EXPECT_EQ(surface->findChildren<TRectLabel*>().size(), handlesBefore - 16);
}

TEST_F(DesignerTest, StatusBarShowsPositionZoomAndTheComponentUnderTheCursor)
{
    // NoButton makes this plain hovering; nothing is pressed or selected.
    moveTo(surface, {20, 15}, Qt::NoButton);
    EXPECT_EQ(designer->Form()->StatusPanels[0]->text(), QStringLiteral("20:15"));
    EXPECT_EQ(designer->Form()->StatusPanels[1]->text(), QStringLiteral("  100%"));
    EXPECT_EQ(designer->Form()->StatusPanels[2]->text(), QStringLiteral("  Текст : LabelA : 10:10"));
    moveTo(surface, {20, 120}, Qt::NoButton);
    // The position shown is the band's own, 0:5, although the field is at y = 105 on the surface.
    EXPECT_EQ(designer->Form()->StatusPanels[2]->text(), QStringLiteral("  Поле : QRDBTextName : 0:5"));
    moveTo(surface, {20, 80}, Qt::NoButton);
    // y = 80 is between title, which ends at 60, and detail, which starts at 100, so there is
    // nothing to name.
    EXPECT_TRUE(designer->Form()->StatusPanels[2]->text().isEmpty());
}

TEST_F(DesignerTest, EnteringAgainReusesTheContextMenu)
{
    QMenu* menu = designer->ThPopupMenu();
    designer->Leave();
    designer->Enter();
    EXPECT_EQ(designer->ThPopupMenu(), menu);
    // Searching by name also catches a second menu created beside the first, which comparing
    // pointers would miss.
    EXPECT_EQ(designer->Form()->findChildren<QMenu*>(QStringLiteral("POPUPREPORT_KM")).size(), 1);
}

// Saves a screenshot with a disabled label, a shape and two selected components. Only the
// selection is checked; the picture is for looking at.
TEST_F(DesignerTest, PictureOfTheDesignerWithASelection)
{
    auto* shape = AddTo<TQRShape>(detail, 350, 5, 60, 30);
    shape->setObjectName(QStringLiteral("Shape1"));
    b->Enabled = false;
    designer->SetEvents();
    panel->EditHideDisabled->click();
    click({20, 15});
    click({20, 112}, Qt::ShiftModifier);
    moveTo(designer->Surface(), {25, 115}, Qt::NoButton);
    designer->Form()->resize(1100, 500);
    saveShot(designer->Form(), QStringLiteral("designer"));
    EXPECT_EQ(selection(), list({a, name}));
}

TEST_F(DesignerTest, DeleteKeyRemovesOnlyNewComponents)
{
    designer->CreateNewAPPENDOBJ(QStringLiteral("TQRLabel"));
    click({300, 40});
    QApplication::setActiveWindow(designer->Form());
    // Keyboard input depends on the window being active, and activation comes with a delay, so the
    // test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(designer->Form()));
    click({20, 15});
    click({310, 45}, Qt::ShiftModifier);
    QTest::keyClick(surface, Qt::Key_Delete);
    // A selection that mixes a form label with a new one is left whole: the key doesn't delete
    // just the new part.
    EXPECT_TRUE(form->findChild<QObject*>(QStringLiteral("New_TQRLabel1")));
    click({300, 80});  // off the bands: the selection is cleared
    click({310, 45});
    // Makes sure that the new label is selected alone, so the next Delete is allowed to remove it.
    ASSERT_EQ(selection().size(), 1);
    QTest::keyClick(surface, Qt::Key_Delete);
    EXPECT_FALSE(form->findChild<QObject*>(QStringLiteral("New_TQRLabel1")));
    EXPECT_TRUE(form->findChild<QObject*>(QStringLiteral("LabelA")));
}
