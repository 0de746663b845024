/*
 * Builds the settings pages on which a workstation's colours are picked, as tables of captions
 * with font and background colour boxes. A page constructor adds its rows one after another and
 * binds the controls of a row to their settings before it asks for the next row; LoadBindings
 * comes last, once all controls are bound. The table being filled is held in FTable and its next
 * free row in FRow. The row helpers all work on this pair, so the order of the calls decides where
 * a control lands.
 */
#include "settings_ui/ParamsFramesColors.h"

#include "grid/kmColumsEditorDialogs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

namespace colorsFrame {
namespace {

// Column of the captions, the font boxes, the background boxes and the other controls.
enum { captionCol, fontCol, backCol, extraCol };

// Makes a colour box without a parent; the layout it is added to gives it one.
TkmColorBox* box()
{
    auto* box = new TkmColorBox(nullptr, false, true);
    // With this policy the width follows the minimum length set below and not the longest colour
    // name, so the boxes of a column come out equally wide and leave room for the captions.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(15);
    return box;
}

// Makes the day count control of the rows that depend on a term.
QSpinBox* daysSpin()
{
    auto* spin = new QSpinBox;
    // QSpinBox clamps to its range: a stored count of 40000 would show as 36500, and a negative
    // one as 0.
    spin->setRange(0, 36500);
    spin->setSuffix(QStringLiteral(" дн."));
    spin->setMaximumWidth(100);
    return spin;
}

} // namespace
} // namespace colorsFrame

// ---- The table of rows -------------------------------------------------------------------------

TParamsColorsPage::TParamsColorsPage(QWidget* Parent) : TParamsPage(Parent) {}

// Starts a new grid and makes it the target of the row helpers. Rows of a table begun earlier stay
// on the page, but no more can be added to them, as FTable and FRow now describe the new one.
void TParamsColorsPage::BeginColorTable(const QString& FontTitle, const QString& BackTitle, const QString& ExtraTitle)
{
    auto* holder = new QWidget;
    // The holder owns the layout, so FTable is a borrowed pointer that stays valid as long as the
    // holder lives.
    FTable = new QGridLayout(holder);
    FTable->setContentsMargins(0, 0, 0, 0);
    FTable->setHorizontalSpacing(8);
    // The captions take the spare width, and the boxes line up at the right with their own size.
    FTable->setColumnStretch(colorsFrame::captionCol, 1);
    // Counting starts anew for each table; a row number left from a former table would open a gap
    // here.
    FRow = 0;
    // Indexed by the column enum: captionCol is 0 and has no title, fontCol 1 gives FontTitle,
    // backCol 2 BackTitle, extraCol 3 ExtraTitle. A change in the order of the enum has to be made
    // here too.
    const QString titles[] = {QString(), FontTitle, BackTitle, ExtraTitle};
    for (int col = colorsFrame::fontCol; col <= colorsFrame::extraCol; ++col)
        if (!titles[col].isEmpty())
            FTable->addWidget(new QLabel(titles[col]), FRow, col);
    // Row 0 is reserved for the titles even when all of them are empty, so the first colour row is
    // always row 1.
    ++FRow;
    // The table goes where the page is adding at this moment, so a page that wants it inside a
    // group has to call BeginGroup first.
    Current()->addWidget(holder);
}

// Adds one row at FRow and returns its boxes for binding. A box that was not asked for comes back
// as null, so a caller that passes false for Back must bind only the Font of the result.
TParamsColorsPage::TColorRow TParamsColorsPage::AddColorRow(const QString& Caption, bool Font, bool Back)
{
    // A page may skip BeginColorTable; its first row then opens a table with the default titles.
    if (!FTable)
        BeginColorTable();
    TColorRow row;
    auto* label = new QLabel(Caption);
    label->setWordWrap(true);
    FTable->addWidget(label, FRow, colorsFrame::captionCol);
    if (Font) {
        row.Font = colorsFrame::box();
        FTable->addWidget(row.Font, FRow, colorsFrame::fontCol);
    }
    if (Back) {
        row.Back = colorsFrame::box();
        FTable->addWidget(row.Back, FRow, colorsFrame::backCol);
    }
    // The caption's shortcut leads to the font box, or to the background box in a row without a
    // font box. With neither, the label gets no buddy.
    label->setBuddy(row.Font ? row.Font : row.Back);
    // From here on FRow is the next free row and FRow - 1 the row just made, which is what
    // addBeside counts on.
    ++FRow;
    return row;
}

