// Import of the register of producers' maximum prices: the zipped workbook fetched from the
// regulator's register pages (or a workbook or archive the user picks), its sheets "Действующие"
// and the changed or archived ones read, each row turned into a row of registry_prices, and the
// table brought in line with the file: unchanged rows stay with their links, new or changed rows
// come in as new rows, every other row is deleted. A stop during the insert pass deletes nothing.
#ifndef REGISTERS_REGISTRYPRICESIMPORT_H
#define REGISTERS_REGISTRYPRICESIMPORT_H

#include <QDate>
#include <QString>

class IWaitWindow;
class TDM;
class TLogFile;

namespace ProducerReestr {

// The firms of the owner cell of a register row, with their countries.
struct TRegistryFirms
{
    QString Owner, OwnerCountry;
    QString Producer, ProducerCountry;
    QString Packer, PackerCountry;
    QString Control, ControlCountry;
};
// Entries separated by ";", each "[roles -] firm [- or , country]"; without role marks the entry's
// place decides (owner, producer, packer, control). No producer: the owner's.
TRegistryFirms ParseRegistryRoleText(const QString& Cell);

// The registration cell: a date (first ten characters) and the decision number in parentheses;
// no number gives "?-", an unreadable date gives DateStart.
struct TRegistrationCell
{
    QDate RegDate;
    QString OrderNumber;
};
TRegistrationCell ParseRegistrationCell(const QString& Cell, const QDate& DateStart);

// The regulator's register host (settings "registers"/"PriceRegistryHost").
QString RegistryPricesHost();
void SetRegistryPricesHost(const QString& Host);

struct TRegistryImportResult
{
    bool Completed = false;  // false: stopped
    qint64 Added = 0;
    qint64 Deleted = 0;
    qint64 WithoutOrder = 0; // rows whose registration cell held no decision number
};

// Reads the workbook and brings registry_prices in line with it through a write transaction of
// its own on Dm's connection, committing every 100 rows. Wait (may be nullptr) shows the progress
// and can stop. Raises on an unreadable workbook or a missing column.
TRegistryImportResult ImportRegistryWorkbook(TDM& Dm, const QString& FileName, IWaitWindow* Wait, TLogFile* Log = nullptr);

// Downloads the zipped workbook from the register host into a fresh temporary folder and
// unpacks it there; returns the workbook's path. Raises with the protocol's messages.
QString DownloadRegistryWorkbook(const QString& TempFolder, IWaitWindow* Wait);

// The whole import as the menu and the scripts run it: true after a completed import.
bool LoadRegistryFromRosminzdrav(bool UseDialog = true, IWaitWindow* MainWaitForm = nullptr);

} // namespace ProducerReestr

#endif // REGISTERS_REGISTRYPRICESIMPORT_H
