// The multi-price window's painting colours: one table for the page "Цвета" and the settings.
#include "prices/MultiPriceUIUnit.h"

#include "grid/kmDBGrid.h"
#include "shell/IniUnit.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

namespace {

struct TColorSetting
{
    const char* Caption;
    const char* Key;
    TColor TMultiPriceColors::*Member;
    TColor Default;
};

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
};

const QString kColorsSection = QStringLiteral("TMultiPriceUIForm");
const QString kCommonColors = QStringLiteral("CommonColors");

void paintButton(QToolButton* b, TColor c)
{
    if (IsColorNone(c)) {
        b->setIcon(QIcon());
        b->setText(QStringLiteral("нет"));
        return;
    }
    QPixmap swatch(48, 16);
    swatch.fill(TColorToQColor(c));
    b->setText(QString());
    b->setIcon(QIcon(swatch));
    b->setIconSize(swatch.size());
}

} // namespace

void TMultiPriceUIForm::ReadColors()
{
    TAppIniFile& ini = AppIniFile();
    for (const TColorSetting& c : kColorSettings)
        Colors.*c.Member = TColor(ini.ReadInteger(kColorsSection, QString::fromLatin1(c.Key), c.Default));
    Colors.ShelfLife1 = TColor(ini.ReadInteger(kCommonColors, QStringLiteral("ColorSHELF_LIFE1"), 128));
    Colors.ShelfLifeBG1 = TColor(ini.ReadInteger(kCommonColors, QStringLiteral("ColorSHELF_LIFEBG1"), 14540287));
    Colors.ShortLifeDays = ini.ReadInteger(kCommonColors, QStringLiteral("ColorSHELF_LIFE1DaysC"), 30);
    Colors.ShelfLifeDays = TColor(ini.ReadInteger(kCommonColors, QStringLiteral("ColorSHELF_LIFEDays"), 128));
    Colors.ShelfLifeDaysBG = TColor(ini.ReadInteger(kCommonColors, QStringLiteral("ColorSHELF_LIFEDaysBG"), 14540287));
    Colors.NdsDiffer = TColor(ini.ReadInteger(kCommonColors, QStringLiteral("ColorNDSDiffer"), 12615808));
    Colors.NdsDifferBG = TColor(ini.ReadInteger(kCommonColors, QStringLiteral("ColorNDSDifferBG"), 12615808));
}

void TMultiPriceUIForm::WriteColors()
{
    TAppIniFile& ini = AppIniFile();
    for (const TColorSetting& c : kColorSettings)
        ini.WriteInteger(kColorsSection, QString::fromLatin1(c.Key), Colors.*c.Member);
}

QWidget* TMultiPriceUIForm::CreateColorsPage()
{
    auto* scroll = new QScrollArea(PageControl);
    auto* page = new QWidget(scroll);
    auto* form = new QFormLayout(page);
    for (const TColorSetting& c : kColorSettings) {
        auto* button = new QToolButton(page);
        button->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(button);
        const auto member = c.Member;
        menu->addAction(QStringLiteral("Выбрать..."), this, [this, button, member] {
            const QColor chosen = QColorDialog::getColor(
                IsColorNone(Colors.*member) ? QColor(Qt::white) : TColorToQColor(Colors.*member), this);
            if (!chosen.isValid())
                return;
            Colors.*member = QColorToTColor(chosen);
            paintButton(button, Colors.*member);
            GridMain3->viewport()->update();
        });
        menu->addAction(QStringLiteral("Нет цвета"), this, [this, button, member] {
            Colors.*member = clNone;
            paintButton(button, clNone);
            GridMain3->viewport()->update();
        });
        button->setMenu(menu);
        // The page is made before the settings are read: the buttons follow when it is shown.
        connect(PageControl, &QTabWidget::currentChanged, button, [this, button, member] { paintButton(button, Colors.*member); });
        form->addRow(QString::fromUtf8(c.Caption) + u':', button);
    }
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    return scroll;
}
