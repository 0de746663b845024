/*
 * Drives the grid's layout saver from end to end: a layout file is written by hand or by a grid, a
 * form is closed to trigger saving, and a later grid is compared with what was stored. GridTest
 * supplies the form, the data set and the layout folder, and MakeGrid with a second argument of
 * false leaves the call of Loaded to the test, so that options can be set before the layout is
 * applied. The saver's location, base folder and user ID and the global grid options are
 * process-wide state that several tests change. Layouts in the file store are tested the same way
 * with an in-memory store.
 */
#include "core/kmStringUtilsCodePage.h"
#include "grid/GridSettingsLinks.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "grid/tests/GridTestKit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>

namespace {

// Lists the fields by column index, hidden columns included, so a comparison with it checks the
// position of the whole set and not just of the visible part.
QStringList FieldOrder(TkmDBGrid* grid)
{
    QStringList names;
    for (int i = 0; i < grid->Columns().Count(); ++i)
        names << grid->Columns()[i]->FieldName();
    return names;
}

// Builds the value of one ColumnNNN key, with the leading space the saver itself writes.
// ColumnLine("ID", 50) gives " Field=ID,ID=0,Column=ID,Width=50,Visible=1,..."; the field fills
// both places of %1. An extra part follows Title_AlignMent=0 directly, so it must bring its own
// comma, as ",Inserted=1" does.
QString ColumnLine(const QString& field, int width, const QString& extra = QString())
{
    return QStringLiteral(" Field=%1,ID=0,Column=%1,Width=%2,Visible=1,AlignMent=0,ReadOnly=0,Title_AlignMent=0%3")
        .arg(field)
        .arg(width)
        .arg(extra);
}

// Gives the raw bytes, for checks of encoding and line ends that decoded text would hide. A file
// that cannot be opened gives an empty array, the same as an empty file, so existence is tested
// separately where it matters.
QByteArray FileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Saves a changed grid by closing its form and reads it back into a new one, so each checked
// property has to pass through the file.
TEST_F(GridTest, LayoutRoundTripKeepsOrderWidthsCaptionsAndHiddenColumns)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    TkmDBGridColumns& cols = grid->Columns();
    cols.Move(2, 0);  // PRICE first
    // From here on the indexes are those after the move: 0 is PRICE, 1 is ID, 2 is NAME and 3 is
    // QTY.
    cols[0]->SetWidth(111);
    // The comma separates the parts of a column line, so a caption holding one has to be stored in
    // escaped form; the check of <COMMA> and <SEMICOLON> below looks at that form in the file.
    cols[2]->Title().SetCaption(QStringLiteral("Товар, упаковка; фасовка"));
    cols[2]->SetWidth(222);
    cols[3]->SetVisible(false);
    cols[1]->Title().SetAlignment(taCenter);
    // The font is taken as a copy, changed and set back; changing the copy alone would not reach
    // the column.
    TGridFont bold = cols[1]->Font();
    bold.Bold = true;
    cols[1]->SetFont(bold);
    grid->SetCellHeights(130);
    CloseForm();

