// A label that shows a money or quantity value with a display format, and an accumulator for sums
// built up row by row (AddCashValue ... FlushCashValue shows the sum once).
#ifndef GUI_KMCURRENCYLABEL_H
#define GUI_KMCURRENCYLABEL_H

#include "gui/Forms.h"

#include <QLabel>

enum TFrameStyle { fsLowered, fsRaised };

class TKMCurrencyLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TKMCurrencyLabel(QWidget* parent = nullptr);

    double Value() const { return FValue; }
    // Stores the value (and the accumulator), fires OnChangeValue when it differs, shows it.
    void SetValue(double Value);
    bool Currency() const { return FCurrency; }
    void SetCurrency(bool Value);
    QString DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& Value);
    // The label's own enabled state (a disabled one shows a dash and counts as 0).
    bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool Value);
    // Value when enabled, else 0.
    double EnabledValue() const { return Enabled() ? FValue : 0.0; }
    TFrameStyle FrameStyle() const { return FFrameStyle; }
    void SetFrameStyle(TFrameStyle Value) { FFrameStyle = Value; }
    qint64 ID() const { return FID; }
    void SetID(qint64 Value) { FID = Value; }

    // The text of the value: the display format, else ",0.00##;;;" for money, else the plain
    // number; "-,--" (with the process's decimal separator) when disabled.
    QString GetCaption() const;
    void AddVAlue(double pValue) { SetValue(FValue + pValue); }
    void Clear() { SetValue(0); }
    void AddCashValue(double pValue) { CashValue += pValue; }
    void FlushCashValue() { SetValue(CashValue); }

    TNotifyProc OnChangeValue;
    TNotifyProc OnChangeEnabled;
    TNotifyProc OnMouseEnter;
    TNotifyProc OnMouseLeave;

    double CashValue = 0;

protected:
    void changeEvent(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    double FValue = 0;
    TFrameStyle FFrameStyle = fsLowered;
    bool FCurrency = true;
    qint64 FID = 0;
    QString FDisplayFormat;
    bool FOwnEnabled = true;
};

// Value 0 on every currency label owned by the form (at any depth), or placed directly on Parent.
void ClearCurrencyLabels(TForm* Owner);
void ClearCurrencyLabels(QWidget* Parent);
// FlushCashValue on the same labels.
void FlushCurrencyLabels(TForm* Owner);
void FlushCurrencyLabels(QWidget* Parent);

#endif // GUI_KMCURRENCYLABEL_H
