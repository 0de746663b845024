// "Штрихкоды от производителей": further barcodes of goods and producers, besides the barcode of
// the goods card, by which imported invoices and price lists are matched to our goods.
#ifndef IMPORT_PRODUCERSBARCODESELEMENT_H
#define IMPORT_PRODUCERSBARCODESELEMENT_H

#include "refbooks/kmRefElementUnit.h"

class tr7RefElementProducerBarcodes : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementProducerBarcodes(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("producers_barcodes"); }
    QString SQLText() override;
    QStringList GetOrderFieldArr() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;

protected:
    void InitElement() override;
};

#endif // IMPORT_PRODUCERSBARCODESELEMENT_H
