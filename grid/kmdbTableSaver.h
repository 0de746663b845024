// The grid's table saver companion: the whole table into a file or onto the clipboard, the
// current field (Ctrl+C) or the current row onto the clipboard.
#ifndef GRID_KMDBTABLESAVER_H
#define GRID_KMDBTABLESAVER_H

#include "grid/kmDBGrid.h"
#include "grid/kmDBGridMenu.h"

class TkmTabSaverPopupMenu : public TkmCommonGridPopupMenu
{
    Q_OBJECT
public:
    using TkmCommonGridPopupMenu::TkmCommonGridPopupMenu;
};
class TkmTabSaverMenuItem : public TkmCommonGridMenuItem
{
    Q_OBJECT
public:
    using TkmCommonGridMenuItem::TkmCommonGridMenuItem;
};

// Whether grids loaded from now on get the saver's commands: true at start; after log-in the
// data module sets it to the user's right "УСТАНОВКИ:ТАБЛИЦЫ:ЭКСПОРТ".
bool TableExportAllowed();
bool SetTableExportAllowed(bool Allowed); // returns the one before

class TDBTableSaver : public TkmGridCompanion
{
    Q_OBJECT
public:
    explicit TDBTableSaver(QObject* AOwner);

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool Value) { m_enabled = Value; }

    void SaveTable(const QString& pFileName, bool WithDialogFileName);
    // Ctrl+C.
    void SaveFieldToClipboard();
    void SaveRowToClipboard();
    void SaveRowWithNamesToClipboard();
    // The texts the row commands put on the clipboard (empty when a check fails).
    QString RowText() const;
    QString RowWithNamesText() const;

protected:
    bool CanAddCommands() const override;
    TkmGridCompanion* GridOwnCompanion(TkmDBGrid* Grid) const override;
    void AddCommands() override;

private:
    // The grid's dataset with a row; else the warning and nullptr.
    TDataSet* CheckRowTable() const;
    bool m_enabled = true;
};

#endif // GRID_KMDBTABLESAVER_H
