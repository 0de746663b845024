/*
 * Remembers ten dataset positions for a grid and returns to them from a menu or by keys.
 * AddCommands builds two groups of ten actions whose shortcuts carry the digit; a triggered action
 * passes through DigitOf to SetBookmarkNo or GotoBookmarkNo, which work on the FBookMark slot of
 * that number. The slots belong to this object and not to a dataset, so a bookmark is checked
 * against the present dataset before it is used.
 */
#include "grid/kmBookMark.h"

#include "gui/kmMessageUnit.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>

namespace {
// Reads the first digit of the shortcut, so Alt+3 gives 3. A null action or a shortcut without a
// digit gives -1, which SetBookmarkNo and GotoBookmarkNo turn away.
int DigitOf(const QAction* Item)
{
    const QString text = Item ? Item->shortcut().toString(QKeySequence::PortableText) : QString();
    for (const QChar c : text)
        if (c.isDigit())
            return c.digitValue();
    return -1;
}
} // namespace

TkmBookMark::TkmBookMark(QObject* AOwner)
    : TkmGridCompanion(AOwner)
{
}

TkmGridCompanion* TkmBookMark::GridOwnCompanion(TkmDBGrid* Grid) const
{
    return Grid->BookMark();
}

void TkmBookMark::AddCommands()
{
    auto* root = new TkmCommonBookMarkMenuItem(QStringLiteral("Закладки"), this);
    root->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogYesButton));
    auto* sub = new QMenu(ThisGrid());
    // QAction::setMenu does not take ownership, and the submenu's parent is the grid; without this
    // link it would outlive the root item.
    connect(root, &QObject::destroyed, sub, &QObject::deleteLater);
    root->setMenu(sub);
    for (int i = 0; i <= 9; ++i) {
        auto* set = new TkmBookMarkMenuItem(QString::number(i), this);
        set->setShortcut(QKeySequence(QStringLiteral("Alt+%1").arg(i)));
        if (i == 0)
            set->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogYesButton));
        connect(set, &QAction::triggered, this, [this, set] { SetBookmark(set); });
        sub->addAction(set);
        AddShortcut(set);
    }
    sub->addSeparator();
    for (int i = 0; i <= 9; ++i) {
        auto* go = new TkmBookMark1MenuItem(QString::number(i), this);
        go->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(i)));
        if (i == 0)
            go->setIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowRight));
        connect(go, &QAction::triggered, this, [this, go] { GotoBookmark(go); });
        sub->addAction(go);
        AddShortcut(go);
    }
    AddItem(root, [this] { return new TkmBookMarkPopupMenu(ThisGrid()); });
}

// Tells the user which of the two is lacking, the grid or an open dataset, so callers just return
// on false.
bool TkmBookMark::Check()
{
    if (!ThisGrid()) {
        kmMessageError(QStringLiteral("Не определена сетка."));
        return false;
    }
    // The grid's dataset stands for its data source and its table.
    const TDataSet* ds = ThisGrid()->DataSet();
    if (!ds || !ds->Active()) {
        kmMessageError(QStringLiteral("Не определена таблица, к которой обращается сетка."));
        return false;
    }
    return true;
}

void TkmBookMark::SetBookmark(QAction* Sender)
{
    SetBookmarkNo(DigitOf(Sender));
}

void TkmBookMark::GotoBookmark(QAction* Sender)
{
    GotoBookmarkNo(DigitOf(Sender));
}

// The range is tested before Check, so a bad number is ignored without an error box. An earlier
// bookmark in the slot is overwritten.
void TkmBookMark::SetBookmarkNo(int N)
{
    if (N < 0 || N > 9 || !Check())
        return;
    FBookMark[size_t(N)] = ThisGrid()->DataSet()->GetBookmark();
}

// A slot never filled, or a bookmark the present dataset does not accept, leaves the current
// record where it is, without a message.
void TkmBookMark::GotoBookmarkNo(int N)
{
    if (N < 0 || N > 9 || !Check())
        return;
    TDataSet* ds = ThisGrid()->DataSet();
    const TBookmark& b = FBookMark[size_t(N)];
    if (b.IsEmpty() || !ds->BookmarkValid(b))
        return;
    ds->GotoBookmark(b);
}
