// Generation of an incoming invoice from an imported supplier's invoice: the header list and the
// matched rows of the import window become the header and rows of an incoming invoice window,
// which is left open and unsaved (the user or the automatic saving saves it).
#ifndef IMPORT_IMPORTGENERATE_H
#define IMPORT_IMPORTGENERATE_H

#include "core/TStringList.h"

#include <QPointer>
#include <functional>

class TDataSet;
class TDM;
class TInInvoiceForm;

// What the import window hands to the generation.
struct TImportGenerateSource
{
    // The register document the rows come from (0: a file read without the register).
    qint64 IDImportInvoice = 0;
    // The import header, Name=Value lines; an absent name reads as empty text.
    TStringList Header;
    // The import window's row table with the matched ids (ID_GOODS, ID_PRODUCERS ...).
    TDataSet* Rows = nullptr;
    // The id in the window's storage box (0: none chosen).
    qint64 StorageBoxID = 0;
    bool NoDialog = false;
    bool CheckDublicateStr = true;
    bool CheckFirstCena = true;
    bool CheckAddNamesAuto = false;
    // The window's automatic creation of missing codes, run first with CheckAddNamesAuto.
    std::function<void()> AddNamesAuto;
};

namespace ImportGenerate {

// False when the register already holds this supplier's document of this number and date from
// which an incoming invoice was made.
bool CheckGeneratedDocsFromJournal(TDM& Dm, const TStringList& Header);

// Fills an incoming invoice window with the document. InInvoiceForm is the window to fill; it is
// used only while it holds no invoice or an empty new one, else a new window is made and put
// there. Raises in no-dialog mode where it would otherwise ask, and whatever the invoice window
// raises; the invoice is not saved.
void RegisterInvoice(TDM& Dm, const TImportGenerateSource& Source, QPointer<TInInvoiceForm>& InInvoiceForm);

} // namespace ImportGenerate

#endif // IMPORT_IMPORTGENERATE_H
