/*
 * Joins the marks actions, the scan requests and the reconciliation switch of the incoming invoice
 * window to one TInInvoiceMarks, and turns its signals into hints, sounds and refreshed totals.
 * The constructor makes all the connections; after that each handler checks what it needs, shows a
 * wait window or a question where one is due and passes the work on. The marks editor reaches the
 * invoice through the interface methods here and returns its edited list through SaveEditedMarks.
 */
#include "invoices_in/InInvoiceMarksCommands.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceGoodsEntry.h"
#include "invoices_in/InInvoiceMarks.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_in/InvoiceRowCommands.h"
#include "invoices_in/MarksFromBuffer.h"
#include "invoices_in/MarksLaterDocs.h"

#include "core/WaitWindow.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QMenu>

using namespace ininvoice_p;

// The form is the parent, so Qt deletes this object with the window. Data(), its Rows() with
// GoodsEntry and the named actions are used at once and have to exist before the constructor runs.
TInInvoiceMarksCommands::TInInvoiceMarksCommands(TInInvoiceForm* Form, QAction* ActionCheckQNT, QMenu* PopupMenuNaklForm)
    : QObject(Form), FForm(Form), FActionCheckQNT(ActionCheckQNT), FMarks(new TInInvoiceMarks(Form->Data()))
{
    setObjectName(QStringLiteral("MarksCommands"));
    // Zero or negative seconds are passed on as -1 and an empty header as one space: a notice of 5
    // seconds stays 5, one of 0 becomes -1.
    connect(FMarks, &TInInvoiceMarks::notice, this, [](const QString& t, const QString& h, int kind, int sec) {
        const int s = sec > 0 ? sec : -1;
        const QString header = h.isEmpty() ? QStringLiteral(" ") : h;
        switch (kind) {
        case 1: CreateHintW(t, header, s); break;
        case 2: CreateHintE(t, header, s); break;
        case 3: CreateHintI(t, header, s); break;
        default: CreateHint(t, header, s); break;
        }
    });
    connect(FMarks, &TInInvoiceMarks::sound, this, [](const QString& name) { AppIniFile().PlaySound(name); });
    connect(FMarks, &TInInvoiceMarks::marksChanged, Form, [Form] { Form->SetInvoiceChanged(); });
    // The view is asked for at each signal instead of being kept, so a signal that comes while
    // there is no view is simply skipped.
    connect(FMarks, &TInInvoiceMarks::summaryNeeded, this, [this] {
        if (FForm->RowsView())
            FForm->RowsView()->ShowSummary();
    });
    connect(Form->Data()->Rows()->GoodsEntry, &TInInvoiceGoodsEntry::markForCurrentRow, this,
            [this](const TInMarkRequest& r) { AddMarkToRow(r); });
    // Actions are found by object name among the form's children. A renamed action gives a null
    // pointer, and its connect then fails with only a Qt warning.
    auto action = [Form](const char* Name) { return Form->findChild<QAction*>(QLatin1String(Name)); };
    connect(action("ActionMarks"), &QAction::triggered, this, [this] { ActionMarksExecute(); });
    connect(action("ActionMarksFromBuf"), &QAction::triggered, this, [this] { ActionMarksFromBufExecute(); });
    connect(action("ActionLoadMarksFromLaterInvoices"), &QAction::triggered, this,
            [this] { ActionLoadMarksFromLaterInvoicesExecute(); });
    // triggered, unlike toggled, is not emitted by setChecked, so ActionCheckQNTExecute can put
    // the check mark back without being called again.
    connect(ActionCheckQNT, &QAction::triggered, this, [this](bool on) { ActionCheckQNTExecute(on); });
    NClearMarks = PopupMenuNaklForm->addAction(QStringLiteral("Удалить все марки в накладной"));
    NClearMarks->setObjectName(QStringLiteral("NClearMarks"));
    connect(NClearMarks, &QAction::triggered, this, [this] { NClearMarksClick(); });
}

void TInInvoiceMarksCommands::AddMarkToRow(const TInMarkRequest& Request)
{
    FMarks->AddMarkToRow(Request.Mark, Request.Sgtin, Request.Barcode, Request.Sscc, Request.Text, Request.Header,
                         Request.Seconds);
}

