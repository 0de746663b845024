// Print packets as both invoice windows print them: the packet dialog's command (which packet is
// offered, the remembered one, the answer) and the run of a packet's rows through one report
// manager. The windows bring their own kind, rights, settings section and invoice forms.
#ifndef INVOICES_IN_INVOICEPRINTPACKETKIT_H
#define INVOICES_IN_INVOICEPRINTPACKETKIT_H

#include "invoices_in/PrintPacketStore.h"
#include "reports/RepoManagerUnit.h"

#include <QList>
#include <QString>
#include <functional>

class QObject;
class QWidget;
class TDataSet;
class TFbDatabase;

struct TPrintPacketCommand
{
    QWidget* Window = nullptr;
    TFbDatabase* DB = nullptr;
    int InvType = 0;
    QString Section;    // the window's local settings section
    QString Right;      // the printing right; Right + ":EDIT" lets the dialog edit packets
    std::function<bool(const QString&)> Access;
    qint64 Consignor = 0; // the consignor (consignee) picker's organisation when it is enabled
    qint64 Org = 0;       // the counterparty
    std::function<void(qint64 PacketID, TDataSet* Rows, const QString& Printer, bool Preview)> Print;
};

// The window's command "Печать пакета документов".
void ExecutePrintPacketCommand(const TPrintPacketCommand& Command);

// The rows of the dialog's row table (DocType, VarName, Copies) or, without one, the stored rows
// of the packet.
QList<TPrintPacketRow> PrintPacketRows(TFbDatabase* DB, qint64 PacketID, TDataSet* Dataset);

struct TPrintPacketRun
{
    QObject* Owner = nullptr;
    int InvType = 0;
    TDataSet* Data = nullptr;
    QString PrinterName;
    bool Preview = false;
    TNotifyProc AfterPrint;
    TNotifyProc NeedData;
    // Prints a row the window prints on its own (its invoice forms); false hands the row to the
    // packet's manager.
    std::function<bool(const TPrintPacketRow& Row, int Button, const QString& Variant, TReportTypes Type)> OwnRow;
};

// Prints the rows in order, one report run each; a row of an unknown type is skipped.
void RunPrintPacket(const TPrintPacketRun& Run, const QList<TPrintPacketRow>& Rows);

#endif // INVOICES_IN_INVOICEPRINTPACKETKIT_H
