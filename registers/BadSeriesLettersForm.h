// The list window of the letters ("Письма"): a description panel beside the list, deletion of
// letters with their series and marking letters as allowed for distribution. Changes need the
// right "REF:BADSERIES".
#ifndef REGISTERS_BADSERIESLETTERSFORM_H
#define REGISTERS_BADSERIESLETTERSFORM_H

#include "refbooks/r7RefUnit.h"

class QPlainTextEdit;
class QSplitter;

class tR7RefLabLettersForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tR7RefLabLettersForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    ~tR7RefLabLettersForm() override;
    void FormCreate();

    void ActionDeleteExecute();
    void ActionCheckCanUseLetterExecute();

    QSplitter* SplitterDescr = nullptr;
    QPlainTextEdit* MemoDescr = nullptr;
    QAction* ActionCheckCanUseLetter = nullptr;

protected:
    TkmRefElementClass GetElementClass() override;
    void TableAfterScroll(TDataSet* DataSet) override;

private:
    // The ids the two actions work on: the selected rows of a multi-select grid; otherwise the
    // current row while the grid has the focus. Empty (also without the right, with a notice):
    // the action does nothing.
    QStringList ActedIDs(bool& Multi);
    bool CanChange();
};

#endif // REGISTERS_BADSERIESLETTERSFORM_H
