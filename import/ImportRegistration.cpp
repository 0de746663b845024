/*
 * Enters the import windows, reference books, access rights, main-window commands and script
 * functions in the program's registries. Everything runs inside the initializer of one static
 * variable, which is what makes repeated calls harmless. The commands are only stored here; their
 * code runs when the command is invoked.
 */
#include "import/ImportRegistration.h"

#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "import/CheckBDE.h"
#include "import/ImportInvoiceForm.h"
#include "import/ImportRegisterForm.h"
#include "import/ImportRegistration_p.h"
#include "import/OrgsCodesUnit.h"
#include "import/ProducersBarcodesElement.h"
#include "import/ProducersBarcodesForm.h"
#include "import/TableFileForm.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/PoliciesUnit.h"

void RegisterImport()
{
    // C++ runs this initializer once, even with several threads calling. If a registration throws,
    // the variable stays uninitialized and the next call starts again from the first line.
    static const bool registered = [] {
        RegisterAccessRight(QStringLiteral("REF:ORGCODES"), QStringLiteral("Справочник внешних кодов организаций"),
                            QStringLiteral("Доступ к справочнику внешних кодов организаций"), true, true, 0);
        // Editing has its own right beside the one for access, so the two can be told apart by
        // code.
        RegisterAccessRight(QStringLiteral("REF:ORGCODES:EDIT"),
                            QStringLiteral("Редактирование справочника внешних кодов организаций"),
                            QStringLiteral("Доступ к редактированию справочника внешних кодов организаций"), true, true, 0);
        RegisterRefFormClass<Tr7RefOrgCodesForm>();
        RegisterRefElementClass<tr7RefElementProducerBarcodes>();
        RegisterRefFormClass<tr7RefProducerBarcodesForm>();
        // The main window's "Чтение данных из внешнего файла": the window on its own (freed when closed),
        // for reading a file and keeping its reading variants.
        RegisterMainCommand(QStringLiteral("ActionReadTableUnit"), [](TMainOstPriceForm*) { (new TReadTableForm)->show(); });
        RegisterFormClass<TImportInvoicesJournalForm>();
        RegisterAccessRight(QStringLiteral("IMPORTINVOICES"), QStringLiteral("Импортируемые приходные накладные"),
                            QStringLiteral("Доступ к работе с импортируемыми от поставщиков приходными накладными"), true,
                            true, 0);
        RegisterImportScriptFunctions();
        // The main window's "Проверка библиотеки BDE".
        RegisterMainCommand(QStringLiteral("ActionBDE"), [](TMainOstPriceForm*) {
            // The hint appears only when the check returns true; this command shows nothing of its
            // own otherwise.
            if (CheckBDE(true))
                CreateHint(QStringLiteral("Проверка пройдена успешно"));
        });
        RegisterFormClass<TImportInvoiceForm>();
        return true;
    }();
    // The value is never needed; the variable exists to trigger the initializer, and this line
    // silences the unused warning.
    Q_UNUSED(registered);
}
