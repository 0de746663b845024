/*
 * Draws one barcode from the window's controls and hands the same picture to the screen, the
 * clipboard, a BMP file and the print form. Control signals lead to ApplyCode, which turns the
 * typed text into FCode, or to ApplyType, which runs ApplyCode and then decides which options the
 * chosen symbology can use. Both end in Repaint, which gathers Options() and renders FPicture, the
 * image that each output reads. The sliders work apart from this path: they change the size of the
 * preview label and leave FPicture alone. Settings are loaded before the signals are connected and
 * written back by the destructor.
 */
#include "refbooks/BarCodeUnit.h"

#include "core/ScopedValue.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/BarCodeReportUnit.h"
#include "refbooks/RefBooksReports.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The section name is fixed and SettingsFileName is static, so a dialog derived from this form
// shares one set of settings with it. The window destroyed last leaves its values in the file.
const QString BarCodeSection = QStringLiteral("TBarCodeForm");

QToolButton* BarCodeToolButton(QWidget* Parent, const char* Name, const QString& Text, const QString& Hint)
{
    auto* b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    b->setAutoRaise(true);
    return b;
}

QCheckBox* BarCodeCheck(QWidget* Parent, const char* Name, const QString& Text)
{
    auto* c = new QCheckBox(Text, Parent);
    c->setObjectName(QString::fromLatin1(Name));
    return c;
}

} // namespace

