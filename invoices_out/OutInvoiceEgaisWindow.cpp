// "Отправить данные в ЕГАИС" and "Чек в ЕГАИС" of the outgoing invoice window.
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceEgais.h"
#include "invoices_out/OutInvoiceEgaisDocParams.h"
#include "invoices_out/OutInvoiceUnit.h"

#include "datamodule/DBMainUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QLineEdit>

namespace outInvoiceEgaisWindow {
namespace {

// The window's one EGAIS data view, kept as a child of the window.
class TOutEgaisViewHolder : public QObject
{
public:
    // The class has no Q_OBJECT, so findChild in viewOf tells it apart by this object name alone;
    // keep the name in step with that lookup and unique among the window's direct children.
    explicit TOutEgaisViewHolder(QObject* Parent) : QObject(Parent) { setObjectName(QStringLiteral("EgaisDocParamsView")); }
    TOutEgaisDocParamsView View;
};

// Finds the existing holder or creates one with the form as its QObject parent, so repeated calls
// share the same view and the form deletes it.
TOutEgaisViewHolder* viewOf(TOutInvoiceForm* Form)
{
    auto* holder = Form->findChild<TOutEgaisViewHolder*>(QStringLiteral("EgaisDocParamsView"), Qt::FindDirectChildrenOnly);
    return holder ? holder : new TOutEgaisViewHolder(Form);
}

} // namespace
} // namespace outInvoiceEgaisWindow

// Hands the view the current state of the rows and the current invoice ID on each call, so a
// refresh with Create false follows the invoice now loaded.
TShowEgaisDocParamsForm* OutInvoiceShowEgaisDocParams(TOutInvoiceForm* Form, bool Create)
{
    return outInvoiceEgaisWindow::viewOf(Form)->View.ShowEgaisDocParams(*Form->Data()->Dm(), Form, Form->Data()->TaThis()->Active(), Form->GetActiveID(),
                                                      Create);
}

void AttachOutInvoiceEgais(TOutInvoiceForm* Form)
{
    outInvoiceEgaisWindow::viewOf(Form);
    // The invoice is collected on the click, not when the window is wired, so the command sees the
    // current header and rows. Rows stays a borrowed pointer to the window's own dataset.
    QObject::connect(Form->ActionEGAIS, &QAction::triggered, Form, [Form] {
        SetMenuItemDefault(Form->ActionEGAIS);
        TOutEgaisInvoice invoice;
        invoice.Changed = Form->DocIsChanged();
        invoice.InvoiceID = Form->GetActiveID();
        invoice.BasisID = Form->GetIDDocReason();
        invoice.BasisText = Form->DocReasonText();
        invoice.BasisName = Form->State().Text(TOutHeaderText::InfoReason);
        invoice.DateDoc = Form->GetDateDoc();
        invoice.NumberDoc = Form->Data()->Header.NumberDoc;
        invoice.Rows = Form->Data()->TaThis();
        TOutInvoiceEgaisCommand command(*Form->Data()->Dm());
        command.Execute(invoice);
    });
    QObject::connect(Form->ActionEGAISShowDataFromCheque, &QAction::triggered, Form,
                     [Form] { OutInvoiceShowEgaisDocParams(Form, true); });
}
