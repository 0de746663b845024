/*
 * Keeps a data grid's look (options, fonts, colours, columns) as a list of name=value lines,
 * applies it to the grid and writes it to a local .ini file or to the store behind
 * GetDBFilesInterface. Loaded starts the work: it notes the designed read-only state and calls
 * RestoreGrid, which converts old files, fills m_values and applies them. SetOption and the font
 * setters change the grid and m_values in memory; SaveGrid adds the columns and writes the list
 * out. The base folder, user and global overrides are shared by the savers, and a global override
 * in force wins over the layout's value.
 */
#include "grid/kmdbGridSaver.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "grid/kmColumsEditor.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmCursorUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "services/kmIniUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The same word serves as the subfolder under a local base folder and, on its own, as the relative
// base folder that sends layouts to the store.
const QString GridsFolder = QStringLiteral("Grids");
const QString LayoutExt = QStringLiteral(".ini");
const QString OldLayoutExt = QStringLiteral(".grd");
const QString GridsSection = QStringLiteral("GRIDS");

// One instance holds what all savers share, so a change of folder or user takes effect in each
// saver the next time it builds its layout name.
struct SaverState
{
    QString baseFolder;
    // Tells "never set" apart from a folder that was set to an empty string; until it is true the
    // base folder is the application's local data folder.
    bool baseSet = false;
    bool perUser = false;
    QString userID;
    // The layout folder ConvertOldLayouts handled last, which keeps it from listing the same
    // folder again for every grid that is restored or saved.
    QString lastConverted;
    TGlobalGridOptions globals;
};

// The function-local static is built on first use, so callers do not depend on the initialisation
// order of other globals.
SaverState& State()
{
    static SaverState s;
    return s;
}

// Colours in memory keep core's system-colour form; files keep the platform's $FF0000nn.
TColor StoredColor(TColor Color)
{
    // clNone and clDefault are tested first because they must pass unchanged. A system colour
    // keeps only its low byte: clSystemColor | 15 becomes 0xFF00000F, which is written as the
    // signed number -16777201.
    if (Color != clNone && Color != clDefault && (Color & clSystemColor))
        return TColor(0xFF000000u | quint32(Color & 0xFF));
    return Color;
}

// The inverse of StoredColor: a negative number is a stored system colour, so -16777201 gives back
// clSystemColor | 15, while plain colours and the two special values stay as they are. Each colour
// read from a layout or an ini file has to pass through it.
TColor LoadedColor(TColor Color)
{
    if (Color != clNone && Color != clDefault && Color < 0)
        return clSystemColor | (Color & 0xFF);
    return Color;
}

QString BoolText(bool Value)
{
    return Value ? QStringLiteral("1") : QStringLiteral("0");
}

// Column lines are named by position, padded to three digits: 7 gives "Column007" and 12 gives
// "Column012". A position above 999 just gets longer. Reading, writing and deleting all use this
// function, so the names cannot drift apart.
QString ColumnKey(int Nomer)
{
    return QStringLiteral("Column") + QStringLiteral("%1").arg(Nomer, 3, 10, QChar(u' ')).replace(u' ', u'0');
}

