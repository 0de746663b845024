/*
 * Feeds rows of an invoice window to the price-tag buffer window. The actions only call the
 * window's Execute; AddRowsToPriceTags does the work: it refuses unsuitable tables, settles which
 * rows to take and hands their ID values to the buffer. Choice steers it: 1 takes every row, 2
 * those with BALANCE_FUTURE above zero, 3 the selected ones, and 0 means no choice yet. The
 * OnlyNotRecepted filter narrows the rows the loop takes.
 */
#include "invoices_in/InvoicePriceTags.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridSelection.h"
#include "gui/DisabledByDesign.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/PrintSetupKartUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/CennikBufferUnit.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QSet>

namespace {

// Looks among all widgets, hidden ones included, so a buffer that exists but is not shown still
// counts and the dialog is skipped.
TCennikBufferForm* existingCennikBuffer()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* buffer = qobject_cast<TCennikBufferForm*>(w))
            return buffer;
    return nullptr;
}

} // namespace

void AddPriceTagActions(QWidget* Window, QMenu* MenuPrint, const std::function<void()>& Execute)
{
    auto* cennik = new QAction(QStringLiteral("Печать ценников"), Window);
    cennik->setObjectName(QStringLiteral("ActionPrintCennik"));
    cennik->setShortcut(QKeySequence(Qt::Key_F10));
    Window->addAction(cennik);
    // Window is the context of the connection, so Execute is no longer called once the window is
    // destroyed.
    QObject::connect(cennik, &QAction::triggered, Window, Execute);
    // The menu item triggers the action and not Execute itself, so menu and F10 share one path.
    // Without an item of that name only the shortcut remains.
    if (QAction* a = MenuPrint->findChild<QAction*>(QStringLiteral("NCennikPrint")))
        QObject::connect(a, &QAction::triggered, cennik, &QAction::trigger);
    // Shelf cards go through the price-tag buffer: the action has no handler.
    auto* kart = new QAction(QStringLiteral("Печать стеллажных карточек"), Window);
    kart->setObjectName(QStringLiteral("ActionPrintKart"));
    kart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F10));
    SetDisabledByDesign(kart, QStringLiteral("Стеллажные карточки печатаются из буфера ценников"));
    Window->addAction(kart);
}

void AddRowsToPriceTags(const TPriceTagRows& R, int& Choice, bool& OnlyNotRecepted)
{
    TClientDataSet* rows = R.Rows;
    if (!R.Opened || !rows->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"), QStringLiteral("Внимание!"));
        return;
    }
    if (rows->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"), QStringLiteral("Внимание!"));
        return;
    }
    if (R.Changed) {
        CreateHintW(QStringLiteral("Необходимо сохранить накладную"), QStringLiteral("Внимание!"));
        return;
    }
    try {
        TCennikBufferForm* buffer = existingCennikBuffer();
        if (!buffer) {
            const TPrintSetupKartResult choice = ShowPrintSetupKartDialog(true, false, 1, R.Window);
            Choice = choice.Choice;
            OnlyNotRecepted = choice.OnlyNotRecepted;
            // A dialog that ends with 0 stops here, before the buffer form is requested.
            if (Choice == 0)
                return;
            buffer = GetCennikBufferForm();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->update();
        } else if (Choice == 0) {
            // With the buffer already there no dialog is shown, and an unset choice means the
            // selected rows.
            Choice = 3;
        }
        // Settles a pending edit before the cursor starts to move.
        rows->CheckBrowseMode();
        QSet<int> selected;
        // Selected rows are collected as IDPRIMARY values by visiting each bookmark. The cursor
        // then goes back, because the branch without a selection takes the current row.
        const TBookmark current = rows->GetBookmark();
        for (int i = 0; i < R.Grid->SelectedRows().Count(); ++i) {
            rows->GotoBookmark(R.Grid->SelectedRows().Items(i));
            selected << rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
        }
        rows->GotoBookmark(current);
        if (Choice == 1 || Choice == 2 || !selected.isEmpty()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            rows->DisableControls();
            buffer->TaNN->DisableControls();
            // Runs on an exception too, before the catch block shows its notice. The cursor
            // returns to its row while controls are still off, so the grid does not show the walk.
            const auto restore = qScopeGuard([&] {
                rows->GotoBookmark(current);
                buffer->TaNN->EnableControls();
                rows->EnableControls();
                QApplication::restoreOverrideCursor();
            });
            for (rows->First(); !rows->Eof(); rows->Next()) {
                const bool take = Choice == 1
                    || (Choice == 2 && rows->FieldByName(QStringLiteral("BALANCE_FUTURE"))->AsFloat() > 0)
                    || (Choice == 3 && selected.contains(rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger()));
                // Rows of a dataset without an ISRECEPTED field pass the filter.
                const TField* recepted = rows->FindField(QStringLiteral("ISRECEPTED"));
                if (take && (!OnlyNotRecepted || !recepted || recepted->AsInteger() == 0))
                    buffer->AddID(rows->FieldByName(QStringLiteral("ID"))->AsLargeInt(), R.IncomingRows);
            }
        } else {
            // Choice 3 with nothing selected: the current row alone is added.
            buffer->AddID(rows->FieldByName(QStringLiteral("ID"))->AsLargeInt(), R.IncomingRows);
        }
        if (!buffer->isVisible())
            buffer->show();
        // Reached only after success; the next run then chooses afresh.
        Choice = 0;
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка размещения ценников"));
    }
}
