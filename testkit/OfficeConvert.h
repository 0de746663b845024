// LibreOffice run headless by the tests, the judge of what office programs read: several files
// converted in one run (each start costs seconds), in the en-US locale (C.UTF-8, whose file names
// may hold any character), with a profile of the test process's own; and the CSV files it writes,
// read back.
#ifndef TESTKIT_OFFICECONVERT_H
#define TESTKIT_OFFICECONVERT_H

#include <QString>
#include <QStringList>
#include <vector>

namespace testkit {

// The soffice program; empty when LibreOffice is not installed (a test that needs it skips and
// says so).
QString OfficeProgram();

// The CSV filter that writes every sheet as LibreOffice shows its cells: UTF-8, commas, double
// quotes, each sheet to "<file's base name>-<sheet's name>.csv".
extern const QString OfficeCsvFilter;

// Converts every file into OutDir by the filter ("xls:MS Excel 97", OfficeCsvFilter ...) in one
// run; the error output of LibreOffice when it fails, else empty.
QString OfficeConvertAll(const QStringList& Files, const QString& Filter, const QString& OutDir);

// The rows of a CSV file (RFC 4180, UTF-8).
std::vector<QStringList> ReadCsvFile(const QString& File);

} // namespace testkit

#endif // TESTKIT_OFFICECONVERT_H
