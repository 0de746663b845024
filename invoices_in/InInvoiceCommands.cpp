// Commands of the incoming invoice window: goods and rows handed over by other windows, the goods
// divider, the row commands of the grid menu, the register picker and the import commands.
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InInvoiceState.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "dbkit/kmFib.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridSelection.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/DivAmountUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_in/InvoiceRowCommands.h"
#include "invoices_in/SelectDocUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QSpinBox>

using namespace ininvoice_p;

namespace {

// The registered class name under which the import commands below create their window.
const QString importClass = QStringLiteral("TImportInvoiceForm");

} // namespace

void TInInvoiceForm::DvigNN(bool WithCard)
{
    invoicerowcmd::ShowGoodsMovement(FData->TaThis(), GetIDStorage(), WithCard);
}

// Puts Window 40 pixels to the right of and below the given corner, so that a window opened from
// another does not cover it completely.
void TInInvoiceForm::IncPos(QWidget* Window, int CurrLeft, int CurrTop)
{
    // The cascaded place is not the window's own: its saver keeps none.
    auto* sub = qobject_cast<QMdiSubWindow*>(Window);
    // In MDI mode Window is the subwindow around the form, otherwise it may be the form itself;
    // the saver is looked for among the form's direct children.
    if (auto* form = qobject_cast<TForm*>(sub ? sub->widget() : Window))
        if (auto* saver = form->findChild<TkmFormSaver*>(QString(), Qt::FindDirectChildrenOnly))
            saver->SetEnabled(false);
    // Opened among maximised windows, it stays maximised as they are.
    if (Window->windowState() & Qt::WindowMaximized)
        return;
    // The size shrinks by the same 40 pixels as the shift, so the right and bottom edges stay put:
    // left 100 and width 800 become 140 and 760, both ending at 900.
    QRect r(CurrLeft + 40, CurrTop + 40, Window->width() - 40, Window->height() - 40);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Moving an edge of the rectangle cuts its size and leaves its corner where it is.
        if (r.right() > s.right())
            r.setRight(s.right());
        if (r.bottom() > s.bottom())
            r.setBottom(s.bottom());
    }
    Window->setGeometry(r);
}

