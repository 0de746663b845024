// The marks of an outgoing invoice's rows: one scanned mark added to the current row after the
// check of the mark against the batch being shipped (the state of the code on the batch's incoming
// row) and of the basis, and "Из поздних.." from the outgoing rows. The common steps are the
// incoming window's (invoices_in). No widgets: questions go through AskConfirm, notices and sounds
// are signals.
#ifndef INVOICES_OUT_OUTINVOICEMARKS_H
#define INVOICES_OUT_OUTINVOICEMARKS_H

#include "datamodule/DBMainUnitMarks.h"

#include <QObject>
#include <QString>
#include <functional>

class IProgress;
class TClientDataSet;
class TDM;
class TFoundMarks;

// What the window does with the state of a scanned code on the shipped batch.
struct TMarkStatusReaction
{
    enum class TKind
    {
        Add,   // added without a word
        Ask,   // Text asked; added only on yes
        Refuse // Text shown as a warning; never added
    };
    TKind Kind = TKind::Add;
    QString Text;
};
TMarkStatusReaction MarkStatusReaction(TMarkStatusType Status);

class TOutInvoiceMarks : public QObject
{
    Q_OBJECT
public:
    // Rows: TaThis (IDPRIMARY, ID, ID_IN_INVOICES_ROWS, QUANTITY, QUANTITY_DNMR, MARKS_COUNT,
    // BARCODE); Marks: CDSMarks.
    TOutInvoiceMarks(TDM* Dm, TClientDataSet* Rows, TClientDataSet* Marks, QObject* Parent = nullptr);

    // The basis chosen in the window.
    std::function<qint64()> DocReason;
    std::function<bool()> AutoShowSumma;
    // The state of a code on an incoming row; the data module's MarkStatus unless replaced.
    std::function<TMarkStatus(qint64 Row, const QString& Code, TMarkType Type)> StatusOf;

    // One scanned mark for the current row; false when refused (rows and marks unchanged).
    bool AddMarkToRow(const QString& Mark, const QString& Sgtin, const QString& Barcode, const QString& Sscc,
                      const QString& Text, const QString& Header, int Seconds);

    // "Из поздних..": the marks of the documents made from the outgoing rows; false when stopped.
    bool FindLater(TFoundMarks& Set, IProgress* Progress = nullptr);
    void ApplyLater(const TFoundMarks& Set);

signals:
    // Kind: 0 plain, 1 warning, 2 error, 3 information.
    void notice(const QString& Text, const QString& Header, int Kind, int Seconds);
    void sound(const QString& Name);
    void marksChanged();
    void summaryNeeded();

private:
    bool statusAllows(const QString& Mark, const QString& Sgtin, const QString& Sscc);

    TDM* FDM;
    TClientDataSet* FRows;
    TClientDataSet* FMarks;
};

#endif // INVOICES_OUT_OUTINVOICEMARKS_H
