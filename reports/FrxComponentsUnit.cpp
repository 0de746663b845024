/*
 * Backs two edits for report dialog pages and makes them creatable from templates by class name. A
 * registered factory builds the control, which creates its edit, hands it to the base class and,
 * for the button edit, turns the edit's signals into script events. The button edit raises its
 * click first and may then open a menu whose chosen line replaces the text. The number edit keeps
 * no separate number: its text, with prefix and suffix, is the only store, so reading parses it
 * and showing a number rewrites it.
 */
#include "reports/FrxComponentsUnit.h"

#include <QEvent>
#include <QLocale>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <cmath>

// ---- TfrxJvComboEdit ----------------------------------------------------------------------------

TfrxJvComboEdit::TfrxJvComboEdit(QWidget* Parent) : TJvComboEdit(Parent), FButton(new QToolButton(this))
{
    FButton->setText(QStringLiteral("..."));
    FButton->setCursor(Qt::ArrowCursor);
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setFixedWidth(21);
    resize(121, 21);
    connect(FButton, &QToolButton::clicked, this, [this] {
        emit ButtonClick();
        // The check comes after the signal, so a ButtonClick handler that fills AutoCompleteItems
        // gets the list opened by the same click.
        if (AlwaysShowPopup || !AutoCompleteItems.isEmpty())
            PopupDropDown();
    });
    placeButton();
}

QString TfrxJvComboEdit::ButtonHint() const { return FButton->toolTip(); }
void TfrxJvComboEdit::SetButtonHint(const QString& V) { FButton->setToolTip(V); }

void TfrxJvComboEdit::SetAlwaysEnableButton(bool V)
{
    FAlwaysEnableButton = V;
    FButton->setEnabled(isEnabled() || V);
}

bool TfrxJvComboEdit::ButtonFlat() const { return FButton->autoRaise(); }
void TfrxJvComboEdit::SetButtonFlat(bool V) { FButton->setAutoRaise(V); }
int TfrxJvComboEdit::ButtonWidth() const { return FButton->width(); }

void TfrxJvComboEdit::SetButtonWidth(int V)
{
    FButton->setFixedWidth(qBound(0, V, 1000));
    placeButton();
}

void TfrxJvComboEdit::SetDirectInput(bool V) { setReadOnly(!V); }

void TfrxJvComboEdit::SetNumbersOnly(bool V)
{
    FNumbersOnly = V;
    // setValidator does not take ownership, so the edit is made the validator's parent and frees
    // it; the star lets an empty text pass.
    setValidator(V ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this) : nullptr);
}

bool TfrxJvComboEdit::ShowButton() const { return !FButton->isHidden(); }

void TfrxJvComboEdit::SetShowButton(bool V)
{
    FButton->setVisible(V);
    placeButton();
}

int TfrxJvComboEdit::AlignMent() const
{
    return alignment() & Qt::AlignRight ? 1 : alignment() & Qt::AlignHCenter ? 2 : 0;
}

void TfrxJvComboEdit::SetAlignMent(int V)
{
    setAlignment(V == 1 ? Qt::AlignRight : V == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
}

void TfrxJvComboEdit::PopupDropDown()
{
    QMenu menu(this);
    for (const QString& item : AutoCompleteItems.split(u'\n', Qt::SkipEmptyParts))
        menu.addAction(item.trimmed());
    // The menu is already built here, so items changed by a PopupShown handler appear at the next
    // opening. The signal has to come before exec, which blocks until the menu closes.
    emit PopupShown();
    QAction* chosen = menu.isEmpty() ? nullptr : menu.exec(mapToGlobal(rect().bottomLeft()));
    if (chosen) {
        // The text is replaced before the signals so that their handlers read the new value; a
        // dismissed menu returns null and skips all three steps.
        setText(chosen->text());
        emit PopupChange();
        emit PopupValueAccepted();
    }
    emit PopupHidden();
}

void TfrxJvComboEdit::resizeEvent(QResizeEvent* e)
{
    TJvComboEdit::resizeEvent(e);
    placeButton();
}

void TfrxJvComboEdit::changeEvent(QEvent* e)
{
    TJvComboEdit::changeEvent(e);
    // A child disabled by its own setEnabled(false) stays off when its parent is enabled again, so
    // the button's state is set anew at each change.
    if (e->type() == QEvent::EnabledChange)
        FButton->setEnabled(isEnabled() || FAlwaysEnableButton);
}

void TfrxJvComboEdit::placeButton()
{
    const int w = FButton->isHidden() ? 0 : FButton->width();
    // With the edit 121 wide and the button 21, the button sits at x 100 and the text stops 21
    // pixels short of the right edge.
    FButton->setGeometry(width() - w, 0, w, height());
    setTextMargins(0, 0, w, 0);
}

// ---- TfrxJvValidateEdit -------------------------------------------------------------------------

TfrxJvValidateEdit::TfrxJvValidateEdit(QWidget* Parent) : TJvValidateEdit(Parent)
{
    resize(121, 21);
    SetCheckChars(FCheckChars);
    setAlignment(Qt::AlignRight);
}

void TfrxJvValidateEdit::SetCheckChars(const QString& V)
{
    FCheckChars = V;
    // Prefix and suffix join the allowed set because they are part of the edited text. Escaping
    // keeps characters such as ] or ^ literal inside the class, and the leading minus is literal
    // by position. CheckChars "012" with prefix "$" and decimals gives [-012\$.,]*, which tests
    // the characters but not their order.
    QString allowed = QRegularExpression::escape(V + FPrefix + FSuffix);
    if (DecimalPlaces > 0)
        allowed += QStringLiteral(".,");
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-") + allowed + QStringLiteral("]*")),
                                                 this));
}

