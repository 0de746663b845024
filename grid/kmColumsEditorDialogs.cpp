/*
 * Supplies the pickers of the columns editor: a drop-down colour box, a font dialog, a colour
 * dialog and a field chooser. One table, StandardColors(), feeds both colour lists; their entries
 * keep the colour as an int in the item data, and a selection is found by that value and not by
 * its caption. A colour that is missing from a list is added when it gets selected, so an
 * arbitrary colour can be shown. The dialogs change nothing outside themselves: the caller fills
 * the controls first, runs the dialog and reads the choice afterwards, as ExecuteColorDialog()
 * does.
 */
#include "grid/kmColumsEditorDialogs.h"

#include "gui/Forms.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// clNone and clDefault are special values and not colours to paint, so they are handled before the
// conversion to QColor. Both give a white box with a grey frame, and the diagonal line marks
// clNone.
QIcon Swatch(TColor Color)
{
    QPixmap pm(16, 12);
    if (Color == clNone || Color == clDefault) {
        pm.fill(Qt::white);
        QPainter p(&pm);
        p.setPen(Qt::gray);
        // Qt draws an outline one pixel wider and higher than the given size, so 15 by 11 lands
        // exactly on the edge of the 16 by 12 pixmap.
        p.drawRect(0, 0, 15, 11);
        if (Color == clNone)
            p.drawLine(0, 11, 15, 0);
    } else {
        pm.fill(TColorToQColor(Color));
        // The painter ends with this block, before the pixmap is turned into an icon.
        QPainter p(&pm);
        p.setPen(Qt::black);
        p.drawRect(0, 0, 15, 11);
    }
    return QIcon(pm);
}

// Gives a caption to a colour that SetSelected() has to add: the name from the table if there is
// one, then a numbered system colour, then the hexadecimal value.
QString ColorName(TColor Color)
{
    for (const TNamedColor& c : StandardColors())
        if (c.Color == Color)
            return QString::fromUtf8(c.Name);
    if (Color & clSystemColor)
        return QStringLiteral("Системный цвет %1").arg(Color & 0xFF);
    // Padded to six digits, so 0x12AB becomes "$0012AB". Red is in the lowest byte, as the table
    // shows with 0x0000FF for red, so this example has blue 00, green 12 and red AB.
    return QStringLiteral("$%1").arg(quint32(Color) & 0xFFFFFF, 6, 16, QChar(u'0')).toUpper();
}

} // namespace

const QList<TNamedColor>& StandardColors()
{
    // Built once, on the first call, so the returned reference stays valid for later callers. The
    // order here is the order in both colour lists. The names are UTF-8 bytes, which is why users
    // convert them with fromUtf8().
    static const QList<TNamedColor> colors = {
        {0x000000, "Черный"}, {0x000080, "Темно-красный"}, {0x008000, "Зеленый"}, {0x008080, "Оливковый"},
        {0x800000, "Темно-синий"}, {0x800080, "Пурпурный"}, {0x808000, "Сине-зеленый"}, {0x808080, "Серый"},
        {0xC0C0C0, "Серебристый"}, {0x0000FF, "Красный"}, {0x00FF00, "Ярко-зеленый"}, {0x00FFFF, "Желтый"},
        {0xFF0000, "Синий"}, {0xFF00FF, "Фуксия"}, {0xFFFF00, "Голубой"}, {0xFFFFFF, "Белый"},
        {0xC0DCC0, "Светло-зеленый"}, {0xF0CAA6, "Небесный"}, {0xF0FBFF, "Кремовый"}, {0xA4A0A0, "Средне-серый"},
        {clWindow, "Окно"}, {clWindowText, "Текст окна"}, {clBtnFace, "Поверхность кнопки"},
        {clBtnShadow, "Тень кнопки"}, {clHighlight, "Выделение"}, {clHighlightText, "Текст выделения"},
        {clGrayText, "Недоступный текст"},
    };
    return colors;
}

// ---- TkmColorBox ------------------------------------------------------------------------------------

TkmColorBox::TkmColorBox(QWidget* Parent, bool IncludeDefault, bool IncludeNone)
    : QComboBox(Parent)
{
    // The special entries go in first, so index 0 is "default" if it was asked for, otherwise
    // "none", otherwise black.
    if (IncludeDefault)
        addColor(clDefault, QStringLiteral("По умолчанию"));
    if (IncludeNone)
        addColor(clNone, QStringLiteral("Нет"));
    for (const TNamedColor& c : StandardColors())
        addColor(c.Color, QString::fromUtf8(c.Name));
    // The invalid QVariant is what marks this entry as the one that opens the dialog; the other
    // entries hold an int.
    addItem(QStringLiteral("Другой..."), QVariant());
    // activated comes from a choice made by the user and not from setCurrentIndex(), so
    // SetSelected() neither opens the dialog nor emits colorSelected.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (!itemData(index).isValid()) {
            const QColor chosen = QColorDialog::getColor(TColorToQColor(ColorToRGB(Selected())), this);
            // A cancelled dialog returns an invalid colour. The box then goes to its first entry,
            // because left on "Другой..." it would report clNone.
            if (chosen.isValid())
                SetSelected(QColorToTColor(chosen));
            else
                setCurrentIndex(0);
        }
        // Emitted once the index has settled, so a listener can read Selected(). It is also sent
        // after a cancelled dialog.
        emit colorSelected();
    });
}

