// What printables see of a report run.
#ifndef PLATFORM_REPORT_QRRUNSTATE_H
#define PLATFORM_REPORT_QRRUNSTATE_H

#include <QDateTime>
#include <QList>
#include <QString>

class TDataSet;
class TQRCustomBand;
class TQREvEnvironment;
class TQuickRep;

// The producer as a report's script sees it while the pages are made.
class IQREngine
{
public:
    virtual ~IQREngine() = default;
    // Where the next band goes, report pixels from the page's top.
    virtual double CurY() const = 0;
    virtual void SetCurY(double Y) = 0;
    // Room left above the page's footers.
    virtual double FreeSpace() const = 0;
    // Prints the band now (a page break first when it does not fit).
    virtual void ShowBand(TQRCustomBand* Band) = 0;
    virtual void NewPage() = 0;
};

struct TQRRunState
{
    TQuickRep* Report = nullptr;
    QList<TDataSet*> DataSets;
    const TQREvEnvironment* Environment = nullptr;
    QString Title;
    QDateTime Started;
    int PageNumber = 0;
    int DetailCount = 0;   // records of the report's dataset
    int DetailNumber = 0;  // the current record, 1-based
    int LineNumber = 0;    // the current record of the band being printed, 1-based
    IQREngine* Engine = nullptr;
    bool FinalPass = true;
    bool Exporting = false;
};

#endif // PLATFORM_REPORT_QRRUNSTATE_H
