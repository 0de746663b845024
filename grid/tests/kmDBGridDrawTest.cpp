/*
 * Checks the grid's title layout, its colour rules and what it paints. The first tests call the
 * calculations directly: CalcTitleLines gives the lines of one column's title with their spans and
 * sizes, and TShowColumnProperties changes a font and background handed to it. The GridPaintTest
 * cases show the form, grab the cells or the header into an image and compare pixels with the
 * colours MakePaintedGrid has set. A grabbed image does not follow later changes, so properties,
 * handlers and the current record have to be set before the grab.
 */
#include "grid/tests/GridTestKit.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>

namespace {

QColor Pixel(const QImage& image, const QPoint& p)
{
    return image.pixelColor(p);
}

// A TColor keeps blue in its highest colour byte and red in its lowest, so 0x400000 is a dark
// blue. Expected values have to go through this conversion before they are compared with a QColor
// from the image.
QColor Rgb(TColor c)
{
    return TColorToQColor(c);
}

// Captions go to columns by position, and a list shorter than the columns leaves the remaining
// titles as they were. A '|' inside a caption separates its title lines, the top one first.
void SetCaptions(TkmDBGrid* grid, const QStringList& captions)
{
    for (int i = 0; i < captions.size(); ++i)
        grid->Columns()[i]->Title().SetCaption(captions[i]);
}

} // namespace

TEST_F(GridTest, TitleLinesSpanEqualUpperLinesOfVisibleNeighbours)
{
    auto ds = MakeDataSet(2);
    TkmDBGrid* grid = MakeGrid(ds.get());
    struct Case
    {
        QStringList captions;
        QList<bool> visible;
        // The column whose title lines are asked for. Spans are given as column indexes and not
        // relative to this one, so columns 0 and 1 under a common "Цена" both report 0 to 1.
        int column;
        // Per line: text, first and last spanned column.
        QList<std::tuple<QString, int, int>> lines;
    };
    // Equal captions show the rule best: "А|Б|В" twice joins "А" and "Б" over columns 0 and 1,
    // while "В", the last line, stays at 1 to 1 for column 1.
    const QList<Case> cases = {
        {{"Цена|Закуп", "Цена|Розн", "Остаток", "Кол"}, {true, true, true, true}, 0,
         {{"Цена", 0, 1}, {"Закуп", 0, 0}}},
        {{"Цена|Закуп", "Цена|Розн", "Остаток", "Кол"}, {true, true, true, true}, 1,
         {{"Цена", 0, 1}, {"Розн", 1, 1}}},
        {{"Цена|Закуп", "Цена|Розн", "Остаток", "Кол"}, {true, true, true, true}, 2, {{"Остаток", 2, 2}}},
        // The last lines never span; the second lines differ.
        {{"А|Б|В", "А|Г|В", "X", "Y"}, {true, true, true, true}, 0, {{"А", 0, 1}, {"Б", 0, 0}, {"В", 0, 0}}},
        {{"А|Б|В", "А|Б|В", "X", "Y"}, {true, true, true, true}, 1, {{"А", 0, 1}, {"Б", 0, 1}, {"В", 1, 1}}},
        // A hidden column breaks the span.
        {{"Цена|Закуп", "Цена|Опт", "Цена|Розн", "Y"}, {true, false, true, true}, 0, {{"Цена", 0, 0}, {"Закуп", 0, 0}}},
        // A neighbour whose only line is the same text does not join: it has no upper line.
        {{"Цена|Закуп", "Цена", "X", "Y"}, {true, true, true, true}, 0, {{"Цена", 0, 0}, {"Закуп", 0, 0}}},
        // A hidden column has no title lines.
        {{"Цена|Закуп", "Цена", "X", "Y"}, {false, true, true, true}, 0, {}},
    };
    for (const Case& c : cases) {
        // Captions and visibility are both set anew for all four columns, so a column hidden by
        // one case is shown again by the next.
        SetCaptions(grid, c.captions);
        for (int i = 0; i < 4; ++i)
            grid->Columns()[i]->SetVisible(c.visible[i]);
        const std::vector<TTitleLine> lines = CalcTitleLines(*grid, c.column);
        // The loop below indexes the expected lines by the actual count, so a difference in the
        // counts has to stop the test here.
        ASSERT_EQ(size_t(c.lines.size()), lines.size()) << c.captions.join(u' ').toStdString();
        for (size_t l = 0; l < lines.size(); ++l) {
            const auto& [text, first, last] = c.lines[qsizetype(l)];
            EXPECT_EQ(text, lines[l].Text);
            EXPECT_EQ(first, lines[l].First) << c.captions.join(u' ').toStdString() << " line " << l;
            EXPECT_EQ(last, lines[l].Last) << c.captions.join(u' ').toStdString() << " line " << l;
        }
    }
}