// Takes a grid row of its own but returns nothing to bind. As it moves FRow on, an AddBeside right
// after it would land beside the heading and not beside the last colour row.
void TParamsColorsPage::AddColorHeading(const QString& Caption)
{
    if (!FTable)
        BeginColorTable();
    // Spans extraCol + 1 = 4 columns, the whole width of the table, so a long heading doesn't
    // widen the caption column.
    FTable->addWidget(new QLabel(Caption), FRow++, colorsFrame::captionCol, 1, colorsFrame::extraCol + 1);
}

// Does the placing for the AddBeside template, which only adds the control's own type to the
// result. A table must have been begun, since FTable is used here without a check, and a row
// added: straight after BeginColorTable, FRow - 1 is the row of titles.
void TParamsColorsPage::addBeside(QWidget* Control, bool FromBackColumn)
{
    // From the background column the control spans two columns, 2 and 3. This suits a row made
    // without a background box; in a row with one, both would share the same cell.
    if (FromBackColumn)
        FTable->addWidget(Control, FRow - 1, colorsFrame::backCol, 1, 2);
    else
        FTable->addWidget(Control, FRow - 1, colorsFrame::extraCol);
}

// ---- Общие: Цвета ------------------------------------------------------------------------------

TParamsFrameColorsStandard::TParamsFrameColorsStandard(QWidget* Parent) : TParamsColorsPage(Parent)
{
    // The third title heads the day counts, which only two of the rows have; in the other rows
    // that column stays empty.
    BeginColorTable(QStringLiteral("Шрифт:"), QStringLiteral("Фон:"), QStringLiteral("Дней:"));
    // The variable r is used again for every row, so the boxes of a row have to be bound before
    // the next AddColorRow replaces the pointers.
    TColorRow r = AddColorRow(QStringLiteral("-превышение сроков годности"));
    PARAM_LOCAL(r.Font, ColorShelfLife);
    PARAM_LOCAL(r.Back, ColorShelfLifeBG);
    r = AddColorRow(QStringLiteral("-срок годности закончится через указанное количество дней"));
    PARAM_LOCAL(r.Font, ColorShelfLifeDAys);
    PARAM_LOCAL(r.Back, ColorShelfLifeDaysBG);
    // AddBeside returns the spin box itself, so it can be placed and bound in one statement. It
    // has to precede the next AddColorRow, or the days would appear in the wrong row.
    PARAM_LOCAL(AddBeside(colorsFrame::daysSpin()), ColorShelfLifeDaysC);
    r = AddColorRow(QStringLiteral("-товар поступил ранее указанного количества дней"));
    PARAM_LOCAL(r.Font, ColorNelikvidDAys);
    PARAM_LOCAL(r.Back, ColorNelikvidDaysBG);
    PARAM_LOCAL(AddBeside(colorsFrame::daysSpin()), ColorNelikvidDaysC);
    // The arguments true, false leave out the background box: r.Back is null in this row and the
    // two after it, and only the font colour is bound.
    r = AddColorRow(QStringLiteral("-цвет для записей, не прошедших фильтацию по исключению кодов\n"
                                   "(справочник исключений)"),
                    true, false);
    PARAM_LOCAL(r.Font, ColorMissTovar);
    r = AddColorRow(QStringLiteral("-цвет для записей без согласований"), true, false);
    PARAM_LOCAL(r.Font, ColorNullcode);
    r = AddColorRow(QStringLiteral("-цвет для записей с плохим ОТК"), true, false);
    PARAM_LOCAL(r.Font, ColorBadCode);
    r = AddColorRow(QStringLiteral("-отключенный код/компонент"));
    PARAM_LOCAL(r.Font, ColorDisabledCode);
    PARAM_LOCAL(r.Back, ColorDisabledCodeBG);
    r = AddColorRow(QStringLiteral("-отмеченные  (выделенные) строки"));
    PARAM_LOCAL(r.Font, ColorSelected);
    PARAM_LOCAL(r.Back, ColorSelectedBG);
    r = AddColorRow(QStringLiteral("-незаполненные строки"));
    PARAM_LOCAL(r.Font, ColorBlankStr);
    PARAM_LOCAL(r.Back, ColorBlankStrBG);
    AddStretch();
    LoadBindings();
}

