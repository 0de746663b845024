// "Раздробить" of the outgoing invoice window: the dialog "Дробление накладной" with the bases of
// the shipped batches, the split (TOutInvoiceSplit) and each new invoice in a window of its own.
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceDivide.h"
#include "invoices_out/OutInvoiceRowsDocument.h"
#include "invoices_out/OutInvoiceRows.h"
#include "invoices_out/OutInvoiceUnit.h"

#include "invoices_in/DivNaklDialogUnit.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InInvoiceUnit_p.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QToolButton>

namespace outInvoiceDivideCommand {
namespace {

// The ini section where the last chosen criterion is remembered.
const QString section = QStringLiteral("TOutInvoiceForm");

// Shows a hint for the first failed condition and returns true if the command must stop. Unsaved
// changes are refused because the split reads the stored header and batches, not the edits on
// screen. ForSplit changes only the wording for a missing ID.
bool refused(TOutInvoiceForm* Form, bool ForSplit)
{
    if (!Form->IsOpened()) {
        CreateHintW(QStringLiteral("Накладная не открыта!"));
        return true;
    }
    if (Form->DocIsChanged()) {
        CreateHintW(QStringLiteral("Сначала накладную необходимо сохранить"));
        return true;
    }
    if (Form->GetActiveID() <= 0) {
        CreateHintE(ForSplit ? QStringLiteral("Не найдена данная накладная в реестре накладных!")
                             : QStringLiteral("ID накладной = 0, необходимо сохранить накладную!"));
        return true;
    }
    return false;
}

} // namespace
} // namespace outInvoiceDivideCommand

QList<TOutInvoiceForm*> OutInvoiceDivNakl(TOutInvoiceForm* Form, int DivideType, const QList<qint64>& Bases, bool ManyNakl,
                                          const QSet<int>& Selected)
{
    QList<TOutInvoiceForm*> windows;
    // Checked here as well as before the dialog, since this function can be called without it.
    if (outInvoiceDivideCommand::refused(Form, true))
        return windows;
    const qint64 oldId = Form->GetActiveID();
    QList<qint64> made;
    {
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет разделение накладных"), false);
        // The split walks the very dataset the window shows, so its controls are detached until
        // the block ends. The block also closes the wait window before the invoice is loaded
        // again.
        const TControlsOff off(Form->Data()->TaThis());
        try {
            TOutInvoiceSplit split(*Form->Data()->Dm(), Form->Data()->TaThis(), oldId);
            auto shared = ininvoice_p::sharedIni(*Form->Data()->Dm());
            split.IsMarkingIfHasMarks = shared->GetMDLPIsMarkingIfHasMarks();
            split.ParallelFactura = shared->GetParallelFactura();
            // If Split throws, made stays empty and no new windows are opened below.
            made = split.Split(DivideType, Selected, Bases, ManyNakl);
        } catch (const EInInvoiceSplitRefused& e) {
            CreateHintW(ExceptionMessage(e), QStringLiteral("Дробление накладной"));
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка в процедуре деления накладной"));
        }
    }
    // Runs after a failure too: with several bases, an earlier new invoice may already be
    // committed, and then the rows on screen no longer match the stored ones.
    Form->OpenInvoice(oldId, 0);
    QWidget* anchor = Form->Frame();
    for (const qint64 id : made) {
        auto* window = static_cast<TOutInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TOutInvoiceForm")));
        // A null means the window could not be created, so the loop stops; the invoices themselves
        // are already stored.
        if (!window)
            break;
        // The anchor moves on to each new window, so every window is placed relative to the one
        // before it, and the first relative to the old invoice.
        TInInvoiceForm::IncPos(window->Frame(), anchor->x(), anchor->y());
        anchor = window->Frame();
        window->OpenInvoice(id, 0);
        window->show();
        windows << window;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            w->repaint();
    return windows;
}

void OutInvoiceDivNaklClick(TOutInvoiceForm* Form, const QSet<int>& Selected)
{
    if (outInvoiceDivideCommand::refused(Form, false))
        return;
    TAppIniFile& ini = AppIniFile();
    int chosen = 0;
    bool many = true;
    QList<qint64> bases;
    {
        TDivNaklDialog dialog(Form);
        dialog.EnableBases(TOutInvoiceSplit(*Form->Data()->Dm(), Form->Data()->TaThis(), Form->GetActiveID()).RowBases());
        const int last = ini.ReadInteger(outInvoiceDivideCommand::section, QStringLiteral("DivNaklItemIndex"), 0);
        // A remembered 1 to 4 or 6 is restored; anything else opens the dialog at 0. So 3 comes
        // back as 3, while 5, the split by basis, comes back as 0.
        dialog.SetItemIndex((last >= 1 && last <= 4) || last == 6 ? last : 0);
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        chosen = dialog.ItemIndex();
        many = dialog.CheckManyNakl->isChecked();
        // Other criteria pass an empty list, and Split then makes one invoice whatever the
        // ManyNakl box says.
        if (chosen == TInInvoiceSplit::dtOsnov)
            bases = dialog.CheckedBases();
    }
    // Comes before the ini write, so a choice refused for lack of selected rows is not remembered.
    if (chosen == TInInvoiceSplit::dtSelect && Selected.isEmpty()) {
        CreateHintE(QStringLiteral("Не выделено ни одной позиции в накладной"));
        return;
    }
    ini.WriteInteger(outInvoiceDivideCommand::section, QStringLiteral("DivNaklItemIndex"), chosen);
    OutInvoiceDivNakl(Form, chosen, bases, many, Selected);
}

void AttachOutInvoiceDivide(TOutInvoiceForm* Form, QToolButton* SpButtonDivNakl)
{
    SpButtonDivNakl->setToolTip(QStringLiteral("Раздробить накладную на несколько"));
    // The rows selected in the grid ("Выделить") are the rows of a split by selection.
    QObject::connect(SpButtonDivNakl, &QToolButton::clicked, Form, [Form] {
        // The selection is read at the click, not when the button is wired. A window without a
        // rows unit gives an empty set, which only the split by selection refuses.
        const TOutInvoiceRows* rows = Form->RowsUnits().Rows;
        OutInvoiceDivNaklClick(Form, rows ? rows->Selection : QSet<int>());
    });
}
