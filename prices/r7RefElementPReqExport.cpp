// Sending requests: one request through its export script, and all ready unsent ones.
#include "prices/r7RefElementPReqUnit.h"

#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "prices/PreqExportLinks.h"
#include "prices/PricesRegistration_p.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/MyDBIniUnit.h"

#include <memory>

namespace {

// One name for all requests: while one is being exported, taking the lock for another fails, so
// exports run one at a time.
const QString kExportLock = QStringLiteral("ExportOnePreq");

// The script engine's error as the program's script object words it.
QString PreqScriptError(const TfsScript& Script)
{
    return QStringLiteral("Ошибка : ") + Script.ErrorMsg + QStringLiteral(" в модуле ") + Script.ErrorUnit
           + QStringLiteral(" (") + Script.ErrorPos + u')';
}

// Looks the script service up at run time. A build that registers none gets an error with the
// script's name instead of a null reference.
IPreqScripts& PreqScripts(const QString& Name)
{
    IPreqScripts* scripts = Registered<IPreqScripts>();
    if (!scripts)
        throw Exception(QStringLiteral("Скрипты в этой сборке программы недоступны: ") + Name);
    return *scripts;
}

// The script's export settings of one request: the price list's value, else the supplier's.
struct TPreqExportSettings
{
    QString EMail;
    QString FileName;
    QString ReportName;
};

TPreqExportSettings ReadExportSettings(qint64 ID)
{
    // coalesce passes on null only, so an empty string in the price list's column wins over the
    // supplier's value. The left join keeps requests without a price list, which then take all
    // three settings from the supplier.
    const QVariantList v = DM->QueryValues(
        QStringLiteral("select coalesce(c.export_out_preq_email,b.export_out_preq_email)"
                       " ,coalesce(c.export_out_preq_filename,b.export_out_preq_filename)"
                       " ,coalesce(c.export_out_preq_reportname,b.export_out_preq_reportname)"
                       "  from OUT_PREQ a  join orgs b on a.id_orgs = b.id "
                       " left join prices_headers c on a.id_prices_headers = c.id  where a.id = :id"),
        {ID});
    return {AsString(v.value(0)).trimmed(), AsString(v.value(1)).trimmed(), AsString(v.value(2)).trimmed()};
}

// One run of an export script over the request: its variables, the rows, the optional PDF.
class TPreqScriptRun
{
public:
    // Makes the run ready up to the point of execution: script loaded, data read, variables
    // declared, text compiled and the PDF written. A failure in any step raises here, before the
    // script has done anything.
    TPreqScriptRun(tr7RefElementPReq& Element, TLogFile& Log, const QString& ScriptName, const TPreqExportSettings& S,
                   bool OriginalPrices)
        : FLog(Log)
    {
        IPreqScripts& scripts = PreqScripts(ScriptName);
        FScript.reset(scripts.CreateScript(nullptr));
        scripts.LoadScript(FScript.get(), ScriptName);
        const qint64 id = Element.IDInt();
        FHeader = DM->ReadQuery(Element.SQLText() + QStringLiteral(" where z.id = :id"), {id});
        FRows = DM->ReadQuery(PReqRowsSQL(), {id});
        // The variables are declared before the text is compiled, so that the script sees them.
        FScript->SetVariable(QStringLiteral("VarExportEMail"), S.EMail);
        FScript->SetVariable(QStringLiteral("VarExportOutPreqOriginalPrices"), OriginalPrices);
        QList<QPair<QString, QVariant>> reportVars;
        for (int i = 0; i < FHeader->FieldCount(); ++i) {
            const TField* f = FHeader->Fields(i);
            const QString name = QStringLiteral("VAR") + f->FieldName().toUpper();
            // Column names get the prefix VAR in upper case: date_sent becomes VARDATE_SENT. A
            // null column goes to the report as a null but is not declared as a script variable.
            reportVars.append({name, f->IsNull() ? VarNull() : f->Value()});
            if (!f->IsNull())
                FScript->SetVariable(name, f->Value());
        }
        // The script gets a bare pointer while FRows keeps the ownership, so this object must live
        // until Execute has returned.
        FScript->SetVariable(QStringLiteral("Dataset"), QVariant::fromValue<QObject*>(FRows.get()));
        // For request 57 the file is "Заявка 57.PDF" in the temporary directory; an empty path
        // tells the script that there is no report. Both runs of ExportOnePreq build the same path
        // for a request.
        const QString report = S.ReportName.isEmpty() ? QString()
                                                      : GetLocalTempDir() + QStringLiteral("Заявка ") + QString::number(id)
                                                            + QStringLiteral(".PDF");
        FScript->SetVariable(QStringLiteral("VarExportReport"), report);
        // Compiled before printing, so a script with errors leaves no PDF behind.
        if (!FScript->Compile())
            throw Exception(PreqScriptError(*FScript));
        if (!report.isEmpty()) {
            IPreqReports* reports = Registered<IPreqReports>();
            if (!reports)
                throw Exception(QStringLiteral("Печать в этой сборке программы недоступна: ") + S.ReportName);
            // The report and the script share one dataset and its cursor. It is rewound before
            // printing so that the report starts at the first row, and again afterwards so that
            // the script does too.
            FRows->First();
            reports->ExportReport(FScript.get(), QStringLiteral("Заявка"), S.ReportName, reportVars, FRows.get(), report);
            FRows->First();
            FLog.AddStr(QStringLiteral("report: ") + report);
        }
    }