void TkmColorBox::addColor(TColor Color, const QString& Name)
{
    // Keeps "Другой..." at the end: with 5 entries of which the last has no colour, the new one
    // goes in at index 4. While the constructor is still adding colours there is no such entry,
    // and the new one is appended.
    const int at = count() > 0 && !itemData(count() - 1).isValid() ? count() - 1 : count();
    insertItem(at, Swatch(Color), Name, QVariant(int(Color)));
}

int TkmColorBox::indexOfColor(TColor Color) const
{
    // The validity test matters because an invalid QVariant converts to 0, which is also the value
    // of black.
    for (int i = 0; i < count(); ++i)
        if (itemData(i).isValid() && itemData(i).toInt() == Color)
            return i;
    return -1;
}

TColor TkmColorBox::Selected() const
{
    // With no current entry, or with "Другой..." current, the data is invalid and the result is
    // clNone.
    const QVariant v = currentData();
    return v.isValid() ? TColor(v.toInt()) : clNone;
}

void TkmColorBox::SetSelected(TColor Color)
{
    int i = indexOfColor(Color);
    // An unknown colour is added once and found by value the next time, so repeated calls make no
    // duplicates. The second search is needed because addColor() doesn't return the position.
    if (i < 0) {
        addColor(Color, ColorName(Color));
        i = indexOfColor(Color);
    }
    setCurrentIndex(i);
}

// Changes just what Color() answers for "default"; the selection stays as it is.
void TkmColorBox::SetDefaultColorColor(TColor Color)
{
    m_defaultColor = Color;
}

TColor TkmColorBox::Color(bool NoneAsDefault) const
{
    const TColor c = Selected();
    // With m_defaultColor at its initial clBlack, "default" gives black. "None" gives black only
    // if NoneAsDefault is true, otherwise clNone.
    if (c == clDefault || (NoneAsDefault && c == clNone))
        return m_defaultColor;
    return c;
}

// ---- TkmFontDialogForm -------------------------------------------------------------------------------

TkmFontDialogForm::TkmFontDialogForm(QWidget* Parent)
    : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Редактор шрифта:"));
    EditName = new QFontComboBox(this);
    EditSize = new QSpinBox(this);
    // The spin box clamps to this range, so a font of size 0 is shown as 1 and GetSelectedFont()
    // returns 1.
    EditSize->setRange(1, 200);
    // Offers neither "default" nor "none", so the choices on offer are actual colours.
    EditColor = new TkmColorBox(this, false, false);
    CBBold = new QCheckBox(QStringLiteral("Жирный"), this);
    CBItalic = new QCheckBox(QStringLiteral("С наклоном"), this);
    CBUnderline = new QCheckBox(QStringLiteral("Подчеркнутый"), this);
    CBStrikeOut = new QCheckBox(QStringLiteral("Зачеркнутый"), this);
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnStdDialog = new QPushButton(QStringLiteral("Стд. диалог"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Шрифт:"), EditName);
    form->addRow(QStringLiteral("Размер:"), EditSize);
    form->addRow(QStringLiteral("Цвет:"), EditColor);
    auto* styles = new QHBoxLayout;
    for (QCheckBox* cb : {CBBold, CBItalic, CBUnderline, CBStrikeOut})
        styles->addWidget(cb);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnStdDialog);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(styles);
    layout->addLayout(buttons);
    BtnOk->setDefault(true);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnStdDialog, &QPushButton::clicked, this, &TkmFontDialogForm::StdDialogClick);
}

void TkmFontDialogForm::SetSelectedFont(const TGridFont* aFont)
{
    if (!aFont)
        return;
    EditName->setCurrentFont(aFont->ToQFont());
    EditSize->setValue(aFont->Size);
    EditColor->SetSelected(aFont->Color);
    CBBold->setChecked(aFont->Bold);
    CBItalic->setChecked(aFont->Italic);
    CBUnderline->setChecked(aFont->Underline);
    CBStrikeOut->setChecked(aFont->StrikeOut);
    // The character set has no control of its own. It is kept here so that GetSelectedFont() can
    // hand it back unchanged.
    m_charset = aFont->Charset;
}