// The order here matters: build the widgets with their default values, let ReadSettings overwrite
// those defaults, connect the signals, then draw once. Connecting earlier would redraw the barcode
// for each value loaded, partly with a font that is not set yet. WA_DeleteOnClose makes closing
// the window destroy it, and that is also the moment when its settings are saved.
TBarCodeForm::TBarCodeForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("BarCodeForm"));
    SetCaption(QStringLiteral(" Генератор штрих-кода"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 420);

    auto* main = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    BtnClipboard = BarCodeToolButton(this, "BtnClipboard", QStringLiteral("Буфер"), QStringLiteral("Копировать в буфер"));
    BtnSave = BarCodeToolButton(this, "BtnSave", QStringLiteral("Файл"), QStringLiteral("Копировать в файл"));
    BtnPrint = BarCodeToolButton(this, "BtnPrint", QStringLiteral("Печать"), QStringLiteral("Печатать"));
    SpButtonpANELTop = BarCodeToolButton(this, "SpButtonpANELTop", QStringLiteral("Настройки"), QStringLiteral("Панель фильтров"));
    SpButtonpANELTop->setCheckable(true);
    BtnFont = BarCodeToolButton(this, "BtnFont", QStringLiteral("шрифт"), QString());
    BtnExit = BarCodeToolButton(this, "BtnExit", QStringLiteral("Выход"), QStringLiteral("Выход"));
    for (QToolButton* b : {BtnClipboard, BtnSave, BtnPrint, SpButtonpANELTop, BtnFont})
        tools->addWidget(b);
    tools->addStretch();
    tools->addWidget(BtnExit);
    main->addLayout(tools);

    auto* codeRow = new QHBoxLayout;
    EditType = new QComboBox(this);
    EditType->setObjectName(QStringLiteral("EditType"));
    EditType->addItems(BarCodeTypeNames());
    // The item index is cast straight to TBarCodeType throughout the form, so the order of
    // BarCodeTypeNames() has to match the order of the enum values.
    EditType->setCurrentIndex(int(TBarCodeType::bcEAN_13));
    EditBAR = new QLineEdit(QStringLiteral("123456789012"), this);
    EditBAR->setObjectName(QStringLiteral("EditBAR"));
    EditDopBar = new QLineEdit(this);
    EditDopBar->setObjectName(QStringLiteral("EditDopBar"));
    // Five digits is the longest add-on code of the EAN and UPC family; the field is enabled for
    // those types alone, see ApplyType.
    EditDopBar->setMaxLength(5);
    EditDopBar->setMaximumWidth(70);
    codeRow->addWidget(EditType);
    codeRow->addWidget(EditBAR, 1);
    codeRow->addWidget(EditDopBar);
    main->addLayout(codeRow);

    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    auto* grid = new QGridLayout(PanelTop);
    grid->setContentsMargins(0, 0, 0, 0);
    AddCheckChar = BarCodeCheck(PanelTop, "AddCheckChar", QStringLiteral("Добавлять символьные метки"));
    CheckBearerBars = BarCodeCheck(PanelTop, "CheckBearerBars", QStringLiteral("Выводить ограничительные линии"));
    ShowCode = BarCodeCheck(PanelTop, "ShowCode", QStringLiteral("Выводить символы цифрового кода"));
    ShowCode->setChecked(true);
    ShowQuardChars = BarCodeCheck(PanelTop, "ShowQuardChars", QStringLiteral("Выводить символы защиты"));
    TallQuardBars = BarCodeCheck(PanelTop, "TallQuardBars", QStringLiteral("Выделять зоны защиты"));
    FirstNULL = BarCodeCheck(PanelTop, "FirstNULL", QStringLiteral("Недостающие нули - спереди"));
    CheckFormat = BarCodeCheck(PanelTop, "CheckFormat", QStringLiteral("Контролировать формат"));
    CheckFormat->setChecked(true);
    ControlCheck = BarCodeCheck(PanelTop, "ControlCheck", QStringLiteral("Выставлять контрольный символ"));
    ControlCheck->setChecked(true);
    CheckFormatEdit = BarCodeCheck(PanelTop, "CheckFormatEdit", QStringLiteral("Форматировать текст ввода"));
    // The two radio buttons exclude each other because they share the parent PanelTop; another
    // auto-exclusive button placed on that panel would join the same group.
    ButtonA = new QRadioButton(QStringLiteral("A"), PanelTop);
    ButtonA->setObjectName(QStringLiteral("ButtonA"));
    ButtonB = new QRadioButton(QStringLiteral("B"), PanelTop);
    ButtonB->setObjectName(QStringLiteral("ButtonB"));
    ButtonB->setChecked(true);
    SpaceRatio = new QDoubleSpinBox(PanelTop);
    SpaceRatio->setObjectName(QStringLiteral("SpaceRatio"));
    SpaceRatio->setRange(0.1, 10);
    SpaceRatio->setSingleStep(0.1);
    SpaceRatio->setValue(1);
    EditWidth = new QDoubleSpinBox(PanelTop);
    EditWidth->setObjectName(QStringLiteral("EditWidth"));
    EditWidth->setRange(1, 100);
    EditWidth->setValue(12);
    int row = 0;
    for (QCheckBox* c : {AddCheckChar, CheckBearerBars, ShowCode, ShowQuardChars, TallQuardBars})
        grid->addWidget(c, row++, 0);
    row = 0;
    for (QCheckBox* c : {CheckFormat, FirstNULL, ControlCheck, CheckFormatEdit})
        grid->addWidget(c, row++, 1);
    auto* subset = new QHBoxLayout;
    subset->addWidget(new QLabel(QStringLiteral("Code128:"), PanelTop));
    subset->addWidget(ButtonA);
    subset->addWidget(ButtonB);
    subset->addStretch();
    // After the loop row is 4, since the second column got four boxes in rows 0 to 3. The subset
    // buttons therefore sit beside the fifth box of the first column, and row 5 is free for the
    // sizes that span both columns.
    grid->addLayout(subset, row, 1);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(new QLabel(QStringLiteral("Соотношение:"), PanelTop));
    sizes->addWidget(SpaceRatio);
    sizes->addWidget(new QLabel(QStringLiteral("Ширина:"), PanelTop));
    sizes->addWidget(EditWidth);
    sizes->addStretch();
    grid->addLayout(sizes, 5, 0, 1, 2);
    PanelTop->setVisible(false);
    main->addWidget(PanelTop);

    auto* imageRow = new QGridLayout;
    PanelImage = new QWidget(this);
    PanelImage->setObjectName(QStringLiteral("PanelImage"));
    PanelImage->setAutoFillBackground(true);
    PanelImage->setMinimumSize(200, 120);
    // The label is deliberately in no layout: ApplySliders sets its size and CenterImage its
    // position, and a layout on PanelImage would override both. Scaled contents stretch the pixmap
    // to the label, so the preview may have other proportions than the picture that is saved or
    // printed.
    Image = new QLabel(PanelImage);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setScaledContents(true);
    Image->resize(300, 150);
    EditHeightImage = new QSlider(Qt::Vertical, this);
    EditHeightImage->setObjectName(QStringLiteral("EditHeightImage"));
    EditWidthImage = new QSlider(Qt::Horizontal, this);
    EditWidthImage->setObjectName(QStringLiteral("EditWidthImage"));
    for (QSlider* s : {EditHeightImage, EditWidthImage})
        s->setRange(1, 100);
    // A vertical QSlider has its minimum at the bottom; inverted, it has it at the top, so
    // dragging the handle down makes the image taller.
    EditHeightImage->setInvertedAppearance(true);
    imageRow->addWidget(PanelImage, 0, 0);
    imageRow->addWidget(EditHeightImage, 0, 1);
    imageRow->addWidget(EditWidthImage, 1, 0);
    main->addLayout(imageRow, 1);
    PanelImage->installEventFilter(this);

    ReadSettings();

    connect(EditBAR, &QLineEdit::textChanged, this, [this] { ApplyCode(); });
    connect(EditDopBar, &QLineEdit::textChanged, this, [this] { ApplyType(); });
    connect(EditType, &QComboBox::currentIndexChanged, this, [this] { ApplyType(); });
    // clicked comes from the user only, so calling setChecked on one of these boxes in code
    // redraws nothing. The combo box, the edits and the spin boxes are connected to change signals
    // and react to changes made in code as well.
    for (QCheckBox* c : {AddCheckChar, CheckBearerBars, ShowCode, ShowQuardChars, TallQuardBars, CheckFormat, FirstNULL,
                         ControlCheck, CheckFormatEdit})
        connect(c, &QCheckBox::clicked, this, [this] { ApplyType(); });
    for (QRadioButton* b : {ButtonA, ButtonB})
        connect(b, &QRadioButton::clicked, this, [this] { ApplyType(); });
    for (QDoubleSpinBox* s : {SpaceRatio, EditWidth})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this] { ApplyType(); });
    for (QSlider* s : {EditHeightImage, EditWidthImage})
        connect(s, &QSlider::valueChanged, this, [this] { ApplySliders(); });
    connect(BtnClipboard, &QToolButton::clicked, this, [this] { BtnClipboardClick(); });
    connect(BtnSave, &QToolButton::clicked, this, [this] { BtnSaveClick(); });
    connect(BtnPrint, &QToolButton::clicked, this, [this] { BtnPrintClick(); });
    connect(BtnFont, &QToolButton::clicked, this, [this] { BtnFontClick(); });
    connect(SpButtonpANELTop, &QToolButton::toggled, PanelTop, &QWidget::setVisible);
    connect(BtnExit, &QToolButton::clicked, this, &QWidget::close);

    // Nothing has been drawn so far, because the settings were loaded while no signal was
    // connected. ApplyType also brings the enabled states in line with the loaded symbology.
    ApplyType();
    ApplySliders();
}