// An item's integer: 0 when it is not a number.
int ItemInt(const QString& Text)
{
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// A key's integer: a text that is no number stops the restore.
int StrictInt(const QString& Text)
{
    // The exception leaves through ApplyGridKeys to ApplyValues, which first gives the grid back
    // its normal state and then passes the error on. Column items use ItemInt instead, where a bad
    // number costs just that one item.
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' не является целым числом").arg(Text));
    return v;
}

// "1" and "true" in any letter case mean true, and any other text, an empty one included, means
// false. The text is not trimmed, so " 1" is false.
bool KeyBool(const QString& Text)
{
    return Text == QStringLiteral("1") || Text.toUpper() == QStringLiteral("TRUE");
}

// Chooses the text form of a key: kBool goes through BoolText and KeyBool, kInt is a plain number,
// and kColor is a number that also passes through StoredColor and LoadedColor.
enum KeyKind { kBool, kInt, kColor };

// Ties an option to its name in the layout and to its text form. The names are part of layouts
// already saved, so a renamed key leaves the value under the old name unread.
struct KeyInfo
{
    TGridSaverOption option;
    const char* key;
    KeyKind kind;
};

// Grid-level keys in the order a restore applies them; the fonts come between goFixedColor and
// goReadOnly.
const KeyInfo Keys[] = {
    {goCELLROWS, "CELLHeights", kInt},
    {goFixedCols, "FixedCols", kInt},
    {goIndicator, "Indicator", kBool},
    {goTitleHotTrack, "TitleHotTrack", kBool},
    {goTabStop, "TabStop", kBool},
    {goAlwaysShowEditor, "AlwaysShowEditor", kBool},
    {goAlwaysShowSelection, "AlwaysShowSelection", kBool},
    {goRowLines, "RowLine", kBool},
    {goColLines, "ColLines", kBool},
    {goMultiSelect, "MultiSelect", kBool},
    {goCheckTitle, "title", kBool},
    {goSelectRows, "SelectRows", kBool},
    {goDrawingStyle, "DrawingStyle", kInt},
    {goGradientStartColor, "GradientStartColor", kColor},
    {goGradientEndColor, "GradientEndColor", kColor},
    {goGradientHighlightStartColor, "GradientHighlightStartColor", kColor},
    {goGradientHighlightEndColor, "GradientHighlightEndColor", kColor},
    {goHighlightColor, "HighlightColor", kColor},
    {goHighlightTextColor, "HighlightTextColor", kColor},
    {goColorLine, "ColorLine", kColor},
    {goIsDottedLine, "IsDottedLine", kBool},
    {goStrippedRows, "StrippedRows", kInt},
    {goStrippedRowShadowLumi, "StrippedRowShadowLumi", kInt},
    {goFullRowSelectionColor, "FullRowSelectioncolor", kColor},
    {goTitleMinHeight, "TitleMinHeight", kInt},
    {goMaxColumnWidth, "MaxColumnWidth", kInt},
    {goEnter2Tab, "Enter2Tab", kBool},
    {goCellHint, "Hintcells", kBool},
    {goLines3dV, "Lines3dV", kInt},
    {goLines3dH, "Lines3dH", kInt},
    {goCellLayout, "CellLayout", kInt},
    {goTitleLayout, "TitleLayout", kInt},
    {goRowSizing, "RowSizing", kBool},
    {goColSizing, "ColSizing", kBool},
    {goHintInterval, "HintInterval", kInt},
    {goGridLineWidth, "GridLineWidth", kInt},
    {goColMoving, "ColMoving", kBool},
    {goColor, "Color", kColor},
    {goFixedColor, "FixedColor", kColor},
    {goReadOnly, "ReadOnly", kBool},
    {goAutoSizeColumns, "AutoSizeColumns", kBool},
    {goColorFixedLine, "ColorFixedLine", kColor},
};

// A linear search through Keys. An option without a row there raises an exception, so a new option
// that SetOption is to record needs a row in the table as well as cases in the getter and setter.
const KeyInfo& KeyOf(TGridSaverOption Option)
{
    for (const KeyInfo& k : Keys)
        if (k.option == Option)
            return k;
    throw Exception(QStringLiteral("Неизвестный параметр таблицы: %1").arg(int(Option)));
}

// The key names of one font. ApplyGridKeys reads and WriteFontKeys writes through the same table,
// which keeps both sides on the same spelling for the grid font and the title font.
struct FontKeys
{
    const char* charset;
    const char* color;
    const char* size;
    const char* bold;
    const char* underline;
    const char* italic;
    const char* strikeOut;
    const char* name;
};
const FontKeys GridFontKeys = {"Font.CharSet", "Font.Color", "Font.Size", "Font.Style.Bold",
                               "Font.Style.Underline", "Font.Style.Italic", "Font.Style.StrikeOut", "Font.Name"};
const FontKeys TitleFontKeys = {"TitleFont.CharSet", "TitleFont.Color", "TitleFont.Size",
                                "titleFont.Style.Bold", "titleFont.Style.Underline", "titleFont.Style.Italic",
                                "titleFont.Style.StrikeOut", "TitleFont.Name"};

// Maps the options that are plain bits of the grid's Options() set. Zero means "not a bit", and
// GetGridOption and SetGridOption then go on to their own switch.
TDBGridOption FlagOf(TGridSaverOption Option)
{
    switch (Option) {
    case goIndicator: return dgIndicator;
    case goTitleHotTrack: return dgTitleHotTrack;
    case goAlwaysShowEditor: return dgAlwaysShowEditor;
    case goAlwaysShowSelection: return dgAlwaysShowSelection;
    case goRowLines: return dgRowLines;
    case goColLines: return dgColLines;
    case goMultiSelect: return dgMultiSelect;
    case goCheckTitle: return dgTitles;
    case goSelectRows: return dgRowSelect;
    case goColSizing: return dgColumnResize;
    default: return TDBGridOption(0);
    }
}

// Brings every kind of option down to one int: flags and booleans as 0 or 1, enumerations by their
// ordinal, colours in their in-memory form. An option it does not know gives 0.
int GetGridOption(const TkmDBGrid* g, TGridSaverOption Option)
{
    if (const TDBGridOption flag = FlagOf(Option))
        return g->Options().testFlag(flag) ? 1 : 0;
    switch (Option) {
    case goCELLROWS: return g->CellHeights();
    case goFixedCols: return g->FixedCols();
    case goTabStop: return g->TabStop();
    case goDrawingStyle: return int(g->DrawingStyle());
    case goGradientStartColor: return g->GradientStartColor();
    case goGradientEndColor: return g->GradientEndColor();
    case goGradientHighlightStartColor: return g->GradientHighlightStartColor();
    case goGradientHighlightEndColor: return g->GradientHighlightEndColor();
    case goHighlightColor: return g->HighlightColor();
    case goHighlightTextColor: return g->HighlightTextColor();
    case goColorLine: return g->ColorLine();
    case goIsDottedLine: return g->IsDottedLine();
    case goStrippedRows: return g->StrippedRows();
    case goStrippedRowShadowLumi: return g->StrippedRowShadowLumi();
    case goFullRowSelectionColor: return g->FullRowSelectionColor();
    case goTitleMinHeight: return g->TitleMinHeight();
    case goMaxColumnWidth: return g->MaxColumnWidth();
    case goEnter2Tab: return g->Enter2Tab();
    case goCellHint: return g->HintCells();
    case goLines3dV: return int(g->Lines3dV());
    case goLines3dH: return int(g->Lines3dH());
    case goCellLayout: return int(g->CellLayout());
    case goTitleLayout: return int(g->TitleLayout());
    case goRowSizing: return g->RowSizing();
    case goHintInterval: return g->HintInterval();
    case goGridLineWidth: return g->GridLineWidth();
    case goColMoving: return g->ColMoving();
    case goColor: return g->Color();
    case goFixedColor: return g->FixedColor();
    case goReadOnly: return g->ReadOnly();
    case goAutoSizeColumns: return g->AutoSizeColumns();
    case goColorFixedLine: return g->ColorFixedLine();
    default: return 0;
    }
}

// The counterpart of GetGridOption. It changes just the grid and leaves m_values alone, so a
// restore can use it without marking anything as the user's own choice.
void SetGridOption(TkmDBGrid* g, TGridSaverOption Option, int v)
{
    // Must come before the general flag branch: hot tracking switches dgTitleClick along with
    // dgTitleHotTrack, while FlagOf would switch only the second bit.
    if (Option == goTitleHotTrack) {
        TDBGridOptions o = g->Options();
        o.setFlag(dgTitleClick, v != 0);
        o.setFlag(dgTitleHotTrack, v != 0);
        g->SetOptions(o);
        return;
    }
    if (const TDBGridOption flag = FlagOf(Option)) {
        TDBGridOptions o = g->Options();
        o.setFlag(flag, v != 0);
        g->SetOptions(o);
        return;
    }
    switch (Option) {
    case goCELLROWS: g->SetCellHeights(v); break;
    case goFixedCols:
        // A negative count from a layout is ignored and the grid keeps the number of fixed columns
        // it has.
        if (v >= 0)
            g->SetFixedCols(v);
        break;
    case goTabStop: g->SetTabStop(v != 0); break;
    // The number may come from an edited layout, so it is forced into the range 0 to 2 before the
    // cast; 5 becomes 2 and -1 becomes 0. The line styles and text layouts below are treated the
    // same way.
    case goDrawingStyle: g->SetDrawingStyle(TGridDrawingStyle(std::clamp(v, 0, 2))); break;
    case goGradientStartColor: g->SetGradientStartColor(v); break;
    case goGradientEndColor: g->SetGradientEndColor(v); break;
    case goGradientHighlightStartColor: g->SetGradientHighlightStartColor(v); break;
    case goGradientHighlightEndColor: g->SetGradientHighlightEndColor(v); break;
    case goHighlightColor: g->SetHighlightColor(v); break;
    case goHighlightTextColor: g->SetHighlightTextColor(v); break;
    case goColorLine: g->SetColorLine(v); break;
    case goIsDottedLine: g->SetIsDottedLine(v != 0); break;
    case goStrippedRows: g->SetStrippedRows(v); break;
    case goStrippedRowShadowLumi: g->SetStrippedRowShadowLumi(v); break;
    case goFullRowSelectionColor: g->SetFullRowSelectionColor(v); break;
    case goTitleMinHeight: g->SetTitleMinHeight(v); break;
    case goMaxColumnWidth: g->SetMaxColumnWidth(v); break;
    case goEnter2Tab: g->SetEnter2Tab(v != 0); break;
    case goCellHint: g->SetHintCells(v != 0); break;
    case goLines3dV: g->SetLines3dV(Lines3dTYPE(std::clamp(v, 0, 2))); break;
    case goLines3dH: g->SetLines3dH(Lines3dTYPE(std::clamp(v, 0, 2))); break;
    case goCellLayout: g->SetCellLayout(TTextLayout(std::clamp(v, 0, 2))); break;
    case goTitleLayout: g->SetTitleLayout(TTextLayout(std::clamp(v, 0, 2))); break;
    case goRowSizing: g->SetRowSizing(v != 0); break;
    case goHintInterval: g->SetHintInterval(v); break;
    case goGridLineWidth: g->SetGridLineWidth(v); break;
    case goColMoving: g->SetColMoving(v != 0); break;
    case goColor: g->SetColor(v); break;
    case goFixedColor: g->SetFixedColor(v); break;
    case goReadOnly: g->SetReadOnly(v != 0); break;
    case goAutoSizeColumns: g->SetAutoSizeColumns(v != 0); break;
    case goColorFixedLine: g->SetColorFixedLine(v); break;
    default: break;
    }
}

// The folder of the layouts under a base folder, with its trailing delimiter.
QString LayoutFolder(const QString& Base)
{
    // A full path means a local folder and gets "/", anything else means the store and gets a
    // backslash. The base may already end in the layout folder, with or without a delimiter, so
    // "Grids" and "Grids/" both give "Grids\", and a local "/data" gives "/data/Grids/".
    const bool local = IsFullPath(Base);
    const QChar sep = local ? u'/' : u'\\';
    QString b = Base;
    while (b.endsWith(u'/') || b.endsWith(u'\\'))
        b.chop(1);
    const int cut = std::max(b.lastIndexOf(u'/'), b.lastIndexOf(u'\\'));
    const QString last = b.mid(cut + 1);
    if (last.toUpper() != GridsFolder.toUpper())
        b = b.isEmpty() ? GridsFolder : b + sep + GridsFolder;
    return b + sep;
}

// The part of a layout name after its folder.
QString LayoutBaseName(const QString& Name)
{
    const int cut = std::max(Name.lastIndexOf(u'/'), Name.lastIndexOf(u'\\'));
    return Name.mid(cut + 1);
}

// A relative name read without the store is a file under the current folder.
QString LocalPath(const QString& Name)
{
    // Store names use backslashes, which outside Windows are ordinary characters in a file name;
    // "Grids\A.ini" therefore becomes "Grids/A.ini".
    return IsFullPath(Name) ? Name : QString(Name).replace(u'\\', u'/');
}

// Layout text stays in the code page of the workstation; a text the code page cannot hold is
// written as UTF-8 with its byte-order mark, which the reading side recognises.
void SaveLayoutFile(const TStringList& Values, const QString& FileName)
{
    // Creates the missing folders on the way to the file, as a first save or an explicit target
    // may name a folder that does not exist yet.
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    const QString text = Values.Text();
    // The round trip is the test: a character the code page lacks does not come back as itself,
    // the texts differ, and the file is written as UTF-8.
    const bool ansi = AnsiToString(StringToAnsi(text)) == text;
    // The byte-order mark is switched on in a copy, so the caller's list keeps its own setting.
    TStringList copy = Values;
    copy.SetWriteBOM(true);
    copy.SaveToFile(FileName, ansi ? TEncoding::ANSI : TEncoding::UTF8);
}

// Draws the menu icon in code, so no resource is needed: a white framed table with a blue title
// strip. The strip is filled before the lines are drawn, otherwise it would cover them.
QPixmap SaverBitmap()
{
    QPixmap pm(16, 15);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.drawRect(1, 1, 13, 12);
    p.fillRect(QRect(2, 2, 12, 3), QColor(0x80, 0xA0, 0xD0));
    // With these steps the vertical lines fall at x = 5, 9 and 13 and the horizontal ones at y =
    // 5, 8 and 11, inside the frame.
    for (int x = 5; x < 14; x += 4)
        p.drawLine(x, 2, x, 12);
    for (int y = 5; y < 13; y += 3)
        p.drawLine(2, y, 13, y);
    return pm;
}

} // namespace

