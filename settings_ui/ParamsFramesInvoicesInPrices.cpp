/*
 * Builds the settings pages that govern pricing in incoming invoices: sale prices, markups on the
 * producer's price, the ЖНВЛС percent tables, goods groups and purchase prices. Most controls are
 * simply bound to shared parameters and filled by LoadBindings at the end of a constructor. The
 * ЖНВЛС page also edits two sections of the shared store as tables: a loader parses each key and
 * value into a row of an in-memory dataset, and a saver composes them again and hands them to
 * writeRowKeys. Loader and saver of a section must agree on its text format. After saving, that
 * page refreshes the percents that pricing works with.
 */
#include "settings_ui/ParamsFramesInvoicesInPrices.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "datamodule/DBMainUnitPrices.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>

namespace invoicesInPricesFrame {
namespace {

// Qt's dialog filter syntax: patterns within one entry are separated by spaces, entries by ";;".
const QString scriptFilter = QStringLiteral("Скрипты (*.pas *.js *.vbs);;Все файлы (*)");
// Used for reading, for writing and as the name of the grid's binding, so all three stay on the
// same section.
const QString bandsSection = QStringLiteral("gnvlspercent");
const QString narcoticsSection = QStringLiteral("IsliveneedNarcoticPercents");

// GetRoundingMoneyVariants fills a list passed to it; this wrapper returns the list so that it can
// go straight into AddList. Both rounding lists use it and so offer the same items in the same
// order.
QStringList roundingModes()
{
    QStringList items;
    GetRoundingMoneyVariants(items);
    return items;
}

// Numbers in the store are written with a point.
TFormatSettings pointFormat()
{
    // Works on a copy, so the program-wide settings keep the user's separator. Without the change
    // a comma locale would write 12.5 as "12,5".
    TFormatSettings point = FormatSettings;
    point.DecimalSeparator = u'.';
    return point;
}

// The "%" beside a percent field is its caption.
void percentLabel(QLabel* Label, QWidget* Field)
{
    // The field itself is created with an empty caption, so the buddy link is what connects the
    // sign with it.
    Label->setWordWrap(false);
    Label->setBuddy(Field);
}

// Gives the saved form of a percent, for example "12.5" whatever the locale.
QString floatText(const TField* Field) { return FloatToStr(Field->AsFloat(), pointFormat()); }

// Saving a table of rows, one key a row: every row written in table order, then the keys of the
// section that no row wrote deleted.
void writeRowKeys(TMyDBIniFile& Ini, const QString& Section, TDataSet* DataSet,
                  const std::function<std::pair<QString, QString>()>& KeyValue)
{
    // Posts a row that is still being edited, so that its latest values are part of what is saved.
    DataSet->CheckBrowseMode();
    TStringList left;
    Ini.ReadSection(Section, left);
    // Starts as every key now in the section. Each row written strikes its key out, and what
    // remains at the end belongs to rows that were deleted or got another key.
    QStringList keys = left.toStringList();
    // The loop moves the dataset's cursor, so the place is remembered and the grid is detached to
    // keep it from scrolling through the rows.
    const TBookmark place = DataSet->GetBookmark();
    DataSet->DisableControls();
    try {
        for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
            // KeyValue takes no argument: it reads the fields of the current row, which the loop
            // sets. Two rows that yield the same key share one entry, and the later row's value
            // stays.
            const auto [key, value] = KeyValue();
            Ini.WriteString(Section, key, value);
            // Compared without case, so that a stored key differing from the written one in case
            // alone is not deleted after it has just been written.
            keys.removeIf([&key](const QString& K) { return K.compare(key, Qt::CaseInsensitive) == 0; });
        }
    } catch (...) {
        // Without this a failed write would leave the grid detached. The exception goes on to the
        // caller, and the deletions below are not reached.
        DataSet->EnableControls();
        throw;
    }
    // The check covers a bookmark that points at no row, as with an empty table.
    if (DataSet->BookmarkValid(place))
        DataSet->GotoBookmark(place);
    DataSet->EnableControls();
    // Deleting comes after all writes, so a failure while writing removes no old key. Example: the
    // section holds 100 and 500, the table 100 and 700; 100 and 700 are written, then 500 is
    // deleted.
    for (const QString& key : keys)
        Ini.DeleteKey(Section, key);
}

} // namespace
} // namespace invoicesInPricesFrame

