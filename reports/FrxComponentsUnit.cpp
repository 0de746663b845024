#include "reports/FrxComponentsUnit.h"

#include <QEvent>
#include <QLocale>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolButton>
#include <cmath>

// ---- TJvComboEdit -------------------------------------------------------------------------------

TJvComboEdit::TJvComboEdit(QWidget* Parent) : QLineEdit(Parent), FButton(new QToolButton(this))
{
    FButton->setText(QStringLiteral("..."));
    FButton->setCursor(Qt::ArrowCursor);
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setFixedWidth(21);
    resize(121, 21);
    connect(FButton, &QToolButton::clicked, this, [this] {
        emit ButtonClick();
        if (AlwaysShowPopup || !AutoCompleteItems.isEmpty())
            PopupDropDown();
    });
    placeButton();
}

QString TJvComboEdit::ButtonHint() const { return FButton->toolTip(); }
void TJvComboEdit::SetButtonHint(const QString& V) { FButton->setToolTip(V); }

void TJvComboEdit::SetAlwaysEnableButton(bool V)
{
    FAlwaysEnableButton = V;
    FButton->setEnabled(isEnabled() || V);
}

bool TJvComboEdit::ButtonFlat() const { return FButton->autoRaise(); }
void TJvComboEdit::SetButtonFlat(bool V) { FButton->setAutoRaise(V); }
int TJvComboEdit::ButtonWidth() const { return FButton->width(); }

void TJvComboEdit::SetButtonWidth(int V)
{
    FButton->setFixedWidth(qBound(0, V, 1000));
    placeButton();
}

void TJvComboEdit::SetDirectInput(bool V) { setReadOnly(!V); }

void TJvComboEdit::SetNumbersOnly(bool V)
{
    FNumbersOnly = V;
    setValidator(V ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this) : nullptr);
}

bool TJvComboEdit::ShowButton() const { return !FButton->isHidden(); }

void TJvComboEdit::SetShowButton(bool V)
{
    FButton->setVisible(V);
    placeButton();
}

int TJvComboEdit::AlignMent() const
{
    return alignment() & Qt::AlignRight ? 1 : alignment() & Qt::AlignHCenter ? 2 : 0;
}

void TJvComboEdit::SetAlignMent(int V)
{
    setAlignment(V == 1 ? Qt::AlignRight : V == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
}

void TJvComboEdit::PopupDropDown()
{
    QMenu menu(this);
    for (const QString& item : AutoCompleteItems.split(u'\n', Qt::SkipEmptyParts))
        menu.addAction(item.trimmed());
    emit PopupShown();
    QAction* chosen = menu.isEmpty() ? nullptr : menu.exec(mapToGlobal(rect().bottomLeft()));
    if (chosen) {
        setText(chosen->text());
        emit PopupChange();
        emit PopupValueAccepted();
    }
    emit PopupHidden();
}

void TJvComboEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    placeButton();
}

void TJvComboEdit::changeEvent(QEvent* e)
{
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::EnabledChange)
        FButton->setEnabled(isEnabled() || FAlwaysEnableButton);
}

void TJvComboEdit::placeButton()
{
    const int w = FButton->isHidden() ? 0 : FButton->width();
    FButton->setGeometry(width() - w, 0, w, height());
    setTextMargins(0, 0, w, 0);
}

// ---- TJvValidateEdit ----------------------------------------------------------------------------

TJvValidateEdit::TJvValidateEdit(QWidget* Parent) : QLineEdit(Parent)
{
    resize(121, 21);
    SetCheckChars(FCheckChars);
    setAlignment(Qt::AlignRight);
}

void TJvValidateEdit::SetCheckChars(const QString& V)
{
    FCheckChars = V;
    QString allowed = QRegularExpression::escape(V + FPrefix + FSuffix);
    if (FDecimalPlaces > 0)
        allowed += QStringLiteral(".,");
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-") + allowed + QStringLiteral("]*")),
                                                 this));
}

void TJvValidateEdit::SetDecimalPlaces(uint V)
{
    FDecimalPlaces = qMin(V, 15u);
    SetCheckChars(FCheckChars);
}

void TJvValidateEdit::SetDisplayPrefix(const QString& V)
{
    const QString t = EditText();
    FPrefix = V;
    SetCheckChars(FCheckChars);
    SetEditText(t);
}