// ---- Global options and location -----------------------------------------------------------------

TGlobalGridOptions& GlobalGridOptions()
{
    return State().globals;
}

// Each key is read with the current value as its default, so a key missing from the ini leaves
// that option as it was. Calling it again with another ini therefore lays the new values over the
// old ones.
void ReadGlobalGridOptions(TCustomIniFile& Ini)
{
    TGlobalGridOptions& g = State().globals;
    // The default is turned into the stored form first because LoadedColor is applied to whatever
    // comes back, be it the file's number or the default.
    auto color = [&](const char* key, TColor current) {
        return LoadedColor(Ini.ReadInteger(GridsSection, QLatin1String(key), StoredColor(current)));
    };
    g.IsGlobalDrawingStyle = Ini.ReadBool(GridsSection, QStringLiteral("IsGlobalDrawingStyle"), g.IsGlobalDrawingStyle);
    g.GlobalDrawingStyle = Ini.ReadInteger(GridsSection, QStringLiteral("GlobalDrawingStyle"), g.GlobalDrawingStyle);
    g.GlobalGradientStartColor = color("GlobalGradientStartColor", g.GlobalGradientStartColor);
    g.GlobalGradientEndColor = color("GlobalGradientEndColor", g.GlobalGradientEndColor);
    g.GlobalGradientHighlightStartColor = color("GlobalGradientHighlightStartColor", g.GlobalGradientHighlightStartColor);
    g.GlobalGradientHighlightEndColor = color("GlobalGradientHighlightEndColor", g.GlobalGradientHighlightEndColor);
    g.GlobalHighlightColor = color("GlobalHighlightColor", g.GlobalHighlightColor);
    g.GlobalHighlightTextColor = color("GlobalHighlightTextColor", g.GlobalHighlightTextColor);
    g.GlobalLineColor = color("GlobalLineColor", g.GlobalLineColor);
    g.GlobalFixedColor = color("GlobalFixedColor", g.GlobalFixedColor);
    g.GlobalTitleHotTrack = Ini.ReadInteger(GridsSection, QStringLiteral("GlobalTitleHotTrack"), g.GlobalTitleHotTrack);
    g.GlobalAlwaysShowSelection =
        Ini.ReadInteger(GridsSection, QStringLiteral("GlobalAlwaysShowSelection"), g.GlobalAlwaysShowSelection);
    g.GlobalStrippedRows = Ini.ReadInteger(GridsSection, QStringLiteral("GlobalStrippedRows"), g.GlobalStrippedRows);
    g.GlobalStrippedRowShadowLumi =
        Ini.ReadInteger(GridsSection, QStringLiteral("GlobalStrippedRowShadowLumi"), g.GlobalStrippedRowShadowLumi);
    g.IsGlobalFullRowSelectionColor =
        Ini.ReadBool(GridsSection, QStringLiteral("IsGlobalFullRowSelectionColor"), g.IsGlobalFullRowSelectionColor);
    g.GlobalFullRowSelectionColor = color("GlobalFullRowSelectionColor", g.GlobalFullRowSelectionColor);
}

// Writes the same keys that ReadGlobalGridOptions reads, with colours in their stored form. A new
// global option has to be added to both functions and to GlobalGridOptionInForce to take effect.
void WriteGlobalGridOptions(TCustomIniFile& Ini)
{
    const TGlobalGridOptions& g = GlobalGridOptions();
    auto color = [&](const char* key, TColor value) {
        Ini.WriteInteger(GridsSection, QLatin1String(key), StoredColor(value));
    };
    Ini.WriteBool(GridsSection, QStringLiteral("IsGlobalDrawingStyle"), g.IsGlobalDrawingStyle);
    Ini.WriteInteger(GridsSection, QStringLiteral("GlobalDrawingStyle"), g.GlobalDrawingStyle);
    color("GlobalGradientStartColor", g.GlobalGradientStartColor);
    color("GlobalGradientEndColor", g.GlobalGradientEndColor);
    color("GlobalGradientHighlightStartColor", g.GlobalGradientHighlightStartColor);
    color("GlobalGradientHighlightEndColor", g.GlobalGradientHighlightEndColor);
    color("GlobalHighlightColor", g.GlobalHighlightColor);
    color("GlobalHighlightTextColor", g.GlobalHighlightTextColor);
    color("GlobalLineColor", g.GlobalLineColor);
    color("GlobalFixedColor", g.GlobalFixedColor);
    Ini.WriteInteger(GridsSection, QStringLiteral("GlobalTitleHotTrack"), g.GlobalTitleHotTrack);
    Ini.WriteInteger(GridsSection, QStringLiteral("GlobalAlwaysShowSelection"), g.GlobalAlwaysShowSelection);
    Ini.WriteInteger(GridsSection, QStringLiteral("GlobalStrippedRows"), g.GlobalStrippedRows);
    Ini.WriteInteger(GridsSection, QStringLiteral("GlobalStrippedRowShadowLumi"), g.GlobalStrippedRowShadowLumi);
    Ini.WriteBool(GridsSection, QStringLiteral("IsGlobalFullRowSelectionColor"), g.IsGlobalFullRowSelectionColor);
    color("GlobalFullRowSelectionColor", g.GlobalFullRowSelectionColor);
}

