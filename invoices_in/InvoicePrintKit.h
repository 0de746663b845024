// The print run both invoice windows share: one print form through a report manager of its own,
// and the administrator's after-print script with what it may ask of the window.
#ifndef INVOICES_IN_INVOICEPRINTKIT_H
#define INVOICES_IN_INVOICEPRINTKIT_H

#include "reports/RepoManagerUnit.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>
#include <QVariant>

class QObject;
class QWidget;
class TDataSet;
class TDM;

// One print form of a window's print menu.
struct TInvoicePrintForm
{
    QObject* Owner = nullptr;
    QString Key;
    TDataSet* Data = nullptr;
    QList<QPair<QString, QVariant>> Variables;
    TNotifyProc AfterPrint;
    TNotifyProc NeedData;
};

// Creates the manager for this one run, sets the form's variables and runs Execute(0).
void PrintInvoiceForm(const TInvoicePrintForm& Form);

// What the after-print script is told about the window's invoice.
struct TInvoiceAfterPrint
{
    QWidget* Window = nullptr;
    QWidget* ControlBar = nullptr; // the additional header fields
    TDM* Dm = nullptr;             // its connection and the shared settings
    int InvoiceType = 0;           // 0 incoming, 1 outgoing
    int PacketPrinting = 0;
    QDate DateDoc;
    QTime TimeDoc;
    QString NumberDoc;
    qint64 IDStorage = 0;
    qint64 ID = 0;
};

// Runs the shared setting's after-print script for the report Sender printed. NeedSave goes in and
// comes back as the script left it; returns true when the script rewrote the additional header
// fields. Compile and run errors are shown as notices.
bool RunInvoiceAfterPrint(const TInvoiceAfterPrint& Invoice, QObject* Sender, bool& NeedSave);

#endif // INVOICES_IN_INVOICEPRINTKIT_H