TEST_F(GridTest, TitleHeightIsTheTallestColumnsLines)
{
    auto ds = MakeDataSet(2);
    TkmDBGrid* grid = MakeGrid(ds.get());
    SetCaptions(grid, {"Цена|Закуп", "Цена|Розн", "Остаток", "Кол"});
    const std::vector<TTitleLine> lines = CalcTitleLines(*grid, 0);
    ASSERT_EQ(2u, lines.size());
    // Two title lines have one grid line between them, and the title height includes it. Column 0
    // has two lines and "Остаток" has one, so column 0 decides the height.
    EXPECT_EQ(lines[0].Height + lines[1].Height + grid->GridLineWidth(), grid->TitleHeight());
    // A spanning line also covers the grid line between its two columns, so its width is more than
    // the sum of the column widths.
    EXPECT_EQ(grid->Columns()[0]->Width() + grid->Columns()[1]->Width() + grid->GridLineWidth(), lines[0].Width);
    // A title line is never lower than the standard row height times TitleMinHeight.
    grid->SetTitleMinHeight(300);
    // TitleMinHeight is a percentage: 300 asks for three standard rows, even for a title of one
    // line.
    EXPECT_GE(CalcTitleLines(*grid, 2)[0].Height, grid->GetSTDdefaultRowHeight() * 3);
    // Without titles the title row is one row high.
    grid->SetOptions(grid->Options() & ~TDBGridOptions(dgTitles));
    EXPECT_TRUE(CalcTitleLines(*grid, 0).empty());
    EXPECT_EQ(grid->DefaultRowHeight(), grid->TitleHeight());
}

