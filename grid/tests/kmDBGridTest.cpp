/*
 * Drives the grid with synthetic key and mouse events and checks what follows in the dataset, the
 * columns, the selection and the sizes. QApplication::sendEvent returns after the event has been
 * handled, so checks can come right after it, while showing and resizing a form may need
 * processEvents first. The dataset and the grid are checked against each other in both directions:
 * a moved record moves the grid's current cell, and a key or click moves the record. CurrentRow
 * and column indexes count from zero and SetRecNo from one, while LeftCol and CalcLeftColumn count
 * the indicator as column 0.
 */
#include "grid/tests/GridTestKit.h"
#include "gui/kmConfirmUnit.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <cmath>

namespace {

// Sends the press without a release; the tests rely on the grid acting on the press alone. The
// event can live on the stack because sendEvent does not keep it.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
}

// Sends a left-button event, or a move with no button held, which is hovering and not dragging. Qt
// reports the button that changed separately from the buttons still down, so a release names the
// left button and has none held.
void Mouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button,
                  type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, mods);
    QApplication::sendEvent(w, &e);
}

// Row and column are those of the model, and the point is the middle of the cell, away from its
// borders. A cell scrolled out of view or hidden has no usable point.
void Click(TkmDBGrid* grid, int row, int col, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPoint p = grid->visualRect(grid->model()->index(row, col)).center();
    Mouse(grid->viewport(), QEvent::MouseButtonPress, p, mods);
    Mouse(grid->viewport(), QEvent::MouseButtonRelease, p, mods);
}

} // namespace

TEST_F(GridTest, StoredPropertyValues)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    // A value of 1 is raised to 2 and a negative one becomes 0; 0 and values from 2 are kept.
    const struct { int set; int read; } stripes[] = {{1, 2}, {-3, 0}, {0, 0}, {2, 2}, {5, 5}};
    for (const auto& c : stripes) {
        grid->SetStrippedRows(c.set);
        EXPECT_EQ(c.read, grid->StrippedRows()) << "StrippedRows " << c.set;
    }
    // Both percentages have a lowest value of 1, so zero or a negative number cannot make a row or
    // title vanish.
    grid->SetCellHeights(0);
    EXPECT_EQ(1, grid->CellHeights());
    grid->SetTitleMinHeight(-5);
    EXPECT_EQ(1, grid->TitleMinHeight());
    EXPECT_TRUE(grid->TablePrinterAutoPopup());
    // Setting the property to false has no effect: it still reads true.
    grid->SetTablePrinterAutoPopup(false);
    EXPECT_TRUE(grid->TablePrinterAutoPopup());
}

TEST_F(GridTest, FixedColsKeepOneScrollableColumn)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    // A hidden column still counts towards the limit: with four columns, one of them hidden, three
    // can be frozen and not two.
    grid->Columns()[3]->SetVisible(false);
    ASSERT_EQ(4, grid->Columns().Count());
    // Four data columns and the indicator: at most three frozen.
    grid->SetFixedCols(5);
    EXPECT_EQ(3, grid->FixedCols());
    // Deleting a column lowers the limit with it: three columns and the indicator leave room for
    // two frozen ones.
    grid->Columns().Delete(3);
    grid->SetFixedCols(5);
    EXPECT_EQ(2, grid->FixedCols());
    grid->SetFixedCols(-1);
    EXPECT_EQ(0, grid->FixedCols());
    // A closed dataset keeps the value as given.
    ds->Close();
    grid->SetFixedCols(5);
    EXPECT_EQ(5, grid->FixedCols());
}

