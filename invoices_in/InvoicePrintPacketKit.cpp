// Print packets of the invoice windows: the dialog's command and the run of a packet's rows.
#include "invoices_in/InvoicePrintPacketKit.h"

#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/PrintNakladPacketUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"

#include <QPushButton>
#include <QScopeGuard>

namespace {

// Reads the rows as they stand in the given dataset, and puts its cursor back afterwards.
QList<TPrintPacketRow> packetRowsOf(TDataSet* Dataset)
{
    QList<TPrintPacketRow> rows;
    Dataset->CheckBrowseMode();
    const TBookmark current = Dataset->GetBookmark();
    Dataset->DisableControls();
    // The bookmark is checked first, since it may not lead to a row, for example when the dataset
    // is empty.
    const auto restore = qScopeGuard([&] {
        if (Dataset->BookmarkValid(current))
            Dataset->GotoBookmark(current);
        Dataset->EnableControls();
    });
    for (Dataset->First(); !Dataset->Eof(); Dataset->Next())
        rows << TPrintPacketRow{0, Dataset->FieldByName(QStringLiteral("DocType"))->AsInteger(),
                                Dataset->FieldByName(QStringLiteral("VarName"))->AsString(),
                                Dataset->FieldByName(QStringLiteral("Copies"))->AsInteger()};
    return rows;
}

} // namespace

void ExecutePrintPacketCommand(const TPrintPacketCommand& C)
{
    if (!C.Access(C.Right)) {
        CreateHintE(QStringLiteral("Запрещена пакетная печать данному пользователю"));
        return;
    }
    // The last packet is remembered per invoice type: type 1 uses the key lastpacketid1.
    const QString lastPacketKey = QStringLiteral("lastpacketid") + QString::number(C.InvType);
    TPrintNakladPacketForm dialog(C.DB, C.Window);
    dialog.SetCanEdit(C.Access(C.Right + QStringLiteral(":EDIT")));
    dialog.SetInvType(C.InvType);
    // The starting packet is sought in a fixed order: by the consignor, by the organisation, then
    // the one remembered in the settings. Each later source is tried only while the dialog still
    // has no current packet.
    if (C.Consignor != 0)
        dialog.SetCurrOrg(C.Consignor);
    if (dialog.GetCurrID() == 0)
        dialog.SetCurrOrg(C.Org);
    if (dialog.GetCurrID() == 0)
        dialog.SetCurrID(AppIniFile().ReadInt64(C.Section, lastPacketKey, 0));
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    if (dialog.CDS->IsEmpty()) {
        CreateHintW(QStringLiteral("Набор печатных форм пуст!"));
        return;
    }
    const qint64 packet = dialog.GetCurrID();
    // The packet is not remembered when it is 0, or when an organisation is set in the dialog and
    // BtnFixed is checked.
    if (packet != 0 && (dialog.CurrOrg() == 0 || !dialog.BtnFixed->isChecked()))
        AppIniFile().WriteInt64(C.Section, lastPacketKey, packet);
    // The dataset belongs to the local dialog, so Print has to finish with it before returning.
    C.Print(packet, dialog.CDS, dialog.PrinterText(), dialog.Preview());
}

QList<TPrintPacketRow> PrintPacketRows(TFbDatabase* DB, qint64 PacketID, TDataSet* Dataset)
{
    // A given dataset wins; PacketID matters only when Dataset is null.
    return Dataset ? packetRowsOf(Dataset) : PrintPacketStore::Rows(DB, PacketID);
}

void RunPrintPacket(const TPrintPacketRun& Run, const QList<TPrintPacketRow>& Rows)
{
    // One manager serves all rows, so what is set on it for one row lasts until it is set again.
    // That is why name, type, group and copies are assigned for each row it prints.
    TRepoManager manager(Run.Owner);
    manager.Printername = Run.PrinterName;
    manager.SetDataSet(Run.Data);
    manager.AfterPrint = Run.AfterPrint;
    manager.OnNeedData = Run.NeedData;
    manager.SetVariable(QStringLiteral("IsInInvoice"), Run.InvType == 0);
    manager.SetVariable(QStringLiteral("IsOutInvoice"), Run.InvType == 1);
    for (const TPrintPacketRow& row : Rows) {
        if (row.DocType < 1 || row.DocType > 12)
            continue;
        // VarName holds both the report type, as a prefix, and the variant's name.
        const TReportTypes type = GetReportTypeFromCaption(row.VarName);
        const QString variant = RemoveReportTypePrefix(row.VarName);
        // An empty variant gives 0 even with Preview on; a named one gives 2 for preview and 1
        // otherwise.
        const int button = variant.isEmpty() ? 0 : Run.Preview ? 2 : 1;
        // OwnRow may be empty. When it returns true the window has dealt with the row and the
        // manager skips it.
        if (Run.OwnRow && Run.OwnRow(row, button, variant, type))
            continue;
        if (row.DocType == 5 || row.DocType == 6)
            manager.SetVariable(QStringLiteral("VARPRINTONLYISLIVENEED"),
                                row.DocType == 5 ? QStringLiteral("0") : QStringLiteral("1"));
        manager.CurrentReportName = variant;
        manager.CurrentReportType = type;
        // A receipt order row prints its own report key.
        manager.GroupName = row.DocType == 7 ? QStringLiteral("Приходный ордер")
                                             : PrintPacketStore::DocTypeReportKey(row.DocType, Run.InvType);
        // Cleared for each row so that a name left from the previous report does not carry over.
        manager.AdvancedName.clear();
        manager.Copies = row.Copies;
        manager.Execute(button);
    }
}
