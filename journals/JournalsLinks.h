// What the journals' windows take from the other units of this library, registered once by the
// program (tests register their own): the saved goods-code sets, the bad-series report's dialog and
// writer.
#ifndef JOURNALS_JOURNALSLINKS_H
#define JOURNALS_JOURNALSLINKS_H

#include "journals/CardsUnit.h"
#include "journals/OutJournalGoodsBadSeries.h"
#include "journals/OutJournalGoodsForm.h"

class TJournalsLinks final : public IOutJournalCodeSets, public IBadSeriesReportWriter, public ICardsBadSeriesReport
{
public:
    QWidget* CreateFrame(QWidget* Page) override;
    QString FilterSQL(QWidget* Frame, const QString& IdField, const QString& CodeField, const QString& NameField,
                      QList<QPair<QString, QVariant>>& Params) override;
    void AddBadSeriesReportRow(const TBadSeriesReportRow& Row) override;
    bool QueryParams(QWidget* Owner, TCardsBadSeriesReportParams& Params) override;
    void AddRow(const TCardsBadSeriesReportRow& Row) override;
};

#endif // JOURNALS_JOURNALSLINKS_H
