#include "grid/kmFindUnit.h"

#include "grid/kmFindDialogUnit.h"
#include "gui/Forms.h"
#include "services/NoticeHook.h"

#include <QApplication>
#include <QStyle>

TkmFinder::TkmFinder(QObject* AOwner)
    : TkmGridCompanion(AOwner)
{
}

TkmFinder::~TkmFinder()
{
    if (FDialog) {
        if (FDialog->InExecProc()) {
            FDialog->NeedDestroy = true;
            FDialog->Finder = nullptr;
        } else {
            delete FDialog.data();
        }
    }
}

TkmGridCompanion* TkmFinder::GridOwnCompanion(TkmDBGrid* Grid) const
{
    return Grid->Finder();
}

void TkmFinder::AddCommands()
{
    auto* item = new TkmFinderMenuItem(QStringLiteral("Поиск в таблице"), this);
    item->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView));
    item->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    item->HelpContext = 10100;
    connect(item, &QAction::triggered, this, [this] {
        try {
            Execute();
        } catch (const std::exception& e) {
            ApplicationHandleException(this, e);
        }
    });
    AddItem(item, [this] { return new TkmFinderPopupMenu(ThisGrid()); });
}

void TkmFinder::Execute()
{
    TkmDBGrid* grid = ThisGrid();
    const auto error = [](const char16_t* Text) { ShowNotice(QString::fromUtf16(Text), QStringLiteral(" "), -1, nkError); };
    if (!grid)
        return error(u"Не определена сетка.");
    // The grid's dataset stands for both its data source and its table.
    if (!grid->DataSet())
        return error(u"Не определена таблица, к которой обращается сетка.");
    if (!grid->DataSet()->Active())
        return error(u"Таблица не открыта.");
    if (!FDialog) {
        OldOptions = grid->Options();
        FDialog = new TkmFindDialogForm();
        FDialog->Finder = this;
        connect(FDialog, &QObject::destroyed, this, [this] { DialogGone(); });
    }
    grid->SetOptions(grid->Options() | dgAlwaysShowSelection);
    FDialog->show();
    FDialog->raise();
    FDialog->activateWindow();
}

void TkmFinder::DialogGone()
{
    if (ThisGrid())
        ThisGrid()->SetOptions(OldOptions);
    FDialog = nullptr;
}
