/*
 * Runs a supplier's script over one invoice and turns what it leaves behind into header values and
 * rows. Objects and variables are registered first, then the script is compiled and executed, and
 * its results are read back in a fixed order: the header list, the output variables on top of it,
 * then the Data lines. The two tables pair script variables with the header lines of ImpInvHeader:
 * one hands the line names to the script, the other says which line each result goes to.
 */
#include "import/ImportScript.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/Variants.h"
#include "import/ImpInvRows.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/script/fsStringList.h"
#include "scripting/FastScriptUnit.h"

#include <utility>

namespace {

using namespace ImpInvHeader;

// Script variables that name the header's lines.
const std::pair<const char*, const QString*> kHeaderNameConstants[] = {
    {"exportAgent", &AgentNo},
    {"exportAgentCODE", &AgentCode},
    {"exportAgentName", &AgentName},
    {"exportAgentADV", &AgentAdv},
    {"exportAgent2", &Agent2No},
    {"exportAgent2CODE", &Agent2Code},
    {"exportAgent2Name", &Agent2Name},
    {"exportNakladNom", &NumberDoc},
    {"exportNakladSROK", &PayDeadline},
    {"ExportNakladID_DOC", &DocCode},
    {"ExportNakladDATA", &DateDoc},
    {"ExportNakladOsn", &ReasonCode},
    {"ExportNakladOsnov", &ReasonName},
    {"ExportNakladOsnovADV", &ReasonAdv},
    {"ExportNakladFACTURA", &Factura},
    {"ExportSkladFrom", &StorageFromNo},
    {"ExportSkladFromCODE", &StorageFromCode},
    {"ExportSkladFromName", &StorageFromName},
    {"ExportOrgFrom", &OrgFromNo},
    {"ExportOrgFromCODE", &OrgFromCode},
    {"ExportOrgFromName", &OrgFromName},
    {"ExportOrgFromADV", &OrgFromAdv},
};

// Output variables and the header line each sets when not empty, in the order they are applied.
const std::pair<const char*, const QString*> kOutputVariables[] = {
    {"VarOrg", &AgentNo},
    {"VarOrgCODE", &AgentCode},
    {"VarOrgName", &AgentName},
    {"VarOrgADV", &AgentAdv},
    {"VarOrg2", &Agent2No},
    {"VarOrg2CODE", &Agent2Code},
    {"VarOrg2Name", &Agent2Name},
    {"VarStorageFrom", &StorageFromNo},
    {"VarStorageFromCODE", &StorageFromCode},
    {"VarStorageFromName", &StorageFromName},
    {"VarOrgFromADV", &OrgFromAdv},
    {"VarOrgFrom", &OrgFromNo},
    {"VarOrgFromCODE", &OrgFromCode},
    {"VarOrgFromName", &OrgFromName},
    {"VarNumberDoc", &NumberDoc},
    {"VarPAY_DEADLINE", &PayDeadline},
    {"varDateDoc", &DateDoc},
    {"VarDocReason", &ReasonCode},
    {"VarDocReasonADV", &ReasonAdv},
    {"VarInfoPreq", &Preq},
    {"VarFACTURA", &Factura},
    {"VarSourceFiles", &Files},
};

// A cleared variant gives an empty string, which the reader below takes as "not set by the
// script".
QString scriptText(const QVariant& v) { return VarIsClear(v) ? QString() : v.toString(); }

} // namespace

void ReadInvoiceByScript(TClientDataSet* RowSet, TStringList& Header, const QString& ScriptFile,
                         const QString& VariantName, const QString& FileName, qint64 ID_ORG, IProgress* Progress)
{
    TMyFastScript script;
    // Loading comes before the header is cleared and the row set prepared, so a script that cannot
    // be found leaves both as they were.
    script.LoadFromFile(ScriptFile);
    Header.Clear();

    TfsStringList header(Header);
    TfsStringList data;
    PrepareImportRowSet(RowSet);
    const QString str = QStringLiteral("string");
    script.SetVariable(QStringLiteral("FileName"), str, FileName);
    script.SetVariable(QStringLiteral("VariantName"), str, VariantName);
    script.SetVariable(QStringLiteral("VariantFile"), str, ScriptFile);
    script.AddObject(QStringLiteral("Header"), &header);
    script.AddObject(QStringLiteral("Data"), &data);
    script.AddObject(QStringLiteral("Dataset"), RowSet);
    for (const auto& [name, value] : kHeaderNameConstants)
        script.SetVariable(QString::fromLatin1(name), str, *value);
    // Each output variable starts empty, so one the script never touches is skipped when the
    // results are read back.
    for (const auto& [name, value] : kOutputVariables) {
        Q_UNUSED(value);
        script.SetVariable(QString::fromLatin1(name), str, QString());
    }
    // Must follow the loop above, which has just blanked VarOrgFrom. With ID_ORG 15 the header
    // gets "15" in its OrgFromNo line unless the script changes the variable.
    script.SetVariable(QStringLiteral("VarOrgFrom"), str, QString::number(ID_ORG));
    if (!script.Compile())
        script.RaiseErrorStr();

    RowSet->DisableControls();
    // Pairs DisableControls with EnableControls on every way out, including the exceptions raised
    // below.
    struct TEnable
    {
        TClientDataSet* ds;
        ~TEnable() { ds->EnableControls(); }
    } enable{RowSet};

    script.ErrorMsg.clear();
    script.Execute();
    if (!script.ErrorMsg.isEmpty())
        throw Exception(script.GetErrorString());

    // The list is taken before the variables are applied, so a non-empty variable wins over the
    // same line written through the Header object.
    Header = header.List;
    for (const auto& [name, line] : kOutputVariables) {
        const QString value = scriptText(script.GetVariable(QString::fromLatin1(name)));
        if (!value.isEmpty())
            Header.SetValues(*line, value);
    }

    if (data.List.Count() > 0) {
        if (Progress)
            Progress->setText(QStringLiteral("Идет копирование данных"));
        AppendImportDataLines(RowSet, data.List, Progress);
    }
    RowSet->First();
}