    ASSERT_TRUE(QFile::exists(LayoutFile()));
    const QString text = ReadLayout();
    EXPECT_TRUE(text.contains(QStringLiteral("Column=Товар<COMMA> упаковка<SEMICOLON> фасовка"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("CELLHeights=130")));

    auto ds2 = MakeDataSet(3);
    grid = MakeGrid(ds2.get());
    EXPECT_EQ(QStringList({"PRICE", "ID", "NAME", "QTY"}), FieldOrder(grid));
    EXPECT_EQ(111, grid->Columns()[0]->Width());
    EXPECT_EQ(222, grid->Columns()[2]->Width());
    EXPECT_EQ(QStringLiteral("Товар, упаковка; фасовка"), grid->Columns()[2]->Title().Caption());
    EXPECT_FALSE(grid->Columns()[3]->Visible());
    EXPECT_EQ(taCenter, grid->Columns()[1]->Title().Alignment());
    EXPECT_TRUE(grid->Columns()[1]->Font().Bold);
    // NAME never got a bold font, so this shows that the bold of ID did not spread to its
    // neighbour on restoring.
    EXPECT_FALSE(grid->Columns()[2]->Font().Bold);
    EXPECT_EQ(130, grid->CellHeights());
}

// Reads a stored sample layout with many options set, then saves it again and checks the bytes
// written.
TEST_F(GridTest, GoldenLayoutInTheWorkstationCodePage)
{
    QDir().mkpath(GridsFolder());
    // QFile::copy neither creates folders nor overwrites a file, so the folder is made first and
    // no layout may exist yet.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OST_TEST_DATA_DIR "/TGridTestForm.DBGrid1.ini"), LayoutFile()));
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    EXPECT_EQ(QStringList({"NAME", "QTY", "ID", "PRICE"}), FieldOrder(grid));
    const TkmColumn* name = grid->Columns()[0];
    EXPECT_EQ(QStringLiteral("Наименование, фасовка"), name->Title().Caption());
    EXPECT_EQ(220, name->Width());
    EXPECT_EQ(taCenter, name->Title().Alignment());
    EXPECT_TRUE(name->Font().Bold);
    EXPECT_EQ(QStringLiteral("Arial"), name->Font().Name);
    // The title and the cells have separate fonts: the red belongs to the title, while the cell
    // font two lines on keeps the window text colour.
    EXPECT_EQ(clRed, name->Title().Font().Color);
    EXPECT_EQ(clWindowText, name->Font().Color);
    const TkmColumn* qty = grid->Columns()[1];
    EXPECT_EQ(QStringLiteral("Цена|Кол-во"), qty->Title().Caption());
    EXPECT_TRUE(qty->ReadOnly());
    EXPECT_EQ(TColor(12639424), qty->Color());
    EXPECT_EQ(clSystemColor | 24, qty->Title().Color());
    EXPECT_FALSE(grid->Columns()[2]->Visible());
    EXPECT_EQ(120, grid->CellHeights());
    EXPECT_EQ(1, grid->FixedCols());
    EXPECT_EQ(3, grid->StrippedRows());
    EXPECT_FALSE(grid->HintCells());
    EXPECT_EQ(gdsClassic, grid->DrawingStyle());
    EXPECT_EQ(clBtnFace, grid->FixedColor());
    EXPECT_EQ(clBtnFace, grid->HighlightColor());
    EXPECT_EQ(clNone, grid->FullRowSelectionColor());
    EXPECT_EQ(10, grid->Font().Size);
    CloseForm();

    // Written back in the same code page, system colours as the platform writes them; the line
    // of the field the grid lacks made way for the grid's fourth column.
    const QByteArray bytes = FileBytes(LayoutFile());
    // The expected text is converted to the code page first and compared as bytes; a file written
    // as UTF-8 would fail here.
    EXPECT_TRUE(bytes.contains(StringToAnsi(u"Column=Наименование<COMMA> фасовка")));
    // System colours are stored as signed 32-bit decimals. 0xFF000000 is -16777216, so index 15
    // gives -16777201 and the index 24 of the QTY title gives -16777192.
    EXPECT_TRUE(bytes.contains("FixedColor=-16777201"));
    EXPECT_TRUE(bytes.contains("TitleColor=-16777192"));
    EXPECT_FALSE(bytes.contains("NOSUCH"));
    // Line numbers count from 0, so Column003 is the fourth column, PRICE.
    EXPECT_TRUE(bytes.contains("Column003= Field=PRICE"));
}

// One character that the code page cannot hold switches the file to UTF-8. The three bytes EF BB
// BF at its start mark the encoding, and the second grid has to read the Cyrillic and the Chinese
// character back unchanged.
TEST_F(GridTest, TextOutsideTheCodePageIsWrittenAsUtf8)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    grid->Columns()[1]->Title().SetCaption(QStringLiteral("Товар 中"));
    CloseForm();
    EXPECT_TRUE(FileBytes(LayoutFile()).startsWith("\xEF\xBB\xBF"));
    auto ds2 = MakeDataSet(3);
    grid = MakeGrid(ds2.get());
    EXPECT_EQ(QStringLiteral("Товар 中"), grid->Columns()[1]->Title().Caption());
}