// ---- Расценки ------------------------------------------------------------------------------------

TParamsFrameDocsInvoicesInPrices::TParamsFrameDocsInvoicesInPrices(QWidget* Parent) : TParamsPage(Parent)
{
    // These scripts are run from the invoice's markup menu for the whole table of lines. The
    // single script further down sets the default price of one line.
    TkmDBGrid* scripts = AddParamsGrid(QStringLiteral("Общие скрипты расценки в приходной накладной:"),
                                       QStringLiteral("pricescripts"),
                                       ScriptOrSettingsColumns());
    scripts->setToolTip(QStringLiteral(
        "Все скрипты будут прописаны в дополнительном меню к кнопке \"Определение наценки (надбавки, скидки) для "
        "накладной\".\n"
        "$(SHAREDDIR) обозначает общий каталог.\n"
        "Скрипту передаются переменные: Dataset, EqualPercentFormula, ReestrDop60, FirstPercentType, IsOutput."));
    PARAM_SHARED(AddCheck(QStringLiteral("Не подставлять цену продажи по умолчанию")), NoDefaultRSCens);
    PARAM_SHARED(AddCheck(QStringLiteral("Цена продажи всегда равна цене закупки")), AllwaysEqualCens);
    BeginRow();
    PARAM_SHARED(AddCheck(QStringLiteral("По умолчанию - цена продажи = закуп.цене")), EqualRSCens);
    // Has no caption of its own because it continues the check box to its left. Negative percents
    // are allowed, so the default sale price can also lie below the purchase price.
    QDoubleSpinBox* percent = AddFloatSpin(QString(), -1000, 10000);
    invoicesInPricesFrame::percentLabel(AddLabel(QStringLiteral("%")), percent);
    EndRow();
    PARAM_SHARED(percent, EqualRSCensPercent);
    // Differs from the grid's scripts in its contract: it receives the values of one price and
    // returns the new one in Result.
    QLineEdit* script = AddFileEdit(QStringLiteral("- использовать скрипт расценки"), invoicesInPricesFrame::scriptFilter);
    script->setToolTip(QStringLiteral("Скрипту передаются: Result, EqualPricesPercent, FirstPercentFormula, ReestrDop60, "
                                      "FirstPercentType, Price, FirstPrice, NDS, NN.\n"
                                      "Скрипт возвращает цену в Result."));
    PARAM_SHARED(script, EqualRSCensScript);
    // The rounding settings come in two pairs, a mode and an "always up" flag: this pair is the
    // general default, the next one is for ЖНВЛС. The two flags have the same caption, so their
    // place below the mode tells them apart.
    PARAM_SHARED(AddList(QStringLiteral("- округление по умолчанию"), invoicesInPricesFrame::roundingModes()), DefaultInvoiceRound);
    PARAM_SHARED(AddCheck(QStringLiteral("Округлять всегда вверх (иначе - до ближайшего значения)")),
                 DefaultInvoiceRoundUp);
    PARAM_SHARED(AddList(QStringLiteral("- для ЖНВЛС"), invoicesInPricesFrame::roundingModes()), DefaultInvoiceRoundIsLiveneed);
    PARAM_SHARED(AddCheck(QStringLiteral("Округлять всегда вверх (иначе - до ближайшего значения)")),
                 DefaultInvoiceRoundUpIsLiveneed);
    // The lowest markup for users who are under a restriction; the range lets it be negative.
    PARAM_SHARED(AddFloatSpin(QStringLiteral("Предел минимума наценки для пользователей, \nу которых есть ограничение."),
                              -100000, 100000),
                 Value1470);
    PARAM_SHARED(AddCheck(QStringLiteral("Использовать при расценках в накладной цены из спецификаций")), CensFromSpec);
    PARAM_SHARED(AddCheck(QStringLiteral("Предупреждать о нулевых ценах продажи при сохранении накладных")),
                 ConfirmNullPricesInInvoice);
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "Предупреждать о расхождении цены реестра и цены реестра в накладной поставщика")),
                 ConfirmPriceRegInInvoice);
    PARAM_SHARED(AddCheck(QStringLiteral("Предупреждать, когда цена реестра в накладной поставщика\n"
                                         "больше цены реестра справочной")),
                 ConfirmPriceRegInInvoice1);
    // The comparison described to the user includes the limit: with 5 entered, a markup of exactly
    // 5 is warned about too.
    PARAM_SHARED(AddFloatEdit(QStringLiteral("предупреждать при сохранении приходных накладных о наценке, равной или "
                                             "меньше указанного значения")),
                 ConfirmSmallPercentInInInvoice);
    LoadBindings();
}

