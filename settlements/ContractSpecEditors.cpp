#include "settlements/ContractSpecEditors.h"

#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "settlements/ContractsControls.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

void specButtons(QDialog* d, QFormLayout* form)
{
    auto* buttons = new QDialogButtonBox(d);
    QPushButton* ok = buttons->addButton(QStringLiteral("Принять"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("BtnCancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    form->addRow(buttons);
}

} // namespace

TEditOrgsSpecForm::TEditOrgsSpecForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("EditOrgsSpecForm"));
    setWindowTitle(QStringLiteral("Редактирование состава спецификации по товарам"));
    auto* form = new QFormLayout(this);
    EditGoods = new TkmComboEdit(this);
    EditGoods->setObjectName(QStringLiteral("EditGoods"));
    form->addRow(QStringLiteral("Товар:"), EditGoods);
    EditProducer = new TkmComboEdit(this);
    EditProducer->setObjectName(QStringLiteral("EditProducer"));
    form->addRow(QStringLiteral("Производитель:"), EditProducer);
    EditBarcode = ContractLineEdit(this, "EditBarcode");
    form->addRow(QStringLiteral("Штрихкод:"), EditBarcode);
    EditPrice = ContractLineEdit(this, "EditPrice");
    form->addRow(QStringLiteral("Цена:"), EditPrice);
    EditQuantity = ContractLineEdit(this, "EditQuantity");
    form->addRow(QStringLiteral("Количество:"), EditQuantity);
    specButtons(this, form);
    InitComboEdit<Tr7RefElementGoods>(EditGoods);
    InitComboEdit<tr7RefElementProducers>(EditProducer);
}

qint64 TEditOrgsSpecForm::ID_GOODS() const { return ContractComboID(EditGoods); }
void TEditOrgsSpecForm::SetID_GOODS(qint64 Value) { SetContractComboID(EditGoods, Value); }
qint64 TEditOrgsSpecForm::ID_PRODUCERS() const { return ContractComboID(EditProducer); }
void TEditOrgsSpecForm::SetID_PRODUCERS(qint64 Value) { SetContractComboID(EditProducer, Value); }

TEditOrgsSpecSJForm::TEditOrgsSpecSJForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("EditOrgsSpecSJForm"));
    setWindowTitle(QStringLiteral("Редактирование состава спецификации по услугам"));
    auto* form = new QFormLayout(this);
    EditServiceJob = new TkmComboEdit(this);
    EditServiceJob->setObjectName(QStringLiteral("EditServiceJob"));
    form->addRow(QStringLiteral("Услуга:"), EditServiceJob);
    EditPrice = ContractLineEdit(this, "EditPrice");
    form->addRow(QStringLiteral("Цена:"), EditPrice);
    EditQuantity = ContractLineEdit(this, "EditQuantity");
    form->addRow(QStringLiteral("количество единиц"), EditQuantity);
    EditMinutes = ContractLineEdit(this, "EditMinutes");
    EditMinutes->setVisible(false);
    EditMinutes->setEnabled(false);
    specButtons(this, form);
    BindContractBook(EditServiceJob, QStringLiteral("tr7RefElementServiceJobs"));
}

qint64 TEditOrgsSpecSJForm::ID_SERVICE_JOBS() const { return ContractComboID(EditServiceJob); }
void TEditOrgsSpecSJForm::SetID_SERVICE_JOBS(qint64 Value) { SetContractComboID(EditServiceJob, Value); }