TEST_F(GridTest, DisplayRules)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("Price"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 10);
    ds->CreateDataSet();
    TField* price = ds->FieldByName(QStringLiteral("Price"));
    TField* name = ds->FieldByName(QStringLiteral("NAME"));
    // Rules are tried in the order they were added, and the first whose name matches the request
    // decides. A trailing % matches any ending, and case does not matter: both "BALANCE" and
    // "balance" find BAL%.
    TShowColumnProperties rules;
    rules.SetValue(QStringLiteral("BAL%"), QString(), clRed, clYellow, bvBold);
    // This rule holds for the listed fields, while an empty list, as in the other rules, accepts
    // any field that is not null. clNone keeps the background the cell came with, and bvUnassigned
    // keeps its bold.
    rules.SetValue(QStringLiteral("PRICES"), QStringLiteral(" price ; qty"), clGreen, clNone, bvUnassigned);
    rules.SetValue(QStringLiteral("PRICE%"), QString(), clBlue, clBlue, bvNoBold);
    rules.SetValue(QStringLiteral("BLACK"), QString(), clBlack, clWhite, bvUnassigned);
    struct Case
    {
        QString request;
        TField* field;
        TColor font;
        TColor background;
        bool bold;
    };
    // Neither start colour occurs in a rule, so a cell left alone can be told from one that was
    // coloured.
    const TColor startFont = 0x123456;
    const TColor startBack = 0x654321;
    const QList<Case> cases = {
        {QStringLiteral("BALANCE"), name, clRed, clYellow, true},
        {QStringLiteral("balance"), name, clRed, clYellow, true},
        {QStringLiteral("PRICES"), price, clGreen, startBack, true},
        // The first matching rule lacks the field: the later PRICE% rule is not asked.
        {QStringLiteral("PRICES"), name, startFont, startBack, true},
        {QStringLiteral("PRICE1"), name, clBlue, clBlue, false},
        // Black font and white background leave the cell alone.
        {QStringLiteral("BLACK"), name, startFont, startBack, true},
        {QStringLiteral("OTHER"), name, startFont, startBack, true},
        {QStringLiteral("BALANCE"), nullptr, startFont, startBack, true},
    };
    for (const Case& c : cases) {
        TGridFont font;
        font.Color = startFont;
        // Bold starts as true, so the PRICE% rule with bvNoBold has something to switch off.
        font.Bold = true;
        TColor back = startBack;
        rules.GetValue(c.request, c.field, font, back);
        EXPECT_EQ(c.font, font.Color) << c.request.toStdString();
        EXPECT_EQ(c.background, back) << c.request.toStdString();
        EXPECT_EQ(c.bold, font.Bold) << c.request.toStdString();
    }
    // Index 1 is the second rule added. Its list " price ; qty" comes back without the spaces and
    // in upper case.
    EXPECT_EQ(QStringList({QStringLiteral("PRICE"), QStringLiteral("QTY")}), rules.FieldLists(1));
    // A deleted rule keeps its place and answers the empty name.
    rules.DeleteValue(QStringLiteral("BLACK"));
    EXPECT_EQ(4, rules.Count());
    // Setting a value under the empty name adds no fifth entry.
    rules.SetValue(QString(), QString(), clBlack, clNone, bvUnassigned);
    EXPECT_EQ(4, rules.Count());
    TGridFont font;
    TColor back = startBack;
    // A black font would leave the cell alone, as the BLACK case shows, so the rule needs another
    // font colour before the lookup by the empty name can show an effect.
    rules.SetValue(QString(), QString(), TColor(0x000080), clNone, bvUnassigned);
    rules.GetValue(QString(), name, font, back);
    EXPECT_EQ(TColor(0x000080), font.Color);
}

class GridPaintTest : public GridTest
{
protected:
    TkmDBGrid* MakePaintedGrid(TDataSet* ds)
    {
        TkmDBGrid* grid = MakeGrid(ds);
        grid->SetDrawingStyle(gdsClassic);
        grid->SetColor(clWhite);
        grid->SetFixedColor(0xC0C0C0);
        grid->SetColorFixedLine(clBlack);
        grid->SetColorLine(0xA0A0A0);
        // The extra width leaves blank background to the right of the names, where Inside takes
        // its point.
        grid->Columns()[1]->SetWidth(200);
        Form->show();
        // Lets the pending show and layout events run, so that the rectangles used for sampling
        // are those of the shown grid.
        QApplication::processEvents();
        return grid;
    }
    // The grab starts at the viewport's own corner, so points from visualRect are used in the
    // image without a shift.
    QImage Cells(TkmDBGrid* grid) { return grid->viewport()->grab().toImage(); }
    // A point inside the cell, away from its text (left-aligned, or right-aligned numbers) and lines.
    QPoint Inside(TkmDBGrid* grid, int row, int col)
    {
        const QRect r = grid->visualRect(grid->model()->index(row, col));
        const bool right = grid->Columns()[col]->Alignment() == taRightJustify;
        // QRect::right() is the last pixel inside the rectangle. A cell 200 pixels wide from x =
        // 50 ends at 249, so left-aligned text is sampled at 244 and right-aligned text at 54.
        return QPoint(right ? r.left() + 4 : r.right() - 5, r.center().y());
    }
};

