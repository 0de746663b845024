/*
 * Lays out the check's grid and decides how its cells are coloured. SetupCashGrid adds the columns
 * from a fixed table, RegisterCashGridRules ties rule names to colours and columns, and
 * ConnectCashCellParams installs the paint callback. For each cell the callback asks CashCellRules
 * which names hold for the current row and applies them in that order. The names are the only link
 * between the two sides, so a rule renamed in one place must be renamed in the other.
 */
#include "cash/CashRowsGrid.h"

#include "grid/kmDBGrid.h"
#include "gui/kmGraphicsDraw.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"

namespace cashRowsGrid {
namespace {

// Red is the low byte of a TColor, so this is dark red; read as RRGGBB it would be navy.
constexpr TColor maroon = 0x000080;

struct TCashColumnDef
{
    // Converted as Latin-1, while the title is converted as UTF-8; keep field names plain ASCII.
    const char* field;
    const char* title;
    int width;   // 0: as the field gives
    // Concerns the title's alignment only; the cells keep their own.
    bool centred;
};

// Columns are added in this order, so moving a line moves the column in the initial layout.
const TCashColumnDef columns[] = {
    {"NAME", "Наименование", 194, false},
    {"BARCODE", "Штрих-код", 107, false},
    {"UNITS", "Ед.Изм.", 44, false},
    {"SERIA", "Серия", 77, false},
    {"QUANTITY_STRING", "Кол-во", 62, true},
    {"PRICE", "Цена", 0, false},
    {"PRICE_DNMR", "Цена расфас.", 0, false},
    {"SUMMA", "На сумму", 79, false},
    {"BALANCE_STRING", "Остаток|По коду", 58, true},
    {"BALANCE_CARD_STRING", "Остаток|Партия", 56, true},
    {"BALANCE_FUTURE_STRING", "Будет|По коду", 61, true},
    {"BALANCE_FUTURE_CARD_STRING", "Будет|Партия", 57, true},
    {"QUANTITY_DNMR", "Расфасовка", 57, false},
    {"SHELF_LIFE", "Срок годности", 0, false},
    {"ARTICLE", "Артикул", 77, false},
    {"ID_CARDS", "№ Карточки", 0, false},
    {"CODE", "Код", 75, false},
    {"BOX", "Ящик", 0, false},
    {"DISCOUNTPERCENT", "% Скидки", 58, true},
    {"TYPENAME_BS", "Тип поиска в браке", 166, false},
    {"SERIA_BS", "Серия в списке брака", 119, false},
    {"NAME_BSL", "Забраковано в письме", 135, false},
    {"PARAM_BS", "Основание забраковки", 155, false},
    {"DATE_DOC_BSL", "Дата забраковки", 89, false},
    {"FIXED_DISCOUNTS", "Активная фикс.скидка|по %", 55, true},
    {"FIXED_DISCOUNTS_SUMMARY", "Активная фикс.скидка|по сумме", 86, false},
    {"SECTION", "Отдел", 42, false},
    {"CODE_DOC_REASONS", "Осн.", 32, false},
    {"NAME_PRODUCER", "Производитель", 96, false},
    {"ACTION_LAB", "Акция поставщика", 0, false},
    {"ISLIVENEED", "ЖНВЛС", 54, true},
    {"MAXDISCOUNT", "Макс.% скидки", 54, false},
    {"MARKS_BARCODES", "Код марки", 104, false},
    {"MARKS_SGTIN", "SGTIN", 100, false},
    {"LITRES", "Литраж", 69, false},
    {"MNN", "МНН", 132, false},
    {"info_preq", "Заявка в приходе", 80, false},
    {"COMMENTS", "Комментарий", 100, false},
    {"ismarking", "Маркируется", 55, true},
    {"individual_order", "Индивидуальный заказ", 53, true},
    {"GTIN", "", 102, false},
    {"RECN", "№ п.п.", 51, true},
    {"IsNeedRecept", "Требуется рецепт!", 63, true},
    {"ISRECEPTED", "Отпуск по рецепту", 69, true},
    {"NDS", "Ставка НДС", 50, true},
};

bool isNull(const TDataSet* ds, const char* name)
{
    return ds->FieldByName(QLatin1String(name))->IsNull();
}

// Null reads as 0: an unknown balance is not flagged as negative, but an unknown quantity is
// flagged as bad.
qint64 large(const TDataSet* ds, const char* name)
{
    const TField* f = ds->FieldByName(QLatin1String(name));
    return f->IsNull() ? 0 : f->AsLargeInt();
}

// Null reads as 0, which for MAXPRICE means that no limit is checked.
double doubleOf(const TDataSet* ds, const char* name)
{
    const TField* f = ds->FieldByName(QLatin1String(name));
    return f->IsNull() ? 0.0 : f->AsFloat();
}

QString text(const TDataSet* ds, const char* name)
{
    return ds->FieldByName(QLatin1String(name))->AsString();
}

} // namespace
} // namespace cashRowsGrid