void TInInvoiceMarksCommands::ActionMarksExecute()
{
    // The editor lives in a higher library: reached by its class name while it is there.
    invoicerowcmd::OpenMarksEditor(this, FForm, FForm->Data()->TaThis());
}

TDM* TInInvoiceMarksCommands::InvoiceDM()
{
    return FForm->Data()->Dm();
}

qint64 TInInvoiceMarksCommands::InvoiceDocReason()
{
    return FForm->GetIDDocReason();
}

TClientDataSet* TInInvoiceMarksCommands::InvoiceMarks()
{
    return FForm->Data()->CDSMarks();
}

bool TInInvoiceMarksCommands::SaveEditedMarks(int IDPRIMARY, const QList<TEditedMark>& Marks)
{
    // An exception of the save ends here as an error hint, so the editor gets false both for a
    // refused save and for a failed one.
    try {
        return FMarks->SaveEditedMarks(IDPRIMARY, Marks);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении марок в накладной"));
        return false;
    }
}

void TInInvoiceMarksCommands::ActionMarksFromBufExecute()
{
    TClientDataSet* rows = FForm->Data()->TaThis();
    if (!rows->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта!\r\nРедактирование марок невозможно."));
        return;
    }
    if (rows->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста!\r\nРедактирование марок невозможно."));
        return;
    }
    int placed = 0;
    {
        // The block destroys the wait window before the result hint is shown.
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет поиск марок в буфере"), false);
        placed = FMarks->MarksFromBuffer(sharedIni(*FForm->Data()->Dm())->GetMDLPImportFromBufferOnlyIsMarking(),
                                         TMarksFromBuffer::DefaultSince(), wait.get());
    }
    if (placed == 0)
        CreateHintW(QStringLiteral("Марок для вставки не найдено"), QStringLiteral("Поиск марок из буфера"), 5);
    else
        CreateHintI(QStringLiteral("Расставлено марок: ") + QString::number(placed));
}

void TInInvoiceMarksCommands::ActionLoadMarksFromLaterInvoicesExecute()
{
    // Search and change are handed over as two steps: FindLater only fills Found, so a stopped
    // search leaves the invoice as it was, and ApplyLater does the writing.
    invoicerowcmd::AddMarksFromLaterDocs(
        FForm->Data()->TaThis(), [this](TFoundMarks& Found, IProgress* Progress) { return FMarks->FindLater(Found, Progress); },
        [this](const TFoundMarks& Found) { FMarks->ApplyLater(Found); });
}

void TInInvoiceMarksCommands::NClearMarksClick()
{
    if (!FForm->Data()->TaThis()->Active())
        return;
    // The cursor is restored when the method returns; the question to the user is asked inside
    // ClearAllMarks.
    TWaitCursor cursor;
    FMarks->ClearAllMarks();
}

// Checked is the state after the click, so a refusal has to set the action back itself.
void TInInvoiceMarksCommands::ActionCheckQNTExecute(bool Checked)
{
    TClientDataSet* rows = FForm->Data()->TaThis();
    if (Checked) {
        // Reconciliation needs rows to count against, so a closed or empty table refuses it,
        // before the caption and the totals are touched.
        if (!rows->Active() || rows->IsEmpty()) {
            CreateHintW(QStringLiteral("Накладная или не активна, или пуста!\r\nРежим сверки не может быть активирован."),
                        QStringLiteral("Режим сверки"), 5);
            FActionCheckQNT->setChecked(false);
            return;
        }
    } else {
        // An empty report lets the user leave without a question. With differences, only the
        // answer 1 leaves the mode; any other result switches the action on again.
        const QString report = FMarks->CheckQntReport();
        if (!report.isEmpty()
            && GetConfirm(report, QString(), QStringLiteral("Выйти из сверки"), QStringLiteral("СТОП"),
                          QStringLiteral("Режим сверки накладной"))
                != 1)
            FActionCheckQNT->setChecked(true);
    }
    FForm->SetCaption();
    if (FForm->Data()->Rows()->AutoShowSumma && FForm->RowsView())
        FForm->RowsView()->ShowSummary();
}
