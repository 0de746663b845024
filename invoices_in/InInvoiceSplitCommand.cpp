/*
 * Runs the split from the invoice window. A click checks the invoice, asks for a criterion and
 * remembers it in the ini file; DivNakl then splits under a wait window, reloads the old invoice
 * and opens the new one. Errors of the split end as hints here, and a new id of 0 stands for a
 * split that was not made.
 */
#include "invoices_in/InInvoiceSplitCommand.h"

#include "invoices_in/DivNaklDialogUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceSplit.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InInvoiceUnit_p.h"

#include "core/WaitWindow.h"
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QToolButton>

using namespace ininvoice_p;

// The form is the QObject parent, so it deletes the command along with itself and FForm does not
// outlive its window.
TInInvoiceSplitCommand::TInInvoiceSplitCommand(TInInvoiceForm* Form, QToolButton* SpButtonDivNakl)
    : QObject(Form), FForm(Form)
{
    setObjectName(QStringLiteral("SplitCommand"));
    SpButtonDivNakl->setToolTip(QStringLiteral("Раздробить накладную на несколько"));
    connect(SpButtonDivNakl, &QToolButton::clicked, this, [this] { SpButtonDivNaklClick(); });
}

// Returns true once it has shown the reason. Unsaved changes are refused because the split copies
// rows from the database and would miss them. ForSplit changes the wording alone.
bool TInInvoiceSplitCommand::refused(bool ForSplit)
{
    if (!FForm->IsOpened()) {
        CreateHintW(QStringLiteral("Накладная не открыта!"));
        return true;
    }
    if (FForm->DocIsChanged()) {
        CreateHintW(QStringLiteral("Сначала накладную необходимо сохранить"));
        return true;
    }
    if (FForm->GetActiveID() == 0) {
        CreateHintE(ForSplit ? QStringLiteral("Не найдена данная накладная в реестре накладных!")
                             : QStringLiteral("ID накладной = 0, необходимо сохранить накладную!"));
        return true;
    }
    return false;
}

void TInInvoiceSplitCommand::SpButtonDivNaklClick()
{
    if (refused(false))
        return;
    TAppIniFile& ini = AppIniFile();
    int chosen = 0;
    {
        TDivNaklDialog dialog(FForm);
        dialog.SetEnabledCheckOsnov(false);
        const int last = ini.ReadInteger(formSection, QStringLiteral("DivNaklItemIndex"), 0);
        // Criterion 5 is switched off in this dialog, so a remembered 5 falls back to 0, as does a
        // value out of range such as 7.
        dialog.SetItemIndex((last >= 1 && last <= 4) || last == 6 ? last : 0);
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        chosen = dialog.ItemIndex();
    }
    // Checked before the ini file is written, so a choice that cannot be carried out is not
    // remembered.
    if (chosen == TInInvoiceSplit::dtSelect && FForm->Data()->Rows()->Selection.isEmpty()) {
        CreateHintE(QStringLiteral("Не выделено ни одной позиции в накладной"));
        return;
    }
    ini.WriteInteger(formSection, QStringLiteral("DivNaklItemIndex"), chosen);
    DivNakl(chosen);
}

// Repeats the checks because it can be called without the button.
TInInvoiceForm* TInInvoiceSplitCommand::DivNakl(int DivideType)
{
    if (refused(true))
        return nullptr;
    TInInvoiceData* data = FForm->Data();
    const qint64 oldId = FForm->GetActiveID();
    qint64 newId = 0;
    {
        // The inner block ends the wait window and switches the dataset's controls back on before
        // the invoice is reloaded below.
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет разделение накладных"), false);
        const TControlsOff off(data->TaThis());
        // Either handler leaves newId at 0. The refusal must be caught first, or the general
        // handler would take it and show it as an error.
        try {
            TInInvoiceSplit split(data);
            split.IsMarkingIfHasMarks =
                sharedIni(*FForm->Data()->Dm())->ReadBool(QStringLiteral("mdlp"), QStringLiteral("IsMarkingIfHasMarks"), true);
            newId = split.Split(DivideType, data->Rows()->Selection);
        } catch (const EInInvoiceSplitRefused& e) {
            CreateHintW(ExceptionMessage(e), QStringLiteral("Дробление накладной"));
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка в процедуре деления накладной"));
        }
    }
    data->Rows()->AutoShowSumma = true;
    FForm->OpenInvoice(oldId, 0);
    if (newId == 0)
        return nullptr;
    // The cast relies on the registry creating a TInInvoiceForm under this name. The new invoice
    // is already committed, so a null window affects just its display.
    auto* window = static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm")));
    if (!window)
        return nullptr;
    TInInvoiceForm::IncPos(window->Frame(), FForm->Frame()->x(), FForm->Frame()->y());
    window->OpenInvoice(newId, 0);
    window->show();
    // repaint draws at once, whereas update would wait for the event loop.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->repaint();
    return window;
}