QString GridSaverBaseFolder()
{
    const SaverState& s = State();
    return s.baseSet ? s.baseFolder : GetAppLocalDataFolder();
}

// Returns the folder in force before the call, so a caller can put it back later. If none had been
// set, the local data folder comes back, and restoring it makes that an explicit setting.
QString SetGridSaverBaseFolder(const QString& Folder)
{
    const QString before = GridSaverBaseFolder();
    SaverState& s = State();
    s.baseFolder = Folder;
    s.baseSet = true;
    return before;
}

QString GridSaverDefaultBaseFolder()
{
    return GetAppLocalDataFolder();
}

// Like SetGridSaverUserID below, hands back the former value for a later restore. The flag changes
// layout names only while a user ID is set as well.
bool SetGridSaverPerUser(bool PerUser)
{
    return std::exchange(State().perUser, PerUser);
}

QString SetGridSaverUserID(const QString& UserID)
{
    return std::exchange(State().userID, UserID);
}

// An empty InDatabase leaves the folder alone and changes just the per-user flag. True sets the
// relative folder "Grids", which LoadValues and WriteValues take to the store; false goes back to
// the local data folder.
void SetGridSaverLocation(std::optional<bool> InDatabase, bool PerUser)
{
    if (InDatabase)
        SetGridSaverBaseFolder(*InDatabase ? GridsFolder : GridSaverDefaultBaseFolder());
    SetGridSaverPerUser(PerUser);
}

// ---- Menu -----------------------------------------------------------------------------------------

TkmSaverMenuItem::TkmSaverMenuItem(QObject* Owner)
    : TkmCommonGridMenuItem(QStringLiteral("Редактор таблицы"), Owner)
{
    setIcon(QIcon(SaverBitmap()));
    HelpContext = 10000;
}

// ---- TDBGridSaver ---------------------------------------------------------------------------------

TDBGridSaver::TDBGridSaver(QObject* AOwner)
    : QObject(AOwner), m_owner(AOwner)
{
    // The saver may be owned by a grid or by something else, such as a form. In the second case
    // there is no grid until SetThisGrid is called.
    if (auto* grid = qobject_cast<TkmDBGrid*>(AOwner))
        m_grid = grid;
    // The designed read-only marks are looked up by field name, which may differ in letter case
    // between the grid and a layout.
    m_defaultPropsList.SetCaseSensitive(false);
}

TDBGridSaver::~TDBGridSaver()
{
    // A saver held by its grid goes while the grid is being destroyed (no longer a grid then):
    // the grid's menu goes with it.
    if (parent() && parent() == m_owner && !qobject_cast<TkmDBGrid*>(parent()))
        return;
    // Reached when the saver goes before its grid: the grid lives on, and its menu must not keep
    // commands of a deleted saver.
    if (m_grid && (parent() == m_grid.data() || OwnerForm(this)))
        RemoveMenuItems();
}

TkmDBGrid* TDBGridSaver::ThisGrid() const { return m_grid; }

void TDBGridSaver::SetThisGrid(TkmDBGrid* Grid)
{
    if (Grid == m_grid || (Grid && Grid == parent()))
        return;
    if (!Grid) {
        m_grid = nullptr;
        return;
    }
    // After Loaded the menu command has to move along, so it is taken off the old grid before
    // m_grid changes. Before Loaded only the pointer is kept, and Loaded adds the command itself.
    if (m_loaded) {
        RemoveMenuItems();
        m_grid = Grid;
        if (m_autoPopup)
            AddMenuItem();
    } else {
        m_grid = Grid;
    }
}

void TDBGridSaver::AddMenuItem()
{
    // The editor is offered only with the user's right "УСТАНОВКИ:ТАБЛИЦЫ:РЕДАКТОР".
    if (!m_grid || m_menuItem || !DMAccessFlags().GridEditor)
        return;
    m_menuItem = new TkmSaverMenuItem(this);
    // The exception is handled inside the slot because Qt does not support exceptions passing
    // through its signal dispatch.
    connect(m_menuItem, &QAction::triggered, this, [this] {
        try {
            DoEditor();
        } catch (const std::exception& e) {
            ApplicationHandleException(this, e);
        }
    });
    AddGridMenuItem(m_grid, m_menuItem, [this] { return new TkmSaverPopupMenu(m_grid); });
}

// Items are removed by their owner, this saver, so commands others put in the same grid menu stay.
// Clearing m_menuItem lets AddMenuItem add the command again.
void TDBGridSaver::RemoveMenuItems()
{
    RemoveGridMenuItems(m_grid, this);
    m_menuItem = nullptr;
}

// Names the class of the form that holds the grid, or of its top-level window when there is no
// form. The result becomes part of the layout name, so renaming that class means that existing
// layouts are no longer found.
QString TDBGridSaver::OwnerClassName() const
{
    // A name once found is kept, so the layout name stays the same even if the grid is later moved
    // to another window. An empty result is tried again on the next call.
    if (m_ownerClass.isEmpty() && m_grid) {
        if (const TForm* form = OwnerForm(m_grid))
            m_ownerClass = QString::fromLatin1(form->metaObject()->className());
        else if (const QWidget* w = m_grid->window(); w && w != m_grid)
            m_ownerClass = QString::fromLatin1(w->metaObject()->className());
    }
    return m_ownerClass;
}

// Runs once; further calls return at the first test. It expects the grid to have its designed
// properties and its object name by now, since both are used before it returns.
void TDBGridSaver::Loaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (!m_grid)
        return;
    // Must be read before RestoreGrid, which may change the property. Afterwards a grid read-only
    // by design could not be told from one made read-only by its layout.
    m_defaultReadOnly = m_grid->ReadOnly();
    // Every data grid has a saver of its own; another one on the same grid stands aside.
    if (parent() != m_grid.data()) {
        m_enabled = false;
        return;
    }
    // Called for its side effect: the class name is looked up and kept from this point on.
    OwnerClassName();
    if (m_autoPopup)
        AddMenuItem();
    RestoreGrid();
}

// Builds folder, class, grid, optional user and optional variant. With the store folder, class
// TOrders, grid grid1, per-user ID 7 and variant "short" the name is
// "Grids\TOrders.grid1(7).short.ini". It is empty without a grid or an object name, and
// WriteValues then writes nothing.
QString TDBGridSaver::LayoutFileName() const
{
    if (!m_grid || m_grid->objectName().isEmpty())
        return QString();
    const SaverState& s = State();
    QString name = LayoutFolder(GridSaverBaseFolder()) + OwnerClassName() + u'.' + m_grid->objectName();
    if (s.perUser && !s.userID.isEmpty())
        name += u'(' + s.userID + u')';
    const QString variant = m_variant.trimmed();
    if (!variant.isEmpty())
        name += u'.' + variant;
    return name + LayoutExt;
}

