// The rights of the service-job journal and the visit journal.
#include "shell/PoliciesUnit.h"

namespace {

// Registers the access rights of both journals during static initialisation. The constant exists
// so that the lambda runs, and its value is true in every case. Other code checks rights by these
// key strings, so they must stay unchanged.
const bool serviceJobJournalRightsRegistered = [] {
    RegisterAccessRight(QStringLiteral("JOURNAL:SERVICEJOBJOURNAL"), QStringLiteral("Журнал услуг"),
                        QStringLiteral("Доступ к журналу услуг"), true, true, 0);
    RegisterAccessRight(QStringLiteral("JOURNAL:SERVICEJOBJOURNAL:EDIT"), QStringLiteral("Редактирование"),
                        QStringLiteral("Редактирование журнала услуг"), true, true, 0);
    RegisterAccessRight(QStringLiteral("JOURNAL:VISITJOURNAL"), QStringLiteral("Журнал посещений"),
                        QStringLiteral("Доступ к журналу посещений"), true, true, 0);
    return true;
}();

} // namespace
