// Workstation pages of the colours with which the windows' grids mark rows and cells: each row a
// caption with a font colour box and, on most rows, a background colour box. Every colour is a
// property of the workstation settings, held in memory and written through by its setter, except
// the colours of bad series, read and written on each use by their indexed accessors.
#ifndef SETTINGS_UI_PARAMSFRAMESCOLORS_H
#define SETTINGS_UI_PARAMSFRAMESCOLORS_H

#include "settings_ui/ParamsPage.h"

class QGridLayout;

// A page of colour rows under the column titles.
class TParamsColorsPage : public TParamsPage
{
    Q_OBJECT
public:
    explicit TParamsColorsPage(QWidget* Parent = nullptr);

protected:
    struct TColorRow
    {
        TkmColorBox* Font = nullptr;
        TkmColorBox* Back = nullptr;
    };
    // A table whose rows follow until the next table; the titles head the font column, the
    // background column and the column of other controls (none when empty).
    void BeginColorTable(const QString& FontTitle = QStringLiteral("Шрифт:"),
                         const QString& BackTitle = QStringLiteral("Фон:"), const QString& ExtraTitle = QString());
    // A row: its caption and the boxes asked for (none offered as a colour, no "default").
    TColorRow AddColorRow(const QString& Caption, bool Font = true, bool Back = true);
    // A row of the caption alone (a heading of the rows below it).
    void AddColorHeading(const QString& Caption);
    // A control in the column of other controls of the last row, or from its background column
    // on (a row without a background box).
    template <class W>
    W* AddBeside(W* Control, bool FromBackColumn = false)
    {
        addBeside(Control, FromBackColumn);
        return Control;
    }

private:
    void addBeside(QWidget* Control, bool FromBackColumn);

    QGridLayout* FTable = nullptr;
    int FRow = 0;
};

// "Общие: Цвета": expiry, stale goods, codes and the rows of every grid.
class TParamsFrameColorsStandard : public TParamsColorsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameColorsStandard(QWidget* Parent = nullptr);
};

// "Общие: Цвета: Счета": the synthetic groups of the chart of accounts.
class TParamsFrameColorAccounts : public TParamsColorsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameColorAccounts(QWidget* Parent = nullptr);
};

// "Общие: Цвета: ABC-анализ": one row per class.
class TParamsFrameColorsABC : public TParamsColorsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameColorsABC(QWidget* Parent = nullptr);
};

// "Общие: Цвета: Забракованные серии": one row per rank of a suspicion, 1 to 7.
class TParamsFrameColorsBadSeries : public TParamsColorsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameColorsBadSeries(QWidget* Parent = nullptr);
};

// "Общие: Цвета: Остатки".
class TParamsFrameColorsBalances : public TParamsColorsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameColorsBalances(QWidget* Parent = nullptr);
};

// "Общие: Цвета: Атрибуты карточек".
class TParamsFrameColorsCards : public TParamsColorsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameColorsCards(QWidget* Parent = nullptr);
};

// "Общие: Цвета: Товары": the group colours switch, the fonts of goods names and goods marks.
class TParamsFrameColorsGoods : public TParamsColorsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameColorsGoods(QWidget* Parent = nullptr);
};

// "Общие: Цвета: Накладные".
class TParamsFrameColorsInvoices : public TParamsColorsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameColorsInvoices(QWidget* Parent = nullptr);
};

// "Общие: Цвета: Взаиморасчеты".
class TParamsFrameColorsMoneys : public TParamsColorsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameColorsMoneys(QWidget* Parent = nullptr);
};

// "Общие: Цвета: Заявки".
class TParamsFrameColorsPreq : public TParamsColorsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameColorsPreq(QWidget* Parent = nullptr);
};

// "Общие: Цвета: Прайс-листы".
class TParamsFrameColorsPrices : public TParamsColorsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameColorsPrices(QWidget* Parent = nullptr);
};

// "Общие: Цвета: Цены".
class TParamsFrameColorsPrices1 : public TParamsColorsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameColorsPrices1(QWidget* Parent = nullptr);
};

#endif // SETTINGS_UI_PARAMSFRAMESCOLORS_H
