// The marks of an incoming invoice's rows (CDSMarks, tied to the rows of TaThis by IDPRIMARY,
// each row's count in MARKS_COUNT): one scanned mark added to the current row, all marks deleted,
// the deleted stored marks listed for the save, the rows' marking flags, the counted quantity of
// the reconciliation mode and the report on leaving it, the marks of the scanner buffer and of the
// later documents. No widgets: questions go through AskConfirm, notices and sounds are signals.
#ifndef INVOICES_IN_ININVOICEMARKS_H
#define INVOICES_IN_ININVOICEMARKS_H

#include "core/kmRationalUnit.h"

#include <QList>
#include <QObject>
#include <QString>

class IProgress;
class TDataSet;
class TField;
class TInInvoiceData;
class TFoundMarks;
struct TEditedMark;

class TInInvoiceMarks : public QObject
{
    Q_OBJECT
public:
    // Hooks the marks' delete, the flags' text and the counted quantity of Data's datasets.
    explicit TInInvoiceMarks(TInInvoiceData* Data);

    // The row's quantity QUANTITY / QUANTITY_DNMR.
    static TRational RowQuantity(TDataSet* Rows);

    // One scanned mark for the current row of TaThis; false when refused (the row and the marks
    // unchanged). Text and Header: the notice on success (none when Text is empty).
    bool AddMarkToRow(const QString& Mark, const QString& Sgtin, const QString& Barcode, const QString& Sscc,
                      const QString& Text, const QString& Header, int Seconds);
    // "Удалить все марки в накладной": asks, deletes every mark and zeroes every MARKS_COUNT.
    bool ClearAllMarks();
    // Leaving the reconciliation mode: the differences found, "\r\n" between the lines; empty
    // when there are none.
    QString CheckQntReport();
    // Marks of the scanner buffer placed on the rows (entries since Since); the number placed.
    int MarksFromBuffer(bool OnlyIsMarking, const QDateTime& Since, IProgress* Progress = nullptr);
    // Marks of the later documents of every row: false when stopped (nothing changed). Set gets
    // what was found; ApplyLater puts its new marks into the invoice.
    bool FindLater(TFoundMarks& Set, IProgress* Progress = nullptr);
    void ApplyLater(const TFoundMarks& Set);

    // The marks editor's marks of the row IDPRIMARY in place of the row's marks; false (with a
    // warning) when the row is gone.
    bool SaveEditedMarks(int IDPRIMARY, const QList<TEditedMark>& Marks);

    // The reconciliation mode's quantity fields kept consistent (QUANTITY_CHECK, its
    // denominator and text).
    void QuantityCheckChanged(TField* Sender);

signals:
    // Kind: 0 plain, 1 warning, 2 error, 3 information.
    void notice(const QString& Text, const QString& Header, int Kind, int Seconds);
    void sound(const QString& Name);
    // The invoice is changed and its totals are due.
    void marksChanged();
    void summaryNeeded();

private:
    TInInvoiceData* FData;
    int FQuantityCheckChanging = 0;
};

#endif // INVOICES_IN_ININVOICEMARKS_H