TEST_F(GridPaintTest, StripesShadeEveryNthRecord)
{
    auto ds = MakeDataSet(6);
    TkmDBGrid* grid = MakePaintedGrid(ds.get());
    // With 2, the second and fourth records are shaded, which are rows 1 and 3 counted from zero.
    // Row 0 holds the current record and is not sampled.
    grid->SetStrippedRows(2);
    const QImage image = Cells(grid);
    const QColor stripe = Rgb(StripeColor(clWhite, 10));
    // If the shade came out white, the checks of shaded and plain rows could not tell them apart.
    ASSERT_NE(stripe, QColor(Qt::white));
    EXPECT_EQ(stripe, Pixel(image, Inside(grid, 1, 1)));
    EXPECT_EQ(QColor(Qt::white), Pixel(image, Inside(grid, 2, 1)));
    EXPECT_EQ(stripe, Pixel(image, Inside(grid, 3, 1)));
    EXPECT_EQ(QColor(Qt::white), Pixel(image, Inside(grid, 4, 1)));
    // The row lines keep their colour.
    const QRect r = grid->visualRect(grid->model()->index(2, 1));
    EXPECT_EQ(Rgb(0xA0A0A0), Pixel(image, QPoint(r.center().x(), r.bottom())));
}

TEST_F(GridPaintTest, CurrentRowColourGoesThroughTheStyleMapping)
{
    auto ds = MakeDataSet(6);
    TkmDBGrid* grid = MakePaintedGrid(ds.get());
    grid->SetFullRowSelectionColor(clWhite);
    // SetRecNo counts from one, so record 3 is the row with index 2 below. Columns 1 and 3 are
    // both sampled because the colour covers more than the selected cell.
    ds->SetRecNo(3);
    const QImage image = Cells(grid);
    EXPECT_EQ(Rgb(0x333333), Pixel(image, Inside(grid, 2, 1)));
    EXPECT_EQ(Rgb(0x333333), Pixel(image, Inside(grid, 2, 3)));
    EXPECT_EQ(QColor(Qt::white), Pixel(image, Inside(grid, 1, 1)));
}

TEST_F(GridPaintTest, ColourRuleAppliedToTheRowBeingPainted)
{
    auto ds = MakeDataSet(6);
    TkmDBGrid* grid = MakePaintedGrid(ds.get());
    // The rule is limited to QTY. The handler below asks for "BALANCE" with whichever field is
    // being painted, so NAME in a negative row keeps its white background.
    grid->SetShowColumnProperty(QStringLiteral("BAL%"), QStringLiteral("QTY"), clRed, clYellow, true);
    QList<int> seen;
    grid->OnGetCellParams = [&](QObject* sender, TField* field, TGridFont& font, TColor& background, bool) {
        auto* g = static_cast<TkmDBGrid*>(sender);
        // The dataset shows the painted row to the handler.
        const int qty = g->DataSet()->FieldByName(QStringLiteral("QTY"))->AsInteger();
        if (field->FieldName() == QStringLiteral("QTY"))
            seen << qty;
        if (qty < 0)
            g->GetShowColumnProperty(QStringLiteral("BALANCE"), field, font, background);
    };
    const QImage image = Cells(grid);
    // QTY is negative for every third record.
    EXPECT_EQ(Rgb(clYellow), Pixel(image, Inside(grid, 2, 3)));
    EXPECT_EQ(Rgb(clYellow), Pixel(image, Inside(grid, 5, 3)));
    EXPECT_EQ(QColor(Qt::white), Pixel(image, Inside(grid, 1, 3)));
    EXPECT_EQ(QColor(Qt::white), Pixel(image, Inside(grid, 2, 1)));
    EXPECT_TRUE(seen.contains(-3));
    EXPECT_TRUE(seen.contains(-6));
    // Painting showed the handler other records, yet the dataset is back on the first one
    // afterwards.
    EXPECT_EQ(0, ds->CurrentRow());
}