// Gives layouts with the old extension the new one, in the local folder or in the store. It has to
// run before a layout is looked up, because LoadValues knows only the new extension.
void TDBGridSaver::ConvertOldLayouts()
{
    SaverState& s = State();
    const QString folder = LayoutFolder(GridSaverBaseFolder());
    // The state is shared, so the first grid to be restored does the work for the whole folder and
    // the others return at once. After a change of base folder the new folder gets its turn.
    if (folder == s.lastConverted)
        return;
    s.lastConverted = folder;
    if (IsFullPath(folder)) {
        QDir dir(folder);
        if (!dir.exists())
            QDir().mkpath(folder);
        const QStringList old = dir.entryList(QStringList{QStringLiteral("*") + OldLayoutExt}, QDir::Files);
        for (const QString& name : old) {
            const QString from = dir.filePath(name);
            const QString to = dir.filePath(name.left(name.size() - OldLayoutExt.size()) + LayoutExt);
            // QFile::rename does not overwrite an existing file, so the two cases are kept apart:
            // if A.ini is there, A.grd is deleted, otherwise A.grd becomes A.ini.
            if (QFile::exists(to))
                QFile::remove(from);
            else
                QFile::rename(from, to);
        }
        return;
    }
    IDBFilesInterface* store = GetDBFilesInterface();
    if (!store)
        return;
    for (const TDBFileInfoREC& info : store->DbFileList(folder + QStringLiteral("*") + OldLayoutExt)) {
        const QString to = info.Filename.left(info.Filename.size() - OldLayoutExt.size()) + LayoutExt;
        // A layout of the new name wins: the old one goes, as it does for local files.
        if (store->DBFileExists(to))
            store->DBFileDelete(info.Filename);
        else
            store->DBFileRename(info.Filename, to);
    }
}

// Fills m_values with the layout that belongs to the current name. The sources are tried in order:
// the store for a relative name, a file of that name, then the layout in the default local folder;
// if none exists the list is emptied.
void TDBGridSaver::LoadValues()
{
    m_valuesMade = true;
    const QString name = LayoutFileName();
    // While the name is unchanged the list in memory counts, including changes not yet saved. This
    // keeps SetOption's values from being overwritten and makes the repeated calls from GetValues
    // cheap. A change of user, variant or folder changes the name and so forces a new read.
    if (name == m_lastFileName && !name.isEmpty())
        return;
    IDBFilesInterface* store = !name.isEmpty() && !IsFullPath(name) ? GetDBFilesInterface() : nullptr;
    if (name.isEmpty()) {
        m_values.Clear();
    } else if (store && store->DBFileExists(name)) {
        store->DBFileToStrings(name, m_values);
    } else if (QFile::exists(LocalPath(name))) {
        m_values.LoadFromFile(LocalPath(name));
    } else if (GridSaverBaseFolder() != GridSaverDefaultBaseFolder()) {
        // A workstation switched to the store starts from its local layouts.
        const QString local = LayoutFolder(GridSaverDefaultBaseFolder()) + LayoutBaseName(name);
        if (QFile::exists(local))
            m_values.LoadFromFile(local);
        else
            m_values.Clear();
    } else {
        m_values.Clear();
    }
    // Set last, so a read that ends in an exception is not taken for a loaded layout and the next
    // call tries again.
    m_lastFileName = name;
}

// Writes where the layout name points, which need not be where the values came from: a list read
// from the local fallback goes to the store once the base folder is the store.
void TDBGridSaver::WriteValues()
{
    const QString name = LayoutFileName();
    if (name.isEmpty())
        return;
    if (!IsFullPath(name)) {
        if (IDBFilesInterface* store = GetDBFilesInterface())
            store->DBFileFromStrings(name, m_values, QDateTime(), ptZLib);
        return;
    }
    SaveLayoutFile(m_values, name);
}

void TDBGridSaver::RestoreGrid()
{
    if (!m_grid || !m_enabled)
        return;
    ConvertOldLayouts();
    LoadValues();
    ApplyValues();
}