// ---- Счета ---------------------------------------------------------------------------------------

TParamsFrameColorAccounts::TParamsFrameColorAccounts(QWidget* Parent) : TParamsColorsPage(Parent)
{
    // The title of the third column explains the check box of the row, which has no text of its
    // own.
    BeginColorTable(QStringLiteral("Шрифт:"), QStringLiteral("Фон:"), QStringLiteral("Жирн:"));
    const TColorRow r = AddColorRow(QStringLiteral("-выделение синтетических групп"));
    PARAM_LOCAL(r.Font, ColorAccGroup);
    PARAM_LOCAL(r.Back, ColorAccGroupBG);
    PARAM_LOCAL(AddBeside(new QCheckBox), ColorAccGroupBold);
    AddStretch();
    LoadBindings();
}

// ---- ABC-анализ ----------------------------------------------------------------------------------

TParamsFrameColorsABC::TParamsFrameColorsABC(QWidget* Parent) : TParamsColorsPage(Parent)
{
    // Opened before the table so that the table is placed inside the group's frame.
    BeginGroup(QStringLiteral("Расцветка ABC"));
    BeginColorTable();
    // The captions of the A classes begin with a Cyrillic letter.
    TColorRow r = AddColorRow(QStringLiteral("А"));
    PARAM_LOCAL(r.Font, ColorABC_A);
    PARAM_LOCAL(r.Back, ColorABC_A_BG);
    r = AddColorRow(QStringLiteral("А1"));
    PARAM_LOCAL(r.Font, ColorABC_A1);
    PARAM_LOCAL(r.Back, ColorABC_A1_BG);
    r = AddColorRow(QStringLiteral("А2"));
    PARAM_LOCAL(r.Font, ColorABC_A2);
    PARAM_LOCAL(r.Back, ColorABC_A2_BG);
    r = AddColorRow(QStringLiteral("А3"));
    PARAM_LOCAL(r.Font, ColorABC_A3);
    PARAM_LOCAL(r.Back, ColorABC_A3_BG);
    r = AddColorRow(QStringLiteral("B"));
    PARAM_LOCAL(r.Font, ColorABC_B);
    PARAM_LOCAL(r.Back, ColorABC_B_BG);
    r = AddColorRow(QStringLiteral("C"));
    PARAM_LOCAL(r.Font, ColorABC_C);
    PARAM_LOCAL(r.Back, ColorABC_C_BG);
    r = AddColorRow(QStringLiteral("X"));
    PARAM_LOCAL(r.Font, ColorABC_X);
    PARAM_LOCAL(r.Back, ColorABC_X_BG);
    // Closed before the stretch is added, so that the stretch goes to the page below the group and
    // not into it.
    EndGroup();
    AddStretch();
    LoadBindings();
}

// ---- Забракованные серии ---------------------------------------------------------------------------

TParamsFrameColorsBadSeries::TParamsFrameColorsBadSeries(QWidget* Parent) : TParamsColorsPage(Parent)
{
    // The position is the rank less one: captions[0] belongs to rank 1 and captions[6] to rank 7.
    // The order ties each text to its stored colour, and the number of entries has to match the
    // bound of the loop below.
    static const char* const captions[] = {
        "Серия найдена в забракованных",
        "Серия в браке у одного из производителей",
        "Похожая серия в браке у данного производителя",
        "Похожая серия в браке у одного из производителей",
        "Все серии данного товара и производителя в браке",
        "Cерия в браке у товаров с похожим наименованием",
        "Штрихкод в браке",
    };
    BeginColorTable();
    // BindCustom is given the section and key as text here, because an indexed colour has no
    // property of its own that PARAM_LOCAL could name.
    const QString section = QStringLiteral("colors");
    // Not held in memory: every window reads these colours from the store when it paints.
    for (int rank = 1; rank <= 7; ++rank) {
        const TColorRow r = AddColorRow(u'"' + QString::fromUtf8(captions[rank - 1]) + u'"');
        // Rank 3 gives "ColorBadSeriaFactor3" for the font and "ColorBadSeriaFactor3BG" for the
        // background.
        const QString key = QStringLiteral("ColorBadSeriaFactor") + QString::number(rank);
        // The lambdas take rank by value, as they run after the loop variable is gone. The
        // control's value arrives as a QVariant and is read as a 64-bit integer before it becomes
        // a TColor.
        BindCustom(
            r.Font, TParamStore::Local, section, key, [rank] { return QVariant(Local().GetColorBadSeriaFactor(rank)); },
            [rank](const QVariant& V) { Local().SetColorBadSeriaFactor(rank, TColor(V.toLongLong())); });
        BindCustom(
            r.Back, TParamStore::Local, section, key + QStringLiteral("BG"),
            [rank] { return QVariant(Local().GetColorBadSeriaFactorBG(rank)); },
            [rank](const QVariant& V) { Local().SetColorBadSeriaFactorBG(rank, TColor(V.toLongLong())); });
    }
    AddStretch();
    LoadBindings();
}

