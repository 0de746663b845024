/*
 * Checks how a report with several columns fills its pages, by reading the text of the exported
 * PDF line by line. MakeColumnReport builds the bands, PdfOf prepares and exports them, and
 * GoodsNumbers turns a printed line into row numbers. Rows that stand side by side in the columns
 * share one text line, so the numbers on a line show which row tops which column.
 */
#include "ReportTestSupport.h"

#include "core/SysUtils.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The numbers of "Товар №N" on a line, left to right.
QList<int> GoodsNumbers(const QString& Line)
{
    QList<int> numbers;
    static const QRegularExpression re(QStringLiteral("Товар №(\\d+)"));
    // A line across three columns gives three numbers, a line without goods an empty list; the
    // tests use the empty list to skip titles and headers.
    for (auto it = re.globalMatch(Line); it.hasNext();)
        numbers << it.next().captured(1).toInt();
    return numbers;
}

// A list of goods names in three columns: title and summary across the page, a column header
// over each column.
std::unique_ptr<TQuickRep> MakeColumnReport(TDataSet* Goods)
{
    auto rep = std::make_unique<TQuickRep>();
    rep->DataSet = Goods;
    rep->Page.Columns = 3;
    rep->Page.ColumnSpace = 5;
    AddLabel(AddBand(rep.get(), rbTitle, 0, 30), 0, QStringLiteral("Список в колонках"));
    AddLabel(AddBand(rep.get(), rbColumnHeader, 30, 22), 0, QStringLiteral("Наименование"), 150);
    AddDBText(AddBand(rep.get(), rbDetail, 60, 18), 0, QStringLiteral("NAME"), 150);
    AddLabel(AddBand(rep.get(), rbSummary, 90, 22), 0, QStringLiteral("Конец списка"));
    return rep;
}

class QRColumnsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FormatSettings = TFormatSettings::Russian();
        ASSERT_TRUE(dir.isValid());
    }
    // May be called again after the report is changed, as the pages and the file are then filled
    // anew. The export is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    QStringList PdfOf(TQuickRep& Rep)
    {
        Rep.Prepare(pages);
        const QString file = dir.filePath(QStringLiteral("columns.pdf"));
        EXPECT_TRUE(pages.ExportToPDF(file));
        return PdfPages(file);
    }
    QTemporaryDir dir;
    TQRPreparedPages pages;
};

} // namespace

TEST_F(QRColumnsTest, DetailsFlowDownAColumnThenAcross)
{
    auto goods = MakeGoods(200, 1000);
    auto rep = MakeColumnReport(goods.get());
    const QStringList pdf = PdfOf(*rep);
    ASSERT_EQ(pdf.size(), 2);
    const QStringList lines = pdf[0].split(u'\n');
    const auto first = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return !GoodsNumbers(l).isEmpty(); });
    ASSERT_NE(first, lines.end());
    const QList<int> top = GoodsNumbers(*first);
    ASSERT_EQ(top.size(), 3) << first->toStdString();
    // The second column starts with the row after the last one of the first: if it starts with 56,
    // a column holds 55 rows and the third must start with 111.
    const int perColumn = top[1] - 1;
    EXPECT_GT(perColumn, 20);
    EXPECT_EQ(top, (QList<int>{1, 1 + perColumn, 1 + 2 * perColumn}));
    EXPECT_EQ(GoodsNumbers(*(first + 1)), (QList<int>{2, 2 + perColumn, 2 + 2 * perColumn}));
    // The title above, a header over each column, all in the page's width.
    EXPECT_TRUE(pdf[0].trimmed().startsWith(QStringLiteral("Список в колонках")));
    EXPECT_EQ(pdf[0].count(QStringLiteral("Наименование")), 3);
    // Three columns leave fewer than 200 rows done and a fourth ends the list, so a column holds
    // between 50 and 66 rows.
    EXPECT_EQ(pdf[1].count(QStringLiteral("Наименование")), 1);  // the rest fits one column
    // Page 2 goes on with the next row; the summary comes once, under the last row.
    const QStringList lines2 = pdf[1].split(u'\n');
    const auto first2 = std::find_if(lines2.begin(), lines2.end(), [](const QString& l) { return !GoodsNumbers(l).isEmpty(); });
    ASSERT_NE(first2, lines2.end());
    // value(0) gives 0 for an empty list, so a missing number fails the check instead of reading
    // out of range.
    EXPECT_EQ(GoodsNumbers(*first2).value(0), 3 * perColumn + 1);
    EXPECT_FALSE(pdf[0].contains(QStringLiteral("Конец списка")));
    const qsizetype end = pdf[1].indexOf(QStringLiteral("Конец списка"));
    ASSERT_GE(end, 0);
    EXPECT_GT(end, pdf[1].indexOf(QStringLiteral("Товар №200")));
    // Every row is printed once.
    QList<int> all;
    for (const QString& page : pdf)
        all += GoodsNumbers(page);
    // Sorted, 200 numbers from 1 to 200 without equal neighbours can only be each row once.
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), 200);
    EXPECT_EQ(all.front(), 1);
    EXPECT_EQ(all.back(), 200);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST_F(QRColumnsTest, GroupHeaderWithForceNewColumnStartsEachGroupInAColumn)
{
    // Twelve rows in groups of four: the groups start at rows 1, 5 and 9.
    auto goods = MakeGoods(12, 4);
    auto rep = MakeColumnReport(goods.get());
    auto* group = AddTo<TQRGroup>(rep.get(), 0, 50, 0, 22);
    group->Expression = QStringLiteral("GRP");
    // Without this the twelve rows would stay in the first column, which has room for more than
    // 20.
    group->ForceNewColumn = true;
    AddDBText(group, 0, QStringLiteral("GRP"), 150);
    const QStringList pdf = PdfOf(*rep);
    ASSERT_EQ(pdf.size(), 1);
    const QStringList lines = pdf[0].split(u'\n');
    const auto groups = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains(QStringLiteral("Группа 1")); });
    ASSERT_NE(groups, lines.end());
    EXPECT_EQ(Simplified(*groups).trimmed(), QStringLiteral("Группа 1 Группа 2 Группа 3"));
    EXPECT_EQ(GoodsNumbers(*(groups + 1)), (QList<int>{1, 5, 9}));
    // One column: the bands run across the page as before.
    rep->Page.Columns = 1;
    // ForceNewColumn is still set here. The pages are joined because the page count is not part of
    // the check.
    const QStringList single = PdfOf(*rep);
    EXPECT_EQ(GoodsNumbers(single.join(u'\n')).size(), 12);
    for (const QString& l : single.join(u'\n').split(u'\n'))
        EXPECT_LE(GoodsNumbers(l).size(), 1) << l.toStdString();
}