// ---- Цены производителей --------------------------------------------------------------------------

TParamsFrameDocsInvoicesInPricesFirst::TParamsFrameDocsInvoicesInPricesFirst(QWidget* Parent) : TParamsPage(Parent)
{
    // The captions carry numbers in list order, so a new item belongs at the end. Taken literally
    // and before tax, with ЦП 100, ЦР 80, ЦЗ 120 and a markup of 10%, the items give 110, 108,
    // 108, 130, 88 and 132.
    PARAM_SHARED(AddList(QStringLiteral("Формула расчета наценки от цены произв-ля"),
                         {QStringLiteral("0) ЦП  + %нац"), QStringLiteral("1) ЦП + ЦР * %нац"),
                          QStringLiteral("2) ЦП + min(ЦП,ЦР) * %нац"), QStringLiteral("3) ЦЗ + ЦП * %нац"),
                          QStringLiteral("4) мин(ЦП,ЦР) + %нац"), QStringLiteral("5) ЦЗ + %нац")}),
                 FirstPercentFormula);
    // Chosen apart from the formula above: it says which of the prices in that formula include
    // VAT, not how the markup is added.
    PARAM_SHARED(AddList(QStringLiteral("Расчет налогов в наценке от цены произв-ля"),
                         {QStringLiteral("0) ЦП( или ЦР) без НДС, ЦЗ и ЦРоз  с НДС"),
                          QStringLiteral("1) Все цены изначально без НДС, ЦРозн итоговая + НДС прод."),
                          QStringLiteral("2) Все цены изначально с НДС закуп в т.ч. "),
                          QStringLiteral("3) Наценка от цены без НДС, базовая цена - с НДС")}),
                 FirstNacenType);
    PARAM_SHARED(AddCheck(QStringLiteral("Предупреждать о превышении процента наценки при сохранении накладной")),
                 ConfirmMaxPricesInInvoice);
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "Предупреждать о превышении процента наценки от реестра при сохранении накладной")),
                 ConfirmMaxPricesRegInInvoice);
    AddLabel(QStringLiteral("Расшифровка:\n"
                            "ЦП - цена производителя, ЦР - цена реестра, ЦЗ - цена закупки,\n"
                            "мин(ЦП,ЦР) - меньшая из ненулевых цен ЦП и ЦР, %нац - процент наценки,\n"
                            "(+НДС) - с НДС, (-НДС) - без НДС, НДСЗ - НДС закупки, НДСП - НДС продажи."));
    // Shown only: neither loaded nor saved.
    QLineEdit* maxScript = AddFileEdit(QStringLiteral("Расчет макс.цены: доп-но\nиспользовать скрипт:"), invoicesInPricesFrame::scriptFilter);
    // Disabling the parent also disables whatever else shares it with the edit; disabling the edit
    // alone would leave those widgets active.
    maxScript->parentWidget()->setEnabled(false);
    AddStretch();
    LoadBindings();
}

// ---- Цены производителей: ЖНВЛС -------------------------------------------------------------------

