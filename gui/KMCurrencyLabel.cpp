/*
 * Keeps a number and shows it as the label's text, rebuilt by GetCaption whenever the value, the
 * format or the label's own enabled state changes. Values pass through SetValue, which also resets
 * the accumulator CashValue, so single additions and flushed sums share one path. The free
 * functions at the end apply SetValue or FlushCashValue to all currency labels of a form or of one
 * parent widget.
 */
#include "gui/KMCurrencyLabel.h"

#include "core/SysUtils.h"
#include "gui/kmControls.h"

#include <QEvent>

TKMCurrencyLabel::TKMCurrencyLabel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(GetCaption());
}

QString TKMCurrencyLabel::GetCaption() const
{
    // Only the text is hidden: FValue stays and appears again once the label is enabled.
    if (!Enabled())
        return QStringLiteral("-") + FormatSettings.DecimalSeparator + QStringLiteral("--");
    if (!FDisplayFormat.isEmpty())
        return FormatFloat(FDisplayFormat, FValue);
    if (FCurrency)
        return FormatFloat(QStringLiteral(",0.00##;;;"), FValue);
    return FloatToStr(FValue);
}

// Clear, AddVAlue and FlushCashValue all end here. From 0, AddCashValue(10) and AddCashValue(5)
// leave the text alone; FlushCashValue then calls SetValue(15), which fires OnChangeValue once.
// CashValue stays 15, so the next sum continues from the shown value unless the label is cleared
// first.
void TKMCurrencyLabel::SetValue(double Value)
{
    const double old = FValue;
    FValue = Value;
    CashValue = Value;
    if (old != Value && OnChangeValue)
        OnChangeValue(this);
    // Set after the handler and read from FValue, so a value the handler itself sets is the one
    // shown.
    setText(GetCaption());
}

void TKMCurrencyLabel::SetCurrency(bool Value)
{
    FCurrency = Value;
    setText(GetCaption());
}

void TKMCurrencyLabel::SetDisplayFormat(const QString& Value)
{
    FDisplayFormat = Value;
    setText(GetCaption());
}

void TKMCurrencyLabel::SetEnabled(bool Value) { setEnabled(Value); }

void TKMCurrencyLabel::changeEvent(QEvent* e)
{
    QLabel::changeEvent(e);
    // Qt also sends EnabledChange when a parent is switched. Enabled() looks only at the label's
    // own flag, so such an event finds it equal to FOwnEnabled and neither the text nor
    // OnChangeEnabled reacts.
    if (e->type() != QEvent::EnabledChange || Enabled() == FOwnEnabled)
        return;
    FOwnEnabled = Enabled();
    setText(GetCaption());
    if (OnChangeEnabled)
        OnChangeEnabled(this);
}

void TKMCurrencyLabel::enterEvent(QEnterEvent* e)
{
    QLabel::enterEvent(e);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TKMCurrencyLabel::leaveEvent(QEvent* e)
{
    QLabel::leaveEvent(e);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

namespace {

template <class F>
void forOwned(TForm* owner, F f)
{
    for (QObject* o : OwnedComponents(owner))
        if (auto* l = qobject_cast<TKMCurrencyLabel*>(o))
            f(l);
}

template <class F>
void forPlaced(QWidget* parent, F f)
{
    for (QWidget* w : ChildControls(parent))
        if (auto* l = qobject_cast<TKMCurrencyLabel*>(w))
            f(l);
}

} // namespace

// The pointer's declared type picks the overload: a form passed as QWidget* reaches only the
// labels placed directly on it. SetValue(0) empties the accumulators too.
void ClearCurrencyLabels(TForm* Owner) { forOwned(Owner, [](TKMCurrencyLabel* l) { l->SetValue(0); }); }
void ClearCurrencyLabels(QWidget* Parent) { forPlaced(Parent, [](TKMCurrencyLabel* l) { l->SetValue(0); }); }
void FlushCurrencyLabels(TForm* Owner) { forOwned(Owner, [](TKMCurrencyLabel* l) { l->FlushCashValue(); }); }
void FlushCurrencyLabels(QWidget* Parent) { forPlaced(Parent, [](TKMCurrencyLabel* l) { l->FlushCashValue(); }); }
