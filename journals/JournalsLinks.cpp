#include "journals/JournalsLinks.h"

#include "journals/GetContractsOutUnit.h"
#include "journals/GetQuantityRationalUnit.h"
#include "journals/GoodsCodeSets.h"
#include "journals/GoodsCodeSetsFrame.h"
#include "journals/QueryBadSRepUnit.h"

QWidget* TJournalsLinks::CreateFrame(QWidget* Page) { return TNNVariantsFrame::CreateNNVars(Page); }

QString TJournalsLinks::FilterSQL(QWidget* Frame, const QString& IdField, const QString& CodeField,
                                  const QString& NameField, QList<QPair<QString, QVariant>>& Params)
{
    auto* frame = qobject_cast<TNNVariantsFrame*>(Frame);
    if (!frame)
        return QString();
    const TNNVarsFilter filter = GetNNVarsSQLFilter(IdField, CodeField, NameField, frame->CDS);
    for (int i = 0; i < filter.ParamNames.size(); ++i)
        Params.append({filter.ParamNames[i], filter.ParamValues.value(i)});
    return filter.IsEmpty() ? QString() : u'(' + filter.SQL + u')';
}

void TJournalsLinks::AddBadSeriesReportRow(const TBadSeriesReportRow& Row)
{
    ::AddBadSeriesReportRow(Row.QuantityIn.Denominator, Row.QuantityOut.Denominator, Row.Letter, Row.IdGoods,
                            Row.IdStorage, Row.IdOrgs, Row.IdProducers, Row.QuantityIn.Numerator,
                            Row.QuantityOut.Numerator, Row.DateDoc.startOfDay(), Row.Seria, Row.Comment);
}

bool TJournalsLinks::QueryBadSeriesReportParams(QDate& Date, QString& Comment, int& Choice, QWidget* Parent)
{
    return ::QueryBadSeriesReportParams(Date, Comment, Choice, Parent);
}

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

void TJournalsLinks::AddRow(const TCardsBadSeriesReportRow& Row)
{
    ::AddBadSeriesReportRow(Row.QuantityDnmr, Row.QuantityDnmr, Row.Letter, Row.IDGoods, Row.IDStorage, Row.IDSupplier,
                            Row.IDProducers, Row.Quantity, Row.Quantity, Row.ReportDate, Row.Seria, Row.Comments);
}

TRational TJournalsLinks::GetQuantityRational(const TRational& Initial, const TRational& Max, bool AllowZero)
{
    TRational result;
    ::GetQuantityRational(Initial, Max, AllowZero, result);
    return result;
}

bool TJournalsLinks::GetQuantityRational(QWidget*, const QString&, TRational& Value, TRational Max)
{
    TRational result;
    ::GetQuantityRational(Value, Max, false, result);
    if (result.Numerator == 0)
        return false;
    Value = result;
    return true;
}

qint64 TJournalsLinks::GetContractOutID(qint64 Current, qint64 IdOrg) { return ::GetContractOutID(true, Current, IdOrg); }