TBarCodeForm::~TBarCodeForm()
{
    // The child widgets still exist here, as QWidget deletes them only after this body has run, so
    // their values can still be read.
    WriteSettings();
}

QString TBarCodeForm::SettingsFileName()
{
    return GetAppLocalDataFolder() + QStringLiteral("barcode_form1.ini");
}

// Each default is the value the widget holds already, so a missing file or key leaves the
// constructor's choice in place. The main exceptions are the sliders, which start at 60 and 80
// percent, and the hidden options panel.
void TBarCodeForm::ReadSettings()
{
    TMemIniFile ini(SettingsFileName());
    const QString& s = BarCodeSection;
    // The bounds 0 to 9 cover the ten symbologies, so a damaged value such as 42 selects the last
    // one instead of leaving the box without a selection, which would give index -1.
    EditType->setCurrentIndex(qBound(0, ini.ReadInteger(s, QStringLiteral("EditType"), EditType->currentIndex()), 9));
    const QList<std::pair<QCheckBox*, const char*>> checks = {
        {AddCheckChar, "AddCheckChar"}, {CheckBearerBars, "CheckBearerBars"}, {ShowCode, "ShowCode"},
        {ShowQuardChars, "ShowQuardChars"}, {TallQuardBars, "TallQuardBars"}, {FirstNULL, "FirstNULL"},
        {CheckFormat, "CheckFormat"}, {ControlCheck, "ControlCheck"}, {CheckFormatEdit, "CheckFormatEdit"}};
    for (const auto& [check, key] : checks)
        check->setChecked(ini.ReadBool(s, QString::fromLatin1(key), check->isChecked()));
    const bool a = ini.ReadBool(s, QStringLiteral("ButtonA"), ButtonA->isChecked());
    (a ? ButtonA : ButtonB)->setChecked(true);
    SpaceRatio->setValue(ini.ReadFloat(s, QStringLiteral("SpaceRatio"), SpaceRatio->value()));
    EditWidth->setValue(ini.ReadFloat(s, QStringLiteral("EditWidth"), EditWidth->value()));
    move(ini.ReadInteger(s, QStringLiteral("left"), x()), ini.ReadInteger(s, QStringLiteral("Top"), y()));
    const bool panel = ini.ReadBool(s, QStringLiteral("PanelTopDown"), false);
    SpButtonpANELTop->setChecked(panel);
    // The toggled signal of the button is not connected to the panel yet, so the panel has to be
    // shown or hidden by hand.
    PanelTop->setVisible(panel);
    FBarFont = font();
    FBarFont.setFamily(ini.ReadString(s, QStringLiteral("Font.Name"), FBarFont.family()));
    const int size = ini.ReadInteger(s, QStringLiteral("Font.SIZE"), FBarFont.pointSize());
    // QFont gives a point size of -1 when the font was set in pixels. WriteSettings stores that
    // value as it is, and the check keeps it from reaching setPointSize, which needs a size above
    // zero.
    if (size > 0)
        FBarFont.setPointSize(size);
    FBarFont.setBold(ini.ReadBool(s, QStringLiteral("Font.Style.Bold"), FBarFont.bold()));
    FBarFont.setItalic(ini.ReadBool(s, QStringLiteral("Font.Style.Italic"), FBarFont.italic()));
    FBarFont.setUnderline(ini.ReadBool(s, QStringLiteral("Font.Style.Underline"), FBarFont.underline()));
    FBarFont.setStrikeOut(ini.ReadBool(s, QStringLiteral("Font.Style.StrikeOut"), FBarFont.strikeOut()));
    const QSignalBlocker h(EditHeightImage), w(EditWidthImage);
    EditHeightImage->setValue(ini.ReadInteger(s, QStringLiteral("HeightImage"), 60));
    EditWidthImage->setValue(ini.ReadInteger(s, QStringLiteral("WidthImage"), 80));
}

