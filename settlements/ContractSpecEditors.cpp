/*
 * Runs the modal editors for one goods or service line and saves the result through the functions
 * of ContractSpec. Each Edit function creates its dialog, fills it from the current dataset row
 * when changing, then loops: show, check, convert the text, write. Only a successful write, a
 * cancel or a missing contract ends the loop. The dialogs hold widgets and id accessors but no
 * rules, so validation belongs in the loops.
 */
#include "settlements/ContractSpecEditors.h"

#include "core/Exception.h"
#include "core/kmRationalUnit.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "settlements/ContractSpec.h"
#include "settlements/ContractsControls.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace contractSpecEditors {
namespace {

// Accept is connected straight to the dialog without any check, so the dialog closes even on bad
// input; the calling loop shows it again. Call this after the other rows are added, as it appends
// the button row at the bottom.
void buttons(QDialog* d, QFormLayout* form)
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

// A field of the current line; empty without one.
QVariant lineField(TDataSet* Lines, bool Change, const char* Name)
{
    // Not changing, no dataset, a closed or empty one, a missing column and a null value all give
    // the same empty result. The Edit functions can therefore ask for each field without testing
    // the dataset themselves.
    if (!Change || !Lines || !Lines->Active() || Lines->IsEmpty())
        return QVariant();
    const TField* f = Lines->FindField(QLatin1String(Name));
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

// Returns true after warning the user. The caller then gives up instead of showing the editor
// again, because the contract is not something the user can enter there.
bool contractMissing(qint64 Contract)
{
    if (Contract != 0)
        return false;
    CreateHintW(QStringLiteral("Не указан контракт, обратитесь в техподдержку"));
    return true;
}

} // namespace
} // namespace contractSpecEditors

qint64 EditSpecGoodsLine(TDM& Dm, QWidget* Owner, TContractSide Side, qint64 Contract, TDataSet* Lines, bool Change)
{
    // One dialog object lives through all passes of the loop, so what the user typed is still
    // there after a refusal or an error.
    TEditOrgsSpecForm editor(Owner);
    // The id is taken once, before the dialog opens, so the write goes to this line even if the
    // dataset moves meanwhile. An id of 0 means a new line, which is also the outcome when Change
    // is set but no current line exists.
    const qint64 lineId = AsInt64(contractSpecEditors::lineField(Lines, Change, "ID"));
    if (lineId != 0) {
        editor.SetID_GOODS(AsInt64(contractSpecEditors::lineField(Lines, Change, "ID_GOODS")));
        editor.SetID_PRODUCERS(AsInt64(contractSpecEditors::lineField(Lines, Change, "ID_PRODUCERS")));
        editor.EditBarcode->setText(AsString(contractSpecEditors::lineField(Lines, Change, "BARCODE")));
        SetContractMoney(editor.EditPrice, AsCurrency(contractSpecEditors::lineField(Lines, Change, "PRICE")));
        // QUANTITY_STRING is not a table column but the alias that SpecGoodsSQL computes, so Lines
        // should come from that query; without the field the quantity would start empty and be
        // saved that way.
        editor.EditQuantity->setText(AsString(contractSpecEditors::lineField(Lines, Change, "QUANTITY_STRING")));
    }
    while (ShowModal(&editor) == QDialog::Accepted) {
        // The line is rebuilt from the widgets on every pass, so nothing from a refused attempt
        // carries over.
        TSpecGoodsLine line;
        line.id = lineId;
        line.idContract = Contract;
        line.idGoods = editor.ID_GOODS();
        line.idProducers = editor.ID_PRODUCERS();
        line.barcode = editor.EditBarcode->text();
        const QString refusal = CheckSpecGoodsLine(line);
        if (!refusal.isEmpty()) {
            CreateHintW(refusal);
            continue;
        }
        if (contractSpecEditors::contractMissing(Contract))
            return 0;
        // The conversions sit inside the try along with the write: a malformed price or quantity
        // raises, is shown as an error, and the loop reopens the editor just as for a database
        // failure.
        try {
            line.price = ContractMoney(editor.EditPrice).value_or(Currency());
            // Blank text is not parsed but becomes a default rational, which lets the user leave
            // the quantity out.
            const QString text = editor.EditQuantity->text().trimmed();
            const TRational q = text.isEmpty() ? TRational() : TRational(text);
            line.numerator = q.Numerator;
            line.denominator = int(q.Denominator);
            return SaveSpecGoodsLine(Dm.FibDB(), Side, line);
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
        }
    }
    return 0;
}

qint64 EditSpecServiceLine(TDM& Dm, QWidget* Owner, qint64 Contract, TDataSet* Lines, bool Change)
{
    TEditOrgsSpecSJForm editor(Owner);
    // As with goods lines, 0 selects adding and any other id changes that line.
    const qint64 lineId = AsInt64(contractSpecEditors::lineField(Lines, Change, "ID"));
    if (lineId != 0) {
        editor.SetID_SERVICE_JOBS(AsInt64(contractSpecEditors::lineField(Lines, Change, "ID_SERVICE_JOBS")));
        SetContractMoney(editor.EditPrice, AsCurrency(contractSpecEditors::lineField(Lines, Change, "PRICE")));
        SetContractInt(editor.EditQuantity, AsInteger(contractSpecEditors::lineField(Lines, Change, "QUANTITY")));
    }
    while (ShowModal(&editor) == QDialog::Accepted) {
        // This check has to stand before the write, because SaveSpecServiceLine sends the service
        // id without turning 0 into null.
        if (editor.ID_SERVICE_JOBS() == 0) {
            CreateHintW(QStringLiteral("Необходимо указать услугу"));
            continue;
        }
        if (contractSpecEditors::contractMissing(Contract))
            return 0;
        try {
            TSpecServiceLine line;
            line.id = lineId;
            line.idContract = Contract;
            line.idServiceJobs = editor.ID_SERVICE_JOBS();
            // An empty price is saved as zero; text that is not an amount raises and brings the
            // editor back.
            line.price = ContractMoney(editor.EditPrice).value_or(Currency());
            line.quantity = ContractInt(editor.EditQuantity);
            return SaveSpecServiceLine(Dm.FibDB(), line);
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
        }
    }
    return 0;
}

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
    contractSpecEditors::buttons(this, form);
    // The reference books are attached in the constructor, so they are in place before
    // EditSpecGoodsLine sets the goods and producer ids of an existing line.
    InitComboEdit<Tr7RefElementGoods>(EditGoods);
    InitComboEdit<tr7RefElementProducers>(EditProducer);
}

// The combos hold the ids themselves, with no copy in the form. A result of 0 means nothing is
// chosen, which CheckSpecGoodsLine relies on.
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
    contractSpecEditors::buttons(this, form);
    // The book is named by a string here, unlike the goods form's template calls, so its class
    // needs no include in this file; the name must match the class exactly, and a typo would not
    // be caught at compile time.
    BindContractBook(EditServiceJob, QStringLiteral("tr7RefElementServiceJobs"));
}

// Returns 0 while no service is chosen, the value EditSpecServiceLine tests before saving.
qint64 TEditOrgsSpecSJForm::ID_SERVICE_JOBS() const { return ContractComboID(EditServiceJob); }
void TEditOrgsSpecSJForm::SetID_SERVICE_JOBS(qint64 Value) { SetContractComboID(EditServiceJob, Value); }
