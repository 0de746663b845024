/*
 * Prints a single form through a report manager, and runs the after-print script as an exchange of
 * variables. The invoice's values go in under VAR names, the script is compiled and executed, and
 * VARNeedSave and VARNeedChangeParams are read back. The second of these decides whether the
 * header fields are rewritten and true is returned.
 */
#include "invoices_in/InvoicePrintKit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "scripting/FastScriptUnit.h"

#include <QDateTime>
#include <QWidget>

using namespace ininvoice_p;

void PrintInvoiceForm(const TInvoicePrintForm& Form)
{
    // The manager lives only for this call, so the callbacks must not keep a pointer to it.
    TRepoManager manager(Form.Owner);
    manager.GroupName = Form.Key;
    manager.SetDataSet(Form.Data);
    manager.AfterPrint = Form.AfterPrint;
    manager.OnNeedData = Form.NeedData;
    for (const auto& [name, value] : Form.Variables)
        manager.SetVariable(name, value);
    manager.Execute(0);
}

bool RunInvoiceAfterPrint(const TInvoiceAfterPrint& Invoice, QObject* Sender, bool& NeedSave)
{
    const QString name = sharedIni(*Invoice.Dm)->GetScriptInvoiceAfterPrint().trimmed();
    // With no script configured NeedSave stays as the caller passed it.
    if (name.isEmpty())
        return false;
    // Any type other than 1 is treated as incoming, in the field table as well as in the flags.
    const bool out = Invoice.InvoiceType == 1;
    try {
        TMyFastScript script;
        script.LoadFromFile(name);
        ArrAdvInfoTypes fields;
        LoadAdvInfoTypes(out ? QStringLiteral("out_invoices_adv_names") : QStringLiteral("in_invoices_adv_names"), true,
                         fields, Invoice.Dm->FibDB());
        const auto set = [&script](const QString& Name, const char* Type, const QVariant& Value) {
            script.SetVariable(Name, QString::fromLatin1(Type), Value);
        };
        set(QStringLiteral("VARInvoiceType"), "integer", Invoice.InvoiceType);
        set(QStringLiteral("VARIsInInvoice"), "boolean", !out);
        set(QStringLiteral("VARIsOutInvoice"), "boolean", out);
        set(QStringLiteral("VARPacketPrinting"), "integer", Invoice.PacketPrinting);
        set(QStringLiteral("VARDATE_DOC"), "tdatetime", QDateTime(Invoice.DateDoc, QTime(0, 0)));
        set(QStringLiteral("VARTIME_DOC"), "tdatetime", DoubleToDateTime(TimeToDouble(Invoice.TimeDoc)));
        // The outgoing number goes as an integer; a number that is none is a conversion error.
        if (out)
            set(QStringLiteral("VARNUMBER_DOC"), "integer", StrToInt(Invoice.NumberDoc));
        else
            set(QStringLiteral("VARNUMBER_DOC"), "string", Invoice.NumberDoc);
        set(QStringLiteral("VARID_STORAGE"), "int64", Invoice.IDStorage);
        set(QStringLiteral("VARID"), "int64", Invoice.ID);
        set(QStringLiteral("VARForm"), "TForm", QVariant::fromValue<QObject*>(Invoice.Window));
        set(QStringLiteral("VARRepoManager"), "TREPOMANAGER",
            QVariant::fromValue<QObject*>(Sender ? Sender->parent() : nullptr));
        set(QStringLiteral("VARSender"), "TObject", QVariant::fromValue<QObject*>(Sender));
        // One variable per additional field, named by its ID: field 7 becomes VARAdvInfo_7. The
        // same list drives the reading back, so the names match in both directions.
        for (const TAdvInfoTypes& f : std::as_const(fields))
            set(QStringLiteral("VARAdvInfo_") + QString::number(f.ID), "variant",
                GetAdvInfoValue(Invoice.ControlBar, f.ID));
        set(QStringLiteral("VARNeedSave"), "boolean", NeedSave);
        set(QStringLiteral("VARNeedChangeParams"), "boolean", false);
        // A failed compilation shows its own notice and leaves NeedSave and the header fields
        // untouched.
        if (!script.Compile()) {
            script.HintErrorStr();
            return false;
        }
        script.Execute();
        // A run error left in ErrorMsg is turned into an exception, so it reaches the same notice
        // as errors thrown during loading or conversion.
        if (!script.ErrorMsg.isEmpty())
            throw Exception(script.ErrorMsg);
        const QVariant needSave = script.GetVariable(QStringLiteral("VARNeedSave"));
        // Assigned before VARNeedChangeParams is looked at, so the caller must read NeedSave even
        // when the result is false. An invalid or null value counts as false.
        NeedSave = needSave.isValid() && !needSave.isNull() && needSave.toBool();
        if (!script.GetVariable(QStringLiteral("VARNeedChangeParams")).toBool())
            return false;
        // Every loaded field is written back, also those the script did not change; these get the
        // value they were read with.
        for (const TAdvInfoTypes& f : std::as_const(fields))
            SetAdvInfoValue(Invoice.ControlBar, f.ID, script.GetVariable(QStringLiteral("VARAdvInfo_") + QString::number(f.ID)));
        return true;
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении скрипта после печати накладных"));
    }
    return false;
}
