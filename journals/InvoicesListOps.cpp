/*
 * Carries out the register operations as plain functions over a data module, a side and a list of
 * invoice ids, with no link to the register window itself. The side picks the table name and type
 * code, which enter the SQL text together with the id lists, while single ids are bound as
 * parameters. Packet printing looks up a packet for each invoice and then drives windows made by
 * the caller's factory. A script run collects its variables first and hands them to the engine
 * before compiling. The SQL functions let exceptions pass to the caller; the hand-over and the
 * script run turn them into notices.
 */
#include "journals/InvoicesListOps.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmDBForms.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "invoices_in/InvoiceInterfacesUnit.h"
#include "platform/dataset/DataSet.h"
#include "scripting/FastScriptUnit.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

namespace invoicesListOps {
namespace {

// A table name cannot be bound as a parameter, so it is pasted into the statement; these two
// literals are the possible results.
QString table(TInvoicesListKind Side)
{
    return Side == TInvoicesListKind::Out ? QStringLiteral("out_invoices") : QStringLiteral("in_invoices");
}

// Gives invoice_type as SQL text, 1 for outgoing and 0 for incoming, the same codes printPackets
// passes to its dialog.
QString type(TInvoicesListKind Side)
{
    return Side == TInvoicesListKind::Out ? QStringLiteral("1") : QStringLiteral("0");
}

// Joins the ids with commas: 5, 7 and 12 give "5,7,12". An empty list gives an empty text, and "in
// ()" is not valid SQL, so the statements built on it need at least one id.
QString idList(const QList<qint64>& IDs)
{
    QStringList list;
    for (qint64 id : IDs)
        list << QString::number(id);
    return list.join(u',');
}

// For an incoming invoice and its consignor the text becomes a join with in_invoices on
// id_orgs_consignor with invoice_type = 0. A null value converts to 0, which
// FindInvoicePrintPacket reads as "no packet".
qint64 fixedPacket(TDM& Dm, TInvoicesListKind Side, const QString& OrgColumn, qint64 InvoiceID)
{
    // The table, type and column are of this unit, never of the user.
    const QString sql = QStringLiteral("select id_invoices_print_pack from invoices_print_pack_orgs a  join %1 b on "
                                       "a.id_orgs = b.%2  where b.id = :id and invoice_type = %3 and b.%2 is not null")
                            .arg(table(Side), OrgColumn, type(Side));
    return Dm.QueryValue(sql, {InvoiceID}).toLongLong();
}

} // namespace
} // namespace invoicesListOps

IInterfaceIDOutInvoice* FindFormWithIDOutInvoice()
{
    return FindFormWithInterface<IInterfaceIDOutInvoice>();
}

qint64 FindInvoicePrintPacket(TDM& Dm, TInvoicesListKind Side, qint64 InvoiceID, qint64 DialogPacket)
{
    const QString partner = Side == TInvoicesListKind::Out ? QStringLiteral("id_orgs_consignee")
                                                       : QStringLiteral("id_orgs_consignor");
    // The order of the two lookups is the priority. With nothing for the partner, 8 for the
    // counterparty and 3 from the dialog the result is 8; the 3 is used only when both lookups
    // give 0.
    if (const qint64 p = invoicesListOps::fixedPacket(Dm, Side, partner, InvoiceID); p != 0)
        return p;
    if (const qint64 p = invoicesListOps::fixedPacket(Dm, Side, QStringLiteral("id_orgs"), InvoiceID); p != 0)
        return p;
    return DialogPacket;
}

QString InvoiceOrgName(TDM& Dm, TInvoicesListKind Side, qint64 InvoiceID)
{
    return Dm.QueryValue(QStringLiteral("select a.name from orgs a join %1 b on a.id= b.id_orgs where b.id = :id")
                              .arg(invoicesListOps::table(Side)),
                          {InvoiceID})
        .toString();
}

