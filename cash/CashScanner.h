// Codes from the barcode scanner and from the barcode and mark columns of the row grid, as one
// handler of the cash window: a scan-code script may rewrite or swallow the code; then it is tried,
// in this order, as a discount barcode, a client's discount card, a barcode of a pay type and client
// mode or of a price-script button, a discount coupon, and last a goods barcode (under 20
// characters) or a marking code. The first test that recognises the code consumes it (empties it).
// One feature per window (RegisterCashScannerFeature); it carries the window's scanner receiver.
#ifndef CASH_CASHSCANNER_H
#define CASH_CASHSCANNER_H

#include "cash/CashCheck.h"
#include "cash/CashMarks.h"
#include "cash/CashSearchCellEdit.h"

#include <QObject>
#include <QString>
#include <memory>

class TCashForm;
class TDM;
class TkmBarCodeScanerReceiver;
class TMyDBIniFile;

class TCashScanner : public QObject, public ICashCodeInput
{
    Q_OBJECT
public:
    explicit TCashScanner(TCashForm& Form);
    ~TCashScanner() override;

    static TCashScanner* Of(const TCashForm& Form);

    TkmBarCodeScanerReceiver* kmBarCodeScanerReceiver = nullptr;
    TCashMarks& Marks() const { return *FMarks; }

    // Sender: the receiver for a scan, nullptr for a code typed into the grid. ScanCode is emptied
    // when the code was consumed.
    void kmBarCodeScanerReceiverScannerEvent(QObject* Sender, QString& ScanCode);
    // ICashCodeInput: codes typed into the grid.
    void TypedCode(QString& Code) override { kmBarCodeScanerReceiverScannerEvent(nullptr, Code); }
    void SetCard(const QString& Value) override;

private:
    void ReadSettings();
    // The steps after the script; each empties Code when it consumed it. False: the handling ends
    // with the code as it is.
    bool DiscountBarcode(QString& Code);
    bool ClientCard(QString& Code);
    void PayTypeBarcodes(QString& Code);
    bool Coupon(QString& Code);
    void GoodsOrMark(QObject* Sender, QString& Code);
    void RunScript(QString& Code);
    void MarkFailed(const QString& Code);

    TCashForm& FForm;
    TDM& FDm;
    std::unique_ptr<TCashMarks> FMarks;
    std::unique_ptr<ICashRowHooks> FAfterSelect;
    // The shared settings, cached between scans and read again when a check opens.
    std::unique_ptr<TMyDBIniFile> FShared;
    bool FCheckMarksAfterSelect = false;
    bool FCheckMarksAfterSelectDelOnError = false;
};

void RegisterCashScannerFeature();

#endif // CASH_CASHSCANNER_H
