/*
 * Enters the clients' windows, their book elements and their access rights in the program-wide
 * registries, from which other code reaches them by class name or by key. All of it happens in a
 * single call, which has to come before any of these windows is opened by name or any of these
 * rights is asked for. Repeated calls change nothing.
 */
#include "clients/ClientsRegistration.h"

#include "clients/ContactsUnit.h"
#include "clients/PerformersUnit.h"
#include "clients/RanksUnit.h"
#include "clients/ServiceJobJournalForm.h"
#include "clients/ServiceJobTypesUnit.h"
#include "clients/ServiceJobsForm.h"
#include "clients/ServiceJobsUnit.h"
#include "clients/VisitJournalForm.h"
#include "clients/r7RefClubMansUnit.h"
#include "clients/r7RefContactTypesUnit.h"
#include "clients/r7RefElementClubMansUnit.h"
#include "clients/r7RefElementManagersUnit.h"
#include "clients/r7RefManagersUnit.h"
#include "gui/kmFormRegistry.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefUnit.h"
#include "shell/PoliciesUnit.h"

void RegisterClients()
{
    // The lambda initializes a function-level static, so C++ runs it on the first call only, and a
    // second thread arriving meanwhile waits for it to finish. New registrations belong inside it;
    // placed after it they would be repeated on each call.
    static const bool registered = [] {
        // Keys are paths divided by colons. In each group here the shorter key is registered
        // before the ones that extend it, as REF:CLUBMANS before REF:CLUBMANS:EDIT; keep that
        // order when adding one.
        RegisterAccessRight(QStringLiteral("REF:CLUBMANS"), QStringLiteral("Справочник клиентов"),
                            QStringLiteral("Доступ к справочнику клиентов"), true, true, 0);
        RegisterAccessRight(QStringLiteral("REF:CLUBMANS:EDIT"), QStringLiteral("Редактирование"),
                            QStringLiteral("Доступ к редактированию справочника клиентов"), true, true, 0);
        // A third level: changing a client's manager can be granted or denied apart from the rest
        // of the editing.
        RegisterAccessRight(QStringLiteral("REF:CLUBMANS:EDIT:MANAGER"), QStringLiteral("Редактирование менеджера"),
                            QStringLiteral("Доступ к редактированию менеджера в справочниках клиентов"), true, true, 0);
        // Asked by the window and registered by nobody else: allowed by default, so a group can be denied it.
        RegisterAccessRight(QStringLiteral("REF:CLUBMANS:DELETE"), QStringLiteral("Удаление"),
                            QStringLiteral("Удаление в справочнике клиентов"), true, true, 0);
        // Reference windows are registered through this template, while the journals and the
        // contacts window use RegisterFormClass. The type alone is passed, with no name written
        // out.
        RegisterRefFormClass<tR7RefClubMansForm>();
        RegisterAccessRight(QStringLiteral("REF:CONTACTTYPES"), QStringLiteral("Типы контактов"), QStringLiteral("Справочник по типам контактов"), true, true, 0);
        RegisterAccessRight(QStringLiteral("REF:CONTACTTYPES:EDIT"), QStringLiteral("Редактирование"),
                            QStringLiteral("Редактирование в справочнике по типам контактов"), true, true, 0);
        RegisterRefFormClass<tr7RefContactTypesForm>();
        // Bound by class name in the contracts' windows.
        RegisterRefElementClass<tr7RefElementClubMans>();
        // Bound by class name in the contracts' windows.
        RegisterRefElementClass<tr7RefElementManagers>();
        RegisterAccessRight(QStringLiteral("REF:MANAGERS"), QStringLiteral("Менеджеры"), QStringLiteral("Список менеджеров"), true, true, 0);
        RegisterAccessRight(QStringLiteral("REF:MANAGERS:EDIT"), QStringLiteral("Редактирование"),
                            QStringLiteral("Редактирование в справочнике менеджеров"), true, true, 0);
        RegisterRefFormClass<tr7RefManagersForm>();
        // Here the class comes before its rights, elsewhere often after them; the two kinds of
        // registration are separate calls that share no data in this function.
        RegisterFormClass<TServiceJobJournalForm>();
        RegisterAccessRight(QStringLiteral("JOURNAL:SERVICEJOBJOURNAL"), QStringLiteral("Журнал услуг"),
                            QStringLiteral("Доступ к журналу услуг"), true, true, 0);
        RegisterAccessRight(QStringLiteral("JOURNAL:SERVICEJOBJOURNAL:EDIT"), QStringLiteral("Редактирование"),
                            QStringLiteral("Редактирование журнала услуг"), true, true, 0);
        RegisterAccessRight(QStringLiteral("JOURNAL:VISITJOURNAL"), QStringLiteral("Журнал посещений"),
                            QStringLiteral("Доступ к журналу посещений"), true, true, 0);
        RegisterRefFormClass<tr7RefServiceJobTypesForm>();
        RegisterAccessRight(QStringLiteral("REF:SERVICEJOBS"), QStringLiteral("Услуги"),
                            QStringLiteral("Доступ к справочнику услуг"), true, true, 0);
        // As its description says, this one right covers both editing and deleting services,
        // whereas clients have a separate key for deleting.
        RegisterAccessRight(QStringLiteral("REF:SERVICEJOBS:EDIT"), QStringLiteral("Редактирование"),
                            QStringLiteral("Доступ к редактированию и удалению услуг"), true, true, 0);
        RegisterRefFormClass<tR7RefServiceJobsForm>();
        // Bound by class name in the contracts' windows.
        RegisterRefElementClass<tr7RefElementServiceJobs>();
        // The right for the visits journal is registered further up, beside those of the service
        // journal, so a change to this window's access has to be made there.
        RegisterFormClass<TVisitJournalForm>();
        RegisterAccessRight(QStringLiteral("OPER:CONTACTS"), QStringLiteral("Контакты"),
                            QStringLiteral("Операционная форма \"Контакты\""), true, true, 0);
        RegisterAccessRight(QStringLiteral("OPER:CONTACTS:EDIT"), QStringLiteral("Редактирование"),
                            QStringLiteral("Редактирование контактов"), true, true, 0);
        RegisterFormClass<TContactsForm>();
        RegisterAccessRight(QStringLiteral("REF:PERFORMERS"), QStringLiteral("Исполнители"),
                            QStringLiteral("Справочник по исполнителям"), true, true, 0);
        RegisterAccessRight(QStringLiteral("REF:PERFORMERS:EDIT"), QStringLiteral("Редактирование"),
                            QStringLiteral("Редактирование в справочнике исполнителей"), true, true, 0);
        RegisterRefFormClass<tr7RefPerformersForm>();
        RegisterAccessRight(QStringLiteral("REF:RANKS"), QStringLiteral("Разряды"), QStringLiteral("Справочник по разрядам"),
                            true, true, 0);
        RegisterAccessRight(QStringLiteral("REF:RANKS:EDIT"), QStringLiteral("Редактирование"),
                            QStringLiteral("Редактирование в справочнике разрядов"), true, true, 0);
        RegisterRefFormClass<tr7RefRanksForm>();
        // The value carries no meaning; the lambda returns it only so that there is something to
        // initialize the static with.
        return true;
    }();
    // Nothing reads the variable, and this keeps the compiler from warning about it.
    Q_UNUSED(registered);
}
