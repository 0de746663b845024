// The multi-price window's painting colours: one table for the page "Цвета" and the settings.
#include "prices/MultiPriceUIUnit.h"

#include "grid/kmDBGrid.h"
#include "shell/IniUnit.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

namespace {

// One row ties a caption, a settings key, a member of TMultiPriceColors and a default together.
// ReadColors, WriteColors and CreateColorsPage all loop over the table of these rows, so a colour
// added as a row is loaded, saved and given a button without further code, at the place on the
// page where it stands in the table.
struct TColorSetting
{
    const char* Caption;
    // Keys go through fromLatin1, so they must stay plain ASCII; captions are UTF-8 and go through
    // fromUtf8.
    const char* Key;
    // A pointer to member names the field without an object; it is applied later as Colors.*Member
    // to this window's own Colors.
    TColor TMultiPriceColors::*Member;
    TColor Default;
};

// A default of clNone means that nothing is painted for that case until the user picks a colour.
// Changing a key here orphans the value already stored under the old one.
const TColorSetting kColorSettings[] = {
    {"Линия между наименованиями", "linecolor", &TMultiPriceColors::LineColor, 0xC0C0C0},
    {"Линия между производителями", "lineproducercolor", &TMultiPriceColors::LineProducerColor, 0xC0C0C0},
    {"Линия между формами", "lineformcolor", &TMultiPriceColors::LineFormColor, clNone},
    {"Текущая ячейка заказа", "preqcolor", &TMultiPriceColors::PreqColor, clNone},
    {"Заказ больше остатка: текст", "preqmorethanamountcolor", &TMultiPriceColors::MoreThanAmount, clNone},
    {"Заказ больше остатка: фон", "preqmorethanamountcolorbg", &TMultiPriceColors::MoreThanAmountBG, clNone},
    {"Заказ меньше минимального: текст", "PreqLessThanMinColor", &TMultiPriceColors::LessThanMin, clNone},
    {"Заказ меньше минимального: фон", "PreqLessThanMinColorBG", &TMultiPriceColors::LessThanMinBG, clNone},
    {"Заказ не кратен емкости: текст", "PreqBadPlaceCapColor", &TMultiPriceColors::BadPlaceCap, clNone},
    {"Заказ не кратен емкости: фон", "PreqBadPlaceCapColorBG", &TMultiPriceColors::BadPlaceCapBG, clNone},
    {"Цена со скидкой: текст", "EditDiscountPriceColor", &TMultiPriceColors::DiscountPrice, 0x800000},
    {"Цена со скидкой: фон", "EditDiscountPriceColorBG", &TMultiPriceColors::DiscountPriceBG, clNone},
    {"Найденная автоматически позиция прайса в автозаявке: текст", "foundpriceidcolor", &TMultiPriceColors::FoundPriceIDColor,
     0x800000},
    {"Найденная автоматически позиция прайса в автозаявке: фон", "foundpriceidcolorbg",
     &TMultiPriceColors::FoundPriceIDColorBG, clNone},
    {"Обработанная строка дефектуры с требуемым больше заказа: фон", "NoAutoPreqDefecturaColor",
     &TMultiPriceColors::NoAutoPreqDefectura, 16488435},
    {"Нет цены в группе поставщиков: текст", "EditGroupOrgNoPricesColor", &TMultiPriceColors::GroupOrgNoPrices, clNone},
    {"Нет цены в группе поставщиков: фон", "EditGroupOrgNoPricesColorBG", &TMultiPriceColors::GroupOrgNoPricesBG,
     0xC0C0FF},
    {"Нет цены в остальных группах: текст", "EditGroupOrgNoPricesOtherColor", &TMultiPriceColors::GroupOrgNoPricesOther,
     clNone},
    {"Нет цены в остальных группах: фон", "EditGroupOrgNoPricesOtherColorBG",
     &TMultiPriceColors::GroupOrgNoPricesOtherBG, 0xC0FFC0},
    {"Маркируемый товар: текст", "IsMarkingColor", &TMultiPriceColors::IsMarking, clNone},
    {"Маркируемый товар: фон", "IsMarkingColorBG", &TMultiPriceColors::IsMarkingBG, 0x00FFFF},
};

// Field lists of the column rules, separated by ";".
struct TFieldsSetting
{
    const char* Caption;
    const char* Key;
    QString TMultiPriceColors::*Member;
    const char* Default;
};

// These defaults name data set fields, not captions. The lists are passed as they stand to
// SetValue by RegisterMarkingRule and RegisterGroupRules.
const TFieldsSetting kFieldsSettings[] = {
    {"Нет цены в группе поставщиков: поля", "EditGroupOrgNoPricesFields", &TMultiPriceColors::GroupOrgNoPricesFields,
     "min_price_group;percent_price_group"},
    {"Нет цены в остальных группах: поля", "EditGroupOrgNoPricesOtherFields",
     &TMultiPriceColors::GroupOrgNoPricesOtherFields, "min_price_group_other;price_div_group"},
    {"Маркируемый товар: поля", "IsMarkingColorFields", &TMultiPriceColors::IsMarkingFields, "ISMARKING"},
};

const QString kColorsSection = QStringLiteral("TMultiPriceUIForm");
const QString kCommonColors = QStringLiteral("CommonColors");

// Both branches set icon and text together, because the same button is repainted over and over: a
// swatch left behind would contradict "нет", and the other way round.
void paintButton(QToolButton* b, TColor c)
{
    if (IsColorNone(c)) {
        b->setIcon(QIcon());
        b->setText(QStringLiteral("нет"));
        return;
    }
    // The icon size is set to the pixmap's 48 by 16, otherwise the button would shrink the swatch
    // to its default icon size.
    QPixmap swatch(48, 16);
    swatch.fill(TColorToQColor(c));
    b->setText(QString());
    b->setIcon(QIcon(swatch));
    b->setIconSize(swatch.size());
}

} // namespace

