// "Заявки на товар:": the quantity, comment and storage of a manual defectura request.
#ifndef JOURNALS_EDITGETNNKOLUNIT_H
#define JOURNALS_EDITGETNNKOLUNIT_H

#include "datamodule/DBMainUnitGoods.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TkmComboEdit;
class TkmRefElement;

class TEditGetNNKolForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEditGetNNKolForm(QWidget* Owner = nullptr);

    QLabel* LabTovarName = nullptr;
    QSpinBox* EditKol = nullptr;
    QLineEdit* EditComment = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    TkmRefElement* StorageElement = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};

// The data module's request dialog (registered by the program).
class TEditGetNNKolDialog : public IEditGetNNKolDialog
{
public:
    bool Execute(TManualDefectValues& Values) override;
};

#endif // JOURNALS_EDITGETNNKOLUNIT_H
