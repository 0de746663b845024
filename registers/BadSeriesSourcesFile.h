// The table-file source of rejected series.
#ifndef REGISTERS_BADSERIESSOURCESFILE_H
#define REGISTERS_BADSERIESSOURCESFILE_H

class QObject;
class TClientDataSet;

// The user reads a table file ("Прием файла") and maps its columns onto the visible columns of
// Grid (a TkmDBGrid over Table; without one, onto Table's fields). A cancelled reading leaves Table
// as it was.
void LoadBadSeriesFile(TClientDataSet* Table, QObject* Grid);

#endif // REGISTERS_BADSERIESSOURCESFILE_H