// The layout has five column lines but the grid saves three columns: OLD matches no field and QTY
// is deleted. Saving must therefore remove keys 003 and 004 as well as rewrite 000 to 002, or the
// next restore would meet stale lines.
TEST_F(GridTest, SaveRemovesLinesOfColumnsThatAreGone)
{
    WriteLayout(QStringList({QStringLiteral("Column000=") + ColumnLine("ID", 50),
                             QStringLiteral("Column001=") + ColumnLine("NAME", 60),
                             QStringLiteral("Column002=") + ColumnLine("PRICE", 70),
                             QStringLiteral("Column003=") + ColumnLine("QTY", 80),
                             QStringLiteral("Column004=") + ColumnLine("OLD", 90)})
                    .join(u'\n'));
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    grid->Columns().Delete(3);
    CloseForm();
    const QString text = ReadLayout();
    EXPECT_TRUE(text.contains(QStringLiteral("Column002=")));
    EXPECT_FALSE(text.contains(QStringLiteral("Column003=")));
    EXPECT_FALSE(text.contains(QStringLiteral("Column004=")));
}

// The order follows from applying the lines in turn. The grid starts as ID, NAME, PRICE, QTY;
// EXTRA has no field and is skipped; ADDED is inserted at 1, giving ID, ADDED, NAME, PRICE, QTY;
// moving ID to 2 then gives ADDED, NAME, ID, PRICE, QTY.
TEST_F(GridTest, LinesOfMissingFieldsAreSkippedUnlessInserted)
{
    WriteLayout(QStringList({QStringLiteral("Column000=") + ColumnLine("EXTRA", 40),
                             QStringLiteral("Column001=") + ColumnLine("ADDED", 45, ",Inserted=1"),
                             QStringLiteral("Column002=") + ColumnLine("ID", 50)})
                    .join(u'\n'));
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    ASSERT_EQ(5, grid->Columns().Count());
    // The inserted column goes to place 1, then ID to place 2.
    EXPECT_EQ(QStringList({"ADDED", "NAME", "ID", "PRICE", "QTY"}), FieldOrder(grid));
    const TkmColumn* added = grid->Columns()[0];
    // An inserted column has no field behind it, so the saver recognises it by its column ID.
    EXPECT_EQ(nullptr, added->Field());
    EXPECT_TRUE(grid->Saver()->IsInserted(added->ID()));
    EXPECT_EQ(45, added->Width());
    CloseForm();
    const QString text = ReadLayout();
    // The number is that of the current place, not of the line it was read from: ADDED came from
    // Column001 and is now at index 0.
    EXPECT_TRUE(text.contains(QStringLiteral("Column000= Field=ADDED,")));
    // Cuts out the text between "Column000=" and the end of that line, so that Inserted=1 in
    // another line would not satisfy the check.
    EXPECT_TRUE(text.section(QStringLiteral("Column000="), 1).section(u'\n', 0, 0).contains(QStringLiteral("Inserted=1")));
    EXPECT_FALSE(text.contains(QStringLiteral("EXTRA")));
}

TEST_F(GridTest, SaveWidthOnlyKeepsTheOrder)
{
    WriteLayout(QStringList({QStringLiteral("Column000=") + ColumnLine("QTY", 41),
                             QStringLiteral("Column001=") + ColumnLine("PRICE", 42),
                             QStringLiteral("Column002=") + ColumnLine("NAME", 43),
                             QStringLiteral("Column003=") + ColumnLine("QTY", 44),
                             QStringLiteral("Column004=") + ColumnLine("ID", 45)})
                    .join(u'\n'));
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get(), false);
    // Has to be set before Loaded, which applies the layout; afterwards the columns would already
    // have been moved.
    grid->SetSaverWidthOnly(true);
    grid->Loaded();
    // Only the line numbered beyond the columns moves its column (to the end).
    EXPECT_EQ(QStringList({"NAME", "PRICE", "QTY", "ID"}), FieldOrder(grid));
    EXPECT_EQ(43, grid->Columns()[0]->Width());
    EXPECT_EQ(42, grid->Columns()[1]->Width());
    EXPECT_EQ(44, grid->Columns()[2]->Width());
    EXPECT_EQ(45, grid->Columns()[3]->Width());
}