TParamsFrameDocsInvoicesInPricesFirstIsLveneed::TParamsFrameDocsInvoicesInPricesFirstIsLveneed(QWidget* Parent)
    : TParamsPage(Parent)
{
    // Both grids describe this column alike, as field name and title; the field behind it is made
    // by AddOrgNameField.
    const QString orgNameColumn = QStringLiteral("NAME_ORGS=Наименование");
    PARAM_SHARED(AddCheck(QStringLiteral("Включить отдельный учет ЖНВЛС")), IsLiveNeedPercEnabled);
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "Склады, помеченные как оптовые - макс.% брать из колонки  \"%нац. опт.звена\"")),
                 IsLiveNeedPercWHSStorages);

    // Each column finds its data by the field name before "=", so these names must match the
    // fields added to the dataset below.
    GridBands = AddGrid(QStringLiteral("Таблица процентов для ЖНВЛС"),
                        {QStringLiteral("MAXPRICE=Макс.цена (включит.)"), QStringLiteral("PERCENT=% наценки"),
                         QStringLiteral("PERCENTOPT=% нац. опт.звена"), QStringLiteral("MAXDISCOUNT=Макс. скидка в рознице"),
                         QStringLiteral("ID_ORGS=Организация"), orgNameColumn},
                        true);
    Bands = new TClientDataSet(GridBands);
    Bands->AddField(QStringLiteral("MAXPRICE"), ftCurrency);
    Bands->AddField(QStringLiteral("PERCENT"), ftFloat);
    Bands->AddField(QStringLiteral("PERCENTOPT"), ftFloat);
    Bands->AddField(QStringLiteral("MAXDISCOUNT"), ftInteger);
    Bands->AddField(QStringLiteral("ID_ORGS"), ftLargeint);
    // A helper for sorting, with no column in the grid and no place in the stored text; it is
    // worked out again at each post.
    Bands->AddField(QStringLiteral("TAG0"), ftSmallint);
    // The calculated field has to be declared before CreateDataSet, like the stored ones.
    AddOrgNameField(Bands, GridBands);
    Bands->CreateDataSet();
    // No change log is needed, because saving goes through the whole table instead of a list of
    // changes.
    Bands->SetLogChanges(false);
    // Within an organisation the bands run upwards by their upper price, an upper price of 0 last.
    Bands->SetIndexFieldNames(QStringLiteral("ID_ORGS;TAG0;MAXPRICE"));
    // Set before the post, so the row is already indexed by the right tag. Example: upper prices
    // 0, 500 and 100 of one organisation get tags 1, 0 and 0 and sort as 100, 500, 0. Rows added
    // by LoadBands pass through here too.
    Bands->BeforePost = [](TDataSet* D) {
        D->FieldByName(QStringLiteral("TAG0"))->SetAsInteger(D->FieldByName(QStringLiteral("MAXPRICE"))->AsCurrency().isZero() ? 1 : 0);
    };
    GridBands->SetDataSet(Bands);
    AddCellButton(GridBands, QStringLiteral("ID_ORGS"), [this] { ChooseOrg(Bands); });
    // A table has no single value to bind, so the binding gets its own pair of functions.
    // LoadBands fills the dataset and returns the grid's value; SaveBands ignores the value passed
    // to it and reads the dataset.
    BindCustom(GridBands, TParamStore::Other, invoicesInPricesFrame::bandsSection, QString(), [this] { return LoadBands(); },
               [this](const QVariant&) { SaveBands(); }, invoicesInPricesFrame::bandsSection);

    // No price bands here: a row holds the two percents of one organisation, or the common ones if
    // no organisation is chosen.
    GridNarcotics = AddGrid(QStringLiteral("Наркотические и психотропные ЖНВЛС:"),
                            {QStringLiteral("PERCENT=% наценки"), QStringLiteral("PERCENTOPT=% нац. опт.звена"),
                             QStringLiteral("ID_ORGS=Организация"), orgNameColumn},
                            true);
    Narcotics = new TClientDataSet(GridNarcotics);
    Narcotics->AddField(QStringLiteral("PERCENT"), ftFloat);
    Narcotics->AddField(QStringLiteral("PERCENTOPT"), ftFloat);
    Narcotics->AddField(QStringLiteral("ID_ORGS"), ftLargeint);
    AddOrgNameField(Narcotics, GridNarcotics);
    Narcotics->CreateDataSet();
    Narcotics->SetLogChanges(false);
    Narcotics->SetIndexFieldNames(QStringLiteral("ID_ORGS"));
    GridNarcotics->SetDataSet(Narcotics);
    AddCellButton(GridNarcotics, QStringLiteral("ID_ORGS"), [this] { ChooseOrg(Narcotics); });
    BindCustom(GridNarcotics, TParamStore::Other, invoicesInPricesFrame::narcoticsSection, QString(), [this] { return LoadNarcotics(); },
               [this](const QVariant&) { SaveNarcotics(); }, invoicesInPricesFrame::narcoticsSection);

    // Taken literally, with ЦЗ 110, ЦП 100, ЦР 90 and a markup of 20%, the items give 130, 128,
    // 120, 108, 118 and 128. Items 2 and 3 leave the purchase price out, so their result can fall
    // below it, as 108 does here.
    PARAM_SHARED(AddList(QStringLiteral("Формула расчета наценки от производителя для ЖНВЛС:"),
                         {QStringLiteral("0) ЦЗ +  ЦП * %нац"), QStringLiteral("1) ЦЗ +  мин(ЦП,ЦР) * %нац"),
                          QStringLiteral("2) ЦП * (1 +  %нац)"), QStringLiteral("3) мин(ЦП,ЦР) * ( 1 + %нац)"),
                          QStringLiteral("4) мин(ЦП, ЦЗ)+min(ЦП,ЦР)*%нац"), QStringLiteral("5) ЦЗ +  мин(ЦП,ЦР,ЦЗ) * %нац")}),
                 FirstPercentFormulaGNVLS);
    // Both registry prices are used in either case; the choice decides which is looked at first,
    // the one in the supplier's invoice or the one in the reference book.
    QComboBox* priority = AddList(QStringLiteral("Расчет максимальной цены \nот цены реестра, приоритеты:"),
                                  {QStringLiteral("1) ЦРНП, ЦРС"), QStringLiteral("2) ЦРС,ЦРНП")});
    priority->setToolTip(QStringLiteral("ЦРНП - цена реестра в накладной поставщика,\n"
                                        "ЦРС - цена реестра из справочника."));
    PARAM_SHARED(priority, MaxOutPriceFromRegistryPriority);
    LoadBindings();
}

