/*
 * Builds the window in which one barcode of the producers' book is edited. The constructor only
 * creates and wires the controls; tr7RefElementProducerBarcodes fills them from the record in
 * OnGetValues and reads them back in OnSetValues. The country line follows the producer picker
 * through RefreshCountry and is for display only, so it has no counterpart when the values are
 * stored.
 */
#include "import/ProducersBarcodesEdit.h"

#include "gui/kmComboEdit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "services/kmScanerDRV.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>

TEditProducerBarcodesForm::TEditProducerBarcodesForm(QWidget* Owner)
    : Tr7EditForm(Owner, QStringLiteral("Штрихкоды от производителей"))
{
    setObjectName(QStringLiteral("EditProducerBarcodesForm"));
    EditGoods = new TkmComboEdit(this);
    EditGoods->setObjectName(QStringLiteral("EditGoods"));
    EditGoods->setMinimumWidth(360);
    Fields()->addRow(QStringLiteral("-товар"), EditGoods);
    InitComboEdit<Tr7RefElementGoods>(EditGoods);
    EditProducer = new TkmComboEdit(this);
    EditProducer->setObjectName(QStringLiteral("EditProducer"));
    Fields()->addRow(QStringLiteral("-производитель"), EditProducer);
    // The callback ignores its argument, because RefreshCountry asks the picker itself. It writes
    // to EditCountry, which is created just below, so it relies on not being run before then.
    InitComboEdit<tr7RefElementProducers>(EditProducer, QString(), [this](TkmRefElement*) { RefreshCountry(); });
    EditCountry = new QLineEdit(this);
    EditCountry->setObjectName(QStringLiteral("EditCountry"));
    EditCountry->setReadOnly(true);
    Fields()->addRow(QStringLiteral("-страна"), EditCountry);
    EditBarcode = new QLineEdit(this);
    EditBarcode->setObjectName(QStringLiteral("EditBarcode"));
    Fields()->addRow(QStringLiteral("-штрихкод"), EditBarcode);
    EditNDS = new QLineEdit(this);
    EditNDS->setObjectName(QStringLiteral("EditNDS"));
    // Limits the rate to whole numbers from 0 to 100. The line can still be left empty, and
    // OnSetValues stores that as null.
    EditNDS->setValidator(new QIntValidator(0, 100, EditNDS));
    Fields()->addRow(QStringLiteral("-НДС"), EditNDS);
    CheckIsEnabled = new QCheckBox(QStringLiteral("Активен"), this);
    CheckIsEnabled->setObjectName(QStringLiteral("CheckIsEnabled"));
    Fields()->addRow(QString(), CheckIsEnabled);
    CheckAutoRegDisabled = new QCheckBox(QStringLiteral("Отключить авторегистрацию товаров на этом штрихкоде"), this);
    CheckAutoRegDisabled->setObjectName(QStringLiteral("CheckAutoRegDisabled"));
    CheckAutoRegDisabled->setToolTip(QStringLiteral(
        "Авторегистрация товаров с использованием этого штрихкода будет отключена\n(требуется, когда происходят "
        "коллизии по данному штрихкоду, например, присылают один штрихкод на №1 и №100)"));
    Fields()->addRow(QString(), CheckAutoRegDisabled);
    EditID = AddIDField();
    ScanerReceiver = new TkmBarCodeScanerReceiver(this);
    ScanerReceiver->SetSendToControl(EditBarcode);
}

// Takes the country name from the record of the producer held by the picker. No element or an id
// of 0 clears the line, so the country of an earlier choice doesn't linger.
void TEditProducerBarcodesForm::RefreshCountry()
{
    TkmRefElement* producer = GetElement(EditProducer, false);
    EditCountry->setText(producer && producer->IDInt() != 0 ? producer->AsString(QStringLiteral("NAME_COUNTRY"))
                                                            : QString());
}