// Fills Colors from two sections. It touches neither the buttons nor the grids: the page catches
// up on the next tab change, and painting reads Colors afresh.
void TMultiPriceUIForm::ReadColors()
{
    TAppIniFile& ini = AppIniFile();
    // For the first row this reads "linecolor" into Colors.LineColor, and falls back to 0xC0C0C0
    // when the key is absent.
    for (const TColorSetting& c : kColorSettings)
        Colors.*c.Member = TColor(ini.ReadInteger(kColorsSection, QString::fromLatin1(c.Key), c.Default));
    for (const TFieldsSetting& f : kFieldsSettings)
        Colors.*f.Member = ini.ReadString(kColorsSection, QString::fromLatin1(f.Key), QString::fromLatin1(f.Default));
    // These values have no row in the tables, so the page does not offer them and WriteColors does
    // not store them.
    Colors.ShelfLife1 = TColor(ini.ReadInteger(kCommonColors, QStringLiteral("ColorSHELF_LIFE1"), 128));
    Colors.ShelfLifeBG1 = TColor(ini.ReadInteger(kCommonColors, QStringLiteral("ColorSHELF_LIFEBG1"), 14540287));
    // This one is a number of days, not a colour, hence no TColor conversion; the fallback is 30.
    Colors.ShortLifeDays = ini.ReadInteger(kCommonColors, QStringLiteral("ColorSHELF_LIFE1DaysC"), 30);
    Colors.ShelfLifeDays = TColor(ini.ReadInteger(kCommonColors, QStringLiteral("ColorSHELF_LIFEDays"), 128));
    Colors.ShelfLifeDaysBG = TColor(ini.ReadInteger(kCommonColors, QStringLiteral("ColorSHELF_LIFEDaysBG"), 14540287));
    Colors.NdsDiffer = TColor(ini.ReadInteger(kCommonColors, QStringLiteral("ColorNDSDiffer"), 12615808));
    Colors.NdsDifferBG = TColor(ini.ReadInteger(kCommonColors, QStringLiteral("ColorNDSDifferBG"), 12615808));
}

// Writes each table value even when it equals its default. Once saved, a later change of a default
// in the table no longer shows for that user, since ReadColors finds the stored key first.
void TMultiPriceUIForm::WriteColors()
{
    TAppIniFile& ini = AppIniFile();
    for (const TColorSetting& c : kColorSettings)
        ini.WriteInteger(kColorsSection, QString::fromLatin1(c.Key), Colors.*c.Member);
    for (const TFieldsSetting& f : kFieldsSettings)
        ini.WriteString(kColorsSection, QString::fromLatin1(f.Key), Colors.*f.Member);
}