// ---- Остатки ---------------------------------------------------------------------------------------

TParamsFrameColorsBalances::TParamsFrameColorsBalances(QWidget* Parent) : TParamsColorsPage(Parent)
{
    // All rows of this page have both boxes, so r.Font and r.Back can be bound throughout.
    BeginColorTable();
    TColorRow r = AddColorRow(QStringLiteral("Нулевые остатки"));
    PARAM_LOCAL(r.Font, ColorNullOstat);
    PARAM_LOCAL(r.Back, ColorNullOstatBG);
    r = AddColorRow(QStringLiteral("Отрицательные остатки:"));
    PARAM_LOCAL(r.Font, ColorMinusOstat);
    PARAM_LOCAL(r.Back, ColorMinusOstatBG);
    r = AddColorRow(QStringLiteral("Отрицательные остатки\nс учетом неотгруж. товара"));
    PARAM_LOCAL(r.Font, ColorFreeMinusOstat);
    PARAM_LOCAL(r.Back, ColorFreeMinusOstatBG);
    r = AddColorRow(QStringLiteral("Остаток меньше минимального"));
    PARAM_LOCAL(r.Font, ColorMinKol);
    PARAM_LOCAL(r.Back, ColorMinKolBG);
    AddStretch();
    LoadBindings();
}

// ---- Атрибуты карточек -----------------------------------------------------------------------------