// Names the rules that hold for the row as a whole; the columns a rule colours are chosen at its
// registration. Several names can come back together, and their order is the order of painting.
QStringList CashCellRules(const TDataSet* Rows, const QString& FieldName, const TCashCellContext& Context)
{
    Q_UNUSED(FieldName);
    QStringList out;
    if (!cashRowsGrid::text(Rows, "ACTION_LAB").isEmpty())
        out << QStringLiteral("ACTION_LAB");
    // The flag must be set and both mark fields empty; either a barcode or an SGTIN is enough to
    // drop the rule.
    const TField* needMark = Rows->FieldByName(QStringLiteral("NeedMark"));
    if (!needMark->IsNull() && needMark->AsBoolean() && cashRowsGrid::text(Rows, "MARKS_BARCODES").isEmpty()
        && cashRowsGrid::text(Rows, "MARKS_SGTIN").isEmpty())
        out << QStringLiteral("NEEDMARK");
    // One negative balance of the four is enough. The quantity is tested only when none is
    // negative, so a row with balance -1 and quantity 0 gets BALANCE_NEGATIVE alone.
    if (cashRowsGrid::large(Rows, "BALANCE") < 0 || cashRowsGrid::large(Rows, "BALANCE_CARD") < 0 ||
        cashRowsGrid::large(Rows, "BALANCE_FUTURE") < 0 || cashRowsGrid::large(Rows, "BALANCE_FUTURE_CARD") < 0) {
        out << QStringLiteral("BALANCE_NEGATIVE");
    } else {
        const qint64 q = cashRowsGrid::large(Rows, "QUANTITY");
        // A row without goods is bad whatever its quantity: quantity 1 with a null ID_GOODS still
        // gets the rule.
        if (q <= 0 || cashRowsGrid::large(Rows, "ID_GOODS") == 0)
            out << QStringLiteral("QUANTITY_BAD");
    }
    if (!cashRowsGrid::isNull(Rows, "SHELF_LIFE")) {
        // Only the date part counts. With today 10 May and ShelfLifeDays 30 the limit is 9 June: 9
        // May gives SHELF_LIFE, 10 May to 8 June give SHELF_LIFE_DAYS, and 9 June gives nothing.
        // The last day itself is flagged even when ShelfLifeDays is 0.
        const QDate shelf = Rows->FieldByName(QStringLiteral("SHELF_LIFE"))->AsDateTime().date();
        if (shelf == Context.Today)
            out << QStringLiteral("SHELF_LIFE_DAYS");
        else if (shelf < Context.Today)
            out << QStringLiteral("SHELF_LIFE");
        else if (Context.ShelfLifeDays > 0 && shelf < Context.Today.addDays(Context.ShelfLifeDays))
            out << QStringLiteral("SHELF_LIFE_DAYS");
    }
    if (cashRowsGrid::large(Rows, "ISRECEPTED") != 0)
        out << QStringLiteral("RECEPTED");
    // Null decides here, not the value, so a stored discount of 0 still counts as present.
    if (Context.FixedDiscountsActive &&
        (!cashRowsGrid::isNull(Rows, "FIXED_DISCOUNTS") || !cashRowsGrid::isNull(Rows, "FIXED_DISCOUNTS_SUMMARY")))
        out << QStringLiteral("FIXEDDISCOUNTS");
    // The callback is optional, so it is tested before the call, and it is not asked about an
    // empty code. The result is kept because both exits below need it.
    const bool reasonDisabled = Context.DocReasonIsDisabled &&
                                !cashRowsGrid::text(Rows, "CODE_DOC_REASONS_IN").isEmpty() &&
                                Context.DocReasonIsDisabled(cashRowsGrid::text(Rows, "CODE_DOC_REASONS_IN"));
    const double price = cashRowsGrid::doubleOf(Rows, "PRICE");
    const double maxPrice = cashRowsGrid::doubleOf(Rows, "MAXPRICE");
    if (maxPrice != 0) {
        // The overall maximum counts only when at least one of the three source prices is
        // positive. Price 120 with MAXPRICE 110 and PRICE_FIRST 80 gives MAXPERCENT.
        if ((cashRowsGrid::doubleOf(Rows, "PRICE_FIRST") > 0 || cashRowsGrid::doubleOf(Rows, "PRICE_REGISTRY") > 0 ||
             cashRowsGrid::doubleOf(Rows, "PRICE_RP") > 0) &&
            price > maxPrice) {
            out << QStringLiteral("MAXPERCENT");
            if (reasonDisabled)
                out << QStringLiteral("DISABLED_DOC_REASONS_IN");
            // Leaving here keeps MAXPERCENT_REG from joining MAXPERCENT on the same row.
            return out;
        }
        // Reached when the overall maximum did not fire: price 105 with MAXPRICE 110,
        // PRICE_REGISTRY 90 and MAXPRICE_REG 100 gives MAXPERCENT_REG.
        if ((cashRowsGrid::doubleOf(Rows, "PRICE_REGISTRY") != 0 || cashRowsGrid::doubleOf(Rows, "PRICE_RP") != 0)
            && price > cashRowsGrid::doubleOf(Rows, "MAXPRICE_REG"))
            out << QStringLiteral("MAXPERCENT_REG");
    }
    if (reasonDisabled)
        out << QStringLiteral("DISABLED_DOC_REASONS_IN");
    return out;
}

