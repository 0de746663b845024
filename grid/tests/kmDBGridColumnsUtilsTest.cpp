#include "grid/kmDBGridColumnsUtils.h"

#include "grid/tests/GridTestKit.h"

#include <QFile>

namespace {

QStringList fieldNames(const TkmDBGrid* grid)
{
    QStringList names;
    for (int i = 0; i < grid->Columns().Count(); ++i)
        names << grid->Columns()[i]->FieldName();
    return names;
}

} // namespace

TEST_F(GridTest, ColumnsAreFoundByFieldAndByFieldName)
{
    auto ds = MakeDataSet(3);
    TkmDBGrid* grid = MakeGrid(ds.get());
    ASSERT_EQ((QStringList{"ID", "NAME", "PRICE", "QTY"}), fieldNames(grid));

    EXPECT_EQ(grid->Columns()[2], FindColumnByField(grid, ds->FieldByName(QStringLiteral("PRICE"))));
    EXPECT_EQ(grid->Columns()[2], FindColumnByFieldName(grid, QStringLiteral("price")));
    EXPECT_EQ(2, ColumnIndexByFieldName(grid, QStringLiteral("Price")));

    // A column moved, and one taken away: the helpers follow the columns, not the fields.
    grid->Columns().Move(3, 0);
    grid->Columns().Delete(ColumnIndexByFieldName(grid, QStringLiteral("NAME")));
    EXPECT_EQ(0, ColumnIndexByFieldName(grid, QStringLiteral("QTY")));
    EXPECT_EQ(grid->Columns()[0], FindColumnByField(grid, ds->FieldByName(QStringLiteral("QTY"))));
    EXPECT_EQ(nullptr, FindColumnByField(grid, ds->FieldByName(QStringLiteral("NAME"))));
    EXPECT_EQ(nullptr, FindColumnByFieldName(grid, QStringLiteral("NAME")));
    EXPECT_EQ(-1, ColumnIndexByFieldName(grid, QStringLiteral("NAME")));

    // Nothing to look in or for.
    EXPECT_EQ(nullptr, FindColumnByField(grid, nullptr));
    EXPECT_EQ(nullptr, FindColumnByField(nullptr, ds->FieldByName(QStringLiteral("ID"))));
    EXPECT_EQ(nullptr, FindColumnByFieldName(nullptr, QStringLiteral("ID")));
    EXPECT_EQ(-1, ColumnIndexByFieldName(grid, QString()));
    EXPECT_EQ(nullptr, AddGridColumn(nullptr, QStringLiteral("ID"), QStringLiteral("Код"), 0, 0));
}

TEST_F(GridTest, AddGridColumnTakesTheFieldsColumnOrAddsOne)
{
    struct Case
    {
        const char* what;
        QString field;
        int width;
        int index;
        QStringList order;   // the columns' field names afterwards
        int widthAfter;      // 0: the width the column had (or the field's default)
    };
    // The grid starts with ID, NAME, PRICE and a column of QTY 50 pixels wide, and no column of QTY
    // when the case adds one.
    const QList<Case> cases = {
        {"existing, width and place kept", "qty", 0, -1, {"ID", "NAME", "PRICE", "QTY"}, 50},
        {"existing, moved after the first", "Qty", 120, 0, {"ID", "QTY", "NAME", "PRICE"}, 120},
        {"existing, moved beyond the end", "QTY", 0, 10, {"ID", "NAME", "PRICE", "QTY"}, 50},
        {"new, at the end", "QTY", 0, -1, {"ID", "NAME", "PRICE", "QTY"}, 0},
        {"new, after the second", "QTY", 80, 1, {"ID", "NAME", "QTY", "PRICE"}, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ds = MakeDataSet(3);
        TkmDBGrid* grid = MakeGrid(ds.get());
        TkmColumn* qty = grid->Columns()[3];
        qty->SetWidth(50);
        const bool adds = QString::fromLatin1(c.what).startsWith(u"new");
        if (adds) {
            grid->Columns().Delete(3);
            qty = nullptr;
        }

        TkmColumn* column = AddGridColumn(grid, c.field, QStringLiteral("Кол-во"), c.width, c.index);
        ASSERT_NE(nullptr, column);
        if (!adds) {
            EXPECT_EQ(qty, column);
        }
        EXPECT_EQ(c.order, fieldNames(grid));
        EXPECT_EQ(ds->FieldByName(QStringLiteral("QTY")), column->Field());
        EXPECT_EQ(column, FindColumnByField(grid, column->Field()));
        EXPECT_EQ(QStringLiteral("Кол-во"), column->Title().Caption());
        EXPECT_EQ(c.widthAfter ? c.widthAfter : column->DefaultWidth(), column->Width());
        CloseForm();
        // The next case starts from the dataset's columns, not from the layout this one saved.
        QFile::remove(LayoutFile());
    }
}