// Applies m_values as they stand, without reading the layout's file on its own account.
// RestoreGrid and RestoreGridFromFile both end in it, with the list filled from different places.
void TDBGridSaver::ApplyValues()
{
    if (!m_grid)
        return;
    TkmDBGrid* g = m_grid;
    const QWidget* focus = QApplication::focusWidget();
    // Noted before anything is changed, since rebuilding the columns may take the focus from the
    // grid or from an editor inside it.
    const bool wasActive = focus && (focus == g || g->isAncestorOf(focus));
    const bool checkTitle = g->CheckTitle();
    // Title checking is off and the layout is held open while columns are added and moved. Both
    // are undone in finish, which therefore has to run on success and on failure alike.
    g->SetCheckTitle(false);
    g->StartLayout();
    auto finish = [&] {
        g->StopLayout();
        g->SetCheckTitle(checkTitle);
        if (wasActive && g->isVisible())
            g->setFocus();
        if (g->AfterRestore)
            g->AfterRestore(this);
    };
    try {
        TWaitCursor wait;
        // Grid keys come before the columns because the column step compares with the grid's fonts
        // and colours. Automatic sizing comes last, when the column widths and visibility are set.
        ApplyGridKeys();
        ApplyColumnLines();
        const int i = m_values.IndexOfName(QStringLiteral("AutoSizeColumns"));
        if (i >= 0)
            g->SetAutoSizeColumns(KeyBool(m_values.ValueFromIndex(i)));
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Tells whether a global setting overrides an option and, if Value is given, with what. Restoring
// asks it before looking at the layout, and SetOption asks it before recording a value.
bool GlobalGridOptionInForce(TGridSaverOption Option, int* Value)
{
    const TGlobalGridOptions& g = GlobalGridOptions();
    int v = 0;
    bool inForce = false;
    // For these colours clNone is the mark for "no override"; any other colour is in force.
    auto colour = [&](TColor c) {
        inForce = c != clNone;
        v = c;
    };
    switch (Option) {
    case goTitleHotTrack:
        // A three-way setting: 1 forces the option off, 2 forces it on, and any other number
        // leaves it to the layout. So 1 gives v = 0 and 2 gives v = 1.
        inForce = g.GlobalTitleHotTrack == 1 || g.GlobalTitleHotTrack == 2;
        v = g.GlobalTitleHotTrack == 2;
        break;
    case goAlwaysShowSelection:
        inForce = g.GlobalAlwaysShowSelection == 1 || g.GlobalAlwaysShowSelection == 2;
        v = g.GlobalAlwaysShowSelection == 2;
        break;
    case goDrawingStyle:
        inForce = g.IsGlobalDrawingStyle;
        v = g.GlobalDrawingStyle;
        break;
    case goGradientStartColor: colour(g.GlobalGradientStartColor); break;
    case goGradientEndColor: colour(g.GlobalGradientEndColor); break;
    case goGradientHighlightStartColor: colour(g.GlobalGradientHighlightStartColor); break;
    case goGradientHighlightEndColor: colour(g.GlobalGradientHighlightEndColor); break;
    case goHighlightColor: colour(g.GlobalHighlightColor); break;
    case goHighlightTextColor: colour(g.GlobalHighlightTextColor); break;
    case goColorLine: colour(g.GlobalLineColor); break;
    case goFixedColor: colour(g.GlobalFixedColor); break;
    case goStrippedRows:
        inForce = g.GlobalStrippedRows >= 1;
        v = g.GlobalStrippedRows;
        break;
    case goStrippedRowShadowLumi:
        inForce = g.GlobalStrippedRowShadowLumi != 0;
        v = g.GlobalStrippedRowShadowLumi;
        break;
    case goFullRowSelectionColor:
        // This colour has a flag of its own, so its value is passed on as it is, even when it is
        // clNone.
        inForce = g.IsGlobalFullRowSelectionColor;
        v = g.GlobalFullRowSelectionColor;
        break;
    default:
        break;
    }
    if (Value)
        *Value = v;
    return inForce;
}

void TDBGridSaver::ApplyGridKeys()
{
    TkmDBGrid* g = m_grid;
    auto apply = [&](const KeyInfo& k) {
        int value = 0;
        // A global override is applied even when the layout has no such key, and the layout's text
        // is then not even parsed.
        if (GlobalGridOptionInForce(k.option, &value)) {
            SetGridOption(g, k.option, value);
            return;
        }
        const int i = m_values.IndexOfName(QLatin1String(k.key));
        // A missing key leaves the grid's present value alone, so a layout may hold just a few
        // options.
        if (i < 0)
            return;
        const QString text = m_values.ValueFromIndex(i);
        switch (k.kind) {
        case kBool: value = KeyBool(text); break;
        case kInt: value = StrictInt(text); break;
        case kColor: value = LoadedColor(StrictInt(text)); break;
        }
        SetGridOption(g, k.option, value);
    };
    for (const KeyInfo& k : Keys) {
        // Read-only has a condition of its own further down, and AutoSizeColumns has to wait for
        // the columns, so ApplyValues takes care of it.
        if (k.option == goReadOnly)
            break;
        apply(k);
    }
    auto applyFont = [&](const FontKeys& keys, bool title) {
        // Starts from the font in use and replaces just the parts the layout names; an empty font
        // name is skipped. If nothing differs the font is not set, so the grid does not treat it
        // as a change.
        TGridFont f = title ? g->TitleFont() : g->Font();
        const TGridFont before = f;
        auto text = [&](const char* key, QString& out) {
            const int i = m_values.IndexOfName(QLatin1String(key));
            if (i < 0)
                return false;
            out = m_values.ValueFromIndex(i);
            return true;
        };
        QString t;
        if (text(keys.charset, t))
            f.Charset = StrictInt(t);
        if (text(keys.color, t))
            f.Color = LoadedColor(StrictInt(t));
        if (text(keys.size, t))
            f.Size = StrictInt(t);
        if (text(keys.bold, t))
            f.Bold = KeyBool(t);
        if (text(keys.underline, t))
            f.Underline = KeyBool(t);
        if (text(keys.italic, t))
            f.Italic = KeyBool(t);
        if (text(keys.strikeOut, t))
            f.StrikeOut = KeyBool(t);
        if (text(keys.name, t) && !t.isEmpty())
            f.Name = t;
        if (f == before)
            return;
        if (title)
            g->SetTitleFont(f);
        else
            g->SetFont(f);
    };
    applyFont(GridFontKeys, false);
    applyFont(TitleFontKeys, true);
    // A grid read-only by design stays read-only whatever the layout says; the layout decides only
    // for the others.
    if (!m_defaultReadOnly) {
        const int i = m_values.IndexOfName(QStringLiteral("ReadOnly"));
        if (i >= 0)
            g->SetReadOnly(KeyBool(m_values.ValueFromIndex(i)));
    }
}

// Goes through Column000, Column001 and so on, stopping at the first number missing. Columns are
// matched by field name, not by the stored ID. A line whose field the grid lacks is skipped,
// unless it is marked as inserted; then the column is created again and its ID noted for the next
// save.
void TDBGridSaver::ApplyColumnLines()
{
    TkmDBGrid* g = m_grid;
    TkmDBGridColumns& columns = g->Columns();
    for (int nomer = 0;; ++nomer) {
        TColumnLayout l;
        if (!GetValues(nomer, l))
            break;
        TkmColumn* c = columns.FindColumnByFieldName(l.FieldName);
        if (!c) {
            if (!l.Inserted)
                continue;
            c = columns.Add();
            c->SetFieldName(l.FieldName);
            m_inserted.append(c->ID());
        }
        // Skipped lines still use up their number, so it can run past the end. With columns A, C,
        // D and lines A, X, C, D, the line for C moves it to index 2, then D, numbered 3, goes to
        // the last index, 2, and the order is A, C, D again.
        if (nomer >= columns.Count())
            c->SetIndex(columns.Count() - 1);
        else if (!m_saveWidthOnly)
            c->SetIndex(nomer);
        c->SetVisible(l.Visible);
        if (c->FieldName().isEmpty())
            c->SetFieldName(l.FieldName);
        if (l.Width > 0)
            c->SetWidth(l.Width);
        // A visible column without a width could not be seen or grabbed with the mouse, so it gets
        // its default width. This covers lines with Width=0, which leave the present width alone.
        if (c->Visible() && c->Width() < 1)
            c->SetWidth(c->DefaultWidth());
        c->SetAlignment(TAlignment(std::clamp(l.Alignment, 0, 2)));
        // A column read-only as designed stays so.
        const QString designed = c->FieldName() + QStringLiteral("_READONLY");
        // The designed state is recorded once, before the first SetReadOnly below. On a second
        // restore the column may already carry the layout's value, which must not be taken for the
        // design.
        if (m_defaultPropsList.IndexOfName(designed) < 0)
            m_defaultPropsList.AddPair(designed, BoolText(c->ReadOnly()));
        if (m_defaultPropsList.Values(designed) == QStringLiteral("0"))
            c->SetReadOnly(l.ReadOnly);
        c->Title().SetAlignment(TAlignment(std::clamp(l.TitleAlignment, 0, 2)));
        // SetValues leaves the colour out when it equals the grid's. Such a line puts a column
        // that has a colour of its own back to the grid's colour; titles follow the fixed colour
        // in the same way.
        if (!l.IsColorDefault)
            c->SetColor(l.Color);
        else if (c->ColorAssigned())
            c->SetColor(g->Color());
        if (!l.IsTitleColorDefault)
            c->Title().SetColor(l.TitleColor);
        else if (c->Title().ColorAssigned())
            c->Title().SetColor(g->FixedColor());
        c->Title().SetCaption(l.ColumnName);
        auto applyFont = [](TGridFont f, const TLayoutFontItems& items) {
            if (items.Charset)
                f.Charset = *items.Charset;
            if (items.Color)
                f.Color = *items.Color;
            if (items.Size)
                f.Size = *items.Size;
            if (items.Name && !items.Name->isEmpty())
                f.Name = *items.Name;
            if (items.Bold)
                f.Bold = *items.Bold;
            if (items.Underline)
                f.Underline = *items.Underline;
            if (items.Italic)
                f.Italic = *items.Italic;
            if (items.StrikeOut)
                f.StrikeOut = *items.StrikeOut;
            return f;
        };
        // A font equal to the grid's stays the grid's, so that it follows the grid's later changes.
        const TGridFont font = applyFont(c->Font(), l.Font);
        if (font != c->Font() || (c->FontAssigned() && font != g->Font()))
            c->SetFont(font);
        const TGridFont titleFont = applyFont(c->Title().Font(), l.TitleFont);
        if (titleFont != c->Title().Font() || (c->Title().FontAssigned() && titleFont != g->TitleFont()))
            c->Title().SetFont(titleFont);
    }
}

// Brings the stored list up to date with the columns and writes it. Options and fonts are not
// collected from the grid: they are in the file because SetOption and the font setters put them in
// m_values.
void TDBGridSaver::SaveGrid()
{
    if (!m_grid || !m_enabled)
        return;
    TWaitCursor wait;
    ConvertOldLayouts();
    // The list has to hold the existing layout first, otherwise the keys not touched below would
    // be missing from the file that is written.
    LoadValues();
    TkmDBGrid* g = m_grid;
    m_values.SetValues(QStringLiteral("CELLHeights"), QString::number(g->CellHeights()));
    const TkmDBGridColumns& columns = g->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TkmColumn* c = columns[i];
        SetValues(c->ID(), i, c->FieldName(), c->Title().Caption(), c->Width(), c->Visible(), int(c->Alignment()),
                  c->ReadOnly(), int(c->Title().Alignment()), c->Color(), g->Color(), c->Font(), g->Font(),
                  c->Title().Color(), g->FixedColor(), c->Title().Font(), g->TitleFont(), IsInserted(c->ID()));
    }
    // Removes column lines left over from a longer layout and does the actual writing; without
    // this call the changes stay in memory.
    EndValues(columns.Count());
}

void TDBGridSaver::SetValues(int ID, int Nomer, const QString& FieldName, const QString& ColumnName, int Width,
                             bool pVisible, int AlignMent, bool ReadOnly, int Title_AlignMent, TColor Color,
                             TColor ParentColor, const TGridFont& Font, const TGridFont& ParentFont,
                             TColor TitleColor, TColor ParentTitleColor, const TGridFont& TitleFont,
                             const TGridFont& ParentTitleFont, bool FInserted)
{
    Q_UNUSED(ParentFont);
    Q_UNUSED(ParentTitleFont);
    // Before the first LoadValues there is no layout to add to, and a line stored now would be
    // lost when the list is loaded.
    if (!m_valuesMade)
        return;
    // A caption's "," and ";" would split the line when it is read.
    QString caption = ColumnName;
    // The caption "Sum, total; net" is stored as "Sum<COMMA> total<SEMICOLON> net", and GetValues
    // turns the marks back.
    caption.replace(u',', QStringLiteral("<COMMA>")).replace(u';', QStringLiteral("<SEMICOLON>"));
    QStringList items;
    items << QStringLiteral(" Field=") + FieldName.trimmed();
    items << QStringLiteral("ID=") + QString::number(ID);
    items << QStringLiteral("Column=") + caption.trimmed();
    items << QStringLiteral("Width=") + QString::number(Width);
    items << QStringLiteral("Visible=") + BoolText(pVisible);
    items << QStringLiteral("AlignMent=") + QString::number(AlignMent);
    items << QStringLiteral("ReadOnly=") + BoolText(ReadOnly);
    items << QStringLiteral("Title_AlignMent=") + QString::number(Title_AlignMent);
    // Left out when equal to the grid's colour, so that the column keeps following the grid after
    // a restore.
    if (Color != ParentColor)
        items << QStringLiteral("Color=") + QString::number(StoredColor(Color));
    if (TitleColor != ParentTitleColor)
        items << QStringLiteral("TitleColor=") + QString::number(StoredColor(TitleColor));
    auto font = [&](const QString& prefix, const TGridFont& f) {
        items << prefix + QStringLiteral("_Charset=") + QString::number(f.Charset);
        items << prefix + QStringLiteral("_Color=") + QString::number(StoredColor(f.Color));
        items << prefix + QStringLiteral("_Size=") + QString::number(f.Size);
        items << prefix + QStringLiteral("_Name=") + f.Name;
        items << prefix + QStringLiteral("_Style_Bold=") + BoolText(f.Bold);
        items << prefix + QStringLiteral("_Style_Italic=") + BoolText(f.Italic);
        items << prefix + QStringLiteral("_Style_Underline=") + BoolText(f.Underline);
        items << prefix + QStringLiteral("_Style_StrikeOut=") + BoolText(f.StrikeOut);
    };
    font(QStringLiteral("Font"), Font);
    font(QStringLiteral("TitleFont"), TitleFont);
    if (FInserted)
        items << QStringLiteral("Inserted=1");
    m_values.SetValues(ColumnKey(Nomer), items.join(u','));
}

// Splits one column line into items and fills Layout, which is changed only on success. False
// means there is no usable line with this number, and it ends the loop in ApplyColumnLines.
bool TDBGridSaver::GetValues(int Nomer, TColumnLayout& Layout)
{
    LoadValues();
    const int index = m_values.IndexOfName(ColumnKey(Nomer));
    if (index < 0)
        return false;
    try {
        static const QRegularExpression separators(QStringLiteral("[,;]"));
        QHash<QString, QString> items;
        for (const QString& item : m_values.ValueFromIndex(index).split(separators)) {
            const int eq = item.indexOf(u'=');
            // Item names are trimmed and compared in upper case, so " Field=" is found as FIELD.
            // Of two items with the same name the first one counts, and only the first "="
            // separates, so a value may contain further ones.
            const QString name = (eq < 0 ? item : item.left(eq)).trimmed().toUpper();
            if (!name.isEmpty() && !items.contains(name))
                items.insert(name, eq < 0 ? QString() : item.mid(eq + 1));
        }
        auto get = [&](const char* name) { return items.value(QString::fromLatin1(name).toUpper()); };
        auto has = [&](const char* name) { return items.contains(QString::fromLatin1(name).toUpper()); };
        TColumnLayout l;
        l.FieldName = get("Field").trimmed();
        l.ID = ItemInt(get("ID"));
        l.ColumnName = get("Column").trimmed().replace(QStringLiteral("<COMMA>"), QStringLiteral(","))
                           .replace(QStringLiteral("<SEMICOLON>"), QStringLiteral(";"));
        l.Width = std::max(0, ItemInt(get("Width")));
        l.Visible = StrToBoolProtected(get("Visible"));
        l.Alignment = std::max(0, ItemInt(get("AlignMent")));
        l.ReadOnly = StrToBoolProtected(get("ReadOnly"));
        l.TitleAlignment = std::max(0, ItemInt(get("Title_AlignMent")));
        const int color = ItemInt(get("Color"));
        // A missing item and a 0 both read as 0 and mean "use the grid's colour".
        l.IsColorDefault = color == 0;
        l.Color = LoadedColor(color);
        const int titleColor = ItemInt(get("TitleColor"));
        l.IsTitleColorDefault = titleColor == 0;
        l.TitleColor = LoadedColor(titleColor);
        auto font = [&](const QString& prefix, TLayoutFontItems& f) {
            auto key = [&](const char* suffix) { return (prefix + QLatin1String(suffix)).toUpper(); };
            // Font parts are optional values: an item that is not in the line stays unset, and the
            // column then keeps that part of its present font.
            if (items.contains(key("_Charset")))
                f.Charset = ItemInt(items.value(key("_Charset")));
            if (items.contains(key("_Color")))
                f.Color = LoadedColor(ItemInt(items.value(key("_Color"))));
            if (items.contains(key("_Size")))
                f.Size = ItemInt(items.value(key("_Size")));
            if (items.contains(key("_Name")))
                f.Name = items.value(key("_Name"));
            if (items.contains(key("_Style_Bold")))
                f.Bold = StrToBoolProtected(items.value(key("_Style_Bold")));
            if (items.contains(key("_Style_Underline")))
                f.Underline = StrToBoolProtected(items.value(key("_Style_Underline")));
            if (items.contains(key("_Style_Italic")))
                f.Italic = StrToBoolProtected(items.value(key("_Style_Italic")));
            if (items.contains(key("_Style_StrikeOut")))
                f.StrikeOut = StrToBoolProtected(items.value(key("_Style_StrikeOut")));
        };
        font(QStringLiteral("Font"), l.Font);
        font(QStringLiteral("TitleFont"), l.TitleFont);
        l.Inserted = has("Inserted") && get("Inserted").trimmed() == QStringLiteral("1");
        Layout = l;
        return true;
    } catch (...) {
        // A damaged entry counts as none.
        return false;
    }
}

void TDBGridSaver::EndValues(int Value)
{
    // If 12 columns were stored and 10 are left, Column010 and Column011 are deleted and the
    // missing Column012 ends the loop. Without this an old line marked as inserted would bring its
    // column back. Lines are found by name, so the shift of positions after a deletion does no
    // harm.
    for (int n = std::max(0, Value);; ++n) {
        const int i = m_values.IndexOfName(ColumnKey(n));
        if (i < 0)
            break;
        m_values.Delete(i);
    }
    WriteValues();
}

// Deletes the stored layout and switches the saver off; the grid on screen is not changed. Old
// files are converted first, so a layout that still has the old extension is found under its new
// name and deleted too.
void TDBGridSaver::SetDefault()
{
    ConvertOldLayouts();
    const QString name = LayoutFileName();
    if (!name.isEmpty()) {
        IDBFilesInterface* store = !IsFullPath(name) ? GetDBFilesInterface() : nullptr;
        if (store && store->DBFileExists(name))
            store->DBFileDelete(name);
        else if (IsFullPath(name) && QFile::exists(name))
            QFile::remove(name);
    }
    // While this is false SaveGrid returns at once, so closing the form cannot write the deleted
    // layout again. Clearing the name makes the next LoadValues read afresh instead of using the
    // old list.
    m_enabled = false;
    m_lastFileName.clear();
}

// A bare name means a layout in the default local folder and gets the .ini extension whatever it
// had, so "short" and "short.txt" lead to the same file. A name with a path is used as given.
QString TDBGridSaver::ExplicitLayoutFile(const QString& FileName)
{
    const QString name = CorrectFilename(FileName, true);
    if (!name.contains(u'/') && !name.contains(u'\\'))
        return LayoutFolder(GridSaverDefaultBaseFolder()) + ExtractFileNameWithoutExt(name) + LayoutExt;
    return LocalPath(name);
}

// Exports the current layout to a local file, even when the saver itself works with the store.
// Without a file name it takes the saver's own local file, or the own name in the default local
// folder. The saver's own stored layout is not written.
void TDBGridSaver::SaveGridToFile(const QString& FileName)
{
    if (!m_grid || !m_enabled)
        return;
    TWaitCursor wait;
    QString target;
    if (!FileName.isEmpty()) {
        target = ExplicitLayoutFile(FileName);
    } else {
        const QString own = LayoutFileName();
        target = IsFullPath(own) ? own : LayoutFolder(GridSaverDefaultBaseFolder()) + LayoutBaseName(own);
    }
    if (target.isEmpty())
        return;
    LoadValues();
    TkmDBGrid* g = m_grid;
    m_values.SetValues(QStringLiteral("CELLHeights"), QString::number(g->CellHeights()));
    const TkmDBGridColumns& columns = g->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TkmColumn* c = columns[i];
        SetValues(c->ID(), i, c->FieldName(), c->Title().Caption(), c->Width(), c->Visible(), int(c->Alignment()),
                  c->ReadOnly(), int(c->Title().Alignment()), c->Color(), g->Color(), c->Font(), g->Font(),
                  c->Title().Color(), g->FixedColor(), c->Title().Font(), g->TitleFont(), IsInserted(c->ID()));
    }
    // The same clean-up as in EndValues, repeated because that function would also write the
    // saver's own layout.
    for (int n = columns.Count();; ++n) {
        const int i = m_values.IndexOfName(ColumnKey(n));
        if (i < 0)
            break;
        m_values.Delete(i);
    }
    SaveLayoutFile(m_values, target);
}

