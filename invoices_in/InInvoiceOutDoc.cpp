// "->Расход" of the incoming invoice window: the chosen rows of a saved invoice shipped on, each
// from its own batch, into a new or the open outgoing invoice or into a new retail check; marked
// rows take only their marks still in stock. Nothing is saved here.
#include "invoices_in/InInvoiceOutDoc.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/DBMainUnitMarks.h"
#include "dbkit/kmFib.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/ConfirmOstatUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QHash>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>

using namespace ininvoice_p;

namespace {

// These names are used twice: to recognise open windows by their Qt class name and to make new
// ones through the registry, so they must match the class names exactly.
const QString outInvoiceClass = QStringLiteral("TOutInvoiceForm");
const QString cashClass = QStringLiteral("TCashForm");

// The filters of the question: 0 non-zero balance, 1 the column "Отписать в расход", 2 all.
enum { filterNotNull = 0, filterKolRs = 1, filterAll = 2 };

// The three codes of one mark, where some may be empty. marksByRow fills them by position, so the
// order of the members matters.
struct TOutMark
{
    QString Barcode, Sgtin, Box;
};

TField* field(TDataSet* DS, const char* Name)
{
    return DS->FieldByName(QString::fromLatin1(Name));
}

// A denominator of 0 counts as 1: 5 with 0 gives 5/1, while 3 with 10 gives 3/10.
TRational rationalOf(TDataSet* DS, const char* Num, const char* Den)
{
    const int den = field(DS, Den)->AsInteger();
    return TRational(field(DS, Num)->AsLargeInt(), den == 0 ? 1 : den);
}

// Only the numerator is tested, since it alone decides whether the quantity is zero. The filter
// for all rows also lets rows with a zero quantity through.
bool rowSelected(TDataSet* Rows, int Filter)
{
    if (Filter == filterKolRs)
        return field(Rows, "QUANTITY_RS")->AsLargeInt() != 0;
    if (Filter == filterNotNull)
        return field(Rows, "BALANCE_CARDS")->AsLargeInt() != 0;
    return true;
}

// Goes with rowSelected: the column that chose the row also gives its quantity, so a new filter
// has to be added to both.
TRational shippedQuantity(TDataSet* Rows, int Filter)
{
    if (Filter == filterNotNull)
        return rationalOf(Rows, "BALANCE_CARDS", "BALANCE_CARDS_DNMR");
    if (Filter == filterKolRs)
        return rationalOf(Rows, "QUANTITY_RS", "QUANTITY_RS_DNMR");
    return rationalOf(Rows, "QUANTITY", "QUANTITY_DNMR");
}

// Posts the row at once. Callers read shippedQuantity first, because the value is gone afterwards.
void clearWriteOff(TDataSet* Rows)
{
    Rows->Edit();
    field(Rows, "QUANTITY_RS")->Clear();
    Rows->Post();
}

// The marks of every row by its IDPRIMARY, in their order.
QHash<int, QList<TOutMark>> marksByRow(TClientDataSet* Marks)
{
    // One pass over the marks builds the whole index, so the row loops need not search the dataset
    // again. Rows without marks have no entry, and value() then gives an empty list.
    QHash<int, QList<TOutMark>> result;
    // Ends a pending edit before the cursor starts to move.
    Marks->CheckBrowseMode();
    const TBookmark current = Marks->GetBookmark();
    Marks->DisableControls();
    for (Marks->First(); !Marks->Eof(); Marks->Next())
        result[field(Marks, "IDPRIMARY")->AsInteger()] << TOutMark{
            field(Marks, "BARCODE")->AsString(), field(Marks, "SGTIN")->AsString(), field(Marks, "BOXNUMBER")->AsString()};
    if (Marks->BookmarkValid(current))
        Marks->GotoBookmark(current);
    Marks->EnableControls();
    return result;
}

// The marks of the row still in stock: each asked by its code, else its SGTIN, else its box.
QList<TOutMark> marksInStock(TDM& Dm, const QList<TOutMark>& Marks, qint64 RowID)
{
    // Up to 100 marks are checked without a wait window. For 150 marks the bounds are 0 to 300:
    // the loop brings the bar to 150, and the last step sets it to 300.
    std::unique_ptr<IWaitWindow> wait;
    if (Marks.size() > 100) {
        wait = CreateWaitWindow(QStringLiteral("Идет проверка марок"));
        if (wait)
            wait->SetProgressBounds(0, int(Marks.size()) * 2);
    }
    QList<TOutMark> ready;
    for (const TOutMark& m : Marks) {
        if (wait)
            wait->IncProgress();
        TMarkStatus status;
        // The first code that is not empty decides the kind of the question; a mark without any
        // code is left out of the result.
        if (!m.Barcode.isEmpty())
            status = Dm.Marks().MarkStatus(RowID, m.Barcode, TMarkType::mtMark, false);
        else if (!m.Sgtin.isEmpty())
            status = Dm.Marks().MarkStatus(RowID, m.Sgtin, TMarkType::mtSGTIN, false);
        else if (!m.Box.isEmpty())
            status = Dm.Marks().MarkStatus(RowID, m.Box, TMarkType::mtSSCC, false);
        else
            continue;
        if (status.Status == TMarkStatusType::mrsReady)
            ready << m;
    }
    if (wait)
        wait->SetProgressBarPosition(int(Marks.size()) * 2);
    return ready;
}

void warnPartly(TDataSet* Rows)
{
    CreateHintW(QStringLiteral("Товар ") + field(Rows, "NAME")->AsString()
                + QStringLiteral(" отгружен не в полном объеме, так как некоторые марки уже в расходе"));
}

// Two decimals: 12.347 becomes 12.35. Both the check and the outgoing invoice take the price from
// here.
double roundedPrice(TDataSet* Rows)
{
    return kmRoundTo(field(Rows, "PRICE_OUT")->AsFloat(), -2);
}

} // namespace

