// Writes of the contacts below the window that need more than one statement.
#ifndef CLIENTS_CONTACTSWRITE_H
#define CLIENTS_CONTACTSWRITE_H

#include <QDate>
#include <QVariant>

class TFbDatabase;

struct TContactValues
{
    QDate DateDoc;
    QVariant TimeDoc;          // Null: none
    QVariant IdOrgs, IdManager, IdContactTypes, Info;   // Null: none
};

// The contact that follows Parent: with CloseOld, Parent is marked done with "[перенос]"; the new
// contact, a child of Parent, is inserted. One transaction: both or neither. Returns the new id.
qint64 MoveContactToParent(TFbDatabase* db, qint64 Parent, bool CloseOld, const TContactValues& Values);

#endif // CLIENTS_CONTACTSWRITE_H