void TDBGridSaver::RestoreGridFromFile(const QString& FileName)
{
    if (FileName.isEmpty()) {
        RestoreGrid();
        return;
    }
    if (!m_grid)
        return;
    // Called before the file is read so that the own layout name is noted as loaded. GetValues
    // calls LoadValues for each column, and for an unchanged name that call then leaves the
    // imported list in place. A later SaveGrid writes the imported settings to the saver's own
    // layout.
    LoadValues();
    const QString path = ExplicitLayoutFile(FileName);
    if (!QFile::exists(path))
        return;
    m_values.LoadFromFile(path);
    ApplyValues();
}

// Shows the column editor modally and returns its result, or 0 without a grid. The editor works on
// this saver, so it must not outlive the call; as a local object it is gone on return.
int TDBGridSaver::DoEditor()
{
    if (!m_grid)
        return 0;
    ApplicationProcessMessages();
    TColEditForm editor(this);
    editor.BitBtnInsert->setEnabled(!m_cannotAddColumns);
    return ShowModal(&editor);
}

// ---- Option properties ------------------------------------------------------------------------------

int TDBGridSaver::Option(TGridSaverOption Option) const
{
    return m_grid ? GetGridOption(m_grid, Option) : 0;
}

void TDBGridSaver::WriteOptionKey(TGridSaverOption Option)
{
    const KeyInfo& k = KeyOf(Option);
    // Reads the value back from the grid instead of taking the caller's, so the layout records
    // what the grid really holds. A drawing style of 5, for example, reaches the grid as 2.
    const int v = GetGridOption(m_grid, Option);
    QString text;
    switch (k.kind) {
    case kBool: text = BoolText(v != 0); break;
    case kInt: text = QString::number(v); break;
    case kColor: text = QString::number(StoredColor(v)); break;
    }
    m_values.SetValues(QLatin1String(k.key), text);
}

