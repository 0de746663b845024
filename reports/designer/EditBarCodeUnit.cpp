/*
 * Runs the barcode editor as a live form over one value, EditBarcode, which is both the working
 * copy and the result. CheckButtons pushes that value into the controls, and changed pulls the
 * controls back into it after an edit; both end by redrawing the preview. The flag m_filling keeps
 * the two directions apart, so code that sets a control must raise it first unless it wants
 * changed to run. The builder behind the expression buttons is one function shared by all
 * instances of the dialog.
 */
#include "reports/designer/EditBarCodeUnit.h"

#include "gui/kmGraphicsDraw.h"
#include "grid/kmColumsEditorDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keeps the builder in a function-local static, created on first use, and returns it by reference
// so that SetExpressionBuilder can assign to it. A dialog that is already open uses the new
// function too.
TEditBarCodeForm::TExpressionBuilder& BuilderSlot()
{
    static TEditBarCodeForm::TExpressionBuilder builder = [](QWidget* parent, const QString& caption, QString& text) {
        bool ok = false;
        const QString typed = QInputDialog::getText(parent, caption, caption, QLineEdit::Normal, text, &ok);
        // A cancelled input returns an empty string, so the caller's text is replaced only after a
        // confirmation.
        if (ok)
            text = typed;
        return ok;
    };
    return builder;
}

} // namespace

// An empty std::function is accepted: buildExpression tests for it, and the two buttons then do
// nothing.
void TEditBarCodeForm::SetExpressionBuilder(TExpressionBuilder Builder)
{
    BuilderSlot() = std::move(Builder);
}

TEditBarCodeForm::TEditBarCodeForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Редактор штрих-кодов"));
    // These values give a new dialog something to draw. A caller that assigns EditBarcode
    // afterwards replaces them and must call CheckButtons for the controls to follow.
    EditBarcode.BarCodeType = TBarCodeType::bcEAN_13;
    EditBarcode.AddCheckChar = true;
    EditBarcode.ShowCode = true;
    EditBarcode.BarToSpaceRatio = 1;
    EditBarcode.BarWidth = 12;
    EditBarcode.Code128Subset = csCodeA;
    EditBarcode.SupplementalValue = QStringLiteral("12");
    EditBarcode.Color = Qt::white;
    EditBarcode.BarColor = Qt::black;

    auto* form = new QFormLayout;
    auto withButton = [this](QLineEdit*& edit, QToolButton*& button) {
        auto* row = new QHBoxLayout;
        edit = new QLineEdit(this);
        button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        row->addWidget(edit);
        row->addWidget(button);
        return row;
    };
    form->addRow(QStringLiteral("Значение:"), withButton(EditValue, SpeedButton1));
    form->addRow(QStringLiteral("Дополнительный код:"), withButton(EditSupplementalvalue, SpeedButton2));
    EditType = new QComboBox(this);
    // The names must stand in the order of TBarCodeType, because CheckButtons and changed cast
    // between the list index and the enum value.
    EditType->addItems(BarCodeTypeNames());
    form->addRow(QStringLiteral("Тип кодировки :"), EditType);
    auto* subset = new QHBoxLayout;
    ButtonA = new QRadioButton(QStringLiteral("Вариант кода (Code 128)     A"), this);
    ButtonB = new QRadioButton(QStringLiteral("B"), this);
    subset->addWidget(ButtonA);
    subset->addWidget(ButtonB);
    form->addRow(subset);
    EditColor = new TkmColorBox(this, false, false);
    form->addRow(QStringLiteral("Цвет:"), EditColor);
    EditBarColor = new TkmColorBox(this, false, false);
    form->addRow(QStringLiteral("Цвет штрих-кода:"), EditBarColor);
    BtnFont = new QPushButton(QStringLiteral("Шрифт"), this);
    form->addRow(BtnFont);
    EditSpaceRatio = new QDoubleSpinBox(this);
    EditSpaceRatio->setRange(0, 100);
    form->addRow(QStringLiteral("Коэффициент заполнения:"), EditSpaceRatio);
    EditWidth = new QDoubleSpinBox(this);
    EditWidth->setRange(0, 1000);
    form->addRow(QStringLiteral("Ширина штрихкода:"), EditWidth);
    CheckFormat = new QCheckBox(QStringLiteral("Контролировать формат"), this);
    CheckNullBefore = new QCheckBox(QStringLiteral("Недостающие нули - спереди"), this);
    CheckShowCode = new QCheckBox(QStringLiteral("Выводить символы цифрового кода"), this);
    CheckShowGuardChars = new QCheckBox(QStringLiteral("Выводить символы защиты"), this);
    CheckTallGuardBars = new QCheckBox(QStringLiteral("Выделять зоны защиты"), this);
    CheckBearerBars = new QCheckBox(QStringLiteral("Выводить ограничительные линии"), this);
    CheckAddCheckChar = new QCheckBox(QStringLiteral("Добавлять символьные метки    "), this);
    for (QCheckBox* box : {CheckFormat, CheckNullBefore, CheckShowCode, CheckShowGuardChars, CheckTallGuardBars,
                           CheckBearerBars, CheckAddCheckChar})
        form->addRow(box);
    PreviewImage = new QLabel(this);
    PreviewImage->setMinimumSize(200, 80);
    PreviewImage->setAlignment(Qt::AlignCenter);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // Accepting copies nothing, as EditBarcode is already current. After a rejection it still
    // holds the edits, so the dialog's result decides whether the caller may take it.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(PreviewImage);
    main->addWidget(buttons);

    // Signals are connected only once the controls exist, because changed reads all of them on any
    // single edit.
    connect(EditValue, &QLineEdit::textChanged, this, &TEditBarCodeForm::changed);
    connect(EditSupplementalvalue, &QLineEdit::textChanged, this, &TEditBarCodeForm::changed);
    connect(EditType, &QComboBox::currentIndexChanged, this, &TEditBarCodeForm::changed);
    // The two radio buttons share a parent and so exclude each other: choosing B also toggles A,
    // and one connection covers both directions.
    connect(ButtonA, &QRadioButton::toggled, this, &TEditBarCodeForm::changed);
    connect(EditColor, &QComboBox::currentIndexChanged, this, &TEditBarCodeForm::changed);
    connect(EditBarColor, &QComboBox::currentIndexChanged, this, &TEditBarCodeForm::changed);
    connect(EditSpaceRatio, &QDoubleSpinBox::valueChanged, this, &TEditBarCodeForm::changed);
    connect(EditWidth, &QDoubleSpinBox::valueChanged, this, &TEditBarCodeForm::changed);
    for (QCheckBox* box : {CheckFormat, CheckNullBefore, CheckShowCode, CheckShowGuardChars, CheckTallGuardBars,
                           CheckBearerBars, CheckAddCheckChar})
        connect(box, &QCheckBox::toggled, this, &TEditBarCodeForm::changed);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { buildExpression(EditValue); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { buildExpression(EditSupplementalvalue); });
    connect(BtnFont, &QPushButton::clicked, this, [this] {
        bool ok = false;
        // No control holds the font and changed does not touch it, so the choice is stored and the
        // preview redrawn here.
        const QFont font = QFontDialog::getFont(&ok, EditBarcode.Font, this);
        if (ok) {
            EditBarcode.Font = font;
            showPreview();
        }
    });
    CheckButtons();
}

