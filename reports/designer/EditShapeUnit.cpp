/*
 * Lets the user edit a shape's kind, pen and rounding in a dialog that redraws a sample after each
 * change. SeeImage is the state everything passes through: CheckButtons copies it into the
 * controls, changed copies the controls back into it, and showPreview prints it to an image. The
 * m_filling flag keeps the first copy from setting off the second. SeeImage changes at once,
 * before the dialog is accepted, so after a cancel it still holds the rejected values.
 */
#include "reports/designer/EditShapeUnit.h"

#include "core/SysUtils.h"
#include "grid/kmColumsEditorDialogs.h"
#include "gui/kmGraphicsDraw.h"
#include "platform/report/QRRunState.h"
#include "platform/report/REBarCodeUnit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The pen styles in the order of their ordinals (solid ... inside frame).
const Qt::PenStyle ShapePenStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                       Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine};

// The search stops before entry 6, the inside frame style, which shares Qt::SolidLine with entry
// 0. Such a pen therefore reads back as 0, and so does a style outside the table, such as a custom
// dash.
int PenStyleIndex(const QPen& Pen)
{
    for (int i = 0; i < 6; ++i)
        if (ShapePenStyles[i] == Pen.style())
            return i;
    return 0;
}

} // namespace

TEditShapeForm::TEditShapeForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Редактор фигуры"));
    // With the ten pixels showPreview adds to each side length, this gives a 130 by 90 picture,
    // the minimum size set for PreviewImage below.
    SeeImage.SetBounds(0, 0, 120, 80);
    auto* form = new QFormLayout;
    EditShapeType = new QComboBox(this);
    EditShapeType->addItems(QRShapeTypeNames());
    form->addRow(QStringLiteral("Тип:"), EditShapeType);
    auto* brushBox = new QGroupBox(QStringLiteral("Кисть"), this);
    auto* brushForm = new QFormLayout(brushBox);
    EditPenColor = new TkmColorBox(this, false, false);
    brushForm->addRow(QStringLiteral("Цвет:"), EditPenColor);
    EditWidth = new QSpinBox(this);
    EditWidth->setRange(0, 100);
    brushForm->addRow(QStringLiteral("Толщина:"), EditWidth);
    EditStyle = new QComboBox(this);
    EditStyle->addItems({QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dot"), QStringLiteral("DashDot"),
                         QStringLiteral("DashDotDot"), QStringLiteral("Clear"), QStringLiteral("InsideFrame")});
    brushForm->addRow(QStringLiteral("Стиль:"), EditStyle);
    EditMode = new QComboBox(this);
    // The position in this list is stored as PenMode, so the entries must keep their order.
    EditMode->addItems({QStringLiteral("Black"), QStringLiteral("White"), QStringLiteral("NOP"), QStringLiteral("NOT"),
                        QStringLiteral("Copy"), QStringLiteral("NOTCopy"), QStringLiteral("MergePenNot"),
                        QStringLiteral("MaskPenNot"), QStringLiteral("MergeNotPen"), QStringLiteral("MaskNomPen"),
                        QStringLiteral("Merge"), QStringLiteral("NotMerge"), QStringLiteral("Mask"),
                        QStringLiteral("NotMask"), QStringLiteral("XOR"), QStringLiteral("NotXOR"), QString()});
    brushForm->addRow(QStringLiteral("Режим:"), EditMode);
    EditroundFactor = new QLineEdit(this);
    // The mask takes up to twelve digits or signs and requires none, so changed has to cope with
    // an empty text.
    EditroundFactor->setInputMask(QStringLiteral("############"));
    EditroundFactor->setToolTip(QStringLiteral("Фактор скругления"));
    brushForm->addRow(EditroundFactor);
    PreviewImage = new QLabel(this);
    PreviewImage->setMinimumSize(130, 90);
    PreviewImage->setAlignment(Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(brushBox);
    main->addWidget(PreviewImage);
    main->addWidget(buttons);

    connect(EditShapeType, &QComboBox::currentIndexChanged, this, &TEditShapeForm::changed);
    // Unlike currentIndexChanged, activated also fires when the user picks the entry that is
    // already current.
    connect(EditShapeType, &QComboBox::activated, this, &TEditShapeForm::changed);
    connect(EditPenColor, &QComboBox::currentIndexChanged, this, &TEditShapeForm::changed);
    connect(EditWidth, &QSpinBox::valueChanged, this, &TEditShapeForm::changed);
    connect(EditStyle, &QComboBox::currentIndexChanged, this, &TEditShapeForm::changed);
    connect(EditMode, &QComboBox::currentIndexChanged, this, &TEditShapeForm::changed);
    connect(EditroundFactor, &QLineEdit::textChanged, this, &TEditShapeForm::changed);
    CheckButtons();
}

// Without the flag, the first setter to alter a control would run changed, which would overwrite
// the rest of SeeImage with values the other controls still hold from before.
void TEditShapeForm::CheckButtons()
{
    m_filling = true;
    // A shape kind beyond the list leaves the box with no selection, and changed then keeps the
    // kind as it was.
    EditShapeType->setCurrentIndex(int(SeeImage.Shape) < EditShapeType->count() ? int(SeeImage.Shape) : -1);
    EditPenColor->SetSelected(QColorToTColor(SeeImage.Pen.color()));
    EditWidth->setValue(SeeImage.Pen.width());
    EditStyle->setCurrentIndex(PenStyleIndex(SeeImage.Pen));
    EditMode->setCurrentIndex(SeeImage.PenMode);
    EditroundFactor->setText(FloatToStr(SeeImage.RoundFactor));
    m_filling = false;
    // The setters above were muted, so the picture has to be redrawn here.
    showPreview();
}

void TEditShapeForm::changed()
{
    if (m_filling)
        return;
    if (EditShapeType->currentIndex() >= 0)
        SeeImage.Shape = TQRShapeType(EditShapeType->currentIndex());
    SeeImage.Pen.setColor(TColorToQColor(EditPenColor->Selected()));
    SeeImage.Pen.setWidth(EditWidth->value());
    // No selection (-1) is raised to 0, a solid line; 6 is the last valid index of the table.
    SeeImage.Pen.setStyle(ShapePenStyles[qBound(0, EditStyle->currentIndex(), 6)]);
    SeeImage.PenMode = qMax(0, EditMode->currentIndex());
    const QString factor = EditroundFactor->text().trimmed();
    // Text that is not a number, such as two signs in a row, also gives 0.
    SeeImage.RoundFactor = factor.isEmpty() ? 0 : factor.toDouble();
    showPreview();
}

// Runs the shape's own Print into a list of page items and paints those, so the sample comes from
// the same drawing path as the shape's printing. Printing at (5, 5) on an image ten pixels larger
// than the shape leaves a margin of five on each side.
void TEditShapeForm::showPreview()
{
    QImage image(SeeImage.Width + 10, SeeImage.Height + 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::vector<TQRPageItem> items;
    TQRRunState state;
    SeeImage.Print(state, QPointF(5, 5), 0, items);
    QPainter painter(&image);
    DrawQRPageItems(painter, items);
    painter.end();
    PreviewImage->setPixmap(QPixmap::fromImage(image));
}
