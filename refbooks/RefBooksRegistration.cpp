/*
 * Announces the reference book windows, access rights and a print form to the program's
 * registries, so that other code reaches them by class name or key. The whole list is the body of
 * one lambda that runs on the first call of RegisterRefBooks. A new book window is added there,
 * with its rights if it checks some.
 */
#include "refbooks/RefBooksRegistration.h"

#include "gui/kmFormRegistry.h"
#include "platform/report/QuickRep.h"
#include "refbooks/BarCodeReportUnit.h"
#include "refbooks/EnumsUnit.h"
#include "refbooks/r7AdvFindGoodsUnit.h"
#include "refbooks/r7AdvFindUnit.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "refbooks/r7RefBanksUnit.h"
#include "refbooks/r7RefCitiesUnit.h"
#include "refbooks/r7RefCountriesUnit.h"
#include "refbooks/r7RefCuratorsUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefGoodsGroupsUnit.h"
#include "refbooks/r7RefGoodsUnit.h"
#include "refbooks/r7RefNotifiesUnit.h"
#include "refbooks/r7RefOrgGroupsUnit.h"
#include "refbooks/r7RefOrgsUnit.h"
#include "refbooks/r7RefProducersUnit.h"
#include "refbooks/r7RefSertifUnit.h"
#include "refbooks/r7RefUnit.h"
#include "refbooks/r7RefUserGroupsUnit.h"
#include "refbooks/r7RefUsersUnit.h"
#include "refbooks/r7RefValutesUnit.h"
#include "shell/PoliciesUnit.h"

void RegisterRefBooks()
{
    // A static local is initialized once even when threads meet here, which makes later calls pass
    // straight through. The value itself carries no meaning; if a registration throws, the static
    // stays uninitialized and the next call starts the list again.
    static const bool registered = [] {
        RegisterRefFormClass<Tr7RefUserGroupsForm>();
        RegisterRefFormClass<Tr7RefUsersForm>();
        RegisterRefFormClass<tR7RefValutesForm>();
        RegisterRefFormClass<Tr7RefNotifiesForm>();
        RegisterRefFormClass<tR7RefOrgGroupsForm>();
        RegisterRefFormClass<tR7RefOrgsForm>();
        RegisterRefFormClass<tR7RefProducersForm>();
        RegisterRefFormClass<tR7RefSertifForm>();
        RegisterRefFormClass<tR7RefGoodsGroupsForm>();
        RegisterRefFormClass<tR7RefGoodsForm>();
        // Tr7RefElementGoods gets its chooser through this static setter, whereas
        // Tr7RefElementGoodsGroups names its own in GetSelectFormClass.
        Tr7RefElementGoods::SetSelectFormClass(RefSelectFormClass<tR7RefGoodsForm>());
        RegisterAccessRight(QStringLiteral("REF:GOODS"), QStringLiteral("Справочник товаров"),
                            QStringLiteral("Доступ к справочнику товаров"), true, true, 0);
        // The key extends the one registered before it by a further part after a colon.
        RegisterAccessRight(QStringLiteral("REF:GOODS:EDIT"), QStringLiteral("Редактирование"),
                            QStringLiteral("Доступ к редактору справочника товаров"), true, true, 0);
        RegisterFormClass<TGlossaryForm>();
        RegisterRefFormClass<tR7RefBanksForm>();
        RegisterRefFormClass<tr7RefCitiesForm>();
        RegisterRefFormClass<tr7RefCountriesForm>();
        RegisterAccessRight(QStringLiteral("REF:CURATORS"), QStringLiteral("Кураторы"), QStringLiteral("Справочник по кураторам"), true,
                            true, 0);
        RegisterAccessRight(QStringLiteral("REF:CURATORS:EDIT"), QStringLiteral("Редактировать"),
                            QStringLiteral("Редактировать справочник по кураторам"), true, true, 0);
        RegisterRefFormClass<tr7RefCuratorsForm>();
        // By class name the list windows get the single window.
        RegisterFormClass(TFormClass{&TAdvFindForm::staticMetaObject, [](QWidget*) -> TForm* { return CreateAdvFindForm(); }});
        // The owner passed in is ignored, as for the window above.
        RegisterFormClass(TFormClass{&TAdvFindGoodsForm::staticMetaObject, [](QWidget*) -> TForm* { return CreateAdvFindGoodsForm(); }});
        // The key is the bare class name, the text a TRefBookReport has to carry in QRFormClass to
        // get this form.
        QRFormClass::Register(QString::fromLatin1(TBarCodeReport::staticMetaObject.className()),
                              [](QObject* Owner) -> QObject* { return new TBarCodeReport(Owner); });
        RegisterRefFormClass<TEnumsForm>();
        return true;
    }();
    Q_UNUSED(registered);
}