// Serves both tables. It must be called after the grid has its columns and before the dataset is
// created.
void TParamsFrameDocsInvoicesInPricesFirstIsLveneed::AddOrgNameField(TClientDataSet* DataSet, TkmDBGrid* Grid)
{
    // Calculated, so it is never part of what is saved, and read-only, because the organisation is
    // changed through ID_ORGS.
    DataSet->AddField(QStringLiteral("NAME_ORGS"), ftString, 500, fkCalculated)->SetReadOnly(true);
    // Wide enough for a usual name; the titles' widths suit the numbers.
    if (TkmColumn* name = Grid->Columns().FindColumnByFieldName(QStringLiteral("NAME_ORGS")))
        name->SetWidth(240);
    // Runs again whenever a row is recalculated, which is why OrgName remembers its answers.
    DataSet->OnCalcFields = [this](TDataSet* D) {
        const TField* org = D->FieldByName(QStringLiteral("ID_ORGS"));
        // A row without an organisation holds null and shows an empty name, with no query made.
        D->FieldByName(QStringLiteral("NAME_ORGS"))->SetAsString(org->IsNull() ? QString() : OrgName(org->AsLargeInt()));
    };
}

// Answers from FOrgNames if it can, and otherwise asks the database once for each id. A renamed
// organisation therefore keeps its former name for as long as this page exists.
QString TParamsFrameDocsInvoicesInPricesFirstIsLveneed::OrgName(qint64 ID)
{
    if (const auto it = FOrgNames.constFind(ID); it != FOrgNames.constEnd())
        return *it;
    QString name;
    try {
        if (TFbDatabase* db = DataModule().FibDB())
            name = AsString(FIBQueryValue(QStringLiteral("select name from orgs where id = :id"), {QStringLiteral("id")}, {ID}, db));
    } catch (const std::exception&) {
        // A name that cannot be read leaves the cell empty; the id beside it stays.
        return QString();
    }
    // Reached after a query that did not throw, and also when there is no database; the name is
    // remembered even if empty. A failed query returns earlier and so is tried again next time.
    FOrgNames.insert(ID, name);
    return name;
}