// The keys must stay the same as those in ReadSettings, above all the list of check boxes, which
// both methods repeat; a box added to one list only would lose its state between sessions.
void TBarCodeForm::WriteSettings()
{
    TMemIniFile ini(SettingsFileName());
    const QString& s = BarCodeSection;
    ini.WriteInteger(s, QStringLiteral("EditType"), EditType->currentIndex());
    const QList<std::pair<QCheckBox*, const char*>> checks = {
        {AddCheckChar, "AddCheckChar"}, {CheckBearerBars, "CheckBearerBars"}, {ShowCode, "ShowCode"},
        {ShowQuardChars, "ShowQuardChars"}, {TallQuardBars, "TallQuardBars"}, {FirstNULL, "FirstNULL"},
        {CheckFormat, "CheckFormat"}, {ControlCheck, "ControlCheck"}, {CheckFormatEdit, "CheckFormatEdit"}};
    for (const auto& [check, key] : checks)
        ini.WriteBool(s, QString::fromLatin1(key), check->isChecked());
    ini.WriteBool(s, QStringLiteral("ButtonA"), ButtonA->isChecked());
    ini.WriteFloat(s, QStringLiteral("SpaceRatio"), SpaceRatio->value());
    ini.WriteFloat(s, QStringLiteral("EditWidth"), EditWidth->value());
    ini.WriteInteger(s, QStringLiteral("Top"), y());
    ini.WriteInteger(s, QStringLiteral("left"), x());
    ini.WriteBool(s, QStringLiteral("PanelTopDown"), SpButtonpANELTop->isChecked());
    ini.WriteString(s, QStringLiteral("Font.Name"), FBarFont.family());
    ini.WriteInteger(s, QStringLiteral("Font.CHARSET"), 204);
    ini.WriteInteger(s, QStringLiteral("Font.SIZE"), FBarFont.pointSize());
    ini.WriteInteger(s, QStringLiteral("Font.COLOR"), 0);
    ini.WriteBool(s, QStringLiteral("Font.Style.Bold"), FBarFont.bold());
    ini.WriteBool(s, QStringLiteral("Font.Style.Italic"), FBarFont.italic());
    ini.WriteBool(s, QStringLiteral("Font.Style.Underline"), FBarFont.underline());
    ini.WriteBool(s, QStringLiteral("Font.Style.StrikeOut"), FBarFont.strikeOut());
    ini.WriteInteger(s, QStringLiteral("HeightImage"), EditHeightImage->value());
    ini.WriteInteger(s, QStringLiteral("WidthImage"), EditWidthImage->value());
    // This runs from the destructor, where an escaping exception would end the program, so a
    // failed write becomes a hint. The folder is created first because it may not exist yet on a
    // new profile.
    try {
        QDir().mkpath(GetAppLocalDataFolder());
        ini.UpdateFile();
    } catch (const std::exception& e) {
        CreateHintE(QString::fromUtf8(e.what()), QStringLiteral(" "));
    }
}