// Builds the page from the two tables and returns the scroll area; adding it to PageControl as a
// tab is left to the caller. Edits go straight into Colors and reach the settings only through
// WriteColors.
QWidget* TMultiPriceUIForm::CreateColorsPage()
{
    auto* scroll = new QScrollArea(PageControl);
    auto* page = new QWidget(scroll);
    auto* form = new QFormLayout(page);
    for (const TColorSetting& c : kColorSettings) {
        auto* button = new QToolButton(page);
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button);
        // The handlers outlive this pass of the loop, so they hold the member pointer by value and
        // look into Colors when they run, which gives them the current colour.
        const auto member = c.Member;
        menu->addAction(QStringLiteral("Выбрать..."), this, [this, button, member] {
            // clNone has no QColor to start from, so the dialog opens on white then. A cancelled
            // dialog returns an invalid colour, and the old one is kept.
            const QColor chosen = QColorDialog::getColor(
                IsColorNone(Colors.*member) ? QColor(Qt::white) : TColorToQColor(Colors.*member), this);
            if (!chosen.isValid())
                return;
            Colors.*member = QColorToTColor(chosen);
            paintButton(button, Colors.*member);
            RepaintGrids();
        });
        menu->addAction(QStringLiteral("Нет цвета"), this, [this, button, member] {
            Colors.*member = clNone;
            paintButton(button, clNone);
            RepaintGrids();
        });
        button->setMenu(menu);
        // The page is made before the settings are read: the buttons follow when it is shown.
        connect(PageControl, &QTabWidget::currentChanged, button, [this, button, member] { paintButton(button, Colors.*member); });
        form->addRow(QString::fromUtf8(c.Caption) + u':', button);
    }
    for (const TFieldsSetting& f : kFieldsSettings) {
        auto* edit = new QLineEdit(page);
        const auto member = f.Member;
        // textEdited fires for typing only. The setText on the next line does not trigger it, so
        // refilling the box cannot write back into Colors.
        connect(edit, &QLineEdit::textEdited, this, [this, member](const QString& text) { Colors.*member = text.trimmed(); });
        // The box is the context object, so the connection ends with it. Each tab change shows the
        // trimmed text held in Colors.
        connect(PageControl, &QTabWidget::currentChanged, edit, [this, edit, member] { edit->setText(Colors.*member); });
        form->addRow(QString::fromUtf8(f.Caption) + u':', edit);
    }
    // The layout has to be on the page before setWidget; setWidgetResizable then lets the form
    // follow the width of the scroll area.
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    return scroll;
}

// Hands over what Colors holds at the moment of the call, so ReadColors has to come first for the
// stored settings to count. GetCellParams later looks rules up by name, so the name must match the
// one used there.
void TMultiPriceUIForm::RegisterMarkingRule()
{
    GridMain3->ShowColumnProperties().SetValue(QStringLiteral("ISMARKING"), Colors.IsMarkingFields, Colors.IsMarking,
                                               Colors.IsMarkingBG, bvUnassigned);
}

// Registers two independent rules, one for the chosen supplier group and one for the other groups,
// each with its own field list and colour pair. As with the marking rule, Colors must be filled
// beforehand.
void TMultiPriceUIForm::RegisterGroupRules()
{
    GridMain3->ShowColumnProperties().SetValue(QStringLiteral("ORG_GROUP_NO_PRICES"), Colors.GroupOrgNoPricesFields,
                                               Colors.GroupOrgNoPrices, Colors.GroupOrgNoPricesBG, bvUnassigned);
    GridMain3->ShowColumnProperties().SetValue(QStringLiteral("ORG_GROUP_NO_PRICES_OTHER"),
                                               Colors.GroupOrgNoPricesOtherFields, Colors.GroupOrgNoPricesOther,
                                               Colors.GroupOrgNoPricesOtherBG, bvUnassigned);
}

// Covers item views at any depth in the window, not just the main grid. The viewport is updated
// because updating a scroll area itself does not redraw its contents.
void TMultiPriceUIForm::RepaintGrids()
{
    for (QAbstractItemView* grid : findChildren<QAbstractItemView*>())
        grid->viewport()->update();
}
