// The window "Обратите внимание:" of the cashier messages: one word-wrapping label per message,
// the font of the workstation's settings (section "TGetCashMessagesForm", kept when the window is
// destroyed), "Шрифт" to change it, and the buttons whose results the cash window reads.
#ifndef CASH_CASHMESSAGESFORM_H
#define CASH_CASHMESSAGESFORM_H

#include "cash/CashMessages.h"
#include "grid/kmDBGridColumns.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QVBoxLayout;

class TGetCashMessagesForm : public QDialog
{
    Q_OBJECT
public:
    // NeedModalResult: shown while a check is closed (Enter continues, Esc stops).
    explicit TGetCashMessagesForm(bool NeedModalResult, QWidget* Owner = nullptr);
    ~TGetCashMessagesForm() override;

    void SetMessages(const QList<TCashMessageLine>& Lines);
    // "Шрифт".
    void ButtonFontClick();
    QList<QLabel*> Labels() const { return FLabels; }

    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonFont = nullptr;
    TGridFont MessageFont;

private:
    void ApplyFont();

    QVBoxLayout* FPanel = nullptr;
    QList<QLabel*> FLabels;
};

#endif // CASH_CASHMESSAGESFORM_H