TEST_F(GridTest, SelectedIndexStaysOutOfFrozenColumns)
{
    auto ds = MakeDataSet(5);
    TkmDBGrid* grid = MakeGrid(ds.get());
    // Freezes data column 0, so index 1 is the lowest that can be selected. Asking for 0 gives 1
    // and not an error.
    grid->SetFixedCols(1);
    grid->SetSelectedIndex(0);
    EXPECT_EQ(1, grid->SelectedIndex());
    // A click in the frozen column selects the row only.
    grid->SetSelectedIndex(2);
    Click(grid, 3, 0);
    EXPECT_EQ(3, ds->CurrentRow());
    EXPECT_EQ(2, grid->SelectedIndex());
    // Home goes to the first scrollable column, Left stops there.
    Key(grid, Qt::Key_Home);
    EXPECT_EQ(1, grid->SelectedIndex());
    Key(grid, Qt::Key_Left);
    EXPECT_EQ(1, grid->SelectedIndex());
    // The indicator is 0 and the frozen column 1, so the first scrollable column is 2 here
    // although its data index is 1.
    EXPECT_EQ(2, grid->CalcLeftColumn());
}

TEST_F(GridTest, RowHeightIsPercentOfStandardHeightRoundedHalfToEven)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    const int std = grid->GetSTDdefaultRowHeight();
    for (int percent : {100, 150, 250, 75}) {
        grid->SetCellHeights(percent);
        // nearbyint rounds a half to the even neighbour in the default rounding mode, and the grid
        // has to agree with it. For a standard height of 19, 75 percent is 14.25 and gives 14.
        EXPECT_EQ(int(std::nearbyint(std * percent / 100.0)), grid->DefaultRowHeight()) << percent;
        EXPECT_EQ(grid->DefaultRowHeight(), grid->verticalHeader()->sectionSize(0));
        // The height holds for the rows as a whole, so the last row is checked as well as the
        // first.
        EXPECT_EQ(grid->DefaultRowHeight(), grid->verticalHeader()->sectionSize(2));
    }
    // 19 pixels at 150 percent: 28.5 goes to the even 28.
    for (int points = 5; points < 30; ++points) {
        TGridFont f = grid->Font();
        f.Size = points;
        grid->SetFont(f);
        if (grid->GetSTDdefaultRowHeight() == 19) {
            grid->SetCellHeights(150);
            EXPECT_EQ(28, grid->DefaultRowHeight());
            return;
        }
    }
}

TEST_F(GridTest, AutoSizeColumnsScalesToTheClientWidth)
{
    auto ds = MakeDataSet(2);
    TkmDBGrid* grid = MakeGrid(ds.get());
    // Vertical lines would take pixels of their own; without them the column widths add up to
    // exactly the client width.
    grid->SetLinesV(false);
    grid->Columns()[2]->SetVisible(false);
    grid->Columns()[3]->SetVisible(false);
    grid->Columns()[0]->SetWidth(100);
    grid->Columns()[1]->SetWidth(300);
    Form->show();
    // The viewport is narrower than the grid by the frame and indicator. Adding that difference to
    // 800 makes the viewport itself 800 wide.
    grid->resize(grid->width() - grid->viewport()->width() + 800, 300);
    QApplication::processEvents();
    ASSERT_EQ(800, grid->viewport()->width());
    grid->SetAutoSizeColumns(true);
    // The visible widths add up to 100 + 300 = 400. The client width is twice that, so they become
    // 200 and 600, and the hidden columns take no share.
    EXPECT_EQ(200, grid->Columns()[0]->Width());
    EXPECT_EQ(600, grid->Columns()[1]->Width());
    // No visible column is wider than MaxColumnWidth.
    grid->SetAutoSizeColumns(false);
    // The limit acts at once on widths already set: 200 and 600 both drop to 150. Scaling is
    // switched off first so that it does not set the widths again.
    grid->SetMaxColumnWidth(150);
    EXPECT_EQ(150, grid->Columns()[1]->Width());
    EXPECT_EQ(150, grid->Columns()[0]->Width());
}

