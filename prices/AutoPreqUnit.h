// The auto-order over the defectura: for each row still short, orders typed into the summary
// list's offers for one branch, the cheapest offer after discount first, in passes from the
// surest match (own goods and producer) to the loosest (normalised name alone). What an offer may
// be given is decided by the options of TExtDefectOptions: order regardless, skip the offer, leave
// the row to the user's dialog, or (balance) order what the supplier has.
#ifndef PRICES_AUTOPREQUNIT_H
#define PRICES_AUTOPREQUNIT_H

#include "prices/MultiPriceDialogs.h"

#include <QDate>
#include <QSet>
#include <QString>

class TDataSet;

// What the auto-order needs of its window.
class IAutoPreqHost
{
public:
    virtual ~IAutoPreqHost() = default;
    // The quantity typed for the branch on the summary list's current row.
    virtual qint64 TypedQuantity(qint64 Branch) = 0;
    // Adds Quantity to that typed quantity.
    virtual void AddTypedQuantity(qint64 Branch, qint64 Quantity) = 0;
    // The price-list picker for the defectura's current row with Comment; its modal result
    // (3: stop the whole run).
    virtual int ShowPriceListPicker(const QString& Comment) = 0;
    // The wait window's texts; true once the user asked to stop.
    virtual bool Progress(const QString& Text, const QString& AdvancedText) = 0;
};

class TAutoPreq
{
public:
    // Defect: the defectura; Main: the summary list. ShortShelfLifeDays: the short shelf-life
    // days of the settings.
    TAutoPreq(TDataSet* Defect, TDataSet* Main, IAutoPreqHost& Host, const TExtDefectOptions& Options,
              int ShortShelfLifeDays, const QDate& Today = QDate::currentDate());

    // Passes 1 to 9 for Branch; false when stopped (by the user or a dialog's abort).
    bool Run(qint64 Branch);

    int Found() const { return FFound; }
    int Skipped() const { return FSkipped; }
    // The offer being examined (0 between offers).
    qint64 FFoundPriceID = 0;

    // The dialog texts.
    static QString DialogText(int Case);

private:
    struct TPass;
    bool RunPass(const TPass& Pass);
    // One offer for the need; N is lowered by what is taken. Returns: 0 taken or passed over
    // (move on unless N is 0), 1 the row went to the dialog, 2 stop.
    int ExamineOffer(qint64& N, qint64& Taken);

    TDataSet* FDefect;
    TDataSet* FMain;
    IAutoPreqHost& FHost;
    TExtDefectOptions FOptions;
    int FShortDays;
    QDate FToday;
    qint64 FBranch = 0;
    QSet<QString> FManyProducers;
    int FFound = 0;
    int FSkipped = 0;
};

#endif // PRICES_AUTOPREQUNIT_H
