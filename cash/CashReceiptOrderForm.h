// The windows of the cash receipt order: "Приходный кассовый ордер" (class "TPrihOrdForm") edits one
// order, "Список документов" (TGetDocForm, SelectDocument) chooses an outgoing invoice for it, and
// "Установки для сумм прописью" (SetupSummText) shapes the sum in words.
#ifndef CASH_CASHRECEIPTORDERFORM_H
#define CASH_CASHRECEIPTORDERFORM_H

#include "cash/CashReceiptOrder.h"
#include "gui/Forms.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TClientDataSet;
class TDM;
class TCustomIniFile;
class TkmComboEdit;
class TkmDBGrid;

class TPrihOrdForm : public TForm
{
    Q_OBJECT
    Q_PROPERTY(qint64 ThisID READ ThisID WRITE SetThisID)
    Q_PROPERTY(double Summary READ Summary WRITE SetSummary)
    Q_PROPERTY(QString IniSection READ IniSection WRITE SetIniSection)
public:
    Q_INVOKABLE explicit TPrihOrdForm(QWidget* Owner = nullptr);
    ~TPrihOrdForm() override;

    qint64 ThisID() const { return FThisID; }
    // Loads that order, or clears the window when there is none.
    void SetThisID(qint64 Value);
    double Summary() const;
    // From the revenue summary: a new number (unless [common] PrihOrdNotNum), then the sum.
    void SetSummary(double Value);
    QString IniSection() const { return Section; }
    // The settings section of the opener; the remembered codes and basis are read from it.
    void SetIniSection(const QString& Value);
    void Restore();
    void Save();

    void BtnNewClick();
    void BtnSaveClick();
    void BtnCancelClick();
    void BtnPrintClick();
    // The outgoing invoice of that id taken into the order.
    void TakeInvoice(qint64 ID);
    void NomNaklEditButtonClick();
    void ShowSumStr();
    // The order as the controls hold it.
    TReceiptOrder Order() const;

    QDateEdit* EditDATA = nullptr;
    QLineEdit* EditNomer = nullptr;
    TkmComboEdit* AgentEdit = nullptr;
    QLineEdit* DopAgent = nullptr;
    TkmComboEdit* Skladedit = nullptr;
    QLineEdit* DopSklad = nullptr;
    QLineEdit* EditKS = nullptr;
    QLineEdit* EditKAU = nullptr;
    QLineEdit* EditKCN = nullptr;
    QDoubleSpinBox* EditSumma = nullptr;
    QDoubleSpinBox* EditNDS = nullptr;
    QPlainTextEdit* EditOsnov = nullptr;
    QPlainTextEdit* EditPril = nullptr;
    QLineEdit* NomNaklEdit = nullptr;
    QDateEdit* DateNaklEdit = nullptr;
    QLabel* LabSumStr = nullptr;
    QString Section;
    qint64 FID_INVOICE = 0;

private:
    void SetOrder(const TReceiptOrder& Order);
    // The program's data module when the window was made.
    QPointer<TDM> FDm;
    qint64 FThisID = 0;
};

class TGetDocForm : public QDialog
{
    Q_OBJECT
public:
    // The list is read from Dm.
    TGetDocForm(TDM* Dm, TDocumentType Kind, qint64 StorageID, QWidget* Owner = nullptr);
    ~TGetDocForm() override;
    // Runs the query of the period and filter.
    void Open();
    // The current row's id, 0 when none.
    qint64 CurrentID() const;

    QDateEdit* MinDateEdit = nullptr;
    QDateEdit* MaxDateEdit = nullptr;
    QRadioButton* FilterSelected = nullptr;
    QRadioButton* FilterAll = nullptr;
    TkmDBGrid* Grid = nullptr;
    TClientDataSet* List() const { return FList.get(); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    TDM* FDm;
    TDocumentType FKind;
    qint64 FStorage;
    QDate FLastMin, FLastMax;
    std::unique_ptr<TClientDataSet> FList;
};

// The chosen document's id, 0 when cancelled or nothing is chosen.
qint64 SelectDocument(TDM* Dm, TDocumentType Kind, qint64 StorageID);

// "Установки для сумм прописью": [SummText] Punct, Digits, NullKop of Ini (the workstation's when
// null); OK writes them.
void SetupSummText(TCustomIniFile* Ini = nullptr);

#endif // CASH_CASHRECEIPTORDERFORM_H