// Reads lines of the form "price_organisation=percent;wholesale percent;maximum discount", where
// the organisation and the last part are optional. Example: "500_12=20;15;5" becomes MAXPRICE 500,
// ID_ORGS 12, PERCENT 20, PERCENTOPT 15 and MAXDISCOUNT 5.
QVariant TParamsFrameDocsInvoicesInPricesFirstIsLveneed::LoadBands()
{
    TStringList lines;
    Shared().ReadSectionValues(invoicesInPricesFrame::bandsSection, lines);
    Bands->DisableControls();
    // Clears the rows of an earlier load, which would otherwise appear twice.
    Bands->EmptyDataSet();
    for (int i = 0; i < lines.Count(); ++i) {
        const QString key = lines.Names(i);
        const QString value = lines.ValueFromIndex(i);
        Bands->Append();
        // Without an underscore the whole key is the price, and the band belongs to no particular
        // organisation.
        const qsizetype under = key.indexOf(u'_');
        Bands->FieldByName(QStringLiteral("MAXPRICE"))
            ->SetAsCurrency(Currency::fromDouble(StrToFloatProtected(under < 0 ? key : key.left(under), 0)));
        // A suffix that is 0 or not a number leaves ID_ORGS null. SaveBands leaves out the suffix
        // for such a row.
        if (under >= 0)
            if (const qint64 org = StrToInt64Def(key.mid(under + 1).trimmed(), 0); org != 0)
                Bands->FieldByName(QStringLiteral("ID_ORGS"))->SetAsLargeInt(org);
        const qsizetype first = value.indexOf(u';');
        Bands->FieldByName(QStringLiteral("PERCENT"))->SetAsFloat(StrToFloatProtected(first < 0 ? value : value.left(first), 0));
        // A value without a semicolon, such as "20", gives PERCENT 20, an empty rest and so
        // PERCENTOPT 0.
        const QString rest = first < 0 ? QString() : value.mid(first + 1);
        const qsizetype second = rest.indexOf(u';');
        Bands->FieldByName(QStringLiteral("PERCENTOPT"))
            ->SetAsFloat(StrToFloatProtected(second < 0 ? rest : rest.left(second), 0));
        // Without a second semicolon the field stays null, which means no limit was set and is
        // kept apart from a stored discount of 0.
        if (second >= 0)
            Bands->FieldByName(QStringLiteral("MAXDISCOUNT"))->SetAsInteger(StrToIntDef(rest.mid(second + 1).trimmed(), 0));
        Bands->Post();
    }
    // The index, not the order of the section, places the rows, so the cursor is moved to the
    // first band after the last post.
    Bands->First();
    Bands->EnableControls();
    return ControlValue(GridBands);
}

// The reverse of LoadBands. Price and organisation make up the key, so changing either in a row
// writes a new key, and writeRowKeys removes the old one.
void TParamsFrameDocsInvoicesInPricesFirstIsLveneed::SaveBands()
{
    invoicesInPricesFrame::writeRowKeys(Shared(), invoicesInPricesFrame::bandsSection, Bands, [this]() -> std::pair<QString, QString> {
        // Price 500 and organisation 12 give "500_12"; without an organisation the key is "500".
        QString key = CurrToStr(Bands->FieldByName(QStringLiteral("MAXPRICE"))->AsCurrency(), invoicesInPricesFrame::pointFormat());
        if (const qint64 org = Bands->FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt(); org != 0)
            key += u'_' + QString::number(org);
        // Both percents are written even when they are 0, so the discount, if there is one, is
        // always the third part.
        QString value = invoicesInPricesFrame::floatText(Bands->FieldByName(QStringLiteral("PERCENT"))) + u';'
            + invoicesInPricesFrame::floatText(Bands->FieldByName(QStringLiteral("PERCENTOPT")));
        // Without a maximum discount the band sets none; an empty third part would read as 0.
        if (const TField* discount = Bands->FieldByName(QStringLiteral("MAXDISCOUNT")); !discount->IsNull())
            value += u';' + QString::number(discount->AsInteger());
        return {key, value};
    });
}

