// "Штрихкоды от производителей": the edit form of one barcode of the producers' barcodes book.
#ifndef IMPORT_PRODUCERSBARCODESEDIT_H
#define IMPORT_PRODUCERSBARCODESEDIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QLineEdit;
class TkmBarCodeScanerReceiver;
class TkmComboEdit;

class TEditProducerBarcodesForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditProducerBarcodesForm(QWidget* Owner = nullptr);

    // "-страна" from the chosen producer.
    void RefreshCountry();

    TkmComboEdit* EditGoods = nullptr;
    TkmComboEdit* EditProducer = nullptr;
    QLineEdit* EditCountry = nullptr;
    QLineEdit* EditBarcode = nullptr;
    QLineEdit* EditNDS = nullptr;
    QCheckBox* CheckIsEnabled = nullptr;
    QCheckBox* CheckAutoRegDisabled = nullptr;
    QLineEdit* EditID = nullptr;
    TkmBarCodeScanerReceiver* ScanerReceiver = nullptr;
};

#endif // IMPORT_PRODUCERSBARCODESEDIT_H
