// The register of producers' maximum prices as a reference book: the element over registry_prices
// (with the latest registration date of each barcode) and its edit dialog "Редактор строки реестра".
#ifndef REGISTERS_REGISTRYPRICESELEMENT_H
#define REGISTERS_REGISTRYPRICESELEMENT_H

#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

class TEditReestrCensForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditReestrCensForm(QWidget* Owner = nullptr);

    QDateEdit* EditREG_DATE = nullptr;
    QLineEdit* EditOrder_number = nullptr;
    QLineEdit* EditREG_NUMBER = nullptr;
    QLineEdit* EditMNN = nullptr;
    QLineEdit* EditBarCode = nullptr;
    QLineEdit* EditName = nullptr;
    QLineEdit* EditForm = nullptr;
    QLineEdit* EditATX = nullptr;
    QLineEdit* EditName_Producer = nullptr;
    QLineEdit* EditName_producer_Country = nullptr;
    QLineEdit* EditName_OWNER = nullptr;
    QLineEdit* EditNAME_OWNER_COUNTRY = nullptr;
    QLineEdit* EditName_packer = nullptr;
    QLineEdit* EditNAME_PACKER_COUNTRY = nullptr;
    QLineEdit* EditName_ISSUING_CONTROL = nullptr;
    QLineEdit* EditNAME_ISSUING_CONTROL_COUNTRY = nullptr;
    QLineEdit* EditName_Source = nullptr;
    QLineEdit* EditCode = nullptr;
    QSpinBox* EditPLACE_CAP = nullptr;
    QCheckBox* CheckIsPRIMARY_PACK = nullptr;
    QDoubleSpinBox* Editcena = nullptr;

    // The text boxes with their columns.
    QList<std::pair<QLineEdit*, QString>> TextBoxes() const;
};

class tr7RefElementProducerReestr : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementProducerReestr(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("registry_prices"); }
    QString SQLText() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    // Refuses without a current row ("Сохранить не получится, поскольку нет ссылки на строку
    // реестра"), without a name ("Не указан товар") and with a zero price ("Цена нулевая").
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
};

#endif // REGISTERS_REGISTRYPRICESELEMENT_H
