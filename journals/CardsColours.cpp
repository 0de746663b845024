// The card file's cell colours: display rules registered from the workstation's colours and the
// per-cell steps of the current row.
#include "journals/CardsUnit.h"

#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "gui/kmGraphicsDraw.h"
#include "grid/BadSeriesMatch.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QDate>

namespace cardsColours {
namespace {

// The columns that identify the goods; rules about the goods' papers and properties are registered
// for these cells.
const QString goodsCells = QStringLiteral("ID_GOODS;CODE_GOODS;NAME_GOODS;ID_CARDS");

// A missing column and a null value both read as 0, so callers can compare without checking first.
// A card with a null balance is therefore coloured as one with a zero balance.
double cellFloat(TDataSet* D, const char* Name)
{
    const TField* f = D->FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

// A column the query does not return counts as empty too, so its "not filled" rule applies to
// every row.
bool cellNull(TDataSet* D, const char* Name)
{
    const TField* f = D->FindField(QString::fromLatin1(Name));
    return !f || f->IsNull();
}

// clNone means "leave as it is": a step may set only the font or only the background and keep what
// earlier steps chose for the other.
void paint(TGridFont& Font, TColor& Background, TColor FontColor, TColor BackColor)
{
    if (FontColor != clNone)
        Font.Color = FontColor;
    if (BackColor != clNone)
        Background = BackColor;
}

} // namespace
} // namespace cardsColours

// Reads the colours once and files them in the grid under rule names. GridGetCellParams asks for
// them by the same names, so a name must be changed in both places. A colour changed in the
// settings later reaches these rules only when this runs again.
void TCardsForm::RegisterCellRules()
{
    TAppIniFile& ini = AppIniFile();
    Grid->SetShowColumnProperty(QStringLiteral("SELECTED"), QString(), ini.GetColorSelected(), ini.GetColorSelectedBG(), false);
    Grid->SetShowColumnProperty(QStringLiteral("ANALIZE_CLEAN"), cardsColours::goodsCells, ini.GetColorNotAnalize(),
                                ini.GetColorNotAnalizeBG(), false);
    Grid->SetShowColumnProperty(QStringLiteral("CERTIFICATE_CLEAN"), cardsColours::goodsCells, ini.GetColorNotSertif(),
                                ini.GetColorNotSertifBG(), false);
    Grid->SetShowColumnProperty(QStringLiteral("CERTIFICATE_OR_ANALIZE_CLEAN"), cardsColours::goodsCells,
                                ini.GetColorNotSertifOrAnalize(), ini.GetColorNotSertifOrAnalizeBG(), false);
    Grid->SetShowColumnProperty(QStringLiteral("REG_NUMBER_CLEAN"), cardsColours::goodsCells, ini.GetColorNotrEgN(),
                                ini.GetColorNotrEgNBG(), false);
    Grid->SetShowColumnProperty(QStringLiteral("RECEPTED"), cardsColours::goodsCells, ini.GetColorRecepted(), ini.GetColorReceptedBG(), false);
    Grid->SetShowColumnProperty(QStringLiteral("ISLIVENEED"), cardsColours::goodsCells, ini.GetColorIsliveNeed(),
                                ini.GetColorIsliveNeedbg(), false);
    Grid->SetShowColumnProperty(QStringLiteral("DATE_SHIPPING_CLEAN"), QString(), ini.GetColorNotShipped(),
                                ini.GetColorNotShippedBG(), false);
    Grid->SetShowColumnProperty(QStringLiteral("MAX_PERCENT"), QString(), ini.GetColorCenaProducerToCenaReestr(), clNone, false);
    Grid->SetShowColumnProperty(QStringLiteral("BALANCE_NEGATIVE"), QString(), ini.GetColorMinusOstat(),
                                ini.GetColorMinusOstatBG(), false);
    Grid->SetShowColumnProperty(QStringLiteral("BALANCE_NULL"), QString(), ini.GetColorNullOstat(), ini.GetColorNullOstatBG(), false);
    Grid->SetShowColumnProperty(QStringLiteral("ININVOICESROWSBLOCK"), QString(), ini.GetColorInInvoicesRowsBlock(),
                                ini.GetColorInInvoicesRowsBlockBG(), false);
    Grid->SetShowColumnProperty(QStringLiteral("DOCREASONISDISABLED"), QString(), ini.GetColorDisabledPrOsnov(),
                                ini.GetColorDisabledPrOsnovBg(), false);
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& Font, TColor& Background, bool) {
        GridGetCellParams(Field, Font, Background);
    };
}

