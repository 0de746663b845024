// One scanned mark added to the current row of an invoice window's rows: the question when the row
// already has as many marks as units, the mark appended to the marks, the row's MARKS_COUNT raised
// and its barcode set, the sound and the notice of success. Both invoice windows' AddMarkToRow end in it.
#ifndef INVOICES_IN_INVOICEMARKADD_H
#define INVOICES_IN_INVOICEMARKADD_H

#include <QString>
#include <functional>

class TClientDataSet;

struct TMarkToAdd
{
    QString Mark, Sgtin, Barcode, Sscc;
    // The notice on success (none when Text is empty or the question was asked).
    QString Text, Header;
    int Seconds = 1;
};

// How the window plays a sound and shows a plain notice.
struct TMarkAddOutput
{
    std::function<void(const QString& Name)> Sound;
    std::function<void(const QString& Text, const QString& Header, int Seconds)> Notice;
};

enum class TMarkAdded
{
    Refused,      // the question was not answered yes: nothing changed
    Added,        // added; the success notice may show
    AddedAnswered // added after the question: no success notice
};

// RowEdit (may be empty) writes further fields of the row while it is being edited.
TMarkAdded AddMarkToInvoiceRow(TClientDataSet* Rows, TClientDataSet* Marks, const TMarkToAdd& Mark,
                               const TMarkAddOutput& Output, const std::function<void()>& RowEdit = {});

#endif // INVOICES_IN_INVOICEMARKADD_H