TEST_F(GridTest, CurrentRecordFollowsBothWays)
{
    auto ds = MakeDataSet(50);
    TkmDBGrid* grid = MakeGrid(ds.get());
    Form->show();
    // From the dataset to the grid: moving the record moves the current cell. The keys and the
    // click below go the other way.
    ds->Last();
    EXPECT_EQ(49, grid->currentIndex().row());
    ds->First();
    EXPECT_EQ(0, grid->currentIndex().row());
    Key(grid, Qt::Key_Down);
    EXPECT_EQ(1, ds->CurrentRow());
    Click(grid, 4, 1);
    EXPECT_EQ(4, ds->CurrentRow());
    EXPECT_EQ(1, grid->SelectedIndex());
    // With Ctrl, End goes to the last record; without it, End moves along the columns.
    Key(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(49, ds->CurrentRow());
    EXPECT_EQ(49, grid->currentIndex().row());
}

TEST_F(GridTest, DownAtTheEndAppendsOnlyWhenInsertingIsAllowed)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    ds->Last();
    // Down on the last record and Insert are the two keys tried for adding a record. With
    // CanInsert off, neither changes the state, the count or the position.
    grid->SetCanInsert(false);
    Key(grid, Qt::Key_Down);
    Key(grid, Qt::Key_Insert);
    EXPECT_EQ(3, ds->RecordCount());
    EXPECT_EQ(dsBrowse, ds->State());
    EXPECT_EQ(2, ds->CurrentRow());
    grid->SetCanInsert(true);
    Key(grid, Qt::Key_Down);
    EXPECT_EQ(dsInsert, ds->State());
    // Escape cancels the record just begun, so the count is back at three.
    Key(grid, Qt::Key_Escape);
    EXPECT_EQ(dsBrowse, ds->State());
    EXPECT_EQ(3, ds->RecordCount());
}

TEST_F(GridTest, DeleteAsksAndDeletesSelectedRowsOrTheCurrentOne)
{
    auto ds = MakeDataSet(10);
    TkmDBGrid* grid = MakeGrid(ds.get());
    grid->SetOptions(grid->Options() | dgMultiSelect);
    QString asked;
    int answer = mrOk;
    // The callback answers modal dialogs in place of a user. It holds references to asked and
    // answer, so assigning answer later changes the next reply. A dialog of another class leaves
    // asked as it was.
    SetModalAnswerer([&](QDialog* d) {
        if (auto* box = qobject_cast<TConfirmForm1*>(d))
            asked = box->LabelText->text();
        return answer;
    });
    // The plain click does not select its row. Each Ctrl click toggles one: row 6 is clicked twice
    // and drops out, which leaves rows 3, 5 and 7.
    Click(grid, 1, 1);
    Click(grid, 3, 1, Qt::ControlModifier);
    Click(grid, 5, 1, Qt::ControlModifier);
    Click(grid, 6, 1, Qt::ControlModifier);
    Click(grid, 6, 1, Qt::ControlModifier);
    Click(grid, 7, 1, Qt::ControlModifier);
    ASSERT_EQ(3, grid->SelectedRows().Count());
    // This answer refuses: the question is asked, but all ten records stay and the selection is
    // kept for the next Delete.
    answer = 2;
    Key(grid, Qt::Key_Delete);
    EXPECT_EQ(QStringLiteral("Вы хотите удалить выделенные записи?"), asked);
    EXPECT_EQ(10, ds->RecordCount());
    answer = mrOk;
    Key(grid, Qt::Key_Delete);
    EXPECT_EQ(7, ds->RecordCount());
    EXPECT_EQ(0, grid->SelectedRows().Count());
    // IDs start at 1 while rows start at 0, so the deleted rows 3, 5 and 7 are the IDs 4, 6 and 8.
    EXPECT_FALSE(ds->Locate(QStringLiteral("ID"), 4));
    EXPECT_FALSE(ds->Locate(QStringLiteral("ID"), 6));
    EXPECT_FALSE(ds->Locate(QStringLiteral("ID"), 8));

    asked.clear();
    // The selection is empty after the deletion, so Delete now means the current record and asks a
    // different question.
    ds->First();
    Key(grid, Qt::Key_Delete);
    EXPECT_EQ(QStringLiteral("Вы хотите удалить запись?"), asked);
    EXPECT_EQ(6, ds->RecordCount());
    // While the record is edited, Delete belongs to the editing.
    ds->Edit();
    asked.clear();
    Key(grid, Qt::Key_Delete);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(6, ds->RecordCount());
    ds->Cancel();
    grid->SetCanDelete(false);
    Key(grid, Qt::Key_Delete);
    EXPECT_EQ(6, ds->RecordCount());
}

