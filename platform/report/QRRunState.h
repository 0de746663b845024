// What printables see of a report run.
#ifndef PLATFORM_REPORT_QRRUNSTATE_H
#define PLATFORM_REPORT_QRRUNSTATE_H

#include <QDateTime>
#include <QList>
#include <QString>

class TDataSet;
class TQREvEnvironment;
class TQuickRep;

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
    bool FinalPass = true;
    bool Exporting = false;
};

#endif // PLATFORM_REPORT_QRRUNSTATE_H