void TkmFontDialogForm::GetSelectedFont(TGridFont* aFont) const
{
    if (!aFont)
        return;
    aFont->Name = EditName->currentFont().family();
    aFont->Size = EditSize->value();
    aFont->Color = EditColor->Selected();
    aFont->Bold = CBBold->isChecked();
    aFont->Italic = CBItalic->isChecked();
    aFont->Underline = CBUnderline->isChecked();
    aFont->StrikeOut = CBStrikeOut->isChecked();
    aFont->Charset = m_charset;
}

// Passes the current settings through Qt's own font dialog and shows the result here. Nothing
// reaches the caller until it calls GetSelectedFont().
void TkmFontDialogForm::StdDialogClick()
{
    TGridFont f;
    GetSelectedFont(&f);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, f.ToQFont(), this);
    if (!ok)
        return;
    // A QFont holds no colour, so the colour chosen here is carried over from f.
    const TGridFont back = TGridFont::FromQFont(chosen, f.Color);
    SetSelectedFont(&back);
}

// ---- TkmColorDialogForm ------------------------------------------------------------------------------

TkmColorDialogForm::TkmColorDialogForm(QWidget* Parent)
    : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Редактор цвета:"));
    ColorList = new QListWidget(this);
    for (const TNamedColor& c : StandardColors())
        addColor(c.Color, QString::fromUtf8(c.Name));
    addColor(clNone, QStringLiteral("Нет"));
    addColor(clDefault, QStringLiteral("По умолчанию"));
    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnEdit = new QPushButton(QStringLiteral("Редактировать"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnEdit);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ColorList);
    layout->addLayout(buttons);
    BtnOk->setDefault(true);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnEdit, &QPushButton::clicked, this, &TkmColorDialogForm::EditClick);
    connect(ColorList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// An item created with the list as parent appends itself and belongs to the list, so the new row
// is the last one, count() - 1.
int TkmColorDialogForm::addColor(TColor Color, const QString& Name)
{
    auto* item = new QListWidgetItem(Swatch(Color), Name, ColorList);
    item->setData(Qt::UserRole, int(Color));
    return ColorList->count() - 1;
}

TColor TkmColorDialogForm::Selected() const
{
    const QListWidgetItem* item = ColorList->currentItem();
    return item ? TColor(item->data(Qt::UserRole).toInt()) : clNone;
}

void TkmColorDialogForm::SetSelected(TColor Color)
{
    for (int i = 0; i < ColorList->count(); ++i)
        if (ColorList->item(i)->data(Qt::UserRole).toInt() == Color) {
            ColorList->setCurrentRow(i);
            return;
        }
    // The colour isn't in the list yet, so it is added under a made-up caption and its new row is
    // selected.
    ColorList->setCurrentRow(addColor(Color, ColorName(Color)));
}

void TkmColorDialogForm::EditClick()
{
    const QColor chosen = QColorDialog::getColor(TColorToQColor(ColorToRGB(Selected())), this);
    // A cancelled dialog leaves the current row as it was.
    if (chosen.isValid())
        SetSelected(QColorToTColor(chosen));
}

bool ExecuteColorDialog(TColor& Color)
{
    TkmColorDialogForm form;
    form.SetSelected(Color);
    ApplicationProcessMessages();
    // On anything but acceptance Color keeps the caller's value.
    if (ShowModal(&form) != QDialog::Accepted)
        return false;
    Color = form.Selected();
    return true;
}

// ---- TNewFieldForm -------------------------------------------------------------------------------------

TNewFieldForm::TNewFieldForm(QWidget* Parent)
    : QDialog(Parent)
{
    Label1 = new QLabel(this);
    ComboBox1 = new QComboBox(this);
    BtnOk = new QPushButton(this);
    BtnCancel = new QPushButton(this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ComboBox1);
    layout->addLayout(buttons);
    BtnOk->setDefault(true);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Must come after the controls are created, since it sets their texts.
    FormCreate();
}

void TNewFieldForm::FormCreate()
{
    setWindowTitle(QStringLiteral("Новая колонка"));
    Label1->setText(QStringLiteral("Укажите поле:"));
    BtnOk->setText(QStringLiteral("Да"));
    BtnCancel->setText(QStringLiteral("Отменить"));
}

void TNewFieldForm::SetFieldNames(const QStringList& Names)
{
    ComboBox1->clear();
    ComboBox1->addItems(Names);
    // Adding items to an empty combo box selects the first one. Without this reset FieldName()
    // would report that field although the user had chosen nothing.
    ComboBox1->setCurrentIndex(-1);
}

QString TNewFieldForm::FieldName() const
{
    return ComboBox1->currentIndex() >= 0 ? ComboBox1->currentText() : QString();
}
