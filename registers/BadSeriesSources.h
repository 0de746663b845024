// Outside lists of rejected series read into the preliminary table: its layout, and the readers of
// the Farmnet and MedZakaz databases (Firebird databases of other programs in WIN1251, reached over
// connections of their own).
#ifndef REGISTERS_BADSERIESSOURCES_H
#define REGISTERS_BADSERIESSOURCES_H

#include <QString>

class IProgress;
class TClientDataSet;

// Closes the table, switches its filter off and recreates it empty with the preliminary fields.
void InitBadSeriesReadTable(TClientDataSet* Table);

// A producer text "name/country": the name before the first "/" and the country after it (at most
// 1000 characters); without a slash the whole text and an empty country.
struct TBadSeriesProducer
{
    QString Producer;
    QString Country;
};
TBadSeriesProducer SplitBadSeriesProducer(const QString& Text);

// Where an outside database is and who signs in (local settings of sections Farmnet and MedZakaz).
struct TBadSeriesDBSource
{
    QString Server;
    QString Port;
    QString Alias;
    QString Library; // read but unused: our client library reaches any server
    QString User;
    QString Password;
};
TBadSeriesDBSource FarmnetSource();
TBadSeriesDBSource MedZakazSource();
// "server/port:alias", "server:alias" without a port, the alias alone without a server.
QString BadSeriesSourceDatabaseName(const TBadSeriesDBSource& Source);

// Read the whole list into Table (recreated). Errors: a missing alias, the database's own texts,
// "Операция остановлена пользователем" on a stop (the rows so far stay). Wait may be null.
void ReadBadSeriesFromFarmnet(TClientDataSet* Table, const TBadSeriesDBSource& Source, IProgress* Wait);
void ReadBadSeriesFromMedZakaz(TClientDataSet* Table, const TBadSeriesDBSource& Source, IProgress* Wait);

// The script loaders: the settings, a wait window with a stop button.
void LoadBadSeriesFileFromFN(TClientDataSet* Table);
void LoadBadSeriesFileFromMZ(TClientDataSet* Table);

#endif // REGISTERS_BADSERIESSOURCES_H