TEST_F(GridTest, SelectAllAndGotoSelection)
{
    auto ds = MakeDataSet(20);
    TkmDBGrid* grid = MakeGrid(ds.get());
    grid->SelectAll();
    EXPECT_EQ(0, grid->SelectedRows().Count()) << "not a multi-select grid";
    grid->SetOptions(grid->Options() | dgMultiSelect);
    // Record 5 is row 4. Selecting all rows has to leave the dataset there, whatever records it
    // visits on the way.
    ds->SetRecNo(5);
    grid->SelectAll();
    EXPECT_EQ(20, grid->SelectedRows().Count());
    EXPECT_EQ(4, ds->CurrentRow());
    // The argument is a position in the selection. With all 20 rows selected, position 12 is row
    // 12, and 25 lies beyond the end and moves nothing.
    grid->GotoSelection(12);
    EXPECT_EQ(12, ds->CurrentRow());
    grid->GotoSelection(25);
    EXPECT_EQ(12, ds->CurrentRow());
    // Bookmarks stay with their records when the order changes.
    grid->UnselectAll();
    // Row 0 is the record with ID 1. The index added below sorts ID downwards, so among 20 records
    // that one ends up in row 19 and has to be the selected one there.
    grid->SelectedRows().SetRowSelected(0, true);
    ds->SetIndexFieldNames(QStringLiteral("PRICE"));
    ds->AddIndex(QStringLiteral("BYDESC"), QStringLiteral("ID"), {}, QStringLiteral("ID"));
    ds->SetIndexName(QStringLiteral("BYDESC"));
    ASSERT_EQ(1, grid->SelectedRows().Count());
    EXPECT_TRUE(grid->SelectedRows().RowSelected(19));
}

TEST_F(GridTest, DoubleClickRunsTheMenuDefaultWithoutAHandler)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    auto* menu = new QMenu(Form);
    menu->addAction(QStringLiteral("Первый"));
    QAction* open = menu->addAction(QStringLiteral("Открыть"));
    // The default action is the second one in the menu, so taking the first action by mistake
    // would leave runs at 0.
    menu->setDefaultAction(open);
    grid->SetPopupMenu(menu);
    int runs = 0;
    QObject::connect(open, &QAction::triggered, [&] { ++runs; });
    const QPoint p = grid->visualRect(grid->model()->index(1, 1)).center();
    Mouse(grid->viewport(), QEvent::MouseButtonDblClick, p);
    EXPECT_EQ(1, runs);
    int handled = 0;
    // Once OnDblClick is set, it replaces the menu's default action: runs stays at 1 while handled
    // goes up.
    grid->OnDblClick = [&](QObject*) { ++handled; };
    Mouse(grid->viewport(), QEvent::MouseButtonDblClick, p);
    EXPECT_EQ(1, runs);
    EXPECT_EQ(1, handled);
}

TEST_F(GridTest, CellHintForTextThatDoesNotFit)
{
    auto ds = MakeDataSet(3);
    ds->First();
    ds->Edit();
    // Thirty wide letters do not fit the 60 pixels set below, while the ID cells do. This gives
    // one cell that needs a hint and one that does not.
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(QString(30, u'Ш'));
    ds->Post();
    TkmDBGrid* grid = MakeGrid(ds.get());
    grid->Columns()[1]->SetWidth(60);
    Form->show();
    QLabel* hint = nullptr;
    // The hint is found by its window flags among the grid's child labels. It has to exist before
    // the first mouse move, since it is looked up hidden and used through the same pointer
    // afterwards.
    for (QLabel* l : grid->findChildren<QLabel*>())
        if (l->windowFlags() & Qt::ToolTip)
            hint = l;
    ASSERT_NE(nullptr, hint);
    const QPoint wide = grid->visualRect(grid->model()->index(0, 1)).center();
    const QPoint narrow = grid->visualRect(grid->model()->index(1, 0)).center();
    Mouse(grid->viewport(), QEvent::MouseMove, wide);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_LE(hint->width(), 500);
    EXPECT_EQ(QString(30, u'Ш'), hint->text());
    // A key press hides the hint although the mouse has not moved.
    Key(grid, Qt::Key_Right);
    EXPECT_FALSE(hint->isVisible());
    // The same cell does not show it again until the mouse has been elsewhere.
    Mouse(grid->viewport(), QEvent::MouseMove, wide + QPoint(1, 0));
    EXPECT_FALSE(hint->isVisible());
    // Going over a cell whose text fits shows nothing, but it makes the grid forget the cell last
    // hinted, so the return to the wide cell shows the hint again.
    Mouse(grid->viewport(), QEvent::MouseMove, narrow);
    EXPECT_FALSE(hint->isVisible());
    Mouse(grid->viewport(), QEvent::MouseMove, wide);
    EXPECT_TRUE(hint->isVisible());
}