// An option counts only while its control is enabled, so a box ticked for one symbology stays
// ticked but has no effect on another that cannot use it. For example, CheckBearerBars ticked
// under Interleaved 2 of 5 yields false under EAN-13, and applies again on return. The code comes
// from FCode and not from EditBAR, since the two may differ.
TBarCodeOptions TBarCodeForm::Options() const
{
    TBarCodeOptions o;
    o.Type = TBarCodeType(EditType->currentIndex());
    o.Code = FCode;
    o.Supplement = EditDopBar->isEnabled() ? EditDopBar->text() : QString();
    o.AddCheckChar = AddCheckChar->isEnabled() && AddCheckChar->isChecked();
    o.BearerBars = CheckBearerBars->isEnabled() && CheckBearerBars->isChecked();
    o.ShowCode = ShowCode->isChecked();
    o.GuardChars = ShowQuardChars->isEnabled() && ShowQuardChars->isChecked();
    o.TallGuardBars = TallQuardBars->isChecked();
    o.Code128A = ButtonA->isChecked();
    o.BarWidth = EditWidth->value();
    o.BarToSpaceRatio = SpaceRatio->value();
    o.Font = FBarFont;
    return o;
}

// Two paths lead to FCode. For a type with a fixed data length and with CheckFormat ticked, the
// text is cut and formatted; otherwise it is taken as typed. EditBAR shows the formatted code only
// when CheckFormatEdit is ticked, and otherwise just the cut text.
void TBarCodeForm::ApplyCode()
{
    // The setText calls below emit textChanged, which leads back here; without this check the
    // method would run again inside itself before FCode is set.
    if (FChanging)
        return;
    const auto type = TBarCodeType(EditType->currentIndex());
    if (BarCodeDataLength(type) > 0 && CheckFormat->isChecked()) {
        const QScopedValueRollback<bool> hold(FChanging, true);
        const int caret = EditBAR->cursorPosition();
        const QString text = EditBAR->text();
        // Cutting to the data length drops a check digit that was scanned or written back earlier,
        // so the formatter starts from the data alone. With a data length of 12, a 13-digit text
        // loses its last digit here.
        const QString cut = text.left(BarCodeDataLength(type));
        if (!CheckFormatEdit->isChecked() && cut != text)
            EditBAR->setText(cut);
        const QString code = FormatBarCodeText(cut, type, FirstNULL->isChecked(), ControlCheck->isChecked());
        if (CheckFormatEdit->isChecked() && code != EditBAR->text())
            EditBAR->setText(code);
        FCode = code;
        // setText moves the cursor to the end, which would disturb typing in the middle of the
        // code. The old position is restored, limited to the new length: position 13 in a text cut
        // to 12 characters becomes 12.
        EditBAR->setCursorPosition(qMin(caret, int(EditBAR->text().size())));
    } else {
        FCode = EditBAR->text();
    }
    Repaint();
}

// ApplyCode comes first and already draws once, but with the enabled states of the previous
// symbology. The states are then set, and the last Repaint is the one that counts, because
// Options() reads them.
void TBarCodeForm::ApplyType()
{
    ApplyCode();
    const auto type = TBarCodeType(EditType->currentIndex());
    using T = TBarCodeType;
    AddCheckChar->setEnabled(type == T::bcInterleaved2of5 || type == T::bcCode11 || type == T::bcCode93 ||
                             type == T::bcCode128);
    CheckBearerBars->setEnabled(type == T::bcInterleaved2of5);
    ShowQuardChars->setEnabled(type == T::bcCodabar || type == T::bcCode39);
    ButtonA->setEnabled(type == T::bcCode128);
    ButtonB->setEnabled(type == T::bcCode128);
    const bool eanUpc = BarCodeDataLength(type) > 0;
    EditDopBar->setEnabled(eanUpc);
    CheckFormat->setEnabled(eanUpc);
    // These three depend on CheckFormat as well as on the type: with it unticked ApplyCode takes
    // the text as typed and never calls the formatter they control.
    FirstNULL->setEnabled(eanUpc && CheckFormat->isChecked());
    ControlCheck->setEnabled(FirstNULL->isEnabled() && type != T::bcUPC_E);
    CheckFormatEdit->setEnabled(FirstNULL->isEnabled());
    Repaint();
}

