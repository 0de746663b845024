/*
 * Keeps the marks of an incoming invoice's rows and the reconciliation counts in step with the
 * window. It works on the two datasets of the shared TInInvoiceData, the rows and the marks, and
 * leaves the actual adding, replacing and searching of marks to helpers. Operations that change
 * marks end by emitting marksChanged, and summaryNeeded where the totals have to be shown again.
 * The constructor hooks into the change handlers of the row fields, so it has to run after the
 * handlers it should keep are set: a handler assigned later would replace its own.
 */
#include "invoices_in/InInvoiceMarks.h"

#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InvoiceDataKit.h"
#include "invoices_in/InInvoiceRowsWalk.h"
#include "invoices_in/InvoiceMarkAdd.h"
#include "invoices_in/InvoiceMarksInterfaces.h"
#include "invoices_in/MarksFromBuffer.h"
#include "invoices_in/MarksLaterDocs.h"

#include "core/Progress.h"
#include "core/Questions.h"
#include "core/kmRationalUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <algorithm>

namespace {

// Joins a quantity kept in two fields into one exact number: 1 and 2 make one half.
TRational marksPair(TDataSet* DS, const char* Numerator, const char* Denominator)
{
    return TRational(DS->FieldByName(QLatin1String(Numerator))->AsLargeInt(),
                     qint32(DS->FieldByName(QLatin1String(Denominator))->AsInteger()));
}

// Stores an empty text as null rather than as an empty string.
void setOrClear(TField* Field, const QString& Value)
{
    if (Value.isEmpty())
        Field->Clear();
    else
        Field->SetValue(Value);
}

} // namespace

TInInvoiceMarks::TInInvoiceMarks(TInInvoiceData* Data) : QObject(Data), FData(Data)
{
    TClientDataSet* rows = FData->TaThis();
    for (const char* name : {"ISMARKING", "ISOSU"}) {
        TField* f = rows->FieldByName(QLatin1String(name));
        f->SetDisplayFormat(QStringLiteral("+; ; ;"));
        // The flags are typed as text: blank or "0" gives 0, anything else, such as "+" or "1",
        // gives 1.
        f->OnSetText = [](TField* Sender, const QString& Text) {
            const QString t = Text.trimmed();
            Sender->SetValue(t.isEmpty() || t == u"0" ? 0 : 1);
        };
        // The previous handler is captured before the assignment replaces it and is called first,
        // so the row's earlier reactions still happen. While the dataset's controls are disabled,
        // as in bulk work, no summary is requested for each row.
        f->OnChange = [this, before = f->OnChange](TField* Sender) {
            if (before)
                before(Sender);
            if (FData->Rows()->AutoShowSumma && !Sender->DataSet()->ControlsDisabled())
                emit summaryNeeded();
        };
    }
    for (const char* name : {"QUANTITY_CHECK", "QUANTITY_CHECK_DNMR", "QUANTITY_CHECK_STRING"}) {
        TField* f = rows->FieldByName(QLatin1String(name));
        f->OnChange = [this, before = f->OnChange](TField* Sender) {
            if (before)
                before(Sender);
            QuantityCheckChanged(Sender);
        };
    }
}

TRational TInInvoiceMarks::RowQuantity(TDataSet* Rows)
{
    return marksPair(Rows, "QUANTITY", "QUANTITY_DNMR");
}

// The helper does the adding and reports through callbacks, which here become this object's
// signals. A refused mark returns false without announcing a change; any other outcome returns
// true.
bool TInInvoiceMarks::AddMarkToRow(const QString& Mark, const QString& Sgtin, const QString& Barcode, const QString& Sscc,
                                   const QString& Text, const QString& Header, int Seconds)
{
    TClientDataSet* rows = FData->TaThis();
    const TMarkAddOutput output{[this](const QString& Name) { emit sound(Name); },
                                [this](const QString& T, const QString& H, int S) { emit notice(T, H, 0, S); }};
    const TMarkAdded added = AddMarkToInvoiceRow(
        rows, FData->CDSMarks(), {Mark, Sgtin, Barcode, Sscc, Text, Header, Seconds}, output, [this, rows] {
            // Outside the reconciliation mode a scanned mark leaves the checked quantity alone.
            // Inside it, the count goes up by one, from 2 to 3 for example, with the denominator
            // cleared first because marks are counted in whole units. Both writes set off
            // QuantityCheckChanged, which refreshes the text form.
            if (!FData->CheckQntMode)
                return;
            rows->FieldByName(QStringLiteral("QUANTITY_CHECK_DNMR"))->Clear();
            TField* check = rows->FieldByName(QStringLiteral("QUANTITY_CHECK"));
            check->SetValue(check->AsLargeInt() + 1);
        });
    if (added == TMarkAdded::Refused)
        return false;
    emit marksChanged();
    if (FData->Rows()->AutoShowSumma)
        emit summaryNeeded();
    return true;
}

bool TInInvoiceMarks::ClearAllMarks()
{
    // Any answer other than 1 leaves the marks as they are.
    if (AskConfirm(QStringLiteral("Удалить все марки в накладной?")) != 1)
        return false;
    invoicedata::ClearAllMarks(FData->TaThis(), FData->CDSMarks());
    emit marksChanged();
    // The summary is requested here even when AutoShowSumma is off, unlike after adding a single
    // mark.
    emit summaryNeeded();
    emit notice(QStringLiteral("Марки удалены из накладной."), QString(), 0, 0);
    return true;
}

