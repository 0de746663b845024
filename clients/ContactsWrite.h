// Reads and writes of the contacts below the window, each in a transaction of its own.
#ifndef CLIENTS_CONTACTSWRITE_H
#define CLIENTS_CONTACTSWRITE_H

#include <QDate>
#include <QStringList>
#include <QVariant>
#include <optional>

class TFbDatabase;

struct TContactValues
{
    QDate DateDoc;
    QVariant TimeDoc;          // Null: none
    QVariant IdOrgs, IdManager, IdContactTypes, Info;   // Null: none
};

// A new contact; its id.
qint64 AddContact(TFbDatabase* db, const TContactValues& Values);
void UpdateContact(TFbDatabase* db, qint64 ID, const TContactValues& Values);
void DeleteContact(TFbDatabase* db, qint64 ID);
// Marks the contact done with Result (Null: done without a text), or changes the text of its mark.
void SetContactResult(TFbDatabase* db, qint64 ID, const QVariant& Result);
// Takes the done mark off.
void RemoveContactResult(TFbDatabase* db, qint64 ID);
void SetContactInfo(TFbDatabase* db, qint64 ID, const QString& Info);
// The contact's date, invalid when there is no such contact.
QDate ContactDate(TFbDatabase* db, qint64 ID);

// A contact's client as the editor shows it: its manager (0 for none) and its phones (work, home,
// mobile; empty for none). Nullopt when there is no such client.
struct TContactClient
{
    qint64 Manager = 0;
    QStringList Phones;
};
std::optional<TContactClient> ReadContactClient(TFbDatabase* db, qint64 Org);

// The contact that follows Parent: with CloseOld, Parent is marked done with "[перенос]"; the new
// contact, a child of Parent, is inserted. One transaction: both or neither. Returns the new id.
qint64 MoveContactToParent(TFbDatabase* db, qint64 Parent, bool CloseOld, const TContactValues& Values);

#endif // CLIENTS_CONTACTSWRITE_H