TParamsFrameColorsCards::TParamsFrameColorsCards(QWidget* Parent) : TParamsColorsPage(Parent)
{
    BeginColorTable();
    // The one row here with a font colour alone; the rows below ask for both boxes.
    TColorRow r = AddColorRow(QStringLiteral("-не найдена карточка на товар"), true, false);
    PARAM_LOCAL(r.Font, ColorNotKart);
    r = AddColorRow(QStringLiteral("-пропущено поле \"протокол анализа\""));
    PARAM_LOCAL(r.Font, ColorNotAnalize);
    PARAM_LOCAL(r.Back, ColorNotAnalizeBG);
    r = AddColorRow(QStringLiteral("-пропущено поле \"сертификат\""));
    PARAM_LOCAL(r.Font, ColorNotSertif);
    PARAM_LOCAL(r.Back, ColorNotSertifBG);
    r = AddColorRow(QStringLiteral("-пропущены оба поля:  \"сертификат\" или \"протокол анализа\""));
    PARAM_LOCAL(r.Font, ColorNotSertifOrAnalize);
    PARAM_LOCAL(r.Back, ColorNotSertifOrAnalizeBG);
    r = AddColorRow(QStringLiteral("-пропущено поле \"идентифик. номер\""));
    PARAM_LOCAL(r.Font, ColorNotrEgN);
    PARAM_LOCAL(r.Back, ColorNotrEgNBG);
    r = AddColorRow(QStringLiteral("-выделение рецептурного товара:"));
    PARAM_LOCAL(r.Font, ColorRecepted);
    PARAM_LOCAL(r.Back, ColorReceptedBG);
    r = AddColorRow(QStringLiteral("-несовпадение НДС закуп. и прод. в накладной:"));
    PARAM_LOCAL(r.Font, ColorNDSDiffer);
    PARAM_LOCAL(r.Back, ColorNDSDifferBG);
    r = AddColorRow(QStringLiteral("-принадлежность к ассорт. плану:"));
    PARAM_LOCAL(r.Font, ColorAccPlan);
    PARAM_LOCAL(r.Back, ColorAccPlanBG);
    r = AddColorRow(QStringLiteral("-розница: фиксированная скидка:"));
    PARAM_LOCAL(r.Font, ColorFixedDiscounts);
    PARAM_LOCAL(r.Back, ColorFixedDiscountsBG);
    r = AddColorRow(QStringLiteral("-товар запрещен к продаже через приходное основание"));
    PARAM_LOCAL(r.Font, ColorDisabledPrOsnov);
    // The macro takes the name of the setting as an identifier, and the endings differ within this
    // page (BG, Bg, bg), so each has to be written exactly as it is declared.
    PARAM_LOCAL(r.Back, ColorDisabledPrOsnovBg);
    r = AddColorRow(QStringLiteral("-у товара есть отметка поставщика:"));
    PARAM_LOCAL(r.Font, ColorAction_Lab);
    PARAM_LOCAL(r.Back, ColorAction_LabBg);
    r = AddColorRow(QStringLiteral("-отсутствие заводского штрихкода"));
    PARAM_LOCAL(r.Font, ColorNoProducerBarcode);
    PARAM_LOCAL(r.Back, ColorNoProducerBarcodeBG);
    r = AddColorRow(QStringLiteral("-отсутствие цены реестра"));
    PARAM_LOCAL(r.Font, ColorNullPriceReg);
    PARAM_LOCAL(r.Back, ColorNullPriceRegBg);
    r = AddColorRow(QStringLiteral("-отсутствие цены реестра и цены реестра от пост-ка"));
    PARAM_LOCAL(r.Font, ColorNullPriceRegAll);
    PARAM_LOCAL(r.Back, ColorNullPriceRegAllBg);
    r = AddColorRow(QStringLiteral("-заблокировано для продажи (карантин)"));
    PARAM_LOCAL(r.Font, ColorInInvoicesRowsBlock);
    PARAM_LOCAL(r.Back, ColorInInvoicesRowsBlockBG);
    r = AddColorRow(QStringLiteral("- требуется марка"));
    PARAM_LOCAL(r.Font, ColorNeedMark);
    PARAM_LOCAL(r.Back, ColorNeedMarkBG);
    r = AddColorRow(QStringLiteral("- жизненно важные товары"));
    PARAM_LOCAL(r.Font, ColorIsliveNeed);
    PARAM_LOCAL(r.Back, ColorIsliveNeedbg);
    AddStretch();
    LoadBindings();
}

// ---- Товары ------------------------------------------------------------------------------------------

TParamsFrameColorsGoods::TParamsFrameColorsGoods(QWidget* Parent) : TParamsColorsPage(Parent)
{
    // The two check boxes are added before the table is begun and therefore stand above it.
    PARAM_LOCAL(AddCheck(QStringLiteral(
                    "Активизировать раскладку цветов по группам (цвета указываются в справочнике групп)")),
                DoGroupColors);
    PARAM_LOCAL(AddCheck(QStringLiteral("Товары - разделять наименования и формы шрифтами")), FontTovarDivide);
    BeginColorTable(QStringLiteral("Шрифт"), QStringLiteral("На фоне"));
    TColorRow r = AddColorRow(QStringLiteral("Выделить активную группу товаров"), true, false);
    PARAM_LOCAL(r.Font, ColorActiveGroup);
    r = AddColorRow(QStringLiteral("Валютный товар"), true, false);
    PARAM_LOCAL(r.Font, ColorvAlute);
    r = AddColorRow(QStringLiteral("Весовой товар (штрихкоды - вес.)"), true, false);
    PARAM_LOCAL(r.Font, ColorFloatBarcode);
    r = AddColorRow(QStringLiteral("Товар фасуется"), true, false);
    PARAM_LOCAL(r.Font, ColorHasDivNum);
    // Made without a background box, which leaves columns 2 and 3 of the row free for the size
    // control built below.
    r = AddColorRow(QStringLiteral("Шрифт для части \"форма\""), true, false);
    PARAM_LOCAL(r.Font, FontTovarFormColor);
    auto* size = new QSpinBox;
    // An offset from the size of the goods name, as the caption beside it says, so negative values
    // are allowed: -2 means smaller than the name, 0 the same size.
    size->setRange(-50, 50);
    size->setMaximumWidth(80);
    auto* sizeCaption = new QLabel(QStringLiteral("Размер отн-но наименования"));
    sizeCaption->setBuddy(size);
    // AddBeside places a single widget, so the caption and the spin box are put in a holder first.
    auto* sizeHolder = new QWidget;
    auto* sizeRow = new QHBoxLayout(sizeHolder);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->addWidget(sizeCaption);
    sizeRow->addWidget(size);
    // The holder is stretched over two columns; the empty space at its end keeps the spin box next
    // to its caption.
    sizeRow->addStretch(1);
    // Has to come before the next AddColorRow, because the control goes to the row added last.
    AddBeside(sizeHolder, true);
    // The spin box is bound and not the holder that AddBeside returns, as the holder carries no
    // value.
    PARAM_LOCAL(size, FontTovarFormSize);
    r = AddColorRow(QStringLiteral("Отрицательные остатки"));
    PARAM_LOCAL(r.Font, ColorNegativeBalance);
    PARAM_LOCAL(r.Back, ColorNegativeBalanceBG);
    r = AddColorRow(QStringLiteral("-дефектура по ск/продаж"), true, false);
    PARAM_LOCAL(r.Font, ColorSpeedKol);
    AddStretch();
    LoadBindings();
}

