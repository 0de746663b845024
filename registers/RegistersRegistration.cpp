/*
 * Makes the registers' windows, reference books, access rights and loading commands known to the
 * program, which then reaches them by name or class. RegisterRegisters does it in one fixed
 * sequence, calling into two other units for registrations whose names are private to them. Some
 * windows are registered with a function of their own instead of the plain form class, because
 * they are shared or have to be shown first.
 */
#include "registers/RegistersRegistration.h"

#include "core/Exception.h"
#include "dbkit/DBThreadUnit.h"
#include "gui/kmFormRegistry.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefUnit.h"
#include "registers/BadSeriesElement.h"
#include "registers/BadSeriesImportForm.h"
#include "registers/BadSeriesLetters.h"
#include "registers/BadSeriesLettersForm.h"
#include "registers/BadSeriesSearchForm.h"
#include "registers/BadSeriesSearchSynonyms.h"
#include "registers/BadSeriesUnit.h"
#include "registers/BadSeriesWeb.h"
#include "registers/RegistersRegistration_p.h"
#include "registers/RegistryPricesImportDialog.h"
#include "registers/StateRegisterForm.h"
#include "registers/WebBrowserForm.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/PoliciesUnit.h"

void RegisterRegisters()
{
    // The static is initialised on the first call, so later calls pass over the lambda. Should a
    // registration throw, the variable stays uninitialised and the next call starts again from the
    // top.
    static const bool registered = [] {
        RegisterFormClass<TMyWebBrowserForm>();
        RegisterAccessRight(kBadSeriesRight, QStringLiteral("Реестр забракованных серий"),
                            QStringLiteral("Работа с забракованных серий"), true, true, -1);
        RegisterAccessRight(kBadSeriesImportRight, QStringLiteral("Загрузка реестра забракованных серий"),
                            QStringLiteral("Доступ к меню загрузки реестра забракованных серий"), true, true, 0);
        RegisterFormClass<TbadseriesForm>();
        RegisterRefElementClass<Tr7RefElementBadSeries>();
        // The main window's two loads.
        RegisterMainCommand(QStringLiteral("ActionLoadBadSeriesFromRZND"),
                            [](TMainOstPriceForm*) { LoadBadSeriesFromRZNDDialog(); });
        // The command does not use the main window it is given; the period is fixed at 30 days
        // back from the current date.
        RegisterMainCommand(QStringLiteral("ActionLoadBadSeriesFromRZND30Days"),
                            [](TMainOstPriceForm*) { LoadBadSeriesFromRZNDDays(30); });
        RegisterRegistryPricesForm();
        // The main window's "Загрузка реестра цен": the import-type dialog without a list window.
        RegisterMainCommand(QStringLiteral("ActionLoadRegistry"), [](TMainOstPriceForm*) { ProducerReestr::ImportRegistryDialog(nullptr); });
        RegisterFormClass<TGRLSFindForm>();
        RegisterRefFormClass<tR7RefLabLettersForm>();
        RegisterRefElementClass<tr7RefElementLabLetters>();
        RegisterBadSeriesScriptModule();
        // The window comes from GetSearchInBadSeriesForm rather than from a constructor call here,
        // so that function decides which instance the caller receives.
        RegisterFormClass(TFormClass{&TSearchInBadSeriesForm::staticMetaObject, [](QWidget* Owner) -> TForm* {
                                         return TSearchInBadSeriesForm::GetSearchInBadSeriesForm(Owner);
                                     }});
        // The libraries below (the goods book) reach the one window, shown, by its class name.
        RegisterFormClass(TFormClass{&TSynonimsBrakForm::staticMetaObject, [](QWidget*) -> TForm* {
                                         // The window has to be shown before Existing() is asked
                                         // for it. A failure throws, so the caller gets a message
                                         // instead of a null form.
                                         if (!ShowSynonimsBrak())
                                             throw Exception(QStringLiteral("Не удалось открыть окно синонимов"));
                                         return TSynonimsBrakForm::Existing();
                                     }});
        RegisterFormClass<TGetBadSeriesFileForm>();
        return true;
    }();
    // The variable exists just for the side effect of its initialisation; this keeps the compiler
    // from warning about it.
    Q_UNUSED(registered);
}