// Renders at once rather than waiting for a paint event, so FPicture is current as soon as this
// returns. A code that cannot be drawn gives a null picture and an empty label, so no earlier
// barcode is left on view.
void TBarCodeForm::Repaint()
{
    FPicture = DrawBarCode(Options());
    Image->setPixmap(FPicture.isNull() ? QPixmap() : QPixmap::fromImage(FPicture));
}

// The sliders hold percentages of the panel. On a panel of 400 by 250 with 80 and 60, the label
// becomes 320 by 150, and CenterImage moves it to 40, 50. At least one pixel remains in each
// direction.
void TBarCodeForm::ApplySliders()
{
    Image->resize(qMax(1, qRound(PanelImage->width() * EditWidthImage->value() / 100.0)),
                  qMax(1, qRound(PanelImage->height() * EditHeightImage->value() / 100.0)));
    CenterImage();
}

void TBarCodeForm::CenterImage()
{
    Image->move((PanelImage->width() - Image->width()) / 2, (PanelImage->height() - Image->height()) / 2);
    // Setting the sliders would emit valueChanged and lead back through ApplySliders, so their
    // signals are blocked. The percentage survives the round trip: the panel is at least 200 by
    // 120, so rounding to a whole pixel shifts it by less than half a percent.
    const QSignalBlocker h(EditHeightImage), w(EditWidthImage);
    if (PanelImage->width() > 0 && PanelImage->height() > 0) {
        EditWidthImage->setValue(qRound(Image->width() * 100.0 / PanelImage->width()));
        EditHeightImage->setValue(qRound(Image->height() * 100.0 / PanelImage->height()));
    }
}

bool TBarCodeForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // The panel already has its new size when this event arrives, so the image keeps its share of
    // the panel as the window is resized. The event is only observed and still goes on to the
    // panel.
    if (Watched == PanelImage && Event->type() == QEvent::Resize)
        ApplySliders();
    return QWidget::eventFilter(Watched, Event);
}

void TBarCodeForm::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    TForm::keyPressEvent(e);
}

bool TBarCodeForm::BarCodeScanned(const QString& Code)
{
    // The redraw follows from textChanged, through ApplyCode. Scanning the text that is already in
    // the field emits no signal, and the picture simply stays.
    EditBAR->setText(Code);
    return true;
}

void TBarCodeForm::BtnClipboardClick()
{
    if (!FPicture.isNull())
        QApplication::clipboard()->setImage(FPicture);
}

bool TBarCodeForm::SavePicture(const QString& FileName) const
{
    return !FPicture.isNull() && FPicture.save(FileName, "BMP");
}

void TBarCodeForm::BtnSaveClick()
{
    QFileDialog dialog(this, QStringLiteral("Сохранить изображение штрих-кода"), QString(),
                       QStringLiteral("Изображения (*.bmp)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // A null picture ends up here just like a failed write, so the hint with the file name covers
    // both cases.
    if (!SavePicture(dialog.selectedFiles().constFirst()))
        CreateHintE(dialog.selectedFiles().constFirst(), QStringLiteral("Сохранить изображение штрих-кода"));
}

void TBarCodeForm::BtnPrintClick()
{
    const QString group = QStringLiteral("ГенераторШтрихкода");
    IRefBooksReports* reports = Registered<IRefBooksReports>();
    if (!reports) {
        CreateHintW(QStringLiteral("Отчёты в этой сборке программы недоступны: ") + group, QStringLiteral(" "));
        return;
    }
    // The picture is read when the report asks for data, not at the click, so a barcode changed in
    // between is printed in its new form. The callback holds this window's pointer, so the window
    // has to exist whenever it is called.
    TRefBookReport report;
    report.GroupName = group;
    report.QRFormClass = QString::fromLatin1(TBarCodeReport::staticMetaObject.className());
    // The print form's pictures show the barcode as the window draws it.
    report.OnNeedData = [this](QObject* Sender) {
        if (TBarCodeReport* form = TBarCodeReport::Of(Sender))
            form->SetPicture(FPicture);
    };
    reports->ExecuteReport(this, report);
}

void TBarCodeForm::BtnFontClick()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, FBarFont, this);
    // Cancelling leaves the font as it was. The font affects neither FCode nor the enabled states,
    // so Repaint is enough and ApplyType is not needed.
    if (ok) {
        FBarFont = chosen;
        Repaint();
    }
}
