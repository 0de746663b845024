/*
 * Makes the price windows, scripts, access rights and main-window commands known to the program's
 * registries. The whole sequence runs inside the initializer of a local static, which is what
 * limits it to one run. The commands are stored as lambdas, so the work behind them, and their use
 * of DM, starts when a command is invoked and not while registering.
 */
#include "prices/PricesRegistration.h"

#include "datamodule/DBMainUnit.h"
#include "gui/kmFormRegistry.h"
#include "prices/AnalizeGlossariesUnit.h"
#include "prices/CommercialOfferListUnit.h"
#include "prices/CommercialOfferUnit.h"
#include "prices/MultiPriceOrderTotalUnit.h"
#include "prices/MultiPriceUIUnit.h"
#include "prices/ParamsEPreqUnit.h"
#include "prices/PriceCrossUnit.h"
#include "prices/PriceRowsRegistration.h"
#include "prices/PricesHeadersUnit.h"
#include "prices/PricesRegistration_p.h"
#include "prices/PricesUnit.h"
#include "prices/r7RefElementPReqUnit.h"
#include "prices/r7RefExtDefecturaUnit.h"
#include "prices/r7RefPReqsUnit.h"
#include "refbooks/r7RefUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/PoliciesUnit.h"

void RegisterPrices()
{
    // C++ initializes a local static once, even with several threads calling. Should a
    // registration throw, the static stays uninitialized and the next call repeats the sequence
    // from its first line.
    static const bool registered = [] {
        RegisterPriceLoaderScript();
        RegisterPReqExportScript();
        RegisterRefFormClass<tR7RefExtDefecturaForm>();
        RegisterFormClass<Tr7RefPReqsForm>();
        // The main form handed to the command is not needed, so the parameter has no name.
        RegisterMainCommand(QStringLiteral("N22"), [](TMainOstPriceForm*) { ExportAllNotSentOutPreqs(true); });
        RegisterFormClass<TEPreqOrgParamsForm>();
        RegisterFormClass<TPricesCrossForm>();
        RegisterPriceRowsRegistrationScript();
        RegisterRefFormClass<TPricesHeadersForm>();
        // The first string is the right's key, the other two are texts for people. Keys that
        // continue this one after a colon, such as PRICESIN:MULTIPRICE, are registered after it.
        RegisterAccessRight(QStringLiteral("PRICESIN"), QStringLiteral("Прайс-листы поставщиков"),
                            QStringLiteral("Доступ к прайс-листам поставщиков"), true, true, -100);
        RegisterAccessRight(QStringLiteral("PRICESIN:AUTOREGISTERPRICESIN"), QStringLiteral("Сводный прайс-лист"),
                            QStringLiteral("Доступ к меню авторегистрации прайс-листов поставщиков"), true, true, -100);
        RegisterFormClass<TPricesForm>();
        // False, no list and two zero ids mean the unmatched rows of all price lists. DM is
        // dereferenced when the command runs.
        RegisterMainCommand(QStringLiteral("ActionAutoRegisterPricesIN"),
                            [](TMainOstPriceForm*) { StartAutoRegisterPriceRows(*DM, false, nullptr, 50, 0, 0); });
        RegisterEPreqEngineScript();
        RegisterFormClass<TMultiPriceOrderTotalForm>();
        RegisterAccessRight(QStringLiteral("PRICESIN:MULTIPRICE"), QStringLiteral("Сводный прайс-лист"),
                            QStringLiteral("Доступ к окну \"Сводный прайс-лист\""), true, true, -100);
        // The Russian words here are part of the key: rewording or translating them makes it a
        // different right.
        RegisterAccessRight(QStringLiteral("PRICESIN:MULTIPRICE:Настройки"), QStringLiteral("Настройки"),
                            QStringLiteral("Доступ к странице настроек в сводном прайс-листе"), true, true, 0);
        RegisterAccessRight(QStringLiteral("PRICESIN:MULTIPRICE:Скидки"), QStringLiteral("Доступ к скидкам"),
                            QStringLiteral("Доступ к настройкам скидок в сводном прайс-листе"), true, true, 0);
        RegisterAccessRight(QStringLiteral("PRICESIN:MULTIPRICE:Генерация заявок"), QStringLiteral("Генерация заявок"),
                            QStringLiteral("Доступ к генерации готовых заявок в сводном прайс-листе"), true, true, 0);
        RegisterFormClass<TMultiPriceUIForm>();
        RegisterMainCommand(QStringLiteral("ActionMultiPrice"), [](TMainOstPriceForm*) { TMultiPriceUIForm::ShowMultiPrice(); });
        RegisterFormClass<TAnalizeGlossariesForm>();
        RegisterAccessRight(QStringLiteral("JOURNAL:COMMERCIALOFFERLIST"), QStringLiteral("Реестр коммерческих предложений"),
                            QStringLiteral("Реестр коммерческих предложений покупателям"), true, true, 0);
        RegisterFormClass<TCommercialOfferListForm>();
        RegisterFormClass<TCommercialOfferForm>();
        RegisterDefectLoaderScript();
        // The value carries no meaning; it gives the static something to be initialized with.
        return true;
    }();
    Q_UNUSED(registered);
}
