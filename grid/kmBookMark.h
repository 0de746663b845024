// The grid's bookmarks: up to ten records remembered (Alt+digit) and gone back to (Ctrl+digit).
#ifndef GRID_KMBOOKMARK_H
#define GRID_KMBOOKMARK_H

#include "grid/kmDBGrid.h"
#include "grid/kmDBGridMenu.h"

#include <array>

class TkmBookMarkPopupMenu : public TkmCommonGridPopupMenu
{
    Q_OBJECT
public:
    using TkmCommonGridPopupMenu::TkmCommonGridPopupMenu;
};
class TkmCommonBookMarkMenuItem : public TkmCommonGridMenuItem
{
    Q_OBJECT
public:
    using TkmCommonGridMenuItem::TkmCommonGridMenuItem;
};
// Sets a bookmark.
class TkmBookMarkMenuItem : public TkmCommonBookMarkMenuItem
{
    Q_OBJECT
public:
    using TkmCommonBookMarkMenuItem::TkmCommonBookMarkMenuItem;
};
// Goes to a bookmark.
class TkmBookMark1MenuItem : public TkmCommonBookMarkMenuItem
{
    Q_OBJECT
public:
    using TkmCommonBookMarkMenuItem::TkmCommonBookMarkMenuItem;
};

class TkmBookMark : public TkmGridCompanion
{
    Q_OBJECT
public:
    explicit TkmBookMark(QObject* AOwner);

    // The grid has an open dataset; otherwise an error box and false.
    bool Check();
    // The menu handlers: the bookmark number is the digit of the item's short cut.
    void SetBookmark(QAction* Sender);
    void GotoBookmark(QAction* Sender);
    // By number.
    void SetBookmarkNo(int N);
    void GotoBookmarkNo(int N);
    const TBookmark& Bookmark(int N) const { return FBookMark[size_t(N)]; }

protected:
    TkmGridCompanion* GridOwnCompanion(TkmDBGrid* Grid) const override;
    void AddCommands() override;

private:
    std::array<TBookmark, 10> FBookMark{};
};

#endif // GRID_KMBOOKMARK_H
