// "Зафиксированные в накладных штрихкоды": the barcodes that incoming invoices recorded on batch
// cards and that the producers' barcodes book lacks or holds for other goods or producers; the
// user trims the list and stores it in the book (ProducersBarcodesCheck.h does the work).
#ifndef IMPORT_PRODUCERSBARCODESCHECKFORM_H
#define IMPORT_PRODUCERSBARCODESCHECKFORM_H

#include "gui/Forms.h"

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class TClientDataSet;
class TFbDatabase;
class TkmDBGrid;

class TCheckBarcodesInInvoicesForm : public TForm
{
    Q_OBJECT
public:
    // DB: the connection to work on; without one the queries fail with "Нет подключения к базе данных".
    explicit TCheckBarcodesInInvoicesForm(QWidget* Owner = nullptr, TFbDatabase* DB = nullptr);
    ~TCheckBarcodesInInvoicesForm() override;

    TClientDataSet* List() const { return FList; }

    // "Открыть/обновить".
    void ActionRefreshExecute();
    // "Поднять последние штрихкоды в базе".
    void ActionStoreExecute();
    void ActionSelectExecute();
    void ActionSelectAllExecute();
    void ActionUnselectAllExecute();
    void ActionInvertExecute();
    void ActionSelectDigitsExecute();
    void ActionDeleteExecute();

    QCheckBox* CheckFromDate = nullptr;
    QDateEdit* EditFromDate = nullptr;
    TkmDBGrid* Grid = nullptr;
    QLabel* LabelCount = nullptr;
    QAction* ActionRefresh = nullptr;
    QAction* ActionStore = nullptr;
    QAction* ActionSelect = nullptr;
    QAction* ActionSelectAll = nullptr;
    QAction* ActionUnselectAll = nullptr;
    QAction* ActionInvert = nullptr;
    QAction* ActionSelectDigits = nullptr;
    QAction* ActionDelete = nullptr;

private:
    TFbDatabase* Database() const;
    void UpdateCount();
    void SetCaptions();

    TFbDatabase* FDB = nullptr;
    TClientDataSet* FList = nullptr;
};

#endif // IMPORT_PRODUCERSBARCODESCHECKFORM_H
