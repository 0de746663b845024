/*
 * Reads and writes contacts and their results in the database. The single-statement functions go
 * through one helper that opens a transaction, binds, executes and commits if it writes, so each
 * such call stands alone. Moving a contact needs two statements to succeed together and therefore
 * holds its own transaction, as does the client lookup, which reads several columns. Results live
 * in contacts_check under the contact's ID, apart from the contact row itself. The rights and date
 * checks are left to the callers.
 */
#include "clients/ContactsWrite.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

#include <functional>

namespace contactsWrite {
namespace {

// Shared by every statement that writes a whole contact; its SQL must name all six parameters
// exactly as here. Values that are null variants are bound as they are and empty the column.
void bindValues(TFbQuery& q, const TContactValues& Values)
{
    q.setParam(QStringLiteral("date_doc"), Values.DateDoc);
    q.setParam(QStringLiteral("time_doc"), Values.TimeDoc);
    q.setParam(QStringLiteral("id_orgs"), Values.IdOrgs);
    q.setParam(QStringLiteral("id_manager"), Values.IdManager);
    q.setParam(QStringLiteral("id_contact_types"), Values.IdContactTypes);
    q.setParam(QStringLiteral("info"), Values.Info);
}

// One statement in a transaction of its own, committed when it writes; its first value, if any.
QVariant runOne(TFbDatabase* db, bool Write, const QString& Sql, const std::function<void(TFbQuery&)>& Bind)
{
    TFbTransaction tr(db);
    // The first flag asks for a writing transaction; plain reads pass false.
    tr.setParams(Write, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(Sql);
    Bind(q);
    q.execute();
    // The value is copied out before the query is closed; a result without rows gives an invalid
    // QVariant, which callers can tell from a value.
    const QVariant first = q.eof() ? QVariant() : q.value(0);
    q.close();
    // Reached only if nothing above threw, so a failed statement is never committed. Reads simply
    // let the scope end.
    if (Write)
        scope.commit();
    return first;
}

std::function<void(TFbQuery&)> byID(qint64 ID)
{
    // The ID is captured by value because the returned function outlives this call's parameter.
    return [ID](TFbQuery& q) { q.setParam(QStringLiteral("ID"), ID); };
}

} // namespace
} // namespace contactsWrite

qint64 AddContact(TFbDatabase* db, const TContactValues& Values)
{
    // The insert returns the new key as its only column, which runOne hands back as the first
    // value.
    return contactsWrite::runOne(db, true,
                                 QStringLiteral("insert into Contacts (date_doc,time_doc,id_orgs,id_manager,id_contact_types,info) values  "
                                                "(:date_doc,:time_doc,:id_orgs,:id_manager,:id_contact_types,:info) returning ID"),
                                 [&](TFbQuery& q) { contactsWrite::bindValues(q, Values); })
        .toLongLong();
}

// Overwrites all six columns, so the caller must supply the unchanged values too; a null among
// them clears its column. The link to a parent contact is not touched.
void UpdateContact(TFbDatabase* db, qint64 ID, const TContactValues& Values)
{
    contactsWrite::runOne(db, true,
                          QStringLiteral("update Contacts set date_doc = :date_doc,time_doc= :time_doc,id_orgs=:id_orgs,"
                                         "id_manager=:id_manager,id_contact_types=:id_contact_types,info=:info where id = :ID"),
                          [&](TFbQuery& q) {
                              contactsWrite::bindValues(q, Values);
                              q.setParam(QStringLiteral("ID"), ID);
                          });
}

void DeleteContact(TFbDatabase* db, qint64 ID)
{
    contactsWrite::runOne(db, true, QStringLiteral("delete from contacts where id = :ID"), contactsWrite::byID(ID));
}

void SetContactResult(TFbDatabase* db, qint64 ID, const QVariant& Result)
{
    // Matching on ID keeps one result per contact: the first call inserts the row, a later one
    // replaces its text.
    contactsWrite::runOne(db, true,
                          QStringLiteral("update or insert into contacts_check (id,info_result) values (:ID,:info_result) matching (ID)"),
                          [&](TFbQuery& q) {
                              q.setParam(QStringLiteral("ID"), ID);
                              q.setParam(QStringLiteral("info_result"), Result);
                          });
}

void RemoveContactResult(TFbDatabase* db, qint64 ID)
{
    contactsWrite::runOne(db, true, QStringLiteral("delete from contacts_check where id = :ID"), contactsWrite::byID(ID));
}

// Changes the text alone, so an in-place edit cannot overwrite the contact's other columns with
// old values from the list.
void SetContactInfo(TFbDatabase* db, qint64 ID, const QString& Info)
{
    contactsWrite::runOne(db, true, QStringLiteral("update contacts set INFO = :INFO where id = :ID"), [&](TFbQuery& q) {
        q.setParam(QStringLiteral("INFO"), Info);
        q.setParam(QStringLiteral("ID"), ID);
    });
}

QDate ContactDate(TFbDatabase* db, qint64 ID)
{
    const QVariant date = contactsWrite::runOne(db, false, QStringLiteral("select date_doc from contacts where id = :ID"),
                                                contactsWrite::byID(ID));
    // A missing contact and a contact without a date both come back as a null QDate.
    return date.isValid() && !VarIsNull(date) ? AsDateTime(date).date() : QDate();
}

std::optional<TContactClient> ReadContactClient(TFbDatabase* db, qint64 Org)
{
    TFbTransaction tr(db);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select id_manager, telephone, telephone_home, telephone_mobile from orgs where id = :id"));
    q.setParam(QStringLiteral("id"), Org);
    q.execute();
    // No such client is reported as nullopt, which differs from a client without a manager, whose
    // Manager is 0.
    if (q.eof())
        return std::nullopt;
    TContactClient client;
    client.Manager = VarIsNull(q.value(0)) ? 0 : q.value(0).toLongLong();
    // Columns 1 to 3 are the general, home and mobile phones. A null one is added as an empty
    // string, so the list always has three entries and a position keeps its meaning.
    for (int i = 1; i < 4; ++i)
        client.Phones << (VarIsNull(q.value(i)) ? QString() : q.value(i).toString());
    return client;
}

// Inserts a new contact linked to Parent and, with CloseOld, gives Parent a result in the same
// transaction. Calling SetContactResult and AddContact instead would commit each separately, and a
// failed insert could leave the old contact closed with no successor.
qint64 MoveContactToParent(TFbDatabase* db, qint64 Parent, bool CloseOld, const TContactValues& Values)
{
    TFbTransaction tr(db);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    if (CloseOld) {
        q.setSQL(QStringLiteral("update or insert into contacts_check (id,info_result) values (:ID,:info_result) matching (ID)"));
        q.setParam(QStringLiteral("ID"), Parent);
        // This replaces any result text the old contact already had.
        q.setParam(QStringLiteral("info_result"), QStringLiteral("[перенос]"));
        q.execute();
        // The same query object runs the insert next, so the first statement is closed before its
        // SQL is replaced.
        q.close();
    }
    q.setSQL(QStringLiteral("insert into Contacts (id_parent,date_doc,time_doc,id_orgs,id_manager,id_contact_types,info) values  "
                            "(:ID_parent,:date_doc,:time_doc,:id_orgs,:id_manager,:id_contact_types,:info) returning ID"));
    q.setParam(QStringLiteral("ID_parent"), Parent);
    contactsWrite::bindValues(q, Values);
    q.execute();
    // The returned key is read while the result is still open, before the close and the commit.
    const qint64 id = q.value(0).toLongLong();
    q.close();
    scope.commit();
    return id;
}
