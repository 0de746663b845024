/*
 * Builds a small frameless pop-up with two colour boxes and ends it as accepted or rejected. The
 * choice stays in ColorFont and ColorBack and nothing here applies it, so whoever opened the
 * dialog has to read the boxes while it still exists.
 */
#include "grid/GetGridColorsUnit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

TGridColorBox::TGridColorBox(QWidget* Parent)
    : TkmColorBox(Parent, false, true)
{
}

void TGridColorBox::SelectNone()
{
    SetSelected(clNone);
}

// Qt::Popup makes a click outside the window close it, which ends the dialog as rejected, just
// like the cancel button.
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
    // The clear buttons only change the selection in their own box and leave the pop-up open; the
    // result is decided by Button2 or Button1.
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
