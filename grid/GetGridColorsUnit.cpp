#include "grid/GetGridColorsUnit.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {
struct NamedColor
{
    TColor Color;
    const char16_t* Name;
};
const NamedColor Colors[] = {
    {clBlack, u"Черный"}, {0x000080, u"Бордовый"}, {clGreen, u"Зеленый"}, {0x008080, u"Оливковый"},
    {0x800000, u"Темно-синий"}, {0x800080, u"Пурпурный"}, {0x808000, u"Сине-зеленый"}, {clGray, u"Серый"},
    {0xC0C0C0, u"Серебристый"}, {clRed, u"Красный"}, {0x00FF00, u"Салатовый"}, {clYellow, u"Желтый"},
    {clBlue, u"Синий"}, {0xFF00FF, u"Фуксия"}, {0xFFFF00, u"Голубой"}, {clWhite, u"Белый"},
    {0xC0DCC0, u"Мятный"}, {0xF0CAA6, u"Небесный"}, {0xF0FBFF, u"Кремовый"}, {0xA4A0A0, u"Средне-серый"},
    {clWindow, u"Окно"}, {clWindowText, u"Текст окна"}, {clBtnFace, u"Поверхность кнопки"},
    {clHighlight, u"Выделение"}, {clHighlightText, u"Текст выделения"}, {clBtnShadow, u"Тень кнопки"},
    {clGrayText, u"Недоступный текст"},
};
const QString NoneName = QStringLiteral("Нет цвета");
const QString CustomName = QStringLiteral("Другой...");

QIcon GridSwatch(TColor Color)
{
    QPixmap p(16, 12);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(Qt::black);
    if (Color != clNone)
        g.setBrush(TColorToQColor(Color));
    g.drawRect(0, 0, 15, 11);
    return QIcon(p);
}
} // namespace

TGridColorBox::TGridColorBox(QWidget* Parent)
    : QComboBox(Parent)
{
    addItem(GridSwatch(clNone), NoneName, clNone);
    for (const NamedColor& c : Colors)
        addItem(GridSwatch(c.Color), QString::fromUtf16(c.Name), c.Color);
    addItem(CustomName, clDefault);
    connect(this, &QComboBox::activated, this, [this](int Index) {
        if (itemData(Index).toInt() != clDefault)
            return;
        const QColor chosen = QColorDialog::getColor(Qt::white, this);
        if (chosen.isValid())
            SetSelected(QColorToTColor(chosen));
        else
            SelectNone();
    });
}

TColor TGridColorBox::Selected() const
{
    const int i = currentIndex();
    return i < 0 ? clNone : TColor(itemData(i).toInt());
}

void TGridColorBox::SetSelected(TColor Color)
{
    int i = findData(Color);
    if (i < 0 || Color == clDefault) {
        // A colour of no name stands just before the custom entry.
        i = count() - 1;
        insertItem(i, GridSwatch(Color), QStringLiteral("$%1").arg(quint32(Color), 8, 16, QChar(u'0')).toUpper(), Color);
    }
    setCurrentIndex(i);
}

void TGridColorBox::SelectNone()
{
    setCurrentIndex(findData(clNone));
}

TGetGridColorsForm::TGetGridColorsForm(QWidget* AOwner)
    : QDialog(AOwner, Qt::Popup | Qt::FramelessWindowHint)
{
    auto* layout = new QGridLayout(this);
    Label1 = new QLabel(QStringLiteral("Шрифт:"), this);
    Label2 = new QLabel(QStringLiteral("Фон:"), this);
    ColorFont = new TGridColorBox(this);
    ColorFont->setToolTip(QStringLiteral("Цвет шрифта"));
    ColorBack = new TGridColorBox(this);
    ColorBack->setToolTip(QStringLiteral("Цвет фона"));
    BitBtn1 = new QToolButton(this);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    BitBtn1->setToolTip(QStringLiteral("Очистить цвет для шрифта"));
    BitBtn2 = new QToolButton(this);
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    BitBtn2->setToolTip(QStringLiteral("Очистить цвет для фона"));
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(ColorFont, 0, 1);
    layout->addWidget(BitBtn1, 0, 2);
    layout->addWidget(Label2, 1, 0);
    layout->addWidget(ColorBack, 1, 1);
    layout->addWidget(BitBtn2, 1, 2);
    auto* buttons = new QHBoxLayout;
    Button2 = new QPushButton(QStringLiteral("Принять"), this);
    Button2->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    layout->addLayout(buttons, 2, 0, 1, 3);
    connect(BitBtn1, &QToolButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QToolButton::clicked, this, [this] { BitBtn2Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

void TGetGridColorsForm::BitBtn1Click()
{
    ColorFont->SelectNone();
}

void TGetGridColorsForm::BitBtn2Click()
{
    ColorBack->SelectNone();
}