bool CashPriceHasMoreDecimals(const TDataSet* Rows, const QString& FieldName)
{
    if (FieldName.compare(QLatin1String("PRICE"), Qt::CaseInsensitive) != 0
        && FieldName.compare(QLatin1String("PRICE_DNMR"), Qt::CaseInsensitive) != 0)
        return false;
    const TField* f = Rows->FieldByName(FieldName);
    // The raw value is a whole number of ten-thousandths, so the remainder holds the third and
    // fourth decimals: 12.34 is 123400 and leaves 0, 12.345 is 123450 and leaves 50. Comparing
    // with 0 works for negative prices too.
    return !f->IsNull() && f->AsCurrency().raw() % 100 != 0;
}

// Appends to the columns already in the grid without clearing them, so it is meant for one call
// per grid.
void SetupCashGrid(TkmDBGrid* Grid)
{
    Grid->SetReadOnly(true);
    Grid->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs | dgAlwaysShowSelection);
    // The current font is changed and set back, so attributes other than name and size are kept.
    TGridFont font = Grid->Font();
    font.Name = QStringLiteral("Tahoma");
    font.Size = 12;
    Grid->SetFont(font);
    TGridFont title = Grid->TitleFont();
    title.Name = QStringLiteral("Tahoma");
    title.Size = 10;
    Grid->SetTitleFont(title);
    Grid->StartLayout();
    for (const cashRowsGrid::TCashColumnDef& d : cashRowsGrid::columns) {
        TkmColumn* c = Grid->Columns().Add();
        c->SetFieldName(QString::fromLatin1(d.field));
        c->Title().SetCaption(QString::fromUtf8(d.title));
        if (d.centred)
            c->Title().SetAlignment(taCenter);
        // Width 0 is not passed on; the column keeps the width its field gives.
        if (d.width > 0)
            c->SetWidth(d.width);
    }
    Grid->StopLayout();
}