// Read-only set on the grid or a column before loading outlasts a layout that says 0, while a
// layout that says 1 still makes a column read-only.
TEST_F(GridTest, ReadOnlyAsDesignedStays)
{
    // ColumnLine fixes ReadOnly=0 in its text, so the replacement turns the ID line with its
    // appended ReadOnly=1 into one with a single ReadOnly=1. The NAME line and the grid's own key
    // do not match the pattern and stay at 0.
    WriteLayout(QStringList({QStringLiteral("ReadOnly=0"),
                             QStringLiteral("Column000=") + ColumnLine("ID", 50, ",ReadOnly=1"),
                             QStringLiteral("Column001=") + ColumnLine("NAME", 50)})
                    .join(u'\n')
                    .replace(QStringLiteral("ReadOnly=0,Title_AlignMent=0,ReadOnly=1"),
                             QStringLiteral("ReadOnly=1,Title_AlignMent=0")));
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get(), false);
    // These stand for the designed values and must be in place before Loaded, when the saver
    // compares them with the layout.
    grid->SetReadOnly(true);
    grid->Columns().SetState(csCustomized);
    grid->Columns()[1]->SetReadOnly(true);
    grid->Loaded();
    EXPECT_TRUE(grid->ReadOnly());
    EXPECT_TRUE(grid->Columns()[0]->ReadOnly());
    EXPECT_TRUE(grid->Columns()[1]->ReadOnly());
    // Setting the option on a grid read-only as designed changes nothing.
    grid->Saver()->SetReadOnly(false);
    EXPECT_TRUE(grid->ReadOnly());
}

// A global option beats both the layout's key and, for storage, the grid's own setter; options
// without a global value keep coming from the layout.
TEST_F(GridTest, GlobalOptionsReplaceTheLayoutKeys)
{
    WriteLayout(QStringLiteral("StrippedRows=7\nDrawingStyle=1\nHighlightColor=255"));
    GlobalGridOptions().GlobalStrippedRows = 3;
    // Style 0 is a real style, gdsClassic, so a separate switch tells that the global style is in
    // force. The layout's DrawingStyle=1 then loses to it.
    GlobalGridOptions().IsGlobalDrawingStyle = true;
    GlobalGridOptions().GlobalDrawingStyle = 0;
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    EXPECT_EQ(3, grid->StrippedRows());
    EXPECT_EQ(gdsClassic, grid->DrawingStyle());
    // No global highlight colour is set here, so the layout's 255, which is 0x0000FF and thus red
    // in the low byte, is used.
    EXPECT_EQ(clRed, grid->HighlightColor());
    TDBGridSaver* saver = grid->Saver();
    // Emptied so that the checks below see just what the setters write.
    saver->Values().Clear();
    saver->SetStrippedRows(5);
    EXPECT_EQ(5, grid->StrippedRows());
    // The grid takes the new value 5, but while a global value is in force the setter does not
    // store it in the layout.
    EXPECT_EQ(-1, saver->Values().IndexOfName(QStringLiteral("StrippedRows")));
    saver->SetFixedColor(clBtnFace);
    EXPECT_EQ(QStringLiteral("-16777201"), saver->Values().Values(QStringLiteral("FixedColor")));
    saver->SetHintInterval(3000);
    EXPECT_EQ(QStringLiteral("3000"), saver->Values().Values(QStringLiteral("HintInterval")));
}