void TfrxJvValidateEdit::SetDisplayPrefix(const QString& V)
{
    // Read while the old prefix is still known: going from "$" to "#", "$5" yields "5" and becomes
    // "#5". A later read would leave the "$" in.
    const QString t = EditText();
    FPrefix = V;
    SetCheckChars(FCheckChars);
    SetEditText(t);
}

void TfrxJvValidateEdit::SetDisplaySuffix(const QString& V)
{
    const QString t = EditText();
    FSuffix = V;
    SetCheckChars(FCheckChars);
    SetEditText(t);
}

QString TfrxJvValidateEdit::EditText() const
{
    QString t = text();
    if (!FPrefix.isEmpty() && t.startsWith(FPrefix))
        t.remove(0, FPrefix.size());
    if (!FSuffix.isEmpty() && t.endsWith(FSuffix))
        t.chop(FSuffix.size());
    return t.trimmed();
}

void TfrxJvValidateEdit::SetEditText(const QString& V)
{
    setText(V.isEmpty() && FPrefix.isEmpty() && FSuffix.isEmpty() ? QString() : FPrefix + V + FSuffix);
}

void TfrxJvValidateEdit::SetTrimDecimals(bool V)
{
    FTrimDecimals = V;
}

double TfrxJvValidateEdit::limited(double V) const
{
    if (HasMaxValue && V > MaxValue)
        V = MaxValue;
    if (HasMinValue && V < MinValue)
        V = MinValue;
    return V;
}

QVariant TfrxJvValidateEdit::Value() const
{
    QString t = EditText();
    if (t.isEmpty())
        return AllowEmpty ? QVariant::fromValue(nullptr) : QVariant(limited(0));
    // A decimal comma is accepted, but "1,234.5" turns into "1.234.5", fails to parse and counts
    // as 0, which is then moved into the limits.
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return limited(ok && std::isfinite(v) ? v : 0);
}

void TfrxJvValidateEdit::SetValue(const QVariant& V)
{
    if ((!V.isValid() || V.isNull()) && AllowEmpty) {
        SetEditText(QString());
        return;
    }
    QString t = V.toString();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    showValue(ok && std::isfinite(v) ? v : 0);
}

void TfrxJvValidateEdit::SetZeroEmpty(bool V)
{
    FZeroEmpty = V;
    if (!EditText().isEmpty())
        showValue(Value().toDouble());
}

int TfrxJvValidateEdit::AlignmentValue() const
{
    return alignment() & Qt::AlignRight ? 1 : alignment() & Qt::AlignHCenter ? 2 : 0;
}

void TfrxJvValidateEdit::SetAlignmentValue(int V)
{
    setAlignment(V == 1 ? Qt::AlignRight : V == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
}

void TfrxJvValidateEdit::focusOutEvent(QFocusEvent* e)
{
    TJvValidateEdit::focusOutEvent(e);
    if (!EditText().isEmpty())
        showValue(Value().toDouble());
}

void TfrxJvValidateEdit::showValue(double V)
{
    V = limited(V);
    if (FZeroEmpty && V == 0) {
        SetEditText(QString());
        return;
    }
    QString t = QString::number(V, 'f', qBound(0, DecimalPlaces, 15));
    // Without the test for a point, "100" at no decimals would be cut to "1". "2.50" becomes
    // "2.5"; "3.00" loses its zeros and then the point.
    if (FTrimDecimals && t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    SetEditText(t);
}

// ---- the controls -------------------------------------------------------------------------------

TfrxJvComboEditControl::TfrxJvComboEditControl(QObject* AOwner)
    : TfrxCustomEditControl(AOwner), FjvComboEdit(new TfrxJvComboEdit)
{
    SetControl(FjvComboEdit);
    SetEdit(FjvComboEdit);
    connect(FjvComboEdit, &TfrxJvComboEdit::ButtonClick, this, [this] { DoEvent(FOnButtonClick); });
    connect(FjvComboEdit, &TfrxJvComboEdit::PopupChange, this, [this] { DoEvent(FOnPopupChange); });
    connect(FjvComboEdit, &TfrxJvComboEdit::PopupHidden, this, [this] { DoEvent(FOnPopupHidden); });
    connect(FjvComboEdit, &TfrxJvComboEdit::PopupShown, this, [this] { DoEvent(FOnPopupShown); });
    connect(FjvComboEdit, &TfrxJvComboEdit::PopupValueAccepted, this, [this] { DoEvent(FOnPopupValueAccepted); });
}

TfrxJvValidateEditControl::TfrxJvValidateEditControl(QObject* AOwner)
    : TfrxCustomEditControl(AOwner), FjvValidateEdit(new TfrxJvValidateEdit)
{
    SetControl(FjvValidateEdit);
    SetEdit(FjvValidateEdit);
}

namespace {

// Both controls are known to templates while the program runs.
struct TFrxComponentsListed
{
    // Runs during static initialisation, before main, so RegisterObject must already work at that
    // point; the destructor removes the same two names at exit.
    TFrxComponentsListed()
    {
        frxObjects::RegisterObject(QStringLiteral("TfrxJvComboEditControl"),
                                   [](QObject* o) { return new TfrxJvComboEditControl(o); });
        frxObjects::RegisterObject(QStringLiteral("TfrxJvValidateEditControl"),
                                   [](QObject* o) { return new TfrxJvValidateEditControl(o); });
    }
    ~TFrxComponentsListed()
    {
        frxObjects::UnregisterObject(QStringLiteral("TfrxJvComboEditControl"));
        frxObjects::UnregisterObject(QStringLiteral("TfrxJvValidateEditControl"));
    }
} frxComponentsListed;

} // namespace
