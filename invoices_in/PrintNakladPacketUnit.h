// The print packet dialog "Печать пакета документов": the packets of one invoice kind, the rows of
// the chosen one (document type, report variant, copies) edited in place, the packet attached to
// the current organisation, the printer; saving, deleting and attaching packets. Closing with
// "Печать" or "На экран" hands the rows to the invoice window. The last printer is kept in
// "reports.ini", section "PrintPacket".
#ifndef INVOICES_IN_PRINTNAKLADPACKETUNIT_H
#define INVOICES_IN_PRINTNAKLADPACKETUNIT_H

#include "invoices_in/PrintPacketStore.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TClientDataSet;
class TFbDatabase;
class TkmDBGrid;

class TPrintNakladPacketForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPrintNakladPacketForm(TFbDatabase* DB, QWidget* Parent = nullptr);
    ~TPrintNakladPacketForm() override;

    // The buttons that change stored packets are enabled only with the right to edit them.
    void SetCanEdit(bool Value);
    void SetInvType(int Value);
    int InvType() const { return FInvtype; }
    void SetCurrOrg(qint64 Org);
    qint64 CurrOrg() const { return FCurrOrg; }
    qint64 GetCurrID() const;
    void SetCurrID(qint64 ID);
    qint64 GetDefaultIDForCurrOrg() const;
    // The printer's text: "" when none is chosen.
    QString PrinterText() const;
    bool Preview() const { return FPreview; }
    // The rows of the table in order.
    QList<TPrintPacketRow> TableRows() const;

    // The commands of the buttons.
    void EditTypeChange();
    void AddRow();
    void DeleteRow();
    void ChooseVariant();
    void SaveVariant();
    void DeleteVariant();
    void FixedClick();

    TClientDataSet* CDS = nullptr;
    QComboBox* EditType = nullptr;
    QComboBox* ListPrinters = nullptr;
    TkmDBGrid* Grid = nullptr;
    QComboBox* EditDocTypeName = nullptr;
    QLineEdit* EditVarName = nullptr;
    QToolButton* BtnVarName = nullptr;
    QSpinBox* EditCopies = nullptr;
    QPushButton* BtnAddRow = nullptr;
    QPushButton* BtnDelRow = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnDelete = nullptr;
    QPushButton* BtnFixed = nullptr;
    QPushButton* BtnPrint = nullptr;
    QPushButton* BtnPreview = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    void createTable();
    void loadRows(qint64 PacketID);
    void showRow();
    void storeEditors();
    void finish(bool Preview);
    void updateFixed();

    TFbDatabase* FDB;
    int FInvtype = 0;
    qint64 FCurrOrg = 0;
    bool FPreview = false;
    int FShowing = 0;
};

#endif // INVOICES_IN_PRINTNAKLADPACKETUNIT_H
