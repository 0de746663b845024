/*
 * Connects the outgoing window's mark commands and the barcode scanner to the units that do the
 * work. Scanned and typed codes share one path: ScannerEvent tries the code as an organisation,
 * then SetBarcode sends it on by length as a mark or a goods barcode. Signals from FMarks come
 * back as hints, sounds, the changed flag and refreshed totals. The object also hands itself to
 * the marks editor, and its last methods give out the invoice's data and take back the edited
 * marks.
 */
#include "invoices_out/OutInvoiceMarksCommands.h"

#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceMarks.h"
#include "invoices_out/OutInvoiceRowsDocument.h"
#include "invoices_out/OutInvoiceScanMarks.h"
#include "invoices_out/OutInvoiceScanner.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"
#include "invoices_out/OutInvoiceUnit.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/InInvoiceGisMTCheck.h"
#include "invoices_in/InvoiceDataKit.h"
#include "invoices_in/InvoiceRowCommands.h"
#include "invoices_in/MarksLaterDocs.h"
#include "services/kmScanerDRV.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>

// The form's data, actions and row units must exist before this runs, since they are read and
// connected here. Without a rows unit no scanner object is made, the case SetBarcode tests for.
TOutInvoiceMarksCommands::TOutInvoiceMarksCommands(TOutInvoiceForm* Form, QMenu* PopupMenuNaklForm)
    : QObject(Form), FForm(Form),
      FMarks(new TOutInvoiceMarks(Form->Data()->Dm(), Form->Data()->TaThis(), Form->Data()->CDSMarks(), this))
{
    FMarks->DocReason = [this] { return FForm->GetIDDocReason(); };
    FMarks->AutoShowSumma = [this] { return FForm->GetAutoShowSumma(); };
    connect(FMarks, &TOutInvoiceMarks::notice, this, [](const QString& t, const QString& h, int kind, int sec) {
        // A time of zero or less is passed on as -1, so 5 stays 5 and 0 becomes -1. An empty
        // header is replaced by a single space.
        const int s = sec > 0 ? sec : -1;
        const QString header = h.isEmpty() ? QStringLiteral(" ") : h;
        switch (kind) {
        case 1: CreateHintW(t, header, s); break;
        case 2: CreateHintE(t, header, s); break;
        case 3: CreateHintI(t, header, s); break;
        default: CreateHint(t, header, s); break;
        }
    });
    connect(FMarks, &TOutInvoiceMarks::sound, this, [](const QString& name) { AppIniFile().PlaySound(name); });
    connect(FMarks, &TOutInvoiceMarks::marksChanged, this, [this] { FForm->SetInvoiceChanged(); });
    connect(FMarks, &TOutInvoiceMarks::summaryNeeded, this, [this] { FForm->ShowSummary(); });
    if (TOutInvoiceRows* rows = Form->RowsUnits().Rows) {
        FScanner = new TOutInvoiceScanner(rows, Form->RowsUnits().Pricing, FMarks, Form->Data()->CDSMarks());
        // The scanner's signals are relayed through those of FMarks, so both sources end in the
        // handlers connected above.
        connect(FScanner, &TOutInvoiceScanner::notice, FMarks, &TOutInvoiceMarks::notice);
        connect(FScanner, &TOutInvoiceScanner::sound, FMarks, &TOutInvoiceMarks::sound);
    }
    connect(Form->ActionLoadMarksFromLaterInvoices, &QAction::triggered, this,
            [this] { ActionLoadMarksFromLaterInvoicesExecute(); });
    connect(Form->ActionGisMTCheck, &QAction::triggered, this, [this] { ActionGisMTCheckExecute(); });
    QAction* scan = PopupMenuNaklForm->addAction(QStringLiteral("Ввести марку или штрихкод вручную"));
    scan->setObjectName(QStringLiteral("NScan"));
    connect(scan, &QAction::triggered, this, [this] { NScanClick(); });
    connect(Form->ActionMarks, &QAction::triggered, this, [this] { ActionMarksExecute(); });
    NClearMarks = PopupMenuNaklForm->addAction(QStringLiteral("Удалить все марки в накладной"));
    NClearMarks->setObjectName(QStringLiteral("NClearMarks"));
    connect(NClearMarks, &QAction::triggered, this, [this] { NClearMarksClick(); });
    auto* receiver = new TkmBarCodeScanerReceiver(Form);
    receiver->OnScannerEvent = [this](QObject*, QString& Code) { ScannerEvent(Code); };
}

// An organisation's barcode changes the invoice's organisation and does not reach the rows. The
// code is cleared after either branch, but with the rows table closed it is left as it came.
void TOutInvoiceMarksCommands::ScannerEvent(QString& ScanCode)
{
    if (!FForm->Data()->TaThis()->Active())
        return;
    const TidTypeRec org = FForm->Data()->Dm()->Goods().GetIDByBarcode(ScanCode, TIDType::idtOrg);
    if (org.ID != 0)
        FForm->SetIDORG(org.ID);
    else
        SetBarcode(ScanCode);
    ScanCode.clear();
}

