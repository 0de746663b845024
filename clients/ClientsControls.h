// Controls shared by the clients' windows: date boxes that may hold no date, and the data module's
// shared settings.
#ifndef CLIENTS_CLIENTSCONTROLS_H
#define CLIENTS_CLIENTSCONTROLS_H

#include <QDate>
#include <QString>
#include <memory>

class QDateEdit;
class QWidget;
class TDM;
class TFbDBIniFile;
class TkmComboEdit;

// The least date of a box stands for "no date" and shows blank.
QDate NoDateValue();
QDateEdit* CreateOptionalDateEdit(QWidget* Parent, const char* Name);
// An invalid date for "no date".
QDate OptionalDate(const QDateEdit* Edit);
void SetOptionalDate(QDateEdit* Edit, const QDate& Date);

// The id chosen in a combo box bound to a book; 0 when none.
qint64 ComboEditID(TkmComboEdit* Edit);
void SetComboEditID(TkmComboEdit* Edit, qint64 ID);

// The shared settings of Dm's connection.
std::unique_ptr<TFbDBIniFile> ClientsSharedIni(TDM& Dm);

#endif // CLIENTS_CLIENTSCONTROLS_H