// ---- Накладные ---------------------------------------------------------------------------------------

TParamsFrameColorsInvoices::TParamsFrameColorsInvoices(QWidget* Parent) : TParamsColorsPage(Parent)
{
    BeginColorTable();
    TColorRow r = AddColorRow(QStringLiteral("-цвет для не отгруженных товаров"));
    PARAM_LOCAL(r.Font, ColorNotShipped);
    PARAM_LOCAL(r.Back, ColorNotShippedBG);
    // Heads the two rows that follow, whose captions are only "yes" and "no" and mean nothing
    // without it.
    AddColorHeading(QStringLiteral("-размещение накладной в путевых листах"));
    r = AddColorRow(QStringLiteral("-да"));
    PARAM_LOCAL(r.Font, ColorInvoiceInWaybill);
    PARAM_LOCAL(r.Back, ColorInvoiceInWaybillBackground);
    r = AddColorRow(QStringLiteral("-нет"));
    PARAM_LOCAL(r.Font, ColorInvoiceNotInWaybill);
    PARAM_LOCAL(r.Back, ColorInvoiceNotInWaybillBackground);
    r = AddColorRow(QStringLiteral("- различия в режиме сверки накладной"));
    PARAM_LOCAL(r.Font, ColorInvoiceCheckQNT);
    PARAM_LOCAL(r.Back, ColorInvoiceCheckQNTBg);
    AddStretch();
    LoadBindings();
}

// ---- Взаиморасчеты -----------------------------------------------------------------------------------

TParamsFrameColorsMoneys::TParamsFrameColorsMoneys(QWidget* Parent) : TParamsColorsPage(Parent)
{
    BeginColorTable();
    TColorRow r = AddColorRow(QStringLiteral("- превышен срок оплаты документа"));
    PARAM_LOCAL(r.Font, ColorPayDeadline);
    PARAM_LOCAL(r.Back, ColorPayDeadlineBG);
    r = AddColorRow(QStringLiteral("- к данной выплате не требуется связка с документами"));
    PARAM_LOCAL(r.Font, ColorWithoutTovar);
    PARAM_LOCAL(r.Back, ColorWithoutTovarBG);
    r = AddColorRow(QStringLiteral("- расхождения в суммах оплат и связках их с товарами или услугами"));
    PARAM_LOCAL(r.Font, ColorBadSummaryJoin);
    PARAM_LOCAL(r.Back, ColorBadSummaryJoinBG);
    AddStretch();
    LoadBindings();
}

// ---- Заявки ------------------------------------------------------------------------------------------

