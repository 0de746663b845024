/*
 * Turns a snapshot of the window into the named variables of its print forms, and refills the copy
 * of the rows they print from. The variables come out as an ordered list of name and value pairs,
 * built from the input struct without touching the window, except for the additional header fields
 * read from its control bar. The database is used for the saved user's name and is passed on to
 * the organisation blocks. Missing elements and dates still yield their variables, so a form finds
 * the name it refers to.
 */
#include "invoices_out/OutInvoiceRepoData.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsRus.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmUtilsDataSet.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDateTime>

TRepoVars OutInvoiceRepoVariables(const TOutRepoInput& In, TFbDatabase* DB)
{
    TRepoVars vars;
    const auto add = [&vars](const char* Name, const QVariant& Value) { vars << qMakePair(QString::fromLatin1(Name), Value); };
    add("VARDATE_DOC", QDateTime(In.DateDoc, QTime(0, 0)));
    add("VARTIME_DOC", DoubleToDateTime(TimeToDouble(In.TimeDoc)));
    add("VARNUMBER_DOC", In.NumberDoc);
    add("VARID", In.ID);
    add("VARID_USER_OLD", In.UserOld);
    // The input carries just the user's id. If the user is not found or the name is null, the
    // variable becomes an empty string and not a null.
    const QVariant user = FIBQueryValue(QStringLiteral("select name from db_users where id = :id"), {In.UserOld}, DB);
    add("VARNAME_USER_OLD", user.isValid() && !user.isNull() ? user.toString() : QString());
    add("VARNUMBER_DOC_ORGS", In.NumberDocExt);
    add("VARNUMBER_FACT_ORGS", In.NumberFact);
    add("VARID_ORGS_ACCOUNTS", In.OrgsAccount);
    add("VARID_CONTRACTS", In.Contracts);
    // Both roles are filled from the one Manager element, so forms written for either name show
    // the same person.
    for (const char* role : {"SUBAGENT", "MANAGER"}) {
        vars << qMakePair(QStringLiteral("VARID_") + QString::fromLatin1(role), QVariant(RepoElementID(In.Manager)));
        vars << qMakePair(QStringLiteral("VARNAME_") + QString::fromLatin1(role), QVariant(RepoElementText(In.Manager, "NAME")));
    }
    // Without a deadline an invalid date-time is passed, so the variable exists but holds no date.
    add("VARPAY_DEADLINE", In.PayDeadline.isValid() ? QDateTime(In.PayDeadline, QTime(0, 0)) : QDateTime());
    add("VARISPRIHOD", 0);
    add("VARISINPUT", 0);
    add("VARISOUTPUT", 1);
    add("VARNUMBER_FACT", In.NumberFact);
    add("VARINFOPREQ", In.InfoPreq);
    // The suffix keeps three blocks of the same shape apart: _ORG for the customer, _STORAGE for
    // the storage and _ORG2 for the consignee.
    AddRepoOrgBlock(vars, In.Org, QStringLiteral("_ORG"), QStringLiteral("VARDEFAULT_ACCOUNT_ORG"), DB);
    add("VARMDLPSentTypeORG", In.SentTypeOrg);
    add("VARMDLPSentTypeInvoice", In.SentTypeInvoice);
    add("VARCntMarking", In.CntMarking);
    add("VARCntMarkingRows", In.CntMarkingRows);
    add("VARCntMarks", In.CntMarks);
    AddRepoOrgBlock(vars, In.Storage, QStringLiteral("_STORAGE"), QStringLiteral("VARDEFAULT_ACCOUNT_STORAGE"), DB);
    AddRepoOrgBlock(vars, In.Consignee, QStringLiteral("_ORG2"), QStringLiteral("VARDEFAULT_ACCOUNT_ORG2"), DB);
    add("VARID_DOC_REASON", RepoElementID(In.DocReason));
    add("VARNAME_DOC_REASON", RepoElementText(In.DocReason, "NAME"));
    add("VARADV_ORG", In.AdvOrg);
    add("VARADV_STORAGE", In.AdvStorage);
    add("VARADV_DOC_REASON", In.AdvDocReason);
    add("VARSUMMARY_INVOICE_IN_WORDS", MoneyText(In.SummaryOut.toDouble()));
    if (In.ControlBar)
        AddRepoAdvInfo(vars, In.ControlBar);
    return vars;
}

void RefillPrintCopy(TClientDataSet* Print, TDataSet* Rows)
{
    ReadDataSet(Print, Rows);
    // The copy is filled for printing and is not saved from, so it needs no record of changes.
    Print->SetLogChanges(false);
    Print->First();
}