// Reads keys "PERCENT" or "PERCENT_organisation". The value separates its two percents with an
// underscore, not with the semicolon of the bands: "PERCENT_12=20_15" becomes ID_ORGS 12, PERCENT
// 20, PERCENTOPT 15.
QVariant TParamsFrameDocsInvoicesInPricesFirstIsLveneed::LoadNarcotics()
{
    TStringList lines;
    Shared().ReadSectionValues(invoicesInPricesFrame::narcoticsSection, lines);
    Narcotics->DisableControls();
    Narcotics->EmptyDataSet();
    for (int i = 0; i < lines.Count(); ++i) {
        const QString key = lines.Names(i);
        const QString value = lines.ValueFromIndex(i);
        Narcotics->Append();
        const qsizetype under = key.indexOf(u'_');
        // What stands before the underscore is not examined; the number after it is all that is
        // taken from the key.
        if (under >= 0)
            if (const qint64 org = StrToInt64Def(key.mid(under + 1).trimmed(), 0); org != 0)
                Narcotics->FieldByName(QStringLiteral("ID_ORGS"))->SetAsLargeInt(org);
        // A value without an underscore is the retail percent alone, and PERCENTOPT becomes 0.
        const qsizetype split = value.indexOf(u'_');
        Narcotics->FieldByName(QStringLiteral("PERCENT"))
            ->SetAsFloat(StrToFloatProtected(split < 0 ? value : value.left(split), 0));
        Narcotics->FieldByName(QStringLiteral("PERCENTOPT"))
            ->SetAsFloat(StrToFloatProtected(split < 0 ? QString() : value.mid(split + 1), 0));
        Narcotics->Post();
    }
    Narcotics->First();
    Narcotics->EnableControls();
    return ControlValue(GridNarcotics);
}

// Writes what LoadNarcotics reads. The key depends on nothing but the organisation, so the section
// can hold one entry for each, and of several rows with the same one the last in table order
// remains.
void TParamsFrameDocsInvoicesInPricesFirstIsLveneed::SaveNarcotics()
{
    invoicesInPricesFrame::writeRowKeys(Shared(), invoicesInPricesFrame::narcoticsSection, Narcotics, [this]() -> std::pair<QString, QString> {
        QString key = QStringLiteral("PERCENT");
        if (const qint64 org = Narcotics->FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt(); org != 0)
            key += u'_' + QString::number(org);
        return {key, invoicesInPricesFrame::floatText(Narcotics->FieldByName(QStringLiteral("PERCENT"))) + u'_'
                         + invoicesInPricesFrame::floatText(Narcotics->FieldByName(QStringLiteral("PERCENTOPT")))};
    });
}

void TParamsFrameDocsInvoicesInPricesFirstIsLveneed::Save()
{
    // Must come first: the steps below make the program read the section again, and before this
    // call it would get the old percents.
    SaveBindings();
    // The bands the pricing uses follow what was just written.
    TDM& dm = DataModule();
    // Cached values are dropped before UpdateGNVLS, which could otherwise work from them. Ini()
    // may be null; the percents are then still updated.
    if (dm.Ini())
        dm.Ini()->ClearCash();
    dm.Prices().UpdateGNVLS();
}

// Handles the ID_ORGS button of both tables: it asks for an organisation and writes it into the
// current row, or into a new row if the table is empty.
void TParamsFrameDocsInvoicesInPricesFirstIsLveneed::ChooseOrg(TClientDataSet* DataSet)
{
    try {
        TField* field = DataSet->FieldByName(QStringLiteral("ID_ORGS"));
        qint64 chosen = 0;
        // The current id is offered as the starting choice, 0 if there is no row to take it from.
        // A false result means nothing was chosen, and the row has not been touched yet.
        if (!DataModule().Orgs().SelectOrg(TOrgType::atStorage, QString(), DataSet->IsEmpty() ? 0 : field->AsLargeInt(), QString(),
                                   QStringLiteral("Выберите организацию:"), chosen))
            return;
        // A row already being edited or inserted is left in that state, so values typed into it
        // before the button was pressed are kept.
        if (DataSet->IsEmpty())
            DataSet->Append();
        else if (DataSet->State() != dsEdit && DataSet->State() != dsInsert)
            DataSet->Edit();
        // No organisation is stored as null, not as 0, the same as in a freshly loaded row; the
        // name column tests for null.
        if (chosen == 0)
            field->Clear();
        else
            field->SetAsLargeInt(chosen);
        // Posted at once, so the row moves to its place among the rows of the new organisation.
        DataSet->Post();
    } catch (const std::exception& e) {
        // The error is shown as a hint and stops here, so a failed choice does not pass out of the
        // button's handler.
        CreateHintE(ExceptionMessage(e));
    }
}

// ---- Товарные группы и фикс.цены ------------------------------------------------------------------