void TInInvoiceForm::SpButtonDoPeresClick()
{
    if (!IsOpened())
        return;
    // The rows are shipped by their stored ID and ID_CARDS, so an invoice with unsaved changes is
    // turned away with a hint.
    if (FState->Changed) {
        CreateHintW(QStringLiteral("Перед выполнением данной операции накладная должна быть сохранена"));
        return;
    }
    CheckPerebros();
}

// Looks for an open outgoing invoice that can take the goods, asks for the filter and the
// destination, then copies the chosen rows. Destination 2 is a new check, 1 the invoice found, and
// the rest a new outgoing invoice.
void TInInvoiceForm::CheckPerebros()
{
    TForm* candidate = nullptr;
    for (TForm* f : AllForms()) {
        if (QString::fromLatin1(f->metaObject()->className()) != outInvoiceClass || !f->isVisible())
            continue;
        auto* out = qobject_cast<IInterfaceOutInvoiceTarget*>(f);
        // The goods can't leave before they came or from another storage: for an incoming invoice
        // of 10 May an outgoing one of 9 May is passed over, one of 10 May fits. The first match
        // is taken.
        if (out && out->IsOpened() && out->GetDateDoc() >= GetDateDoc() && out->GetIDStorage() == GetIDStorage()) {
            candidate = f;
            break;
        }
    }
    int filter = filterAll;
    int destination = 0;
    {
        TConfirmOstatForm dialog(this);
        // Without a suitable open invoice the choice of an existing one is disabled.
        dialog.CheckExistNakl->setEnabled(candidate != nullptr);
        QCoreApplication::processEvents();
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        filter = dialog.Filter();
        destination = dialog.Destination();
    }
    TClientDataSet* rows = FData->TaThis();
    // Ends an edit still open in the grid, so that the loops below read finished rows.
    rows->CheckBrowseMode();
    const qint64 storage = GetIDStorage();
    const QString infoPreq = EditInfoPreq->text();
    const QString reasonAdv = EditDocReasonAdv->text();
    const QHash<int, QList<TOutMark>> marks = marksByRow(FData->CDSMarks());

    if (destination == 2) {
        TForm* form = CreateRegisteredForm(cashClass);
        auto* cash = qobject_cast<IInterfaceCashTarget*>(form);
        // A window without the interface can't be driven and is deleted; deleting a null form does
        // nothing.
        if (!cash) {
            delete form;
            return;
        }
        form->show();
        IncPos(form->Frame(), Frame()->x(), Frame()->y());
        // Restoring an unsaved check is switched off and the storage set before NewOpen starts the
        // check. The texts follow it, and only when they are not empty.
        cash->SetStopRestoreCashSession(true);
        cash->SetCurrStorage(storage);
        cash->NewOpen();
        if (!reasonAdv.isEmpty())
            cash->SetAddInfo(reasonAdv);
        if (!infoPreq.isEmpty())
            cash->SetInfoPreq(infoPreq);
        // Left before any controls are disabled, so there is nothing to restore.
        if (!cash->IsOpened())
            return;
        TDataSet* check = cash->Rows();
        rows->DisableControls();
        check->DisableControls();
        // Runs on each way out of this block, so the controls of both datasets come back and the
        // sum is shown once, after all rows.
        const auto restore = qScopeGuard([&] {
            check->EnableControls();
            rows->EnableControls();
            cash->ShowSumma();
        });
        // The IDs go in before SetRecord, which completes the row from them. The row is left
        // unposted, because the caller still has to set the quantity and, for a marked row, the
        // mark.
        const auto appendCheckRow = [&](int Nds) {
            check->Append();
            field(check, "ID_CARDS")->SetValue(field(rows, "ID_CARDS")->AsLargeInt());
            field(check, "ID_GOODS")->SetValue(field(rows, "ID_GOODS")->AsLargeInt());
            field(check, "ID")->SetValue(field(rows, "ID")->AsLargeInt());
            field(check, "PRICE")->SetValue(roundedPrice(rows));
            field(check, "NDS")->SetValue(Nds);
            cash->SetRecord();
        };
        try {
            for (rows->First(); !rows->Eof(); rows->Next()) {
                if (!rowSelected(rows, filter))
                    continue;
                // Marked and unmarked rows alike get the corrected sale VAT.
                const int nds = FData->Dm()->Helpers().CheckFixNDSOut(field(rows, "NDS_OUT")->AsInteger());
                TRational quantity = shippedQuantity(rows, filter);
                // A row without marks becomes one check row with the whole quantity.
                if (field(rows, "MARKS_COUNT")->AsInteger() < 1) {
                    appendCheckRow(nds);
                    if (filter == filterKolRs)
                        clearWriteOff(rows);
                    cash->SetQuantity(quantity);
                    check->Post();
                    continue;
                }
                const QList<TOutMark> stock =
                    marksInStock(*FData->Dm(), marks.value(field(rows, "IDPRIMARY")->AsInteger()), field(rows, "ID")->AsLargeInt());
                // No more pieces are sold than there are marks in stock: with 5 asked and 3 ready,
                // the user is warned and 3 rows are made.
                if (quantity > TRational(qint64(stock.size()))) {
                    warnPartly(rows);
                    quantity = TRational(qint64(stock.size()));
                }
                qint64 made = 0;
                // Each mark gets its own check row of quantity 1. With a quantity of 2 and 5 marks
                // ready, the loop stops after two rows.
                for (const TOutMark& m : stock) {
                    if (TRational(made) >= quantity)
                        break;
                    appendCheckRow(nds);
                    cash->SetQuantity(TRational(1));
                    field(check, "MARKS_BARCODES")->SetValue(m.Barcode);
                    field(check, "MARKS_SGTIN")->SetValue(m.Sgtin);
                    check->Post();
                    ++made;
                }
            }
        } catch (const std::exception& e) {
            // Only the unfinished row is dropped; check rows posted before the error stay, and the
            // remaining invoice rows are not processed.
            if (check->State() == dsInsert || check->State() == dsEdit)
                check->Cancel();
            CreateHintE(ExceptionMessage(e));
        }
        SetInvoiceChanged();
        form->show();
        return;
    }

    // The invoice found earlier is used only when the user chose it; it keeps its own header, as
    // the block below fills only new ones.
    TForm* form = (destination == 1 && candidate) ? candidate : nullptr;
    IInterfaceOutInvoiceTarget* out = nullptr;
    if (form) {
        out = qobject_cast<IInterfaceOutInvoiceTarget*>(form);
    } else {
        form = CreateRegisteredForm(outInvoiceClass);
        out = qobject_cast<IInterfaceOutInvoiceTarget*>(form);
        if (!out) {
            delete form;
            return;
        }
        IncPos(form->Frame(), Frame()->x(), Frame()->y());
        // The header is filled before NewOpen. A reason of 0 means none and is not passed; this
        // invoice's number goes along as the external number.
        out->SetIDStorage(storage);
        out->SetDateDoc(GetDateDoc());
        const qint64 reason = GetIDDocReason();
        if (reason != 0)
            out->SetIDDocREason(reason);
        out->SetHeaderTexts(infoPreq, reasonAdv, EditNumberDoc->text());
        out->NewOpen();
    }
    if (!out->IsOpened())
        return;
    TDataSet* target = out->Rows();
    TDataSet* targetMarks = out->Marks();
    const int ndsValueOut = sharedIni(*FData->Dm())->GetNDSValueOut();
    rows->DisableControls();
    target->DisableControls();
    out->SetAutoShowSumma(false);
    // Also runs after an error, so the controls are enabled again and the totals are shown once
    // for the whole batch.
    const auto restore = qScopeGuard([&] {
        target->EnableControls();
        rows->EnableControls();
        out->ShowSummary();
    });
    try {
        for (rows->First(); !rows->Eof(); rows->Next()) {
            if (!rowSelected(rows, filter))
                continue;
            target->Append();
            field(target, "PRICE")->SetValue(roundedPrice(rows));
            field(target, "ID_CARDS")->SetValue(field(rows, "ID_CARDS")->AsLargeInt());
            // Read before clearWriteOff, which empties the column this quantity may come from.
            const TRational quantity = shippedQuantity(rows, filter);
            if (filter == filterKolRs)
                clearWriteOff(rows);
            field(target, "QUANTITY")->SetValue(quantity.Numerator);
            // A whole quantity is stored with an empty denominator: 5/1 gives 5 and null, 3/10
            // gives 3 and 10.
            field(target, "QUANTITY_DNMR")->SetValue(quantity.Denominator == 1 ? QVariant::fromValue(nullptr)
                                                                               : QVariant(quantity.Denominator));
            field(target, "PLACE_CAP")->SetValue(field(rows, "PLACE_CAP")->AsVariant());
            field(target, "PLACE_CAP1")->SetValue(field(rows, "PLACE_CAP1")->AsVariant());
            // Ties the outgoing row to the incoming row it was shipped from.
            field(target, "ID_IN_INVOICES_ROWS")->SetValue(field(rows, "ID")->AsLargeInt());
            int nds = 0;
            // A positive setting replaces the rate of goods that carry VAT: with 20, goods at 10
            // get 20 and goods at 0 stay at 0. A negative setting takes the row's own sale rate,
            // and 0 gives no VAT. CheckFixNDSOut corrects the result in all three cases.
            if (ndsValueOut > 0) {
                const qint64 goodsNds = FData->GoodsNds(field(rows, "ID_GOODS")->AsLargeInt());
                nds = goodsNds != 0 ? ndsValueOut : 0;
            } else if (ndsValueOut < 0) {
                nds = field(rows, "NDS_OUT")->AsInteger();
            }
            field(target, "NDS")->SetValue(FData->Dm()->Helpers().CheckFixNDSOut(nds));
            // Has to come while the row is still in edit, after its batch and quantity are set.
            out->SetRecord();
            target->Post();
            if (field(rows, "MARKS_COUNT")->AsInteger() < 1)
                continue;
            const QList<TOutMark> stock =
                marksInStock(*FData->Dm(), marks.value(field(rows, "IDPRIMARY")->AsInteger()), field(rows, "ID")->AsLargeInt());
            if (quantity > TRational(qint64(stock.size())))
                warnPartly(rows);
            // The key is read from the posted row; it ties each mark added below to that row.
            const QVariant key = field(target, "IDPRIMARY")->AsVariant();
            for (const TOutMark& m : stock) {
                targetMarks->Append();
                field(targetMarks, "IDPRIMARY")->SetValue(key);
                field(targetMarks, "BARCODE")->SetValue(m.Barcode);
                field(targetMarks, "BOXNUMBER")->SetValue(m.Box);
                field(targetMarks, "SGTIN")->SetValue(m.Sgtin);
                targetMarks->Post();
            }
            // The row is opened a second time, because the number of marks is known only after
            // they were checked.
            target->Edit();
            field(target, "MARKS_COUNT")->SetValue(int(stock.size()));
            target->Post();
        }
    } catch (const std::exception& e) {
        // Drops only the unfinished row. The rows posted so far remain, which is why the invoice
        // is flagged as changed and shown below even after an error.
        if (target->State() == dsInsert || target->State() == dsEdit)
            target->Cancel();
        CreateHintE(ExceptionMessage(e));
    }
    out->SetDocIsChanged(true);
    form->show();
}