// Runs for each cell drawn, with the dataset standing on that cell's row. All steps work on the
// same Font and Background, so where two of them set a colour the later one stays; moving a step
// changes which warning the user sees.
void TCardsForm::GridGetCellParams(TField* Field, TGridFont& Font, TColor& Background)
{
    TDataSet* d = MainDS();
    // Without a current row there are no values to judge, and the cell keeps the grid's own
    // colours.
    if (!Field || !d->Active() || d->IsEmpty())
        return;
    const QString name = Field->FieldName().toUpper();
    const auto rule = [&](const char* Rule) { Grid->GetShowColumnProperty(QString::fromLatin1(Rule), Field, Font, Background); };
    // With the calculation of marks switched off, both mark columns get the colour of the grid's
    // fixed cells instead of looking like ordinary data.
    if (!CheckCalcMarks->isChecked() && (name == QLatin1String("MARKS_COUNT") || name == QLatin1String("MARKS_LIST")))
        Background = Grid->FixedColor();
    if (Selection->IsSelected(QString::number(CurrentID())))
        rule("SELECTED");
    if (cardsColours::cellNull(d, "DATE_SHIPPING_II"))
        rule("DATE_SHIPPING_CLEAN");
    const double rp = cardsColours::cellFloat(d, "PRICE_RP"), reg = cardsColours::cellFloat(d, "PRICE_REGISTRY_CARDS");
    // If both prices are zero or null there is nothing to compare with, and without this check
    // every such card would be judged against no price at all.
    if ((rp != 0 || reg != 0) && MinMoreThan({rp, reg}, 0) < cardsColours::cellFloat(d, "PRICE_FIRST_CARDS"))
        rule("MAX_PERCENT");
    const double balance = cardsColours::cellFloat(d, "BALANCE_DBL");
    if (balance < 0)
        rule("BALANCE_NEGATIVE");
    else if (balance == 0)
        rule("BALANCE_NULL");
    if (const TField* type = d->FindField(QStringLiteral("TYPE_BS")); type && !type->IsNull())
        ApplyBadSeriesCellStyle(int(type->AsLargeInt()), name == QLatin1String("SERIA"), Font, Background);
    TAppIniFile& ini = AppIniFile();
    if (name == QLatin1String("NAME_ORGS_FIRST") || name == QLatin1String("NAME_ORGS")) {
        // The colours come from the row itself. A null becomes clNone, so a row without its own
        // colour leaves the cell unchanged.
        const auto color = [d](const char* Column) {
            const TField* f = d->FindField(QString::fromLatin1(Column));
            return f && !f->IsNull() ? TColor(f->AsLargeInt()) : clNone;
        };
        cardsColours::paint(Font, Background, color("IN_INVOICES_COLOR_FONT"), color("IN_INVOICES_COLOR"));
    } else if (name == QLatin1String("SHELF_LIFE_CARDS") && !Field->IsNull()) {
        const QDate shelf = Field->AsDateTime().date();
        const QDate today = QDate::currentDate();
        // A shelf life that ends today is not yet expired. The warning period excludes its last
        // day: with 30 days on 1 June the limit is 1 July, so 30 June is coloured and 1 July is
        // not. A period of 0 turns the warning off.
        if (shelf < today)
            cardsColours::paint(Font, Background, ini.GetColorShelfLife(), ini.GetColorShelfLifeBG());
        else if (ini.GetColorShelfLifeDaysC() > 0 && shelf < today.addDays(ini.GetColorShelfLifeDaysC()))
            cardsColours::paint(Font, Background, ini.GetColorShelfLifeDAys(), ini.GetColorShelfLifeDaysBG());
    }
    static const QStringList priceCells = {QStringLiteral("PRICE"), QStringLiteral("PRICE_OUT"), QStringLiteral("PRICE_FIRST_CARDS"),
                                           QStringLiteral("PRICE_REGISTRY_CARDS"), QStringLiteral("PRICE_RP"),
                                           QStringLiteral("PERCENT"), QStringLiteral("PERCENT_FIRST")};
    // Concerns only the price columns of goods with this property and no registry price.
    if (cardsColours::cellFloat(d, "ISLIVENEED_GOODS") != 0 && priceCells.contains(name) && reg == 0) {
        cardsColours::paint(Font, Background, ini.GetColorNullPriceReg(), ini.GetColorNullPriceRegBg());
        // When the second price is missing too, the stronger colours go over the ones just set; a
        // clNone among them keeps the first choice.
        if (rp == 0)
            cardsColours::paint(Font, Background, ini.GetColorNullPriceRegAll(), ini.GetColorNullPriceRegAllBg());
    }
    // The form may have no data module, and then the check of the basis is skipped.
    if (Module()) {
        const TField* code = d->FindField(QStringLiteral("CODE_DOC_REASONS"));
        if (code && !code->IsNull() && Module()->DocReasons().DocReasonIsDisabled(code->AsString()))
            rule("DOCREASONISDISABLED");
    }
    const bool noAnalize = cardsColours::cellNull(d, "ANALIZE_CARDS"), noCertificate = cardsColours::cellNull(d, "CERTIFICATE_CARDS");
    if (noAnalize)
        rule("ANALIZE_CLEAN");
    if (noCertificate)
        rule("CERTIFICATE_CLEAN");
    // Applied after the two single rules, so a card lacking just one of the papers gets its own
    // rule and then the common one.
    if (noAnalize || noCertificate)
        rule("CERTIFICATE_OR_ANALIZE_CLEAN");
    if (cardsColours::cellNull(d, "REG_NUMBER_CARDS"))
        rule("REG_NUMBER_CLEAN");
    if (cardsColours::cellFloat(d, "ISRECEPTED_GOODS") == 1)
        rule("RECEPTED");
    if (cardsColours::cellFloat(d, "ISLIVENEED_GOODS") == 1)
        rule("ISLIVENEED");
    // Asked a second time so that the shipping colours also come after the balance, price and
    // paper rules applied since the first time.
    if (cardsColours::cellNull(d, "DATE_SHIPPING_II"))
        rule("DATE_SHIPPING_CLEAN");
    // Standing last, the block on the row has the final say over the colours it sets.
    if (cardsColours::cellFloat(d, "BLOCKISENABLED") == 1)
        rule("ININVOICESROWSBLOCK");
}