TParamsFrameColorsPreq::TParamsFrameColorsPreq(QWidget* Parent) : TParamsColorsPage(Parent)
{
    BeginColorTable();
    TColorRow r = AddColorRow(QStringLiteral("Цвет для заявок, находящихся в режиме редактирования"));
    PARAM_LOCAL(r.Font, ColorPreqEdited);
    // The background setting of this row has BK inside its name, where the next row uses the
    // ending BG.
    PARAM_LOCAL(r.Back, ColorBKPreqEdited);
    r = AddColorRow(QStringLiteral("Цвет для отправленных заявок"));
    PARAM_LOCAL(r.Font, ColorPreqIsExported);
    PARAM_LOCAL(r.Back, ColorPreqIsExportedBG);
    AddStretch();
    LoadBindings();
}

// ---- Прайс-листы -------------------------------------------------------------------------------------

TParamsFrameColorsPrices::TParamsFrameColorsPrices(QWidget* Parent) : TParamsColorsPage(Parent)
{
    // The empty second title leaves the background column without a heading, which matches the two
    // rows: neither has a background box.
    BeginColorTable(QStringLiteral("Шрифт:"), QString());
    TColorRow r = AddColorRow(QStringLiteral("Цвет для прайс-листов, предназн. для одного пользователя"), true, false);
    PARAM_LOCAL(r.Font, ColorPriceOneClient);
    r = AddColorRow(QStringLiteral("Цвет для прайс-листов, предназначенных для группы пользователей"), true, false);
    PARAM_LOCAL(r.Font, ColorPriceGroup);
    AddStretch();
    LoadBindings();
}

// ---- Цены --------------------------------------------------------------------------------------------

TParamsFrameColorsPrices1::TParamsFrameColorsPrices1(QWidget* Parent) : TParamsColorsPage(Parent)
{
    // Nine rows with a font colour alone come first; the last two rows have both boxes.
    BeginColorTable(QStringLiteral("Шрифт"), QStringLiteral("на фоне"));
    TColorRow r = AddColorRow(QStringLiteral("Превышение % наценки"), true, false);
    PARAM_LOCAL(r.Font, ColorMaxPercent);
    r = AddColorRow(QStringLiteral("Превышение суммарного % наценки относительно цены реестра"), true, false);
    PARAM_LOCAL(r.Font, ColorMaxPercentRegistry);
    r = AddColorRow(QStringLiteral("Превышение оптовиком своего % наценки"), true, false);
    PARAM_LOCAL(r.Font, colorMaxPercentOpt);
    r = AddColorRow(QStringLiteral("Не указана цена!"), true, false);
    PARAM_LOCAL(r.Font, ColorNullcena);
    r = AddColorRow(QStringLiteral("Отрицательная коммерческая наценка"), true, false);
    PARAM_LOCAL(r.Font, ColorMinusNacen);
    r = AddColorRow(QStringLiteral("Цена производителя выше цены реестра"), true, false);
    PARAM_LOCAL(r.Font, ColorCenaProducerToCenaReestr);
    r = AddColorRow(QStringLiteral("Цена меньше минимальной\nпо номенклатурному справочнику"), true, false);
    PARAM_LOCAL(r.Font, ColorMincena);
    r = AddColorRow(QStringLiteral("Цена больше максимальной \nпо номенклатуре"), true, false);
    PARAM_LOCAL(r.Font, ColorMaxCena);
    r = AddColorRow(QStringLiteral("Наличие нескольких цен"), true, false);
    PARAM_LOCAL(r.Font, ColorMultiKart);
    r = AddColorRow(QStringLiteral("\"Не найден в реестре цен\""));
    PARAM_LOCAL(r.Font, ColorNotInReestr);
    PARAM_LOCAL(r.Back, ColorNotInReestrBG);
    r = AddColorRow(QStringLiteral("- цена рестра в накладной <>\nцене реестра справочной"));
    PARAM_LOCAL(r.Font, ColorDiffPricesReg);
    PARAM_LOCAL(r.Back, ColorDiffPricesRegBG);
    // The third column has no title on this page, so the check box carries a short text itself. It
    // is kept in a variable because the tooltip is set between placing and binding it.
    auto* bold = AddBeside(new QCheckBox(QStringLiteral("жирн.")));
    bold->setToolTip(QStringLiteral("Выделить жирным шрифтом"));
    PARAM_LOCAL(bold, ColorDiffPricesRegBold);
    AddStretch();
    LoadBindings();
}