// The colours are read from the settings during this call, so a later change of them needs another
// call to show.
void RegisterCashGridRules(TkmDBGrid* Grid)
{
    TAppIniFile& ini = AppIniFile();
    // Shared by the RECEPTED and FIXEDDISCOUNTS rules, which both mark the cells identifying the
    // goods.
    const QString codeCells = QStringLiteral("CODE;ID_COODE;NAME;ID_CARDS");
    Grid->SetShowColumnProperty(QStringLiteral("BALANCE_NEGATIVE"), QString(), ini.GetColorNegativeBalance(),
                                ini.GetColorNegativeBalanceBG(), bvBold);
    Grid->SetShowColumnProperty(QStringLiteral("QUANTITY_BAD"), QString(), clBlue, clNone, bvUnassigned);
    // The first SHELF_LIFE is the rule's name, the second the column it colours.
    Grid->SetShowColumnProperty(QStringLiteral("SHELF_LIFE"), QStringLiteral("SHELF_LIFE"), ini.GetColorShelfLife(),
                                ini.GetColorShelfLifeBG(), bvBold);
    Grid->SetShowColumnProperty(QStringLiteral("SHELF_LIFE_DAYS"), QStringLiteral("SHELF_LIFE"),
                                ini.GetColorShelfLifeDAys(), ini.GetColorShelfLifeDaysBG(), bvBold);
    Grid->SetShowColumnProperty(QStringLiteral("RECEPTED"), codeCells, ini.GetColorRecepted(), ini.GetColorReceptedBG(),
                                bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("FIXEDDISCOUNTS"),
                                codeCells + QStringLiteral(";ISPARTIALDISCOUNT;DISCOUNTPERCENT;PERCENT"),
                                ini.GetColorFixedDiscounts(), ini.GetColorFixedDiscountsBG(), bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("MAXPERCENT"), QString(), ini.GetColorMaxPercent(), clNone, bvBold);
    Grid->SetShowColumnProperty(QStringLiteral("MAXPERCENT_REG"), QString(), ini.GetColorMaxPercentRegistry(), clNone,
                                bvBold);
    Grid->SetShowColumnProperty(QStringLiteral("DISABLED_DOC_REASONS_IN"), QString(), ini.GetColorDisabledPrOsnov(),
                                ini.GetColorDisabledPrOsnovBg(), bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("ACTION_LAB"), QString(), ini.GetColorAction_Lab(),
                                ini.GetColorAction_LabBg(), bvUnassigned);
    Grid->SetShowColumnProperty(QStringLiteral("NEEDMARK"), QString(), ini.GetColorNeedMark(), ini.GetColorNeedMarkBG(),
                                bvUnassigned);
}

// Context is called anew for each painted cell, so a change of date or settings shows at the next
// repaint; it must not be empty and should be cheap. Any earlier OnGetCellParams handler is
// replaced.
void ConnectCashCellParams(TkmDBGrid* Grid, std::function<TCashCellContext()> Context)
{
    Grid->OnGetCellParams = [Grid, Context = std::move(Context)](QObject*, TField* Field, TGridFont& AFont,
                                                                 TColor& Background, bool) {
        TDataSet* rows = Grid->DataSet();
        // Without a field, or with a closed or empty dataset, there is no row to read and the cell
        // keeps its default look.
        if (!Field || !rows || !rows->Active() || rows->IsEmpty())
            return;
        const TCashCellContext context = Context();
        for (const QString& rule : CashCellRules(rows, Field->FieldName(), context))
            Grid->GetShowColumnProperty(rule, Field, AFont, Background);
        // Done after the rules so that maroon wins over their font colour, while backgrounds and
        // bold set by them remain.
        if (CashPriceHasMoreDecimals(rows, Field->FieldName()))
            AFont.Color = cashRowsGrid::maroon;
    };
}

// Gives "3:12" on row 3 of 12 and "*:12" when no row number is known; a null or closed dataset
// gives "*:0".
QString CashStatusText(const TDataSet* Rows)
{
    const bool active = Rows && Rows->Active();
    const int recNo = active ? Rows->RecNo() : 0;
    const int count = active ? Rows->RecordCount() : 0;
    return (recNo > 0 ? QString::number(recNo) : QStringLiteral("*")) + QLatin1Char(':') + QString::number(count);
}