void TEditBarCodeForm::buildExpression(QLineEdit* Edit)
{
    QString text = Edit->text();
    // setText emits textChanged when the text differs, and changed then stores the expression and
    // redraws the preview.
    if (BuilderSlot() && BuilderSlot()(this, QStringLiteral("Введите выражение"), text))
        Edit->setText(text);
}

void TEditBarCodeForm::CheckButtons()
{
    // The setters below may emit signals that end in changed. Without the flag, setting the
    // supplemental code to "12" in the constructor would copy controls not yet filled back into
    // EditBarcode: EditWidth still stands at 0 and would overwrite the BarWidth of 12.
    m_filling = true;
    EditValue->setText(EditBarcode.Value);
    EditSupplementalvalue->setText(EditBarcode.SupplementalValue);
    EditType->setCurrentIndex(int(EditBarcode.BarCodeType));
    ButtonA->setChecked(EditBarcode.Code128Subset == csCodeA);
    // Qt ignores unchecking the checked button of an exclusive pair, so when the form moves from A
    // to B it is this line that switches both.
    ButtonB->setChecked(EditBarcode.Code128Subset != csCodeA);
    EditColor->SetSelected(QColorToTColor(EditBarcode.Color));
    EditBarColor->SetSelected(QColorToTColor(EditBarcode.BarColor));
    EditSpaceRatio->setValue(EditBarcode.BarToSpaceRatio);
    EditWidth->setValue(EditBarcode.BarWidth);
    CheckFormat->setChecked(EditBarcode.CheckFormat);
    CheckNullBefore->setChecked(EditBarcode.NullsBefore());
    CheckShowCode->setChecked(EditBarcode.ShowCode);
    CheckShowGuardChars->setChecked(EditBarcode.ShowGuardChars);
    CheckTallGuardBars->setChecked(EditBarcode.TallGuardBars);
    CheckBearerBars->setChecked(EditBarcode.BearerBars);
    CheckAddCheckChar->setChecked(EditBarcode.AddCheckChar);
    m_filling = false;
    showPreview();
}

void TEditBarCodeForm::changed()
{
    if (m_filling)
        return;
    TREBarcode& b = EditBarcode;
    b.Value = EditValue->text();
    b.SupplementalValue = EditSupplementalvalue->text();
    // An empty selection has index -1 and is stored as value 0.
    b.BarCodeType = TBarCodeType(qMax(0, EditType->currentIndex()));
    b.Code128Subset = ButtonA->isChecked() ? csCodeA : csCodeB;
    b.Color = TColorToQColor(EditColor->Selected());
    b.BarColor = TColorToQColor(EditBarColor->Selected());
    b.BarToSpaceRatio = EditSpaceRatio->value();
    b.BarWidth = EditWidth->value();
    const bool nullsBefore = CheckNullBefore->isChecked();
    // SetNullsBefore may alter CheckFormat as well, so in this case the box is refreshed from the
    // barcode rather than read into it. The flag stops that refresh from calling changed again
    // halfway through this pass.
    if (nullsBefore != b.NullsBefore()) {
        b.SetNullsBefore(nullsBefore);
        m_filling = true;
        CheckFormat->setChecked(b.CheckFormat);
        m_filling = false;
    } else {
        b.CheckFormat = CheckFormat->isChecked();
    }
    b.ShowCode = CheckShowCode->isChecked();
    b.ShowGuardChars = CheckShowGuardChars->isChecked();
    b.TallGuardBars = CheckTallGuardBars->isChecked();
    b.BearerBars = CheckBearerBars->isChecked();
    b.AddCheckChar = CheckAddCheckChar->isChecked();
    showPreview();
}

void TEditBarCodeForm::showPreview()
{
    const QImage picture = EditBarcode.Picture();
    // A null picture clears the label, so the previous barcode does not remain beside values that
    // give none.
    PreviewImage->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}