TEST_F(GridTest, ScrollsByWholeColumnsKeepingFrozenOnes)
{
    auto ds = MakeDataSet(5);
    TkmDBGrid* grid = MakeGrid(ds.get());
    for (int i = 0; i < 4; ++i)
        grid->Columns()[i]->SetWidth(300);
    grid->SetFixedCols(1);
    Form->show();
    // Makes the viewport 700 wide. The frozen column takes 300 and leaves 400, room for one whole
    // scrollable column of 300.
    grid->resize(grid->width() - grid->viewport()->width() + 700, 300);
    QApplication::processEvents();
    EXPECT_EQ(2, grid->LeftCol());
    // LeftCol counts the indicator: the last column needs the two before it scrolled away.
    grid->SetSelectedIndex(3);
    // Data column 3 is 4 when the indicator is counted. Columns 1 and 2 are hidden in the header
    // to scroll them away, and column 3 starts at 300, right after the frozen one.
    EXPECT_EQ(4, grid->LeftCol());
    EXPECT_FALSE(grid->horizontalHeader()->isSectionHidden(0));
    EXPECT_TRUE(grid->horizontalHeader()->isSectionHidden(1));
    EXPECT_TRUE(grid->horizontalHeader()->isSectionHidden(2));
    EXPECT_EQ(300, grid->horizontalHeader()->sectionViewportPosition(3));
    // Scrolling back to 0 has to show the hidden sections again, or the columns would stay lost.
    grid->horizontalScrollBar()->setValue(0);
    EXPECT_EQ(2, grid->LeftCol());
    EXPECT_FALSE(grid->horizontalHeader()->isSectionHidden(1));
}

TEST_F(GridTest, DefaultColumnsFollowTheFieldsAndKeepTheirLayout)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    ASSERT_EQ(4, grid->Columns().Count());
    EXPECT_EQ(csDefault, grid->Columns().State());
    grid->Columns()[2]->SetWidth(123);
    grid->Columns().Move(2, 0);
    // Closing and creating the dataset again rebuilds the default columns. The width and the place
    // given to PRICE have to come back with its field and not stay with a column number.
    ds->Close();
    ds->CreateDataSet();
    ASSERT_EQ(4, grid->Columns().Count());
    EXPECT_EQ(QStringLiteral("PRICE"), grid->Columns()[0]->FieldName());
    EXPECT_EQ(123, grid->Columns()[0]->Width());
    // Default columns follow the visibility of their fields, so the count itself drops; SetVisible
    // on a column hides it but leaves it counted.
    ds->FieldByName(QStringLiteral("QTY"))->SetVisible(false);
    EXPECT_EQ(3, grid->Columns().Count());
}

