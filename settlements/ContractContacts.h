// The reminder contacts that a client contract with a manager plans for that manager: birthdays,
// calls 5 and 15 days after the start, a monthly call and one before the end. Existing contacts
// (by contract, code and date) are never changed or repeated.
#ifndef SETTLEMENTS_CONTRACTCONTACTS_H
#define SETTLEMENTS_CONTRACTCONTACTS_H

#include <QDate>
#include <QString>
#include <functional>

class TDM;
class TFbDatabase;

// The shared settings of section "AddContact".
struct TContractContactSettings
{
    bool birthday = false, birthday3 = false, dogDay5 = false, dogDay15 = false, everyMonth = false;
    QString dogDayEnd;
    qint64 contactType = 0;
    QString birthdayText = QStringLiteral("День рождения сегодня");
    QString birthday3Text = QStringLiteral("День рождения через 3 дня");
    QString dogDay5Text = QStringLiteral("5 дней с начала действия договора");
    QString dogDay15Text = QStringLiteral("15 дней с начала действия договора");
    QString everyMonthText = QStringLiteral("%s %s с начала действия договора");
    QString dogDayEndText = QStringLiteral("%s %s до окончания действия договора");

    // From Dm's shared settings.
    static TContractContactSettings FromSharedSettings(TDM& Dm);
    bool AnyOn() const;
};

// Writes the missing contacts of contract id as of Today; returns how many were added. Step names
// the step being worked on. Raises on a database error (contacts written before it stay).
int WriteContractAutoContacts(TFbDatabase* db, qint64 id, const TContractContactSettings& Settings, QDate Today,
                              const std::function<void(const QString&)>& Step = {});
// The routine the contract editor runs after a save: the shared settings, today, a wait window;
// an error is shown as a notice, never raised. Nothing happens for id 0.
void CreateContractAutoContacts(TDM& Dm, qint64 ID);

// The noun of a number: One for 1, Few for 2 to 4, Many otherwise (after the rules of the tens).
QString ContractCountNoun(qint64 Number, const QString& One, const QString& Few, const QString& Many);
// Months from Start to Date, the rest of days as quarters, rounded half to even.
int ContractMonthCount(QDate Start, QDate Date);
// The day in another year; 29 February falls on 28 February in a year without it.
QDate ContractDateInYear(QDate Date, int Year);

#endif // SETTLEMENTS_CONTRACTCONTACTS_H
