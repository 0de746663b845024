// "О товаре..": the note (GOODS.INFO) of one goods item beside the goods list or the cash desk, a
// tool window that stays on top and follows its caller's current goods item. At most one exists;
// GoodsInfoForm holds it and its destruction clears the reference. Typing enables the save button
// and shows the side panel; saving updates the goods row under the right REF:GOODS:EDIT (a goods
// item deleted meanwhile is reported, never created anew).
#ifndef REFBOOKS_R7GOODSINFOUNIT_H
#define REFBOOKS_R7GOODSINFOUNIT_H

#include "gui/Forms.h"

#include <QPointer>

class QPlainTextEdit;
class QToolButton;
class QWidget;

class TTovarInfoForm : public TForm
{
    Q_OBJECT
public:
    explicit TTovarInfoForm(QWidget* Owner = nullptr);
    ~TTovarInfoForm() override;

    qint64 ThisID() const { return FID; }
    // Shows the note of that goods item; nothing happens for the shown one (unsaved text stays).
    void SetThisID(qint64 ID);
    // The save button: writes the memo's text as the goods' note; raises on failure (the button
    // stays enabled).
    void Save();

    QPlainTextEdit* Memo = nullptr;
    QToolButton* SpeedButtonSave = nullptr;
    QWidget* Panel = nullptr;

private:
    qint64 FID = 0;
    bool FLoading = false;
};

// The single note window; null when none is open.
extern QPointer<TTovarInfoForm> GoodsInfoForm;

#endif // REFBOOKS_R7GOODSINFOUNIT_H