// Walks the rows once and counts four kinds of difference independently, so one row may appear in
// several counts. The result is empty both when nothing differs and when the dataset is not open.
QString TInInvoiceMarks::CheckQntReport()
{
    TClientDataSet* rows = FData->TaThis();
    if (!rows->Active())
        return QString();
    int differs = 0, replaced = 0, skipped = 0, marksDiffer = 0;
    {
        // The inner block ends the walk object's life before the text is put together.
        const TInRowsWalk walk(rows, true);
        for (rows->First(); !rows->Eof(); rows->Next()) {
            const TRational quantity = RowQuantity(rows);
            if (marksPair(rows, "QUANTITY_CHECK", "QUANTITY_CHECK_DNMR") != quantity)
                ++differs;
            const QString check = rows->FieldByName(QStringLiteral("BARCODECHECK"))->AsString();
            // An empty BARCODECHECK means that no other barcode was recorded, so it is not a
            // replacement.
            if (!check.isEmpty() && check != rows->FieldByName(QStringLiteral("BARCODE"))->AsString())
                ++replaced;
            if (rows->FieldByName(QStringLiteral("QUANTITY_CHECK"))->IsNull())
                ++skipped;
            const int marks = rows->FieldByName(QStringLiteral("MARKS_COUNT"))->AsInteger();
            // Rows that are neither flagged for marking nor carry marks are left out. A flagged
            // row with quantity 5 and 3 marks counts as a difference, and a fractional quantity
            // can never equal a whole number of marks.
            if ((rows->FieldByName(QStringLiteral("ISMARKING"))->AsInteger() == 1 || marks > 0)
                && quantity != TRational(qint64(marks)))
                ++marksDiffer;
        }
    }
    QStringList lines;
    const std::pair<const char*, int> parts[] = {{"Обнаружены различия в количествах, строк: ", differs},
                                                 {"Заменено штриходов (строк): ", replaced},
                                                 {"Пропущено строк: ", skipped},
                                                 {"Количество марок не соответствует общему: ", marksDiffer}};
    for (const auto& [text, n] : parts)
        if (n != 0)
            lines << QString::fromUtf8(text) + QString::number(n);
    return lines.join(QStringLiteral("\r\n"));
}

// Keeps the numerator and denominator in step with their text form, whichever side was edited. The
// writes below set off this same handler again, and the counter makes those nested calls return at
// once; without it the two sides would keep rewriting each other.
void TInInvoiceMarks::QuantityCheckChanged(TField* Sender)
{
    if (FQuantityCheckChanging > 0)
        return;
    ++FQuantityCheckChanging;
    // Lowers the counter on every way out, including an exception from parsing or from a field.
    // Otherwise the handler would stay switched off for good.
    struct TLower
    {
        int& Counter;
        ~TLower() { --Counter; }
    } lower{FQuantityCheckChanging};
    TDataSet* ds = Sender->DataSet();
    TField* number = ds->FieldByName(QStringLiteral("QUANTITY_CHECK"));
    TField* denominator = ds->FieldByName(QStringLiteral("QUANTITY_CHECK_DNMR"));
    TField* text = ds->FieldByName(QStringLiteral("QUANTITY_CHECK_STRING"));
    if (Sender == text) {
        const TRational r = ParseStringToRational(text->AsString());
        number->SetValue(r.Numerator);
        denominator->SetValue(r.DenominatorAsVariant());
    } else {
        const TRational r = marksPair(ds, "QUANTITY_CHECK", "QUANTITY_CHECK_DNMR");
        // A zero count shows as an empty text, the same as no count.
        setOrClear(text, r.Numerator == 0 ? QString() : RationalToString(r, -1, true));
    }
    if (FData->CheckQntMode && !ds->ControlsDisabled() && FData->Rows()->AutoShowSumma)
        emit summaryNeeded();
}

int TInInvoiceMarks::MarksFromBuffer(bool OnlyIsMarking, const QDateTime& Since, IProgress* Progress)
{
    TMarksFromBuffer buffer(FData->DB(), FData->TaThis(), FData->CDSMarks());
    buffer.OnlyIsMarking = OnlyIsMarking;
    buffer.Since = Since;
    int placed = 0;
    try {
        // Run may throw after placing some marks, so the count in the handler comes from the
        // buffer object: placed is still 0 at that point.
        placed = buffer.Run(Progress);
    } catch (...) {
        // The marks placed before the failure stay, and the invoice must not close without them.
        if (buffer.Placed() > 0) {
            emit marksChanged();
            emit summaryNeeded();
        }
        throw;
    }
    // When nothing was placed, no signal is sent and the invoice is not reported as changed.
    if (placed > 0) {
        emit marksChanged();
        emit summaryNeeded();
    }
    return placed;
}

// Fills Set and emits nothing; the found marks go into the invoice when the caller passes the same
// set to ApplyLater.
bool TInInvoiceMarks::FindLater(TFoundMarks& Set, IProgress* Progress)
{
    return TMarksLaterDocs(FData->DB()).FindForRows(FData->TaThis(), FData->CDSMarks(), true, Set, Progress);
}

void TInInvoiceMarks::ApplyLater(const TFoundMarks& Set)
{
    TMarksLaterDocs::ApplyFoundMarks(Set, FData->CDSMarks(), FData->TaThis());
    // The marks added here reach the database only with the next save.
    emit marksChanged();
    emit summaryNeeded();
}

bool TInInvoiceMarks::SaveEditedMarks(int IDPRIMARY, const QList<TEditedMark>& Marks)
{
    // IDPRIMARY names the row the marks were edited for. If the helper reports failure, the user
    // gets a warning and no change is announced.
    if (!invoicedata::ReplaceRowMarks(FData->TaThis(), FData->CDSMarks(), IDPRIMARY, Marks, FData->CheckQntMode)) {
        emit notice(QStringLiteral("Не могу найти запись в накладной, для которой вводились эти марки"), QString(), 1, 0);
        return false;
    }
    emit marksChanged();
    if (FData->Rows()->AutoShowSumma)
        emit summaryNeeded();
    return true;
}