// Changes the grid at once and the layout in memory; the file follows with the next SaveGrid. On a
// grid read-only by design a change of goReadOnly is ignored.
void TDBGridSaver::SetOption(TGridSaverOption Option, int Value)
{
    if (!m_grid)
        return;
    if (Option == goReadOnly && m_defaultReadOnly)
        return;
    SetGridOption(m_grid, Option, Value);
    // With a global override in force the layout keeps its own earlier value, which applies again
    // when the override is switched off.
    if (GlobalGridOptionInForce(Option))
        return;
    // Has to come before the key is written: if the layout name has changed, a later load would
    // replace the list and the new value with it.
    LoadValues();
    WriteOptionKey(Option);
}

TGridFont TDBGridSaver::Font() const
{
    return m_grid ? m_grid->Font() : TGridFont();
}

TGridFont TDBGridSaver::TitleFont() const
{
    return m_grid ? m_grid->TitleFont() : TGridFont();
}

namespace {
void WriteFontKeys(TStringList& Values, const FontKeys& Keys, const TGridFont& f)
{
    Values.SetValues(QLatin1String(Keys.charset), QString::number(f.Charset));
    Values.SetValues(QLatin1String(Keys.color), QString::number(StoredColor(f.Color)));
    Values.SetValues(QLatin1String(Keys.size), QString::number(f.Size));
    Values.SetValues(QLatin1String(Keys.bold), BoolText(f.Bold));
    Values.SetValues(QLatin1String(Keys.underline), BoolText(f.Underline));
    Values.SetValues(QLatin1String(Keys.italic), BoolText(f.Italic));
    Values.SetValues(QLatin1String(Keys.strikeOut), BoolText(f.StrikeOut));
    // An empty name is not written, so a name already in the layout stays; the reading side skips
    // empty names as well.
    if (!f.Name.isEmpty())
        Values.SetValues(QLatin1String(Keys.name), f.Name);
}
} // namespace

void TDBGridSaver::SetFont(const TGridFont& Value)
{
    if (!m_grid)
        return;
    m_grid->SetFont(Value);
    LoadValues();
    // The font is taken from the grid after it has been set, so the keys match what the grid uses.
    // SetTitleFont does the same with the title keys.
    WriteFontKeys(m_values, GridFontKeys, m_grid->Font());
}

void TDBGridSaver::SetTitleFont(const TGridFont& Value)
{
    if (!m_grid)
        return;
    m_grid->SetTitleFont(Value);
    LoadValues();
    WriteFontKeys(m_values, TitleFontKeys, m_grid->TitleFont());
}
