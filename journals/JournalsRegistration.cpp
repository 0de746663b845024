/*
 * Registers the journal windows and their access rights in one fixed sequence, guarded by a static
 * so that it runs once per process. Two of the steps are delegated to functions defined in the
 * units of the invoice lists, because they use names private to those units.
 */
#include "journals/JournalsRegistration.h"

#include "gui/kmFormRegistry.h"
#include "journals/CardsUnit.h"
#include "journals/GetJoinKartUnit.h"
#include "journals/GoodsCodeSets.h"
#include "journals/InJournalGoodsForm.h"
#include "journals/JournalsRegistration_p.h"
#include "journals/OutJournalGoodsForm.h"
#include "journals/SalesStatementForm.h"
#include "shell/PoliciesUnit.h"

void RegisterJournals()
{
    // The initialiser of a local static runs on the first call only, and the language makes
    // concurrent first callers wait for it. If a registration throws, the static stays
    // uninitialised and the next call starts again from the top.
    static const bool registered = [] {
        RegisterAccessRight(QStringLiteral("REPORTS:OUTSUMMARYGOODS"), QStringLiteral("Ведомость реализации товаров"),
                            QStringLiteral("Доступ к аналитической форме \"Ведомость реализации товаров\""), true, true, 0);
        RegisterFormClass<TOutSummaryGoodsForm>();
        RegisterOutInvoicesListUnit();
        // The print right has its own key, formed by adding :PRINT to the key of its window, and
        // the window's right is registered before it.
        RegisterAccessRight(QStringLiteral("REPORTS:OUTJOURNALGOODS"), QStringLiteral("Журнал продаж"),
                            QStringLiteral("Доступ к аналитической форме \"Журнал продаж\""), true, true, 0);
        RegisterAccessRight(QStringLiteral("REPORTS:OUTJOURNALGOODS:PRINT"), QStringLiteral("Журнал продаж: печать"),
                            QStringLiteral("Доступ к печати из формы \"Журнал продаж\""), true, true, 0);
        RegisterFormClass<TOutJournalGoodsForm>();
        RegisterInInvoicesListUnit();
        RegisterAccessRight(QStringLiteral("REPORTS:INJOURNALGOODS"), QStringLiteral("Журнал приходов"),
                            QStringLiteral("Доступ к аналитической форме \"Журнал приходов\""), true, true, 0);
        RegisterAccessRight(QStringLiteral("REPORTS:INJOURNALGOODS:PRINT"), QStringLiteral("Журнал приходов: печать"),
                            QStringLiteral("Доступ к печати из формы \"Журнал приходов\""), true, true, 0);
        RegisterFormClass<TInJournalGoodsForm>();
        // This window is registered by class only; no access right is added for it here.
        RegisterFormClass<TGetJoinKartForm>();
        RegisterAccessRight(QStringLiteral("INTEGRATION:BADSERIESREPORT"),
                            QStringLiteral("Отчет по забракованным сериям (ручной набор)"),
                            QStringLiteral("Доступ к отчету по забракованным сериям (ручной набор)"), true, true, 0);
        RegisterFormClass<TCardsForm>();
        RegisterAccessRight(QStringLiteral("REPORTS:CARDS"), QStringLiteral("Картотека"),
                            QStringLiteral("Доступ к аналитической форме \"Картотека\""), true, true, 0);
        RegisterAccessRight(QStringLiteral("REPORTS:CARDS:PRINT"), QStringLiteral("Картотека: печать"),
                            QStringLiteral("Доступ к печати из формы \"Картотека\""), true, true, 0);
        // The value itself carries no meaning; it gives the static something to be initialised
        // with.
        return true;
    }();
    Q_UNUSED(registered);
}