TEST_F(GridTest, KeysMoveOverShownColumnsAndKeepOutOfFrozenOnes)
{
    auto ds = MakeDataSet(5);
    TkmDBGrid* grid = MakeGrid(ds.get());
    grid->Columns()[2]->SetVisible(false);
    grid->SetFixedCols(1);
    Form->show();
    grid->SetSelectedIndex(1);
    // Each key from the cell the one before left: the record and the data column.
    struct Case
    {
        int key;
        int fixedCols;
        int row;
        int col;
    };
    // The cases form one chain, so inserting or removing one shifts those after it. With column 0
    // frozen and 2 hidden, the selection moves between columns 1 and 3. Without frozen columns, 0
    // is reachable too, and Backtab at column 0 of row 3 goes to column 3 of row 2.
    const Case cases[] = {
        {Qt::Key_Tab, 1, 0, 3},     // over the hidden column
        {Qt::Key_Tab, 1, 1, 1},     // to the next record's first scrollable column
        {Qt::Key_Backtab, 1, 0, 3}, // to the last column of the record before
        {Qt::Key_Left, 1, 0, 1},
        {Qt::Key_Left, 1, 0, 1},    // not into the frozen column
        {Qt::Key_End, 1, 0, 3},
        {Qt::Key_Home, 1, 0, 1},
        {Qt::Key_Right, 1, 0, 3},
        {Qt::Key_PageDown, 1, 4, 3},
        {Qt::Key_Up, 1, 3, 3},
        {Qt::Key_Home, 0, 3, 0},    // without frozen columns Home goes to the first one
        {Qt::Key_Tab, 0, 3, 1},
        {Qt::Key_Backtab, 0, 3, 0},
        {Qt::Key_Backtab, 0, 2, 3},
    };
    for (const Case& c : cases) {
        // Set before the key is sent, because the key's target depends on the number of frozen
        // columns.
        grid->SetFixedCols(c.fixedCols);
        Key(grid, c.key);
        EXPECT_EQ(c.row, ds->CurrentRow()) << QKeySequence(c.key).toString().toStdString();
        EXPECT_EQ(c.col, grid->SelectedIndex()) << QKeySequence(c.key).toString().toStdString();
    }
}

TEST_F(GridTest, ClicksOnCellsAndIndicatorsSelectRecords)
{
    auto ds = MakeDataSet(10);
    TkmDBGrid* grid = MakeGrid(ds.get());
    grid->SetOptions(grid->Options() | dgMultiSelect);
    Form->show();
    Click(grid, 2, 1);
    // The plain click on row 2 is the start of the range and Shift extends it to row 5, both ends
    // included: rows 2, 3, 4 and 5.
    Click(grid, 5, 2, Qt::ShiftModifier);
    EXPECT_EQ(4, grid->SelectedRows().Count());
    EXPECT_TRUE(grid->SelectedRows().RowSelected(2));
    EXPECT_TRUE(grid->SelectedRows().RowSelected(5));
    EXPECT_EQ(5, ds->CurrentRow());
    EXPECT_EQ(2, grid->SelectedIndex());
    // An indicator makes its record current and keeps the column; Ctrl selects the record too.
    QHeaderView* indicator = grid->verticalHeader();
    // Gives the middle of a row's indicator in the coordinates of the vertical header's viewport,
    // clear of the borders that resize rows.
    auto middle = [&](int row) {
        return QPoint(indicator->width() / 2, indicator->sectionViewportPosition(row) + indicator->sectionSize(row) / 2);
    };
    Mouse(indicator->viewport(), QEvent::MouseButtonPress, middle(8), Qt::ControlModifier);
    Mouse(indicator->viewport(), QEvent::MouseButtonRelease, middle(8), Qt::ControlModifier);
    EXPECT_EQ(8, ds->CurrentRow());
    EXPECT_EQ(2, grid->SelectedIndex());
    EXPECT_EQ(5, grid->SelectedRows().Count());
    EXPECT_TRUE(grid->SelectedRows().RowSelected(8));
    // Without Ctrl, the press on an indicator clears all five selected rows and moves to its
    // record.
    Mouse(indicator->viewport(), QEvent::MouseButtonPress, middle(0));
    Mouse(indicator->viewport(), QEvent::MouseButtonRelease, middle(0));
    EXPECT_EQ(0, ds->CurrentRow());
    EXPECT_EQ(0, grid->SelectedRows().Count());
}