void DeleteInvoices(TDM& Dm, TInvoicesListKind Side, const QList<qint64>& IDs)
{
    // Numbers only enter the text.
    Dm.ExecSQL(QStringLiteral("delete from ") + invoicesListOps::table(Side) + QStringLiteral(" where id in (") + invoicesListOps::idList(IDs) + u')',
               QVariantList());
}

void SetInvoicesAccepted(TDM& Dm, const QList<qint64>& IDs)
{
    // The names with a colon are variables of the block, not parameters of the statement, so the
    // parameter list is empty and the ids stand in the text.
    Dm.ExecSQL(QStringLiteral("execute block as  declare ID TID; begin   for select ID from in_invoices     where ID in (")
                   + invoicesListOps::idList(IDs)
                   + QStringLiteral(")           and DT_ACCEPTED is NULL     into :ID     do begin       update "
                                    "in_invoices set DT_ACCEPTED = CURRENT_DATE where id = :ID;     end end"),
               QVariantList());
}

void SetInvoicesSourceOfFinance(TDM& Dm, const QList<qint64>& IDs, qint64 Finance)
{
    const QString where = QStringLiteral(" where id in (") + invoicesListOps::idList(IDs) + u')';
    // Clearing writes NULL as a literal; another id is bound as a parameter. Both statements share
    // the same where text.
    if (Finance == 0)
        Dm.ExecSQL(QStringLiteral("update in_invoices set id_orgs_source_of_finance = null") + where, QVariantList());
    else
        Dm.ExecSQL(QStringLiteral("update in_invoices set id_orgs_source_of_finance = :id") + where, QVariantList{Finance});
}

bool SendInvoicesToDocument(TInvoicesListKind Side, const QList<qint64>& IDs)
{
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor takes the wait cursor off on every way out of the try block. After an
        // exception this happens before the handler runs, so the error notice appears with the
        // normal cursor.
        struct TRestore
        {
            ~TRestore() { QApplication::restoreOverrideCursor(); }
        } restore;
        if (Side == TInvoicesListKind::Out) {
            if (IInterfaceIDOutInvoice* target = FindFormWithIDOutInvoice()) {
                for (qint64 id : IDs)
                    target->SetIDOutInvoice(id);
                return true;
            }
        } else if (auto* target = FindFormWithInterface<IInterfaceIDInInvoice>()) {
            for (qint64 id : IDs)
                target->SetIDInInvoice(id);
            return true;
        }
        CreateHintW(QStringLiteral("Не найдены открытые документы для вставки накладных"), QStringLiteral("Ошибка"));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
    return false;
}

int RunPrintPackets(TDM& Dm, TInvoicesListKind Side, const TPrintPacketsRun& Run, const TInvoicePacketWindowFactory& NewWindow,
                    IProgress* Progress)
{
    // One window serves successive invoices until it is given away. For ids 5, 6 and 7 where only
    // 6 has no packet and OpenDoc is set, 5 prints in the first window, 6 is left open in it, 7
    // gets a second one, which is deleted at the end, and the result is 2.
    std::unique_ptr<IInvoicePacketWindow> window;
    int printed = 0, step = 0;
    if (Progress)
        Progress->setMax(Run.IDs.size());
    for (qint64 id : Run.IDs) {
        if (Progress)
            Progress->setPosition(++step);
        const qint64 packet = FindInvoicePrintPacket(Dm, Side, id, Run.DialogPacket);
        if (packet != 0) {
            if (!window) {
                window = NewWindow();
                window->Window()->showMinimized();
            }
            try {
                window->Open(id);
                window->Print(packet, Run.Printer);
                window->Close();
                // Counted only after Open, Print and Close have all passed.
                ++printed;
            } catch (const std::exception& e) {
                CreateHintE(ExceptionMessage(e));
                // The failed document stays open for the user; the next one gets a window of its own.
                window->Window()->showNormal();
                // Drops just the wrapper, which does not own the window, so the form stays on the
                // screen and the next invoice finds no window here.
                window.reset();
            }
            continue;
        }
        if (Run.OpenDoc) {
            if (!window)
                window = NewWindow();
            // The window may be the minimized one left from printing, so it is brought to normal
            // size before the invoice is opened.
            window->Window()->showNormal();
            window->Open(id);
            window.reset();
        }
        CreateHintW(QStringLiteral("Не найден параметр пакетной печати для контрагента: \r") + InvoiceOrgName(Dm, Side, id),
                    QStringLiteral("Пакетная печать"));
    }
    // The last window was only a tool for printing. The wrapper will not destroy it, so it is
    // deleted here; windows left to the user were released by reset before.
    if (window)
        delete window->Window();
    return printed;
}