void TJvValidateEdit::SetDisplaySuffix(const QString& V)
{
    const QString t = EditText();
    FSuffix = V;
    SetCheckChars(FCheckChars);
    SetEditText(t);
}

QString TJvValidateEdit::EditText() const
{
    QString t = text();
    if (!FPrefix.isEmpty() && t.startsWith(FPrefix))
        t.remove(0, FPrefix.size());
    if (!FSuffix.isEmpty() && t.endsWith(FSuffix))
        t.chop(FSuffix.size());
    return t.trimmed();
}

void TJvValidateEdit::SetEditText(const QString& V)
{
    setText(V.isEmpty() && FPrefix.isEmpty() && FSuffix.isEmpty() ? QString() : FPrefix + V + FSuffix);
}

void TJvValidateEdit::SetHasMaxValue(bool V)
{
    FHasMax = V;
    if (!EditText().isEmpty())
        showValue(Value().toDouble());
}

void TJvValidateEdit::SetHasMinValue(bool V)
{
    FHasMin = V;
    if (!EditText().isEmpty())
        showValue(Value().toDouble());
}

void TJvValidateEdit::SetMaxValue(double V)
{
    FMax = V;
    if (FHasMax && !EditText().isEmpty())
        showValue(Value().toDouble());
}

void TJvValidateEdit::SetMinValue(double V)
{
    FMin = V;
    if (FHasMin && !EditText().isEmpty())
        showValue(Value().toDouble());
}

void TJvValidateEdit::SetTrimDecimals(bool V)
{
    FTrimDecimals = V;
}

double TJvValidateEdit::limited(double V) const
{
    if (FHasMax && V > FMax)
        V = FMax;
    if (FHasMin && V < FMin)
        V = FMin;
    return V;
}

QVariant TJvValidateEdit::Value() const
{
    QString t = EditText();
    if (t.isEmpty())
        return AllowEmpty ? QVariant::fromValue(nullptr) : QVariant(limited(0));
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return limited(ok && std::isfinite(v) ? v : 0);
}

void TJvValidateEdit::SetValue(const QVariant& V)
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

void TJvValidateEdit::SetZeroEmpty(bool V)
{
    FZeroEmpty = V;
    if (!EditText().isEmpty())
        showValue(Value().toDouble());
}

int TJvValidateEdit::AlignmentValue() const
{
    return alignment() & Qt::AlignRight ? 1 : alignment() & Qt::AlignHCenter ? 2 : 0;
}

void TJvValidateEdit::SetAlignmentValue(int V)
{
    setAlignment(V == 1 ? Qt::AlignRight : V == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
}

void TJvValidateEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (!EditText().isEmpty())
        showValue(Value().toDouble());
}

void TJvValidateEdit::showValue(double V)
{
    V = limited(V);
    if (FZeroEmpty && V == 0) {
        SetEditText(QString());
        return;
    }
    QString t = QString::number(V, 'f', int(FDecimalPlaces));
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
    : TfrxCustomEditControl(AOwner), FjvComboEdit(new TJvComboEdit)
{
    SetControl(FjvComboEdit);
    SetEdit(FjvComboEdit);
    connect(FjvComboEdit, &TJvComboEdit::ButtonClick, this, [this] { DoEvent(FOnButtonClick); });
    connect(FjvComboEdit, &TJvComboEdit::PopupChange, this, [this] { DoEvent(FOnPopupChange); });
    connect(FjvComboEdit, &TJvComboEdit::PopupHidden, this, [this] { DoEvent(FOnPopupHidden); });
    connect(FjvComboEdit, &TJvComboEdit::PopupShown, this, [this] { DoEvent(FOnPopupShown); });
    connect(FjvComboEdit, &TJvComboEdit::PopupValueAccepted, this, [this] { DoEvent(FOnPopupValueAccepted); });
}

TfrxJvValidateEditControl::TfrxJvValidateEditControl(QObject* AOwner)
    : TfrxCustomEditControl(AOwner), FjvValidateEdit(new TJvValidateEdit)
{
    SetControl(FjvValidateEdit);
    SetEdit(FjvValidateEdit);
}

namespace {

// Both controls are known to templates while the program runs.
struct TFrxComponentsListed
{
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