// A left click released on a cell reports the current column after the click; a frozen cell keeps
// the column it had.
TEST_F(GridTest, CellClickReportsTheCurrentColumn)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    Form->show();
    QStringList clicked;
    grid->OnCellClick = [&](TkmColumn* Column) { clicked << Column->FieldName(); };
    Click(grid, 1, 3);
    grid->SetFixedCols(1);
    // The click on the frozen column moves the record to row 2, but the current column is still
    // QTY from the first click, so QTY is reported twice and ID is not.
    Click(grid, 2, 0);
    EXPECT_EQ(QStringList({QStringLiteral("QTY"), QStringLiteral("QTY")}), clicked);
    EXPECT_EQ(2, ds->CurrentRow());
    // Below the last record is no cell; the middle button is no click.
    const QPoint below(grid->visualRect(grid->model()->index(0, 1)).center().x(), grid->viewport()->height() - 2);
    Mouse(grid->viewport(), QEvent::MouseButtonPress, below);
    Mouse(grid->viewport(), QEvent::MouseButtonRelease, below);
    const QPoint cell = grid->visualRect(grid->model()->index(0, 1)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Built by hand because Mouse sends the left button.
        QMouseEvent e(type, QPointF(cell), QPointF(grid->viewport()->mapToGlobal(cell)), Qt::MiddleButton,
                      type == QEvent::MouseButtonPress ? Qt::MiddleButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &e);
    }
    EXPECT_EQ(2, clicked.size());
}

TEST_F(GridTest, DraggedBordersSetRowHeightsAndColumnWidths)
{
    auto ds = MakeDataSet(5);
    TkmDBGrid* grid = MakeGrid(ds.get());
    Form->show();
    // Presses and moves with the left button held, but does not release, so that the state in the
    // middle of a drag can be checked. Mouse cannot do this, as its move has no button down.
    auto drag = [](QWidget* w, QPoint from, QPoint to) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(w->mapToGlobal(from)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    };
    auto release = [](QWidget* w, QPoint at) {
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    // A row border: every row takes the dragged height, as a percentage of the standard one.
    const int std = grid->GetSTDdefaultRowHeight();
    QHeaderView* indicator = grid->verticalHeader();
    // The last pixel of row 1 belongs to its lower border, where a press starts resizing instead
    // of selecting the record.
    const QPoint border(indicator->width() / 2, indicator->sectionViewportPosition(1) + indicator->sectionSize(1) - 1);
    drag(indicator->viewport(), border, border + QPoint(0, 10));
    release(indicator->viewport(), border + QPoint(0, 10));
    // With a standard height of 19, ten more pixels give 29 * 100 / 19 = 152.6, stored as 153. The
    // row height is then worked out from the stored percentage: 19 * 1.53 = 29.07, which is 29.
    const int percent = int(std::nearbyint((std + 10) * 100.0 / std));
    EXPECT_EQ(percent, grid->CellHeights());
    EXPECT_EQ(int(std::nearbyint(std * percent / 100.0)), grid->DefaultRowHeight());
    EXPECT_EQ(grid->DefaultRowHeight(), indicator->sectionSize(3));
    // A column border: MaxColumnWidth holds again once the border is let go.
    grid->SetMaxColumnWidth(150);
    grid->Columns()[1]->SetWidth(100);
    QHeaderView* titles = grid->horizontalHeader();
    const QPoint edge(titles->sectionViewportPosition(1) + titles->sectionSize(1) - 1, titles->height() / 2);
    drag(titles->viewport(), edge, edge + QPoint(100, 0));
    // While the button is held, the column follows the mouse to 200, past the limit of 150; the
    // release cuts it back.
    EXPECT_EQ(200, grid->Columns()[1]->Width());
    release(titles->viewport(), edge + QPoint(100, 0));
    EXPECT_EQ(150, grid->Columns()[1]->Width());
    // A click on a title is a title click.
    TkmColumn* clicked = nullptr;
    grid->OnTitleClick = [&](TkmColumn* Column) { clicked = Column; };
    // The middle of the title is away from the borders, so press and release count as a click and
    // not as a resize.
    const QPoint title(titles->sectionViewportPosition(2) + titles->sectionSize(2) / 2, titles->height() / 2);
    Mouse(titles->viewport(), QEvent::MouseButtonPress, title);
    Mouse(titles->viewport(), QEvent::MouseButtonRelease, title);
    EXPECT_EQ(grid->Columns()[2], clicked);
}
