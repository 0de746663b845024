// The column layout of a data grid between sessions: one text file of Name=Value lines per window
// and grid, in the folder "Grids" of the local data folder or of the database file store, and the
// workstation's global grid options (section "GRIDS") that override some keys of every layout.
//
// Column lines: "Column000"=" Field=NAME,ID=3,Column=Caption,Width=80,Visible=1,...". A caption's
// "," is kept as "<COMMA>" and its ";" as "<SEMICOLON>" (both separate items when a line is read).
// Colours are written in decimal, system colours as $FF0000nn (negative).
#ifndef GRID_KMDBGRIDSAVER_H
#define GRID_KMDBGRIDSAVER_H

#include "core/TStringList.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridMenu.h"
#include "gui/kmGraphicsDraw.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

class TCustomIniFile;
class TkmDBGrid;

// ---- Global grid options (section "GRIDS" of the workstation settings) ------------------------

struct TGlobalGridOptions
{
    bool IsGlobalDrawingStyle = false;
    int GlobalDrawingStyle = 0;
    TColor GlobalGradientStartColor = clNone;
    TColor GlobalGradientEndColor = clNone;
    TColor GlobalGradientHighlightStartColor = clNone;
    TColor GlobalGradientHighlightEndColor = clNone;
    TColor GlobalHighlightColor = clNone;
    TColor GlobalHighlightTextColor = clNone;
    TColor GlobalLineColor = clNone;
    TColor GlobalFixedColor = clNone;
    int GlobalTitleHotTrack = 0;          // 1 forces off, 2 forces on
    int GlobalAlwaysShowSelection = 0;    // 1 forces off, 2 forces on
    int GlobalStrippedRows = 0;           // in force from 1
    int GlobalStrippedRowShadowLumi = 0;  // in force when not 0
    bool IsGlobalFullRowSelectionColor = false;
    TColor GlobalFullRowSelectionColor = clNone;
};

// The options in force for the process; the workstation settings read them when they load.
TGlobalGridOptions& GlobalGridOptions();
// Reads and writes section "GRIDS" (a read keeps the current value as each key's default).
void ReadGlobalGridOptions(TCustomIniFile& Ini);
void WriteGlobalGridOptions(TCustomIniFile& Ini);

// ---- Where layouts live ---------------------------------------------------------------------------

// The layout base folder: the local data folder at start; "Grids" (relative) means the database
// file store.
QString GridSaverBaseFolder();
QString SetGridSaverBaseFolder(const QString& Folder); // returns the one before
// The local data folder, where layouts are looked for when the store has none yet.
QString GridSaverDefaultBaseFolder();
bool SetGridSaverPerUser(bool PerUser); // returns the one before
// The current user's id in decimal (the current-user object sets it).
QString SetGridSaverUserID(const QString& UserID); // returns the one before
// The shared setting GridSaverParams as the shared settings pass it on: InDatabase true the
// database file store, false the local data folder, nullopt leaves the folder; PerUser one layout
// per user.
void SetGridSaverLocation(std::optional<bool> InDatabase, bool PerUser);

// ---- Column lines -----------------------------------------------------------------------------------

// The font items of a column line; an absent item leaves that attribute of the column alone.
struct TLayoutFontItems
{
    std::optional<int> Charset;
    std::optional<TColor> Color;
    std::optional<int> Size;
    std::optional<QString> Name;
    std::optional<bool> Bold;
    std::optional<bool> Underline;
    std::optional<bool> Italic;
    std::optional<bool> StrikeOut;
};

struct TColumnLayout
{
    int ID = 0;
    QString FieldName;
    QString ColumnName;
    int Width = 0;
    bool Visible = true;
    int Alignment = 0;
    bool ReadOnly = false;
    int TitleAlignment = 0;
    TColor Color = 0;
    bool IsColorDefault = true;
    TColor TitleColor = 0;
    bool IsTitleColorDefault = true;
    TLayoutFontItems Font;
    TLayoutFontItems TitleFont;
    bool Inserted = false;
};

