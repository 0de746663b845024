#include "clients/ContactsWrite.h"

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

qint64 MoveContactToParent(TFbDatabase* db, qint64 Parent, bool CloseOld, const TContactValues& Values)
{
    TFbTransaction tr(db);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    if (CloseOld) {
        q.setSQL(QStringLiteral("update or insert into contacts_check (id,info_result) values (:ID,:info_result) matching (ID)"));
        q.setParam(QStringLiteral("ID"), Parent);
        q.setParam(QStringLiteral("info_result"), QStringLiteral("[перенос]"));
        q.execute();
        q.close();
    }
    q.setSQL(QStringLiteral("insert into Contacts (id_parent,date_doc,time_doc,id_orgs,id_manager,id_contact_types,info) values  "
                            "(:ID_parent,:date_doc,:time_doc,:id_orgs,:id_manager,:id_contact_types,:info) returning ID"));
    q.setParam(QStringLiteral("ID_parent"), Parent);
    q.setParam(QStringLiteral("date_doc"), Values.DateDoc);
    q.setParam(QStringLiteral("time_doc"), Values.TimeDoc);
    q.setParam(QStringLiteral("id_orgs"), Values.IdOrgs);
    q.setParam(QStringLiteral("id_manager"), Values.IdManager);
    q.setParam(QStringLiteral("id_contact_types"), Values.IdContactTypes);
    q.setParam(QStringLiteral("info"), Values.Info);
    q.execute();
    const qint64 id = q.value(0).toLongLong();
    q.close();
    scope.commit();
    return id;
}
