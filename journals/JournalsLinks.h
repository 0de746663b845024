// What the journals' windows take from the other units of this library, registered once by the
// program (tests register their own): the saved goods-code sets, the bad-series report's dialog and
// writer (the invoice windows take them too), the rational quantity and the client contract pickers.
#ifndef JOURNALS_JOURNALSLINKS_H
#define JOURNALS_JOURNALSLINKS_H

#include "journals/CardsUnit.h"
#include "journals/OutJournalGoodsBadSeries.h"
#include "journals/OutJournalGoodsForm.h"
#include "journals/OutJournalGoodsReturn.h"

class TJournalsLinks final : public IOutJournalCodeSets,
                             public IBadSeriesReportWriter,
                             public IBadSeriesReportParams,
                             public ICardsBadSeriesReport,
                             public IOutJournalQuantityDialog,
                             public IOutJournalContractPicker,
                             public ICardsQuantityPicker
{
public:
    QWidget* CreateFrame(QWidget* Page) override;
    QString FilterSQL(QWidget* Frame, const QString& IdField, const QString& CodeField, const QString& NameField,
                      QList<QPair<QString, QVariant>>& Params) override;
    void AddBadSeriesReportRows(const QList<TBadSeriesReportRow>& Rows) override;
    bool QueryBadSeriesReportParams(QDate& Date, QString& Comment, int& Choice, QWidget* Parent) override;
    bool QueryParams(QWidget* Owner, TCardsBadSeriesReportParams& Params) override;
    void AddRow(const TCardsBadSeriesReportRow& Row) override;
    TRational GetQuantityRational(const TRational& Initial, const TRational& Max, bool AllowZero) override;
    bool GetQuantityRational(QWidget* Owner, const QString& Caption, TRational& Value, TRational Max) override;
    qint64 GetContractOutID(TDM& Dm, qint64 Current, qint64 IdOrg) override;
};

#endif // JOURNALS_JOURNALSLINKS_H