// Section names are matched without regard to case: "grids" and "GRIDS" fill the same options. A
// colour without a key reads as clNone.
TEST_F(GridTest, GlobalOptionsComeFromSectionGrids)
{
    TMemIniFile ini(Dir.path() + QStringLiteral("/settings.ini"));
    ini.WriteString(QStringLiteral("grids"), QStringLiteral("GlobalStrippedRows"), QStringLiteral("4"));
    ini.WriteString(QStringLiteral("GRIDS"), QStringLiteral("GlobalFixedColor"), QStringLiteral("-16777201"));
    ini.WriteString(QStringLiteral("GRIDS"), QStringLiteral("IsGlobalFullRowSelectionColor"), QStringLiteral("1"));
    ReadGlobalGridOptions(ini);
    const TGlobalGridOptions& g = GlobalGridOptions();
    EXPECT_EQ(4, g.GlobalStrippedRows);
    EXPECT_EQ(clBtnFace, g.GlobalFixedColor);
    EXPECT_TRUE(g.IsGlobalFullRowSelectionColor);
    EXPECT_EQ(clNone, g.GlobalHighlightColor);
    TMemIniFile out(Dir.path() + QStringLiteral("/out.ini"));
    WriteGlobalGridOptions(out);
    EXPECT_EQ(QStringLiteral("-16777201"), out.ReadString(QStringLiteral("GRIDS"), QStringLiteral("GlobalFixedColor"), {}));
    // An option that had no key in the settings is still written out, here GlobalLineColor with
    // its default.
    EXPECT_EQ(QStringLiteral("536870911"), out.ReadString(QStringLiteral("GRIDS"), QStringLiteral("GlobalLineColor"), {}));
}

// Colour 0 in a column line is taken as no colour of its own, so the black column comes back with
// the grid's 0xEEEEEE, while 0x00FF00 survives the round trip.
TEST_F(GridTest, ABlackColumnIsRestoredWithTheGridColour)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    grid->Saver()->SetColor(0xEEEEEE);
    grid->Columns()[1]->SetColor(clBlack);
    grid->Columns()[2]->SetColor(0x00FF00);
    CloseForm();
    const QString text = ReadLayout();
    // The commas on both sides keep a key such as TitleColor=0 or a longer number from matching.
    EXPECT_TRUE(text.section(QStringLiteral("Column001="), 1).section(u'\n', 0, 0).contains(QStringLiteral(",Color=0,")));
    auto ds2 = MakeDataSet(3);
    grid = MakeGrid(ds2.get());
    EXPECT_EQ(TColor(0xEEEEEE), grid->Color());
    EXPECT_EQ(TColor(0xEEEEEE), grid->Columns()[1]->Color());
    EXPECT_EQ(TColor(0x00FF00), grid->Columns()[2]->Color());
}

// The key before the bad one is applied (150) and the one after it is not (1000 instead of 77).
// AfterRestore runs even though RestoreGrid throws, so the count goes to 1 here and to 2 after
// Loaded, which does not pass the error on.
TEST_F(GridTest, AKeyThatIsNoNumberStopsTheRestore)
{
    WriteLayout(QStringLiteral("CELLHeights=150\nStrippedRows=abc\nMaxColumnWidth=77"));
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get(), false);
    int restored = 0;
    grid->AfterRestore = [&](QObject*) { ++restored; };
    EXPECT_THROW(grid->Saver()->RestoreGrid(), std::exception);
    EXPECT_EQ(1, restored);
    EXPECT_EQ(150, grid->CellHeights());
    EXPECT_EQ(1000, grid->MaxColumnWidth());
    EXPECT_TRUE(grid->CheckTitle());
    // Loading reports the error and leaves the grid usable.
    grid->Loaded();
    EXPECT_EQ(2, restored);
    EXPECT_EQ(4, grid->Columns().Count());
}

