// "Забракованная серия - редактирование": the edit dialog of one rejected series.
#ifndef REGISTERS_BADSERIESEDITFORM_H
#define REGISTERS_BADSERIESEDITFORM_H

#include "refbooks/r7SmallBooksUnit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TkmComboEdit;

class TEditBadSeriesForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditBadSeriesForm(QWidget* Owner = nullptr);

    // [enums] par_action of the shared settings, split at ";" and ",".
    void LoadParActionList();
    // Writes the items back joined with ";".
    void SaveParActionList();
    void BtnEditParActionClick();

    TkmComboEdit* EditNameTovar = nullptr;
    QLineEdit* EditNamePacker = nullptr;
    QLineEdit* EditForm = nullptr;
    QLineEdit* EditNamePost = nullptr;
    TkmComboEdit* EditNameProducer = nullptr;
    TkmComboEdit* EditCountry = nullptr;
    QLineEdit* EditParam = nullptr;
    QComboBox* EditParAction = nullptr;
    QToolButton* BtnEditParAction = nullptr;
    QLineEdit* EditSeria = nullptr;
    TkmComboEdit* EditLetter = nullptr;
    QLabel* LabLetterDate = nullptr;
    QLineEdit* EditCode = nullptr;
    TkmComboEdit* EditLetterRepeal = nullptr;
    QLabel* LabLetterRepealDate = nullptr;
    QLabel* LabInputDate = nullptr;

private:
    void FormCreate();
};

#endif // REGISTERS_BADSERIESEDITFORM_H
