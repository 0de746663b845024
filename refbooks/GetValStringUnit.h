// The in-place text input: a combo edit (its button hidden unless asked for) laid over a cell.
#ifndef REFBOOKS_GETVALSTRINGUNIT_H
#define REFBOOKS_GETVALSTRINGUNIT_H

#include "refbooks/GetValBaseUnit.h"

#include <functional>

class TkmComboEdit;

class TGetValStringForm : public TGetValBaseForm
{
    Q_OBJECT
public:
    explicit TGetValStringForm(QWidget* Owner = nullptr);

    TkmComboEdit* Edit = nullptr;
    // Select the whole text on show (else the caret goes to the end).
    bool SelText = false;
    // Digits only: another text is refused with a notice when the dialog would close with OK.
    bool DigitsOnly = false;
    // The caller's own check of the text: an Exception it throws is shown with its reason when the
    // dialog would close with OK, and the dialog stays open.
    std::function<void(const QString& Text)> Check;

    bool ButtonVisible() const;
    void SetButtonVisible(bool Value);

protected:
    QWidget* SizeContent() override;
    void showEvent(QShowEvent* e) override;
    void PlaceCaret() override;
    bool CanAccept() override;
};

#endif // REFBOOKS_GETVALSTRINGUNIT_H