// The name is built from the form, the grid, the user ID in brackets when layouts are per user,
// and the trimmed variant after a dot: " v2 " with user 15 gives "DBGrid1(15).v2.ini".
TEST_F(GridTest, PerUserAndVariantNames)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get(), false);
    SetGridSaverLocation(false, true);
    SetGridSaverUserID(QStringLiteral("15"));
    grid->Saver()->SetThVariant(QStringLiteral(" v2 "));
    EXPECT_EQ(GridsFolder() + QStringLiteral("TGridTestForm.DBGrid1(15).v2.ini"), grid->Saver()->LayoutFileName());
    // The first flag selects the file store, whose names start with "Grids\"; the second turns
    // per-user names off, so the ID 15 that is still set no longer shows.
    SetGridSaverLocation(true, false);
    grid->Saver()->SetThVariant(QString());
    EXPECT_EQ(QStringLiteral("Grids\\TGridTestForm.DBGrid1.ini"), grid->Saver()->LayoutFileName());
    // A base folder takes the place of the "Grids\" prefix although the store is still selected.
    SetGridSaverBaseFolder(Dir.path() + QStringLiteral("/grids/"));
    EXPECT_EQ(Dir.path() + QStringLiteral("/grids/TGridTestForm.DBGrid1.ini"), grid->Saver()->LayoutFileName());
}

// With the store selected but still empty, the first grid falls back to the local file (77) and
// saves its change (88) to the store alone.
TEST_F(GridTest, SwitchingToTheStoreStartsFromTheLocalLayout)
{
    // No line hands the store to the saver, which still finds it, so it has to exist before the
    // grid is made and last until the final CloseForm.
    const auto store = std::make_unique<TMemoryFileStore>();
    WriteLayout(QStringLiteral("Column000=") + ColumnLine("QTY", 77));
    SetGridSaverLocation(true, false);
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    EXPECT_EQ(QStringLiteral("QTY"), grid->Columns()[0]->FieldName());
    EXPECT_EQ(77, grid->Columns()[0]->Width());
    grid->Columns()[0]->SetWidth(88);
    CloseForm();
    const QString name = QStringLiteral("Grids\\TGridTestForm.DBGrid1.ini");
    ASSERT_TRUE(store->DBFileExists(name));
    EXPECT_EQ(ptZLib, store->LastPack);
    // The in-memory store keeps its files under upper-case names, hence the conversion before the
    // lookup.
    EXPECT_TRUE(store->Files.value(name.toUpper()).contains(QStringLiteral("Width=88")));
    // The local file stays as it was; the store's layout is read from now on.
    EXPECT_TRUE(ReadLayout().contains(QStringLiteral("Width=77")));
    auto ds2 = MakeDataSet(3);
    grid = MakeGrid(ds2.get());
    EXPECT_EQ(88, grid->Columns()[0]->Width());
    // SetDefault deletes the store's layout.
    grid->Saver()->SetDefault();
    EXPECT_FALSE(store->DBFileExists(name));
    // Closing would normally save; after SetDefault it must not bring the deleted layout back.
    CloseForm();
    EXPECT_FALSE(store->DBFileExists(name));
}

// Making one grid converts the old files of the whole folder, also those of a grid that does not
// exist here. Where an .ini file is already present it keeps its contents and the .grd file is
// removed.
TEST_F(GridTest, OldLayoutsTakeTheNewExtension)
{
    WriteLayout(QStringLiteral("Column000=") + ColumnLine("QTY", 66),
                GridsFolder() + QStringLiteral("TGridTestForm.DBGrid1.grd"));
    WriteLayout(QStringLiteral("old"), GridsFolder() + QStringLiteral("TOther.Grid.grd"));
    WriteLayout(QStringLiteral("new"), GridsFolder() + QStringLiteral("TOther.Grid.ini"));
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    EXPECT_EQ(66, grid->Columns()[0]->Width());
    EXPECT_FALSE(QFile::exists(GridsFolder() + QStringLiteral("TGridTestForm.DBGrid1.grd")));
    EXPECT_FALSE(QFile::exists(GridsFolder() + QStringLiteral("TOther.Grid.grd")));
    EXPECT_EQ(QByteArray("new\r\n"), FileBytes(GridsFolder() + QStringLiteral("TOther.Grid.ini")));
}