TParamsFrameDocsInvoicesInPricesGroups::TParamsFrameDocsInvoicesInPricesGroups(QWidget* Parent) : TParamsPage(Parent)
{
    PARAM_SHARED(AddCheck(QStringLiteral("Использовать расценки из товарных групп")), RSCensFromAdvGr);
    PARAM_SHARED(AddCheck(QStringLiteral("Задействовать альтернативные расценки из  товарных групп")), RSCensFromAdvGr1);
    // Switches the rule on or off; the X% its tooltip speaks of is not edited on this page.
    QCheckBox* average = AddCheck(QStringLiteral("Использовать в расценках средневзвешенные цены прихода"));
    average->setToolTip(QStringLiteral(
        "Данная опция определяет правило, когда расценка производится\n"
        "по средневзвешенным ценам прихода. Если цена прихода меньше чем на X% средневзвешенной цены, то расценка ведется\n"
        "от средневзвешенной цены."));
    PARAM_SHARED(average, RSCensFromAvgPRices);
    // Example: "3,0,7" checks category 3 first, then the code category, which goes by 0, then
    // category 7. An empty list means all categories by ascending id.
    QLineEdit* order = AddEdit(QStringLiteral("Порядок проверки категорий групп для\nопределения наценки (через запятую)"));
    order->setToolTip(QStringLiteral(
        "Порядок проверки групп  при расценки по альт.группам. \n"
        "Определяется списком ID категорий групп, через запятую. Кодовая категория идентифицируется кодом 0.\n"
        "Если список пуст, то используются все категории в порядке возрастания их ID."));
    PARAM_SHARED(order, RSCensFromAdvGrOrderList);
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "Фасованные товары: при расценке товара в приходной накладной - округлять конечную цену ")),
                 CheckDivnRound);
    // The levels grow stricter down the list: no check, a warning on saving, a refusal to save.
    // The two lists of bases below limit the invoices this applies to.
    PARAM_SHARED(AddList(QStringLiteral("Накладные, если не произведена\n"
                                        "\"расценка по значениям фикс.цен и товарных групп\":"),
                         {QStringLiteral("Не определено"), QStringLiteral("Предупредить при сохранении накладной"),
                          QStringLiteral("Запретить сохранение накладной")}),
                 NacAltGrControl);
    // Holds codes of bases, not ids, separated by commas. Outgoing and incoming invoices have a
    // list each, since the same check is set up for them separately.
    QLineEdit* out = AddEdit(QStringLiteral("Основания в расходах"));
    out->setToolTip(QStringLiteral("Список кодов оснований (через запятую)\n"
                                   "расходных накладных, для которых производится эта проверка"));
    PARAM_SHARED(out, NacAltGrCOntrolOsnOut);
    QLineEdit* in = AddEdit(QStringLiteral("Основания в приходах"));
    in->setToolTip(QStringLiteral("Список кодов оснований (через запятую)\n"
                                  "приходных накладных, для которых производится эта проверка"));
    PARAM_SHARED(in, NacAltGrControlOsnIn);
    AddStretch();
    LoadBindings();
}

// ---- Цены закупки ---------------------------------------------------------------------------------

TParamsFrameDocsInvoicesInPricesZ::TParamsFrameDocsInvoicesInPricesZ(QWidget* Parent) : TParamsPage(Parent)
{
    PARAM_SHARED(AddCheck(QStringLiteral("Не подставлять цену закупки по умолчанию")), NoDefaultZCens);
    BeginRow();
    PARAM_SHARED(AddCheck(QStringLiteral("По умолчанию - закуп.цена = цене произв-ля")), EqualCens);
    // Belongs to the check box in the same row: with 5 entered, a producer's price of 100 gives a
    // default purchase price of 105.
    QDoubleSpinBox* percent = AddFloatSpin(QString(), -1000, 10000);
    invoicesInPricesFrame::percentLabel(AddLabel(QStringLiteral("%")), percent);
    EndRow();
    PARAM_SHARED(percent, EqualCensPercent);
    // Its contract is narrower than that of the sale price script: no first price, percent type or
    // formula is passed, as the calculation starts from the producer's price.
    QLineEdit* script = AddFileEdit(QStringLiteral("Использовать скрипт\nрасценки цены произв-ля:"), invoicesInPricesFrame::scriptFilter);
    script->setToolTip(QStringLiteral("Скрипту передаются: Result, EqualPricesPercent, Price, NDS, NN.\n"
                                      "Скрипт возвращает цену в Result."));
    PARAM_SHARED(script, EqualCensScript);
    AddStretch();
    LoadBindings();
}