// ---- Grid-level options -----------------------------------------------------------------------------

// The grid-level keys of a layout, in the order a restore applies them (the column lines come
// between goReadOnly and goAutoSizeColumns; goColorFixedLine is written only).
enum TGridSaverOption {
    goCELLROWS, goFixedCols, goIndicator, goTitleHotTrack, goTabStop, goAlwaysShowEditor,
    goAlwaysShowSelection, goRowLines, goColLines, goMultiSelect, goCheckTitle, goSelectRows,
    goDrawingStyle, goGradientStartColor, goGradientEndColor, goGradientHighlightStartColor,
    goGradientHighlightEndColor, goHighlightColor, goHighlightTextColor, goColorLine, goIsDottedLine,
    goStrippedRows, goStrippedRowShadowLumi, goFullRowSelectionColor, goTitleMinHeight, goMaxColumnWidth,
    goEnter2Tab, goCellHint, goLines3dV, goLines3dH, goCellLayout, goTitleLayout, goRowSizing, goColSizing,
    goHintInterval, goGridLineWidth, goColMoving, goColor, goFixedColor, goFont, goTitleFont, goReadOnly,
    goAutoSizeColumns, goColorFixedLine,
};

// Every option as a property of the saver: the grid's current value; setting it changes the grid
// and writes the key (unless the key's global option is in force).
#define KM_GRID_SAVER_OPTIONS(X)                                                                        \
    X(CELLROWS, int) X(FixedCols, int) X(Indicator, bool) X(TitleHotTrack, bool) X(TabStop, bool)       \
    X(AlwaysShowEditor, bool) X(AlwaysShowSelection, bool) X(RowLines, bool) X(ColLines, bool)          \
    X(MultiSelect, bool) X(CheckTitle, bool) X(SelectRows, bool) X(DrawingStyle, int)                   \
    X(GradientStartColor, TColor) X(GradientEndColor, TColor) X(GradientHighlightStartColor, TColor)    \
    X(GradientHighlightEndColor, TColor) X(HighlightColor, TColor) X(HighlightTextColor, TColor)        \
    X(ColorLine, TColor) X(IsDottedLine, bool) X(StrippedRows, int) X(StrippedRowShadowLumi, int)       \
    X(FullRowSelectionColor, TColor) X(TitleMinHeight, int) X(MaxColumnWidth, int) X(Enter2Tab, bool)   \
    X(CellHint, bool) X(Lines3dV, int) X(Lines3dH, int) X(CellLayout, int) X(TitleLayout, int)          \
    X(RowSizing, bool) X(ColSizing, bool) X(HintInterval, int) X(GridLineWidth, int) X(ColMoving, bool) \
    X(Color, TColor) X(FixedColor, TColor) X(ReadOnly, bool) X(AutoSizeColumns, bool)                   \
    X(ColorFixedLine, TColor)

// Whether the global option that stands for a key is in force, and the value it gives.
bool GlobalGridOptionInForce(TGridSaverOption Option, int* Value = nullptr);

// ---- The saver --------------------------------------------------------------------------------------

class TkmSaverMenuItem : public TkmCommonGridMenuItem
{
    Q_OBJECT
public:
    explicit TkmSaverMenuItem(QObject* Owner);
};

class TkmSaverPopupMenu : public TkmCommonGridPopupMenu
{
    Q_OBJECT
public:
    using TkmCommonGridPopupMenu::TkmCommonGridPopupMenu;
};

class TDBGridSaver : public QObject
{
    Q_OBJECT

public:
    // An owner that is a TkmDBGrid becomes ThisGrid.
    explicit TDBGridSaver(QObject* AOwner);
    ~TDBGridSaver() override;