// Repeats the change of extension for names in the store, where the old layout also has to be read
// into the grid at once (width 55).
TEST_F(GridTest, OldLayoutsInTheStoreTakeTheNewExtension)
{
    const auto store = std::make_unique<TMemoryFileStore>();
    TStringList old;
    old.SetText(QStringLiteral("Column000=") + ColumnLine("QTY", 55));
    store->DBFileFromStrings(QStringLiteral("Grids\\TGridTestForm.DBGrid1.grd"), old, {}, ptZLib);
    store->DBFileFromStrings(QStringLiteral("Grids\\TOther.Grid.grd"), old, {}, ptZLib);
    store->DBFileFromStrings(QStringLiteral("Grids\\TOther.Grid.ini"), old, {}, ptZLib);
    SetGridSaverLocation(true, false);
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    EXPECT_EQ(55, grid->Columns()[0]->Width());
    EXPECT_TRUE(store->DBFileExists(QStringLiteral("Grids\\TGridTestForm.DBGrid1.ini")));
    EXPECT_FALSE(store->DBFileExists(QStringLiteral("Grids\\TGridTestForm.DBGrid1.grd")));
    // An old layout whose new name is taken goes, as a local one does.
    EXPECT_FALSE(store->DBFileExists(QStringLiteral("Grids\\TOther.Grid.grd")));
    // Closed here because the store is a local of the test body and is destroyed before the
    // fixture's own teardown runs.
    CloseForm();
}

// After SetDefault neither the file nor the closing form leaves a layout, so the next grid has the
// data set's order again, with ID first.
TEST_F(GridTest, SetDefaultLeavesNoLayout)
{
    WriteLayout(QStringLiteral("Column000=") + ColumnLine("QTY", 66));
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    EXPECT_EQ(QStringLiteral("QTY"), grid->Columns()[0]->FieldName());
    grid->Saver()->SetDefault();
    EXPECT_FALSE(QFile::exists(LayoutFile()));
    CloseForm();
    EXPECT_FALSE(QFile::exists(LayoutFile()));
    auto ds2 = MakeDataSet(3);
    grid = MakeGrid(ds2.get());
    EXPECT_EQ(QStringLiteral("ID"), grid->Columns()[0]->FieldName());
}

TEST_F(GridTest, SaveToAndRestoreFromANamedFile)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    grid->Columns()[3]->SetWidth(99);
    // The name is resolved against the layout folder and its extension replaced: "Вариант 1.txt"
    // is stored as "Вариант 1.ini".
    grid->Saver()->SaveGridToFile(QStringLiteral("Вариант 1.txt"));
    const QString named = GridsFolder() + QStringLiteral("Вариант 1.ini");
    ASSERT_TRUE(QFile::exists(named));
    // Changed between saving and restoring, so the 99 checked below can come from nowhere but the
    // file.
    grid->Columns()[3]->SetWidth(10);
    grid->Saver()->RestoreGridFromFile(QStringLiteral("Вариант 1.txt"));
    EXPECT_EQ(99, grid->Columns()[3]->Width());
    // Restoring a layout that was never saved keeps the grid as it is.
    grid->Saver()->RestoreGridFromFile(Dir.path() + QStringLiteral("/none.ini"));
    EXPECT_EQ(99, grid->Columns()[3]->Width());
}

TEST_F(GridTest, TheSaverCommandJoinsTheGridMenu)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get(), false);
    auto* own = new QMenu(Form);
    own->addAction(QStringLiteral("Своё"));
    // The menu must be assigned before Loaded, which adds the grid's commands to whatever menu it
    // finds.
    grid->SetPopupMenu(own);
    grid->Loaded();
    const QList<QAction*> actions = own->actions();
    // The window's item, the separator, then the layout editor, the finder, the bookmarks and the
    // table saver.
    ASSERT_EQ(6, actions.size());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(QStringLiteral("Редактор таблицы"), actions[2]->text());
    EXPECT_EQ(QStringLiteral("Поиск в таблице"), actions[3]->text());
    EXPECT_EQ(QStringLiteral("Закладки"), actions[4]->text());
    EXPECT_EQ(QStringLiteral("Сохранить.."), actions[5]->text());
    for (int i = 2; i < 6; ++i)
        EXPECT_NE(nullptr, qobject_cast<TkmCommonGridMenuItem*>(actions[i]));
    // A grid without a menu gets the saver's own.
    auto ds2 = MakeDataSet(3);
    auto* second = new TkmDBGrid(Form);
    second->setObjectName(QStringLiteral("DBGrid2"));
    second->SetDataSet(ds2.get());
    second->Loaded();
    ASSERT_NE(nullptr, qobject_cast<TkmSaverPopupMenu*>(second->PopupMenu()));
    // The saver's own menu has the four commands without a window item and separator, so 4 here
    // against 6 above.
    EXPECT_EQ(4, second->PopupMenu()->actions().size());
    // Removed while its data set ds2 is alive; as a child of Form it would otherwise outlast it.
    delete second;
}

