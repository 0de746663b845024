/*
 * Connects the interfaces declared by the journal windows to the free functions and the frame that
 * do the work. The methods keep no state: they convert arguments, call through and convert the
 * result back. The leading :: is needed where a method has the same name as the function it calls,
 * since the member name would hide it.
 */
#include "journals/JournalsLinks.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbTransaction.h"

#include "journals/GetContractsOutUnit.h"
#include "journals/GetQuantityRationalUnit.h"
#include "journals/GoodsCodeSets.h"
#include "journals/GoodsCodeSetsFrame.h"
#include "journals/QueryBadSRepUnit.h"

namespace journalsLinks {
namespace {

// The program's data module.
TDM& module()
{
    return RequireDM(DM);
}

} // namespace
} // namespace journalsLinks

QWidget* TJournalsLinks::CreateFrame(QWidget* Page) { return TNNVariantsFrame::CreateNNVars(journalsLinks::module(), Page); }

// A widget of another class yields an empty condition. Parameters are appended, so those already
// in Params stay.
QString TJournalsLinks::FilterSQL(QWidget* Frame, const QString& IdField, const QString& CodeField,
                                  const QString& NameField, QList<QPair<QString, QVariant>>& Params)
{
    auto* frame = qobject_cast<TNNVariantsFrame*>(Frame);
    if (!frame)
        return QString();
    const TNNVarsFilter filter = GetNNVarsSQLFilter(IdField, CodeField, NameField, frame->CDS);
    for (int i = 0; i < filter.ParamNames.size(); ++i)
        Params.append({filter.ParamNames[i], filter.ParamValues.value(i)});
    // The brackets keep the condition whole when it is joined to others: without them, "x or y"
    // followed by "and z" would bind as x or (y and z).
    return filter.IsEmpty() ? QString() : u'(' + filter.SQL + u')';
}

// All rows share one transaction and are committed after the last, so an exception midway skips
// the commit for the whole batch.
void TJournalsLinks::AddBadSeriesReportRows(const QList<TBadSeriesReportRow>& Rows)
{
    if (Rows.isEmpty())
        return;
    TDM& dm = journalsLinks::module();
    TFbTransaction tr(dm.UIBDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    for (const TBadSeriesReportRow& row : Rows)
        ::AddBadSeriesReportRow(dm, row.QuantityIn.Denominator, row.QuantityOut.Denominator, row.Letter, row.IdGoods,
                                row.IdStorage, row.IdOrgs, row.IdProducers, row.QuantityIn.Numerator,
                                row.QuantityOut.Numerator, row.DateDoc.startOfDay(), row.Seria, row.Comment, &tr);
    scope.commit();
}

bool TJournalsLinks::QueryBadSeriesReportParams(QDate& Date, QString& Comment, int& Choice, QWidget* Parent)
{
    return ::QueryBadSeriesReportParams(Date, Comment, Choice, Parent);
}

// Works on copies, so a cancelled dialog leaves Params untouched. On acceptance the time of day is
// lost: 14:30 becomes the start of that day.
bool TJournalsLinks::QueryParams(QWidget* Owner, TCardsBadSeriesReportParams& Params)
{
    QDate date = Params.DateDoc.date();
    QString comment = Params.Comments;
    int choice = Params.Choice;
    if (!QueryBadSeriesReportParams(date, comment, choice, Owner))
        return false;
    Params.DateDoc = date.startOfDay();
    Params.Comments = comment;
    Params.Choice = choice;
    return true;
}

// The card has one quantity, which is passed as both the incoming and the outgoing one. No
// transaction is given here, unlike in AddBadSeriesReportRows.
void TJournalsLinks::AddRow(const TCardsBadSeriesReportRow& Row)
{
    ::AddBadSeriesReportRow(journalsLinks::module(), Row.QuantityDnmr, Row.QuantityDnmr, Row.Letter, Row.IDGoods, Row.IDStorage, Row.IDSupplier,
                            Row.IDProducers, Row.Quantity, Row.Quantity, Row.ReportDate, Row.Seria, Row.Comments);
}

TRational TJournalsLinks::GetQuantityRational(const TRational& Initial, const TRational& Max, bool AllowZero)
{
    TRational result;
    ::GetQuantityRational(Initial, Max, AllowZero, result);
    return result;
}

// Zero is not allowed in the dialog, so a zero numerator is taken as no choice and Value keeps its
// old content.
bool TJournalsLinks::GetQuantityRational(QWidget*, const QString&, TRational& Value, TRational Max)
{
    TRational result;
    ::GetQuantityRational(Value, Max, false, result);
    if (result.Numerator == 0)
        return false;
    Value = result;
    return true;
}

qint64 TJournalsLinks::GetContractOutID(TDM& Dm, qint64 Current, qint64 IdOrg)
{
    // Passes true where TOutInvoiceContractPicker, whose counterparty is fixed, passes false.
    return ::GetContractOutID(Dm, true, Current, IdOrg);
}