    TkmDBGrid* ThisGrid() const;
    void SetThisGrid(TkmDBGrid* Grid);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool Value) { m_enabled = Value; }
    bool SaveWidthOnly() const { return m_saveWidthOnly; }
    void SetSaveWidthOnly(bool Value) { m_saveWidthOnly = Value; }
    // A non-empty variant gives the grid a layout file of its own.
    void SetThVariant(const QString& Value) { m_variant = Value; }
    bool AutoPopup() const { return m_autoPopup; }
    void SetAutoPopup(bool Value) { m_autoPopup = Value; }
    bool CannotAddColumns() const { return m_cannotAddColumns; }
    void SetCannotAddColumns(bool Value) { m_cannotAddColumns = Value; }
    // The grid's ReadOnly as it was when the saver was loaded.
    bool DefaultReadOnly() const { return m_defaultReadOnly; }
    // Collection ids of the columns a layout inserted.
    const QList<int>& Inserted() const { return m_inserted; }
    QList<int>& Inserted() { return m_inserted; }
    bool IsInserted(int Value) const { return m_inserted.contains(Value); }

    // Once, when the grid is loaded: adds the menu command and restores the layout.
    void Loaded();
    bool IsLoaded() const { return m_loaded; }

    void RestoreGrid();
    void SaveGrid();
    // Deletes the layout and disables the saver until the window is opened again.
    void SetDefault();
    void SaveGridToFile(const QString& FileName);
    void RestoreGridFromFile(const QString& FileName);
    // Opens the columns editor; returns its modal result.
    int DoEditor();

    // The layout's name: a full path for a local file, "Grids\..." for the database file store.
    QString LayoutFileName() const;
    // Reads the layout into Values() unless it is the one last read.
    void LoadValues();
    void ApplyValues();
    TStringList& Values() { return m_values; }

    void SetValues(int ID, int Nomer, const QString& FieldName, const QString& ColumnName, int Width, bool pVisible,
                   int AlignMent, bool ReadOnly, int Title_AlignMent, TColor Color, TColor ParentColor,
                   const TGridFont& Font, const TGridFont& ParentFont, TColor TitleColor, TColor ParentTitleColor,
                   const TGridFont& TitleFont, const TGridFont& ParentTitleFont, bool FInserted);
    bool GetValues(int Nomer, TColumnLayout& Layout);
    // Drops the column lines from Value on, then writes the layout.
    void EndValues(int Value);

    // The option properties.
    int Option(TGridSaverOption Option) const;
    void SetOption(TGridSaverOption Option, int Value);
    TGridFont Font() const;
    void SetFont(const TGridFont& Value);
    TGridFont TitleFont() const;
    void SetTitleFont(const TGridFont& Value);
#define KM_DECLARE_OPTION(Name, Type)                                                   \
    Type Name() const { return Type(Option(go##Name)); }                                \
    void Set##Name(Type Value) { SetOption(go##Name, int(Value)); }
    KM_GRID_SAVER_OPTIONS(KM_DECLARE_OPTION)
#undef KM_DECLARE_OPTION

    // Converts the older ".grd" layouts of the layout folder once per run.
    void ConvertOldLayouts();

    // The file name given to SaveGridToFile / RestoreGridFromFile made a full local path.
    static QString ExplicitLayoutFile(const QString& FileName);

private:
    void AddMenuItem();
    void RemoveMenuItems();
    void WriteValues();
    void ApplyGridKeys();
    void ApplyColumnLines();
    void WriteOptionKey(TGridSaverOption Option);
    QString OwnerClassName() const;

    QPointer<TkmDBGrid> m_grid;
    QObject* m_owner = nullptr;   // the parent it was made with
    bool m_enabled = true;
    bool m_saveWidthOnly = false;
    QString m_variant;
    bool m_autoPopup = true;
    bool m_cannotAddColumns = false;
    bool m_defaultReadOnly = false;
    bool m_loaded = false;
    TStringList m_values;
    bool m_valuesMade = false;
    QString m_lastFileName;
    TStringList m_defaultPropsList;
    QList<int> m_inserted;
    // The window's class, kept from the first use: a window being destroyed no longer knows it.
    mutable QString m_ownerClass;
    QPointer<TkmSaverMenuItem> m_menuItem;
};

#endif // GRID_KMDBGRIDSAVER_H