// Follows the options from the settings file through the registered links into the global options
// and on into a grid.
TEST_F(GridTest, TheWorkstationSettingsHandOverTheirGridOptions)
{
    const QString file = Dir.path() + QStringLiteral("/OstPrice.ini");
    {
        TMemIniFile ini(file);
        ini.WriteString(QStringLiteral("GRIDS"), QStringLiteral("GlobalStrippedRows"), QStringLiteral("2"));
        ini.WriteString(QStringLiteral("GRIDS"), QStringLiteral("GlobalTitleHotTrack"), QStringLiteral("1"));
        // TMemIniFile holds its values in memory until this call, and Load below reads the file on
        // disk.
        ini.UpdateFile();
    }
    // Declared ahead of the two registrations that point at it, so that it is destroyed after
    // them.
    TGridSettingsLinks links;
    const TRegistration<IAppIniLinks> appIniLinks(&links);
    const TRegistration<IMyDBIniLinks> myDBIniLinks(&links);
    TAppIniFile(file, true).Load();
    EXPECT_EQ(2, GlobalGridOptions().GlobalStrippedRows);
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    EXPECT_EQ(2, grid->StrippedRows());
    EXPECT_FALSE(grid->Options().testFlag(dgTitleHotTrack));
    // The shared setting GridSaverParams points the layouts at the store, one per user; the window
    // closes with the local folder again.
    const TScopedSetting<QString> baseFolder(SetGridSaverBaseFolder, GridSaverBaseFolder());
    Registered<IMyDBIniLinks>()->ApplyGridSaver(true, true);
    SetGridSaverUserID(QStringLiteral("7"));
    EXPECT_EQ(QStringLiteral("Grids\\TGridTestForm.DBGrid1(7).ini"), grid->Saver()->LayoutFileName());
    // An empty first argument leaves the location as it was: the name stays in the store, and just
    // the "(7)" of the user disappears.
    Registered<IMyDBIniLinks>()->ApplyGridSaver(std::nullopt, false);
    EXPECT_EQ(QStringLiteral("Grids\\TGridTestForm.DBGrid1.ini"), grid->Saver()->LayoutFileName());
}

// Saving on close depends on Loaded having run. Otherwise the untouched default columns would
// overwrite a layout that was never read; the byte comparison catches even a rewrite with equal
// contents in another form.
TEST_F(GridTest, AGridNeverLoadedLeavesTheLayoutAlone)
{
    WriteLayout(QStringLiteral("Column000=") + ColumnLine("QTY", 66));
    const QByteArray before = FileBytes(LayoutFile());
    auto ds = MakeDataSet(3);
    MakeGrid(ds.get(), false);
    CloseForm();
    EXPECT_EQ(before, FileBytes(LayoutFile()));
}

// The grid is loaded while the data set is closed and has no columns to arrange, so the layout has
// to wait until CreateDataSet opens it and the columns appear.
TEST_F(GridTest, ColumnsMadeWhenTheDataSetOpensTakeTheLayout)
{
    WriteLayout(QStringLiteral("Column000=") + ColumnLine("QTY", 66));
    auto ds = MakeDataSet(3);
    ds->Close();
    TkmDBGrid* grid = MakeGrid(ds.get());
    EXPECT_EQ(0, grid->Columns().Count());
    ds->CreateDataSet();
    ASSERT_EQ(4, grid->Columns().Count());
    EXPECT_EQ(QStringLiteral("QTY"), grid->Columns()[0]->FieldName());
    EXPECT_EQ(66, grid->Columns()[0]->Width());
}