// A colour rule whose font colour is its background (or too close to it) still leaves its text
// readable: the text is painted black or white, whichever stands out.
TEST_F(GridPaintTest, TextStaysReadableOnTheRulesBackground)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakePaintedGrid(ds.get());
    const struct { TColor font, back; bool darkText; } cases[] = {
        {0xC08080, 0xC08080, true},   // the same slate colour twice
        {0x400000, 0x200000, false},  // navy on a darker navy
        {clRed, clWhite, false},      // a readable pair is kept: red text, no black
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        grid->OnGetCellParams = [&](QObject*, TField*, TGridFont& font, TColor& background, bool) {
            font.Color = c.font;
            background = c.back;
        };
        const QImage image = Cells(grid);
        // The rectangle is trimmed so that the lines at its edges are not counted as text. Row 1
        // is used because row 0 is the current record.
        const QRect r = grid->visualRect(grid->model()->index(1, 1)).adjusted(1, 1, -2, -2);
        int dark = 0, light = 0, fontColoured = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                // Dark and light need all three channels past the limit. The background 0x200000
                // has blue 32 and so counts as dark itself, which is why that case looks for light
                // pixels. White counts as light, so the red pair is judged by red and dark pixels.
                dark += p.red() < 40 && p.green() < 40 && p.blue() < 40;
                light += p.red() > 215 && p.green() > 215 && p.blue() > 215;
                fontColoured += p == Rgb(c.font);
            }
        if (c.font == clRed) {
            EXPECT_GT(fontColoured, 0);
            EXPECT_EQ(dark, 0);
        } else if (c.darkText) {
            EXPECT_GT(dark, 0);
        } else {
            EXPECT_GT(light, 0);
        }
    }
}

TEST_F(GridPaintTest, SpanningTitleLineIsOneCell)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakePaintedGrid(ds.get());
    SetCaptions(grid, {"Цена|Закуп", "Цена|Розн", "Остаток"});
    grid->Columns()[0]->SetWidth(60);
    grid->Columns()[1]->SetWidth(200);
    grid->Columns()[2]->SetWidth(160);
    QApplication::processEvents();
    QHeaderView* header = grid->horizontalHeader();
    const std::vector<TTitleLine> lines = CalcTitleLines(*grid, 0);
    ASSERT_EQ(2u, lines.size());
    // The sampling heights below are built from the line heights, so they fit the image only if
    // the header has taken the calculated title height.
    ASSERT_EQ(grid->TitleHeight(), header->height());
    const QImage image = header->viewport()->grab().toImage();
    // The last pixel column before section 1, where the border between the two lower titles is
    // drawn.
    const int boundary = header->sectionViewportPosition(1) - 1;
    const int upper = lines[0].Height / 2;
    // The middle of the second line: with two lines of 20 pixels and a border of 1, upper is 10
    // and lower is 31.
    const int lower = lines[0].Height + grid->GridLineWidth() + lines[1].Height / 2;
    // No column border inside the spanning line; one in the line below it.
    EXPECT_EQ(Rgb(0xC0C0C0), Pixel(image, QPoint(boundary, upper)));
    EXPECT_EQ(QColor(Qt::black), Pixel(image, QPoint(boundary, lower)));
    // The upper line has its bottom border; the one-line title runs the whole height.
    const int belowUpper = lines[0].Height;
    // Ten pixels to the left of the column boundary, so that the black found is the horizontal
    // border and not the vertical one.
    EXPECT_EQ(QColor(Qt::black), Pixel(image, QPoint(boundary - 10, belowUpper)));
    const int right = header->sectionViewportPosition(2) + header->sectionSize(2) - 8;
    EXPECT_EQ(Rgb(0xC0C0C0), Pixel(image, QPoint(right, belowUpper)));
}
