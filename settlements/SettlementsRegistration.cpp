/*
 * Enters the settlements windows, reference forms, script modules and access rights in the
 * program's registries, from which the rest of the program can reach them by class name or key.
 * Everything happens in the initializer of one function-local static, which is what limits it to a
 * single run.
 */
#include "settlements/SettlementsRegistration.h"

#include "gui/kmFormRegistry.h"
#include "platform/script/fsRTTIModule.h"
#include "settlements/ContractSpecScript.h"
#include "settlements/ContractTypes.h"
#include "settlements/ContractsJournalForm.h"
#include "settlements/OrgCardForm.h"
#include "settlements/PaymentLinksCheckForm.h"
#include "settlements/PaymentsListForm.h"
#include "settlements/SummaryJoin.h"
#include "shell/PoliciesUnit.h"

void RegisterSettlements()
{
    // C++ runs this initializer once, even if several threads get here together. If a registration
    // throws, the static stays uninitialized and the next call starts again from the first entry.
    static const bool registered = [] {
        // What is registered is a factory, not a module: each call of it makes a new module for
        // the script engine it is given.
        fsRegisterRTTIModule("TSummaryJoinScripts", &CreateSummaryJoinScripts);
        fsRegisterRTTIModule("TFunctions_ContractSpec",
                             [](TfsScript* S) -> TfsRTTIModule* { return new TFunctions_ContractSpec(S); });
        // The first argument is the key of the right, and the two texts after it are meant for
        // people. Code that checks a right has to use the same key, so changing one here means
        // changing it there too.
        RegisterAccessRight(QStringLiteral("REF:CONTRACTSOUTTYPES"), QStringLiteral("Типовые договоры с покупателями"),
                            QStringLiteral("Типовые договоры с покупателями"), true, true, 0);
        RegisterAccessRight(QStringLiteral("REF:CONTRACTSOUTTYPEGROUPS"),
                            QStringLiteral("Группы типовых договоров с покупателями"),
                            QStringLiteral("Группы типовых договоров с покупателями"), true, true, 0);
        // Reference book forms go through RegisterRefFormClass, while ordinary windows use
        // RegisterFormClass.
        RegisterRefFormClass<tR7RefOutOrgsContractTypesForm>();
        RegisterRefFormClass<tR7RefOutOrgsContractTypeGroupsForm>();
        RegisterAccessRight(QStringLiteral("JOURNAL:CONTRACTSOUT"), QStringLiteral("Договоры с покупателями"),
                            QStringLiteral("Реестр договоров с покупателями"), true, true, 0);
        RegisterFormClass<TContractsOutForm>();
        RegisterFormClass<TMoneyOrgCardForm>();
        RegisterAccessRight(QStringLiteral("MONEYS:CARD"), QStringLiteral("Карточка контрагента"),
                            QStringLiteral("Выписка по взаиморасчетом с контрагентом"), true, true, 0);
        RegisterAccessRight(QStringLiteral("MONEYS:PAY"), QStringLiteral("Оплата по контрагенту"),
                            QStringLiteral("Внесение и редактирование оплат по контрагентам"), true, true, 10);
        RegisterAccessRight(QStringLiteral("MONEYS:CHECKPAY"),
                            QStringLiteral("Сверка соответствия выплат и услуг/товаров"),
                            QStringLiteral("Проверка и корректировка соответствия выплат и услуг/товаров"), true, true,
                            10);
        RegisterFormClass<TCheckPayTovarForm>();
        RegisterAccessRight(QStringLiteral("MONEYS:CHECKPAYSUMMARIES"),
                            QStringLiteral("Проверка корректности привязок оплат к товарам, услугам, договорам"),
                            QStringLiteral("Проверка корректности привязок оплат к товарам, услугам, договорам"), true,
                            true, 0);
        RegisterFormClass<TPaySummForm>();
        RegisterAccessRight(QStringLiteral("MONEYS:PAYSUMM"), QStringLiteral("Входящие и исходящие выплаты"),
                            QStringLiteral("Отчет по выплатам (входящим и исходящим) от контрагентов(контрагентам)"),
                            true, true, 0);
        // The value carries no information; it only gives the static something to be initialized
        // with.
        return true;
    }();
    Q_UNUSED(registered);
}