    void Execute()
    {
        // A failure of the run is read from ErrorMsg, so a text left from before would look like
        // an error of this run.
        FScript->ErrorMsg.clear();
        FScript->Execute();
        if (!FScript->ErrorMsg.isEmpty())
            throw Exception(FScript->ErrorMsg);
    }

private:
    TLogFile& FLog;
    std::unique_ptr<TfsScript> FScript;
    std::unique_ptr<TClientDataSet> FHeader;
    std::unique_ptr<TClientDataSet> FRows;
};

} // namespace

// Exports the current request under the lock: checks the request and its settings, runs the main
// script, sets the sent date, then runs the additional script if one is configured. Any failure is
// logged, the lock is released and the exception goes on to the caller.
void tr7RefElementPReq::ExportOnePreq()
{
    TLogFile log(QStringLiteral("ExportOnePreq"), false, 10000000);
    log.AddStr(QStringLiteral("Старт"));
    // Being refused the lock ends in the same catch block as other errors. The flag keeps that
    // case from releasing a lock that another export holds.
    bool locked = false;
    try {
        if (!DM->LockParam(kExportLock))
            throw Exception(QStringLiteral("В данный момент уже идет отправка заявок"));
        locked = true;
        if (IDInt() == 0)
            throw Exception(QStringLiteral("Заявка не указана"));
        log.AddStr(QStringLiteral("ID=") + ID());
        if (!IsValidID())
            throw Exception(QStringLiteral("Заявка с кодом ") + ID() + QStringLiteral("не найдена"));
        GetFieldValues();
        // The list query of ExportAllNotSentOutPreqs filters on this flag too, but its list is
        // read before the first export; a request withdrawn since then is stopped here.
        if (!AsBool(QStringLiteral("CAN_USE")))
            throw ExceptionCantUse(QStringLiteral("Заявка ") + ID() + QStringLiteral(" отмечена как неоформленная"));

        TPreqExportSettings settings = ReadExportSettings(IDInt());
        log.AddStr(QStringLiteral("export_email: ") + settings.EMail);
        if (settings.EMail.isEmpty())
            throw Exception(QStringLiteral("Не прописан адрес для экспорта заявки"));
        log.AddStr(QStringLiteral("export_filename: ") + settings.FileName);
        TMyDBIniFile ini(nullptr, *DM->Ini());
        // The script name has three levels: price list, supplier, then the program's settings. The
        // address has only the first two and is refused above when empty.
        if (settings.FileName.isEmpty())
            settings.FileName = ini.GetExportOutPreqFilename().trimmed();
        if (settings.FileName.isEmpty())
            throw Exception(QStringLiteral("Не прописан скрипт для экспорта заявки"));
        log.AddStr(QStringLiteral("export_reportname: ") + settings.ReportName);
        const bool originalPrices = ini.GetExportOutPreqOriginalPrices();

        {
            // The inner block destroys the run, with its script and datasets, before the sent date
            // is written.
            TPreqScriptRun run(*this, log, settings.FileName, settings, originalPrices);
            log.AddStr(QStringLiteral("execute... "));
            run.Execute();
            log.AddStr(QStringLiteral("end"));
        }
        // Reached only when the main script ended without an error, so a failed request keeps its
        // old sent date. It comes before the additional script: if that one fails, the error is
        // raised but the request stays marked as sent.
        SetDateSent(QDateTime::currentDateTime());

        const QString adv = ini.GetExportOutPreqAdvFilename().trimmed();
        if (!adv.isEmpty()) {
            log.AddStr(QStringLiteral("exportoutpreqadvfilename:") + adv);
            if (!settings.ReportName.isEmpty())
                log.AddStr(QStringLiteral("export_reportname: ") + settings.ReportName);
            TPreqScriptRun run(*this, log, adv, settings, originalPrices);
            log.AddStr(QStringLiteral("Execute"));
            run.Execute();
            log.AddStr(QStringLiteral("end"));
        }
    } catch (const std::exception& e) {
        log.AddStr(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
        if (locked)
            DM->UnLockparam(kExportLock, false);
        throw;
    }
    DM->UnLockparam(kExportLock, false);
    log.AddStr(QStringLiteral("finish"));
}

// Exports the ready unsent requests in order of id and returns their number. An exception from one
// request ends the loop and reaches the caller; those already exported keep their sent date, so
// the next call starts with the rest.
int ExportAllNotSentOutPreqs(bool ShowWait)
{
    std::unique_ptr<TMyWait> wait;
    if (ShowWait) {
        wait = std::make_unique<TMyWait>(QStringLiteral("Идет экспорт заявок"));
        wait->SetAdvancedText(QStringLiteral("Запрос списка"));
    }
    const QString standard = TMyDBIniFile(nullptr, *DM->Ini()).GetExportOutPreqFilename();
    // The conditions follow the checks of ExportOnePreq: in use, an address, and a script name
    // from the price list, the supplier or the settings. nullif turns an empty name from the
    // settings into null, so without any script name the request is not listed.
    const QVariantList ids = DM->QueryValuesRows(
        QStringLiteral("select a.id  from OUT_PREQ a  join orgs b on a.id_orgs = b.id "
                       " left join prices_headers c on a.id_prices_headers = c.id "
                       " where a.can_use = 1 and a.date_sent is null "
                       " and coalesce(c.export_out_preq_email,b.export_out_preq_email) is not null"
                       " and coalesce(c.export_out_preq_filename,b.export_out_preq_filename,"
                       "nullif(cast(:std as varchar(1000)),'')) is not null order by a.id"),
        {standard});
    if (wait) {
        wait->SetAdvancedText(wait->AdvancedText() + QStringLiteral(" ( ") + QString::number(ids.size())
                              + QStringLiteral(" записей )"));
        wait->SetProgressBarMax(int(ids.size()));
        wait->SetProgressBarPosition(0);
    }
    // The element belongs to this local object and is deleted with it, also when an export throws.
    // One element serves the whole loop, with its id changed for each request.
    QObject owner;
    auto* element = CreateRefElement<tr7RefElementPReq>(&owner);
    for (const QVariant& id : ids) {
        element->SetIDInt(id.toLongLong());
        element->ExportOnePreq();
        if (wait)
            wait->IncProgress();
    }
    // Closes the wait window before the closing message appears.
    wait.reset();
    CreateHintI(QStringLiteral("Отправлено ") + QString::number(ids.size()) + QStringLiteral(" заявок"));
    return int(ids.size());
}

namespace {

class TPreqExportScriptModule : public TfsRTTIModule
{
public:
    explicit TPreqExportScriptModule(TfsScript* script) : TfsRTTIModule(script)
    {
        // The name declared here must match, in upper case, the one that Call compares with.
        script->AddMethod(QStringLiteral("procedure ExportAllNotSentOutPreqs(ShowWait :boolean = true)"),
                          Method(&TPreqExportScriptModule::Call), QStringLiteral("Ostrel"),
                          QStringLiteral("Экспорт всех неотправленных заявок"));
    }

    QVariant Call(QObject*, TfsClassVariable* ClassType, const QString& M, TfsMethodParams& P)
    {
        if (M == u"EXPORTALLNOTSENTOUTPREQS") {
            // A call without the argument counts as true, the same default as in the declaration.
            ExportAllNotSentOutPreqs(P.Count() > 0 ? fs::paramBool(P, 0) : true);
            return {};
        }
        RaiseScriptMethodNotFound(this, ClassType, M);
    }
};

} // namespace

void RegisterPReqExportScript()
{
    // Registers a factory, not an object: each call makes a new module for the script it is given,
    // and the module's constructor adds the procedure to that script.
    fsRegisterRTTIModule("TPreqExportScriptModule", [](TfsScript* S) -> TfsRTTIModule* { return new TPreqExportScriptModule(S); });
}
