// The window "Выбор из приходной накладной": the recent incoming invoices of the cash desk's
// storage found by number, supplier number, order label or additional fields (typed, or scanned),
// the rows of the chosen one with balances and marks, and "Выбрать " that moves its rows into the
// open check of the same storage.
#ifndef CASH_CASHFROMINVOICEFORM_H
#define CASH_CASHFROMINVOICEFORM_H

#include "cash/CashFromInvoice.h"
#include "gui/Forms.h"

#include <QElapsedTimer>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTimer;
class TClientDataSet;
class TDBThread;
class TDM;
class TCashForm;
class TkmBarCodeScanerReceiver;
class TkmDBGrid;

class TLoadCashDocFromInInvoiceForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TLoadCashDocFromInInvoiceForm(QWidget* Owner = nullptr);
    ~TLoadCashDocFromInInvoiceForm() override;

    void SetID_STORAGE(qint64 Value);
    qint64 ID_STORAGE() const { return FID_Storage; }
    // Starts the invoice search in the background; false when refused or not started (told).
    // opened() follows its end.
    bool Open();
    bool Running() const { return !FThread.isNull(); }
    // "Выбрать ": the current invoice into the check of the window's storage.
    void BtnEnterClick();
    // The search as the controls stand.
    TCashFromInvoiceSearch Search() const;

    QLineEdit* EditSearchText = nullptr;
    QSpinBox* EditDayCount = nullptr;
    QCheckBox* CheckSearchID_DOC = nullptr;
    QCheckBox* CheckSearchNumber_doc = nullptr;
    QCheckBox* CheckSearchADV_FROM = nullptr;
    QCheckBox* CheckSearchADV_TO = nullptr;
    QCheckBox* CheckSearchADV_DOC_REASON = nullptr;
    QCheckBox* CheckSearchInfoPreq = nullptr;
    QComboBox* EditSearchTextType = nullptr;
    TkmDBGrid* GridMain = nullptr;
    TkmDBGrid* GridDetail = nullptr;
    QSplitter* SplitterDetail = nullptr;
    QPushButton* SpButtonNew = nullptr;
    QPushButton* BtnEnter = nullptr;
    QPushButton* BtnCancel = nullptr;
    QTimer* TimerSearch = nullptr;
    TkmBarCodeScanerReceiver* kmBarCodeScanerReceiver = nullptr;
    TClientDataSet* CDSMain = nullptr;
    TClientDataSet* FibDSDetail = nullptr;

signals:
    // A search ended (found, failed or stopped).
    void opened();

private:
    void ThreadTerminate();
    void BuildControls();
    void ReadSettings();
    void WriteSettings();
    void InvoiceScrolled();
    TCashForm* FindCashForm() const;

    // The program's data module when the window was made.
    QPointer<TDM> FDm;
    QPointer<TDBThread> FThread;
    QElapsedTimer FStarted;
    qint64 FID_Storage = 0;
    QString FDefaultCaption;
};

void RegisterLoadCashDocFromInInvoiceForm();

#endif // CASH_CASHFROMINVOICEFORM_H