void TOutInvoiceMarksCommands::NScanClick()
{
    QInputDialog dialog(FForm);
    dialog.setWindowTitle(QStringLiteral("Ввести марку или штрихкод вручную"));
    dialog.setLabelText(QStringLiteral("Марка или штрихкод:"));
    if (ShowModal(&dialog) != QDialog::Accepted || dialog.textValue().isEmpty())
        return;
    // A named copy is needed because ScannerEvent takes the code by reference and clears it.
    QString code = dialog.textValue();
    ScannerEvent(code);
}

void TOutInvoiceMarksCommands::SetBarcode(const QString& Value)
{
    TOutInvoiceData* data = FForm->Data();
    if (!FForm->IsOpened())
        return;
    // Length alone decides: a 13-digit EAN goes to FScanner, while 15 characters or more are
    // handled as a mark. The mark path does not need FScanner, so it stands before that test.
    if (Value.size() >= 15) {
        TOutInvoiceScanMarks(data->Dm(), data->TaThis(), data->CDSMarks(), FMarks).ScanMark(Value);
        return;
    }
    if (!FScanner)
        return;
    // An exception from the scanner ends here as a warning hint, so ScannerEvent still goes on to
    // clear the code.
    try {
        FScanner->SetBarcode(Value);
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e));
    }
}

// The result can be dropped because a successful add has already flagged the invoice through
// marksChanged.
void TOutInvoiceMarksCommands::AddMarkToRow(const QString& Mark, const QString& Sgtin, const QString& Barcode,
                                            const QString& Sscc, const QString& Text, const QString& Header, int Seconds)
{
    FMarks->AddMarkToRow(Mark, Sgtin, Barcode, Sscc, Text, Header, Seconds);
}

// The shared command gets the search and the applying as two separate steps, so the marks found
// are held in Found between them.
void TOutInvoiceMarksCommands::ActionLoadMarksFromLaterInvoicesExecute()
{
    invoicerowcmd::AddMarksFromLaterDocs(
        FForm->Data()->TaThis(), [this](TFoundMarks& Found, IProgress* Progress) { return FMarks->FindLater(Found, Progress); },
        [this](const TFoundMarks& Found) { FMarks->ApplyLater(Found); });
}

void TOutInvoiceMarksCommands::ActionGisMTCheckExecute()
{
    TOutInvoiceData* data = FForm->Data();
    // The storage and the date come from the window, the number from the data's header; all are
    // set before Execute.
    TInvoiceGisMTCheck check(data->CDSMarks(), data->TaThis());
    check.Storage = FForm->GetIDStorage();
    check.NumberDoc = data->Header.NumberDoc;
    check.DateDoc = FForm->GetDateDoc();
    // The outgoing window also reports marks that are not ours.
    check.Outgoing = true;
    check.Execute();
}

void TOutInvoiceMarksCommands::ActionMarksExecute()
{
    invoicerowcmd::OpenMarksEditor(this, FForm, FForm->Data()->TaThis());
}

void TOutInvoiceMarksCommands::NClearMarksClick()
{
    if (!FForm->Data()->TaThis()->Active())
        return;
    if (AskConfirm(QStringLiteral("Удалить все марки в накладной?")) != 1)
        return;
    // Clearing goes straight to the datasets and raises no FMarks signal, so the changed flag and
    // the totals are handled here. The totals are refreshed whatever GetAutoShowSumma says.
    invoicedata::ClearAllMarks(FForm->Data()->TaThis(), FForm->Data()->CDSMarks());
    FForm->SetInvoiceChanged();
    FForm->ShowSummary();
    CreateHint(QStringLiteral("Марки удалены из накладной."), QStringLiteral(" "));
}

TDM* TOutInvoiceMarksCommands::InvoiceDM()
{
    return FForm->Data()->Dm();
}

qint64 TOutInvoiceMarksCommands::InvoiceDocReason()
{
    return FForm->GetIDDocReason();
}

// Finds the incoming batch of a row by IDPRIMARY; ID would not do, since rows not yet saved can
// share the value 0. The result is 0 for a closed table and for an unknown row, as well as for a
// row whose batch field holds 0.
qint64 TOutInvoiceMarksCommands::RowBatch(int IDPRIMARY)
{
    TClientDataSet* rows = FForm->Data()->TaThis();
    if (!rows->Active())
        return 0;
    // The rows are walked by position: the grid's current row stays where it is.
    for (int row = 0; row < rows->RowCount(); ++row) {
        TDataSet::TRowScope scope(rows, row);
        if (rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger() == IDPRIMARY)
            return rows->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->AsLargeInt();
    }
    return 0;
}

TClientDataSet* TOutInvoiceMarksCommands::InvoiceMarks()
{
    return FForm->Data()->CDSMarks();
}

// A missing row and an exception both give false, each with its own hint, and the invoice is then
// not flagged as changed. After a successful replacement the totals follow only if the automatic
// setting is on.
bool TOutInvoiceMarksCommands::SaveEditedMarks(int IDPRIMARY, const QList<TEditedMark>& Marks)
{
    try {
        if (!invoicedata::ReplaceRowMarks(FForm->Data()->TaThis(), FForm->Data()->CDSMarks(), IDPRIMARY, Marks, false)) {
            CreateHintW(QStringLiteral("Не могу найти запись в накладной, для которой вводились эти марки"));
            return false;
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении марок в накладной"));
        return false;
    }
    FForm->SetInvoiceChanged();
    if (FForm->GetAutoShowSumma())
        FForm->ShowSummary();
    return true;
}