void TInInvoiceForm::BtnGoodsDivideClick()
{
    if (!IsOpened()) {
        CreateHintW(QStringLiteral("Накладная не открыта"));
        return;
    }
    if (FData->TaThis()->IsEmpty()) {
        CreateHintW(QStringLiteral("Накладная пуста"));
        return;
    }
    // Automatic totals are off while the rows are replaced and go back to their earlier state
    // afterwards. The restoring call stands after the catch, so it also runs when the divider
    // throws.
    const bool autoSumma = GetAutoShowSumma();
    SetAutoShowSumma(false);
    int count = 0;
    try {
        count = FData->DivideGoods(GetIDORG());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
    SetAutoShowSumma(autoSumma);
    // An invoice in which nothing was replaced is not marked as changed.
    if (count > 0)
        SetInvoiceChanged();
    CreateHint(QStringLiteral("Автоматический делитель товаров: заменено позиций: ") + QString::number(count));
}

void TInInvoiceForm::NDivideAmountClick()
{
    if (!IsOpened()) {
        CreateHintW(QStringLiteral("Накладная не открыта"));
        return;
    }
    TClientDataSet* rows = FData->TaThis();
    if (rows->IsEmpty()) {
        CreateHintW(QStringLiteral("Накладная пуста"));
        return;
    }
    TDivAmountForm dialog(this);
    // The dialog starts from the goods of the current row; the user may choose others, which
    // GoodsID returns.
    dialog.GoodsElement->SetIDInt(rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt());
    if (ShowModal(&dialog) != QDialog::Accepted)
        return;
    // Switched off only after the dialog is accepted, so cancelling it touches nothing.
    const bool autoSumma = GetAutoShowSumma();
    SetAutoShowSumma(false);
    try {
        FData->DivideAmountRow(dialog.EditAction->currentIndex(), dialog.EditMultiple->value(), dialog.GoodsID());
        // Reached only when the division did not throw.
        SetInvoiceChanged();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
    SetAutoShowSumma(autoSumma);
}

// Fills BARCODE of the marked rows, or of the current row when none is marked, with the barcode
// found for the row's goods and producer.
void TInInvoiceForm::N11Click()
{
    TClientDataSet* rows = FData->TaThis();
    if (!IsOpened() || rows->IsEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A row still being edited is settled first, because the loop below moves to other records.
    rows->CheckBrowseMode();
    const TBookmark current = rows->GetBookmark();
    // The bookmarks are copied before the loop, so it does not depend on the grid's selection
    // while the current record changes.
    QList<TBookmark> marked;
    for (int i = 0; i < Grid->SelectedRows().Count(); ++i)
        marked << Grid->SelectedRows().Items(i);
    if (marked.isEmpty())
        marked << current;
    // Keeps the grid from following each move. The catch below lies inside this pair, so the
    // controls and the cursor are restored after an error too.
    rows->DisableControls();
    try {
        for (const TBookmark& b : std::as_const(marked)) {
            rows->GotoBookmark(b);
            const std::optional<QString> barcode =
                FData->ProducerBarcode(rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(),
                                       rows->FieldByName(QStringLiteral("ID_PRODUCERS"))->AsLargeInt());
            // Without a barcode the row keeps the one it has. Rows are posted one by one, so an
            // error later in the loop does not undo those already filled.
            if (barcode) {
                rows->Edit();
                rows->FieldByName(QStringLiteral("BARCODE"))->SetValue(*barcode);
                rows->Post();
            }
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
    // The former row is made current before the controls are enabled, so the user sees no jump.
    rows->GotoBookmark(current);
    rows->EnableControls();
    QApplication::restoreOverrideCursor();
    SetInvoiceChanged();
}

void TInInvoiceForm::NShowRegistryClick()
{
    invoicerowcmd::ShowPriceRegistry(FData->TaThis(), IsOpened());
}

// Opens the invoice in which the same series was found in a second window and goes to the row
// concerned. The place comes from FSID_DOC (the invoice) and FSID_DOC_DETAIL (its row).
void TInInvoiceForm::N27Click()
{
    TClientDataSet* rows = FData->TaThis();
    if (!IsOpened()) {
        CreateHintE(QStringLiteral("Таблица не открыта"));
        return;
    }
    // FindField gives null for a field the dataset lacks, where FieldByName would raise an error;
    // a missing field is thus answered with the same hint as an empty one.
    const TField* detail = rows->FindField(QStringLiteral("FSID_DOC_DETAIL"));
    const TField* doc = rows->FindField(QStringLiteral("FSID_DOC"));
    if (!detail || !doc || rows->IsEmpty() || detail->IsNull()) {
        CreateHintW(QStringLiteral("Нет серии-клона, куда требовалось бы перейти"));
        return;
    }
    // The cast is unchecked and relies on this class name being registered for TInInvoiceForm.
    auto* window = static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm")));
    if (!window)
        return;
    IncPos(window->Frame(), Frame()->x(), Frame()->y());
    // The row can be looked for only once the invoice has been opened.
    if (window->OpenInvoice(doc->AsLargeInt(), 0))
        window->FindRecord(QStringLiteral("ID"), QString::number(detail->AsLargeInt()));
}

void TInInvoiceForm::EditNumberDocButtonClick()
{
    const qint64 chosen = SelectDocumentID(*FData->Dm(), dtInInvoice, GetActiveID(), GetDateDoc(), GetIDStorage());
    // 0 means that no document was chosen.
    if (chosen == 0)
        return;
    // Lets pending events, such as repainting after the picker, run before the invoice is
    // replaced.
    QCoreApplication::processEvents();
    // If the current invoice does not close, the chosen one is not opened and the window stays as
    // it is.
    if (CloseInvoice(false))
        OpenInvoice(chosen, 0);
}

// ---- Finding and cancelling ----------------------------------------------------------------------

void TInInvoiceForm::SpButtonOpenClick()
{
    // A disabled button sends no clicks itself; the check covers calls made from elsewhere.
    if (!SpButtonOpen->isEnabled())
        return;
    // With an id already known the search by date, number and storage is skipped.
    if (GetActiveID() != 0) {
        SetActiveID(GetActiveID());
        return;
    }
    try {
        bool numeric = false;
        // The whole text must be a number: "12A" fails and leads to the same message as a missing
        // date.
        const qint64 number = EditNumberDoc->text().trimmed().toLongLong(&numeric);
        // Thrown to the catch below, so incomplete input and lookup errors both end as a hint.
        if (!GetDateDoc().isValid() || !numeric || number == 0 || GetIDStorage() == 0)
            throw Exception(QStringLiteral("Нельзя найти накладную без указания даты, номера, склада"));
        const qint64 reason = GetIDDocReason();
        const qint64 id = FData->FindStored(GetDateDoc(), number, GetIDStorage(), reason);
        if (id != 0)
            SetActiveID(id);
        else
            CreateHintW(QStringLiteral("Не найден документ с указанными датой,номером, складом")
                            + (reason != 0 ? QStringLiteral(", основанием") : QString()),
                        QStringLiteral(" "));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral(" "));
    }
}

void TInInvoiceForm::SpButtonCancelClick()
{
    if (!IsOpened()) {
        CreateHintW(QStringLiteral("Накладная не открыта"), QStringLiteral(" "));
        return;
    }
    // Only the answer 1 goes on. In the no-dialog state the question is skipped and the changes
    // are dropped at once.
    if (!FState->NoDialog() && GetConfirm(QStringLiteral("Отменить изменения в накладной?")) != 1)
        return;
    // A stored invoice is read again; a new one, never saved, begins afresh.
    const qint64 id = GetActiveID();
    // The id was read before closing, so the choice below does not depend on what closing leaves
    // in the window.
    if (!CloseInvoice(true))
        return;
    if (id != 0)
        OpenInvoice(id, 0);
    else
        NewOpen();
}

// ---- Goods list and sales journal ---------------------------------------------------------------

void TInInvoiceForm::ActionSpTovarExecute()
{
    if (ActionSpTovar->isEnabled())
        ShowRefGoodsForm(GetIDStorage(), this);
}

void TInInvoiceForm::SpButtonRSJournalClick()
{
    if (!SpButtonRSJournal->isEnabled())
        return;
    // An existing journal window is used again; the MDI style is applied only to one created here.
    TForm* journal = FindFormByClassName(QStringLiteral("TOutJournalGoodsForm"), nullptr, true);
    if (!journal) {
        journal = CreateRegisteredForm(QStringLiteral("TOutJournalGoodsForm"));
        if (journal)
            AdjustMDIChildStyle(journal);
    }
    // The cast gives null both for a journal that could not be created and for one without the
    // interface, so one check covers the two.
    auto* sales = qobject_cast<IInterfaceOutJournalGoods*>(journal);
    if (!sales)
        return;
    // The period runs from the first day of the document's month to today: a document of 17 March
    // shows sales from 1 March. Without a valid date it is the current month.
    const QDate date = GetDateDoc().isValid() ? GetDateDoc() : QDate::currentDate();
    sales->OpenForDestination(QDate(date.year(), date.month(), 1), QDate::currentDate(), GetIDORG(), GetIDStorage(), this);
    journal->show();
    journal->raise();
}

// ---- Import -------------------------------------------------------------------------------------

TForm* TInInvoiceForm::newImportWindow(bool Bound, qint64 Org)
{
    // Creates the import window, tied to this invoice when Bound is set, and shows it. The
    // supplier is set before the window appears, and its id also names the session variables; with
    // Org 0 their name is left as the window has it. Returns null when the window cannot be
    // created, which the callers' qobject_cast passes on as null.
    TForm* form = CreateRegisteredForm(importClass);
    if (!form)
        return nullptr;
    if (auto* import = qobject_cast<IInterfaceImportInvoice*>(form)) {
        import->SetInInvoiceForm(Bound ? this : nullptr);
        import->SetID_ORG(Org);
        if (Org != 0)
            import->SetSessionVarName(QString::number(Org));
    }
    form->show();
    return form;
}

// The one import command whose window is not tied to this invoice.
void TInInvoiceForm::NOpenImportFormClick()
{
    SetMenuItemDefault(NOpenImportForm);
    newImportWindow(false, GetIDORG());
}

// The supplier's import setting decides the route: a special tag loads a package, a file name with
// an extension other than .INI runs as a script, and the rest is taken as the name of a saved
// field layout.
void TInInvoiceForm::NImportAutoClick()
{
    SetMenuItemDefault(NImportAuto);
    const qint64 org = GetIDORG();
    if (org == 0) {
        CreateHintW(QStringLiteral("Необходимо сначала указать поставщика"));
        return;
    }
    const QString setting = FData->Dm()->Orgs().GetImportInvoicesMethod(org).trimmed();
    if (setting.isEmpty()) {
        CreateHintW(QStringLiteral("Необходимо сначала настроить параметры автоматического импорта данного поставщика в "
                                   "списке контрагентов"));
        return;
    }
    if (setting == QStringLiteral("CHECK_IMPORT_FROM_OSTREL_TAG")) {
        if (auto* import = qobject_cast<IInterfaceImportInvoice*>(newImportWindow(true, org)))
            import->ImportInvoiceFromOstrelPackage(org);
        return;
    }
    // The extension includes its dot and is compared in upper case: "load.js" goes to the script,
    // while "layout.ini" and "layout" go on below.
    const QString ext = ExtractFileExt(setting).toUpper();
    if (!ext.isEmpty() && ext != QStringLiteral(".INI")) {
        RunImportScript(setting, QStringLiteral("Автоматический импорт"), org);
        return;
    }
    // Made directly and not through newImportWindow, so this code does not show the window itself.
    TForm* form = CreateRegisteredForm(importClass);
    if (auto* import = qobject_cast<IInterfaceImportInvoice*>(form)) {
        import->SetInInvoiceForm(this);
        import->SetCurrentFieldsVariantName(setting);
        import->SetID_ORG(org);
        import->SetSessionVarName(QString::number(org));
        import->ReadNewFile();
    }
}

void TInInvoiceForm::NImportOtherClick()
{
    SetMenuItemDefault(NImportOther);
    // If no window was made, the cast gives null and nothing is read.
    if (auto* import = qobject_cast<IInterfaceImportInvoice*>(newImportWindow(true, GetIDORG())))
        import->ReadNewFile();
}

void TInInvoiceForm::NImportOstrelClick()
{
    SetMenuItemDefault(NImportOstrel);
    const qint64 org = GetIDORG();
    if (auto* import = qobject_cast<IInterfaceImportInvoice*>(newImportWindow(true, org)))
        import->ImportInvoiceFromOstrelPackage(org);
}

// Shares the import window's class with the menu commands, but the supplier and session name go in
// with the script call instead of being set beforehand.
void TInInvoiceForm::RunImportScript(const QString& ScriptFile, const QString& SessionName, qint64 OrgID)
{
    TForm* form = CreateRegisteredForm(importClass);
    if (auto* import = qobject_cast<IInterfaceImportInvoice*>(form)) {
        import->SetInInvoiceForm(this);
        import->ImportInvoiceFromScript(ScriptFile, SessionName, OrgID);
    }
}

void TInInvoiceForm::NEditNNClick()
{
    TClientDataSet* rows = FData->TaThis();
    if (!IsOpened() || rows->IsEmpty()) {
        CreateHintW(QStringLiteral("Накладная не открыта, либо пуста."));
        return;
    }
    // The dialog edits the goods themselves in the reference book; nothing is written back into
    // the invoice row here.
    Tr7RefElementGoods goods(this);
    goods.SetIDInt(rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt());
    goods.UpdateDialog();
}
