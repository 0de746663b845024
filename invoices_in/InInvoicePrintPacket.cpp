// Print packets of the incoming invoice window: the packet dialog's command and the printing of a
// packet's rows, one report run per row through one report manager.
#include "invoices_in/InInvoiceUnit.h"

#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_in/PrintNakladPacketUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "reports/RepoManagerUnit.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QScopeGuard>

using namespace ininvoice_p;

namespace {

const QString lastPacketKey = QStringLiteral("lastpacketid0");

QList<TPrintPacketRow> packetRowsOf(TDataSet* Dataset)
{
    QList<TPrintPacketRow> rows;
    Dataset->CheckBrowseMode();
    const TBookmark current = Dataset->GetBookmark();
    Dataset->DisableControls();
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

void TInInvoiceForm::ActionPrintPacketExecute()
{
    if (!access(QStringLiteral("OPER:IN_INVOICES:PRINT:PRINTPACKET"))) {
        CreateHintE(QStringLiteral("Запрещена пакетная печать данному пользователю"));
        return;
    }
    TPrintNakladPacketForm dialog(DM->FibDB(), this);
    dialog.SetCanEdit(access(QStringLiteral("OPER:IN_INVOICES:PRINT:PRINTPACKET:EDIT")));
    dialog.SetInvType(0);
    const qint64 consignor = idOf(ConsignorElement);
    if (EditConsignor->isEnabled() && consignor != 0)
        dialog.SetCurrOrg(consignor);
    if (dialog.GetCurrID() == 0)
        dialog.SetCurrOrg(idOf(OrgElement));
    if (dialog.GetCurrID() == 0)
        dialog.SetCurrID(AppIniFile().ReadInt64(formSection, lastPacketKey, 0));
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    if (dialog.CDS->IsEmpty()) {
        CreateHintW(QStringLiteral("Набор печатных форм пуст!"));
        return;
    }
    const qint64 packet = dialog.GetCurrID();
    if (packet != 0 && (dialog.CurrOrg() == 0 || !dialog.BtnFixed->isChecked()))
        AppIniFile().WriteInt64(formSection, lastPacketKey, packet);
    PrintPacket(packet, dialog.CDS, dialog.PrinterText(), dialog.Preview());
}

void TInInvoiceForm::PrintPacket(qint64 PacketID, TDataSet* Dataset, const QString& PrinterName, bool Preview)
{
    ++PacketPrinting;
    const auto lower = qScopeGuard([this] { --PacketPrinting; });
    AfterPrintNeedSave = false;
    const QList<TPrintPacketRow> rows = Dataset ? packetRowsOf(Dataset) : PrintPacketStore::Rows(DM->FibDB(), PacketID);
    if (!GetAutoShowSumma())
        RowsView->ShowSummary();
    {
        TRepoManager manager(this);
        manager.Printername = PrinterName;
        manager.SetDataSet(FData->TaThis());
        manager.AfterPrint = [this](QObject* Sender) { RepoManagerAfterPrint(Sender); };
        manager.OnNeedData = [this](QObject* Sender) { NeedRepoData(Sender); };
        manager.SetVariable(QStringLiteral("IsInInvoice"), true);
        manager.SetVariable(QStringLiteral("IsOutInvoice"), false);
        for (const TPrintPacketRow& row : rows) {
            const TReportTypes type = GetReportTypeFromCaption(row.VarName);
            const QString variant = RemoveReportTypePrefix(row.VarName);
            const int button = variant.isEmpty() ? 0 : Preview ? 2 : 1;
            switch (row.DocType) {
            case 1:
            case 2:
                PrintNaklad(row.DocType == 1 ? QString() : QStringLiteral("Var2"), button, variant, type, row.Copies);
                break;
            case 5:
            case 6:
                manager.SetVariable(QStringLiteral("VARPRINTONLYISLIVENEED"), row.DocType == 5 ? QStringLiteral("0")
                                                                                              : QStringLiteral("1"));
                [[fallthrough]];
            case 3:
            case 4:
            case 7:
            case 8:
            case 9:
            case 10:
            case 11:
            case 12:
                manager.CurrentReportName = variant;
                manager.CurrentReportType = type;
                // A receipt order row prints its own report key.
                manager.GroupName = row.DocType == 7 ? QStringLiteral("Приходный ордер")
                                                     : PrintPacketStore::DocTypeReportKey(row.DocType, 0);
                manager.AdvancedName.clear();
                manager.Copies = row.Copies;
                manager.Execute(button);
                break;
            default:
                break;
            }
        }
    }
    if (AfterPrintNeedSave && ActionSave->isEnabled())
        ActionSave->trigger();
}
