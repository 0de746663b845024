// The mailed report of the rows the store refused: "report_bad_series.csv" (";"-separated) zipped
// alone into "report_bad_series.zip" in the local temporary folder; both files go in every case.
#ifndef REGISTERS_BADSERIESIMPORTREPORT_H
#define REGISTERS_BADSERIESIMPORTREPORT_H

#include <QString>
#include <functional>

class TDataSet;

// Folder: where the two files are made (empty: the local temporary folder). Send gets the
// archive's path; its error passes on after the files are removed.
void MailBadSeriesReport(TDataSet* Table, const QString& Folder, const std::function<void(const QString&)>& Send);

#endif // REGISTERS_BADSERIESIMPORTREPORT_H
