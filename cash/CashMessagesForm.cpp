/*
 * Builds the message window, fills it with one label per message and keeps the font chosen for
 * them. The constructor lays out an empty panel above the buttons, ties the buttons to result
 * codes according to the mode and loads the font; SetMessages then adds the labels and styles
 * them. MessageFont is the one source of their look: the font dialog edits it, ApplyFont copies it
 * to the labels and the destructor writes it back to the settings.
 */
#include "cash/CashMessagesForm.h"

#include "grid/kmColumsEditorDialogs.h"
#include "gui/kmGraphicsDraw.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace cashMessagesForm {
namespace {

// Used by the constructor's reads and the destructor's writes alike; under another name the fonts
// already stored would not be found.
const QString section = QStringLiteral("TGetCashMessagesForm");

} // namespace
} // namespace cashMessagesForm

TGetCashMessagesForm::TGetCashMessagesForm(bool NeedModalResult, QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Обратите внимание:"));
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    // The panel takes its place in the layout before the button row, so labels added later still
    // appear above the buttons.
    FPanel = new QVBoxLayout;
    FPanel->setSpacing(10);
    layout->addLayout(FPanel);
    auto* buttons = new QHBoxLayout;
    ButtonOk = new QPushButton(this);
    ButtonCancel = new QPushButton(this);
    ButtonFont = new QPushButton(QStringLiteral("Шрифт"), this);
    buttons->addWidget(ButtonFont);
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addSpacing(10);
    buttons->addWidget(ButtonCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    auto* actionF3 = new QAction(this);
    actionF3->setShortcut(Qt::Key_F3);
    // The action sits in no menu or toolbar, so it has to be added to the window for its shortcut
    // to work. F3 ends with 12 in both modes, even where ButtonOk itself gives 1.
    addAction(actionF3);
    connect(actionF3, &QAction::triggered, this, [this] { done(12); });
    connect(ButtonFont, &QPushButton::clicked, this, &TGetCashMessagesForm::ButtonFontClick);
    // The two buttons swap roles with the mode. While a check is being closed, Enter presses
    // ButtonOk and gives 1; otherwise Enter presses ButtonCancel and gives 2, and closing the
    // check takes ButtonOk or F3.
    if (NeedModalResult) {
        ButtonOk->setText(QStringLiteral("Продолжить сохранение чека\n(ENTER) или (F3)"));
        ButtonCancel->setText(QStringLiteral("Остановиться и добрать товары\n(ESC)"));
        ButtonOk->setDefault(true);
        connect(ButtonOk, &QPushButton::clicked, this, [this] { done(1); });
        connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(2); });
    } else {
        ButtonOk->setText(QStringLiteral("Пробить чек\n(F3)"));
        ButtonCancel->setText(QStringLiteral("Продолжить\n(ENTER) или (ESC)"));
        // Buttons in a QDialog are auto-default, so a focused one would take Enter. With that
        // turned off, Enter goes to ButtonCancel even when ButtonOk has the focus.
        ButtonOk->setAutoDefault(false);
        ButtonCancel->setDefault(true);
        ButtonCancel->setFocus();
        connect(ButtonOk, &QPushButton::clicked, this, [this] { done(12); });
        connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(2); });
    }
    TAppIniFile& ini = AppIniFile();
    MessageFont.Name = ini.ReadString(cashMessagesForm::section, QStringLiteral("FontName"), QStringLiteral("Tahoma"));
    MessageFont.Size = ini.ReadInteger(cashMessagesForm::section, QStringLiteral("FontSize"), 12);
    // The colour travels as a 64-bit number here and in the destructor; the two calls have to
    // change together.
    MessageFont.Color =
        TColor(ini.ReadInt64(cashMessagesForm::section, QStringLiteral("FontColor"), qint64(clWindowText)));
    MessageFont.Bold = ini.ReadBool(cashMessagesForm::section, QStringLiteral("FontStyleBold"), false);
    MessageFont.Underline = ini.ReadBool(cashMessagesForm::section, QStringLiteral("FontStyleUnderline"), false);
    MessageFont.Italic = ini.ReadBool(cashMessagesForm::section, QStringLiteral("FontStyleItalic"), false);
    MessageFont.StrikeOut = ini.ReadBool(cashMessagesForm::section, QStringLiteral("FontStyleStrikeOut"), false);
}

// Runs however the window was closed and whether or not the font was changed, so the constructor's
// default values also end up in the settings.
TGetCashMessagesForm::~TGetCashMessagesForm()
{
    TAppIniFile& ini = AppIniFile();
    ini.WriteString(cashMessagesForm::section, QStringLiteral("FontName"), MessageFont.Name);
    ini.WriteInteger(cashMessagesForm::section, QStringLiteral("FontSize"), MessageFont.Size);
    ini.WriteInt64(cashMessagesForm::section, QStringLiteral("FontColor"), qint64(MessageFont.Color));
    ini.WriteBool(cashMessagesForm::section, QStringLiteral("FontStyleBold"), MessageFont.Bold);
    ini.WriteBool(cashMessagesForm::section, QStringLiteral("FontStyleUnderline"), MessageFont.Underline);
    ini.WriteBool(cashMessagesForm::section, QStringLiteral("FontStyleItalic"), MessageFont.Italic);
    ini.WriteBool(cashMessagesForm::section, QStringLiteral("FontStyleStrikeOut"), MessageFont.StrikeOut);
}

// Labels are appended, not replaced: a second call would put its messages below the earlier ones.
// The window owns the labels as their parent, and FLabels only refers to them.
void TGetCashMessagesForm::SetMessages(const QList<TCashMessageLine>& Lines)
{
    for (const TCashMessageLine& line : Lines) {
        auto* label = new QLabel(line.MsgText, this);
        label->setWordWrap(true);
        FPanel->addWidget(label);
        FLabels << label;
    }
    ApplyFont();
}

void TGetCashMessagesForm::ApplyFont()
{
    const QFont font = MessageFont.ToQFont();
    for (QLabel* label : std::as_const(FLabels)) {
        label->setFont(font);
        // A QFont carries no colour, so it is set through the palette, starting from the label's
        // own so that its other roles stay as they are.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, TColorToQColor(MessageFont.Color));
        label->setPalette(palette);
    }
    // Another font changes the height of wrapped text, so the window is fitted again after all
    // labels have it.
    adjustSize();
}

void TGetCashMessagesForm::ButtonFontClick()
{
    TkmFontDialogForm dialog(this);
    dialog.SetSelectedFont(&MessageFont);
    // A cancelled dialog leaves MessageFont as it was, and the labels need no restyling.
    if (dialog.exec() != QDialog::Accepted)
        return;
    dialog.GetSelectedFont(&MessageFont);
    ApplyFont();
}