QList<QPair<QString, QVariant>> InvoicesListScriptVariables(TInvoicesListKind Side, const TInvoicesListScriptVars& V,
                                                             const QString& ItemCaption, const QString& ItemFile)
{
    QList<QPair<QString, QVariant>> r;
    const auto add = [&r](const char* Name, const QVariant& Value) { r.append({QString::fromLatin1(Name), Value}); };
    add("VariantName", ItemCaption);
    add("VariantFile", ItemFile);
    add("VarOrder", V.Order);
    add("VarMinDate", V.MinDate);
    add("VarMaxDate", V.MaxDate);
    add("VarUser", V.User);
    add("VarAgent", V.Org);
    // VarORG repeats VarAgent, and VarORGName below repeats VarAgentName, so a script may use
    // either pair.
    add("VarORG", V.Org);
    add("VarAgentName", V.OrgName);
    add("VarORGName", V.OrgName);
    add("VarAgent2", V.Partner);
    add("VarAgent2Name", V.PartnerName);
    if (Side == TInvoicesListKind::Out) {
        add("VarConsignee", V.Partner);
        add("VarConsigneeName", V.PartnerName);
    } else {
        add("VarConsignor", V.Partner);
        add("VarConsignorName", V.PartnerName);
    }
    add("VarStorageList", V.StorageList);
    add("VarOrgList", V.OrgList);
    add("VarConsigneeList", V.PartnerList);
    add("VarDocReasonList", V.DocReasonList);
    TDataSet* ds = V.Dataset;
    // The tests go from the pointer to the state to the rows, so the dataset is touched only when
    // it exists. Without rows RECNO and ID are still defined, both as 0.
    const bool rows = ds && ds->Active() && !ds->IsEmpty();
    add("RECNO", rows ? ds->RecNo() : 0);
    const TField* idField = rows ? ds->FindField(QStringLiteral("ID")) : nullptr;
    add("ID", idField ? idField->AsLargeInt() : qint64(0));
    return r;
}

bool RunInvoicesListScript(TInvoicesListKind Side, QAction* Item, const TInvoicesListScriptVars& Vars, QObject* Owner)
{
    // Set before the checks, so the chosen item stays the default even when the script cannot run.
    if (auto* menu = qobject_cast<QMenu*>(Item->parent()))
        menu->setDefaultAction(Item);
    if (!Vars.Dataset || !Vars.Dataset->Active()) {
        CreateHintE(QStringLiteral("Таблица не открыта, исполнение скрипта невозможно"));
        return false;
    }
    try {
        // The wait notice lives inside the try block and is gone before the handler shows an
        // error.
        TMyWait wait(QStringLiteral("Исполняется скрипт"));
        TMyFastScript script(Owner);
        script.LoadFromFile(Item->statusTip());
        // The variables are known to the compiler, so they are set first.
        for (const auto& [name, value] : InvoicesListScriptVariables(Side, Vars, Item->text(), Item->statusTip()))
            script.SetVariable(name, QStringLiteral("Variant"), value);
        // The script works on the register's own dataset, so moving its current row moves the
        // register too.
        script.AddObject(QStringLiteral("Dataset"), Vars.Dataset);
        if (!script.Compile()) {
            script.HintErrorStr();
            return false;
        }
        script.Execute();
        return true;
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта"));
    }
    return false;
}
