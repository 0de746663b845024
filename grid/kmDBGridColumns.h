// The columns of the data grid: fonts as the layouts keep them, column titles, the columns bound to
// the dataset's fields by name, and their collection.
//
// A column holds only what was set for it; what was not set comes from the grid (colour, font,
// title colour and font) or from its field (caption, alignment, width), as the platform's grid
// columns do. Columns are found by field name, so a column outlives the field objects of a dataset
// that is closed and opened again.
#ifndef GRID_KMDBGRIDCOLUMNS_H
#define GRID_KMDBGRIDCOLUMNS_H

#include "gui/kmGraphicsDraw.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TField;
class TkmDBGrid;
class TkmDBGridColumns;

enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TTextLayout { tlTop = 0, tlCenter = 1, tlBottom = 2 };

// A font with the attributes the layout files keep; the colour belongs to the font.
struct TGridFont
{
    QString Name;
    int Size = 9;              // points
    TColor Color = clWindowText;
    int Charset = 1;           // kept for the files; the text itself is Unicode
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    QFont ToQFont() const;
    // The application's font when Font is the default one.
    static TGridFont FromQFont(const QFont& Font, TColor Color = clWindowText);
    bool operator==(const TGridFont&) const = default;
};

class TkmColumnTitle
{
public:
    explicit TkmColumnTitle(class TkmColumn* Column) : m_column(Column) {}

    // The caption set for the column, else the field's display label, else the field name; a
    // caption that is the bare field name gives way to the column's Russian caption (FieldCaption).
    QString Caption() const;
    void SetCaption(const QString& Caption);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment Alignment);
    // The grid's FixedColor unless set for the column.
    TColor Color() const;
    void SetColor(TColor Color);
    bool ColorAssigned() const { return m_colorSet; }
    // The grid's TitleFont unless set for the column.
    TGridFont Font() const;
    void SetFont(const TGridFont& Font);
    bool FontAssigned() const { return m_fontSet; }
    void RestoreDefaultFont();

private:
    TkmColumn* m_column;
    QString m_caption;
    bool m_captionSet = false;
    TAlignment m_alignment = taLeftJustify;
    TColor m_color = clBtnFace;
    bool m_colorSet = false;
    TGridFont m_font;
    bool m_fontSet = false;
};

class TkmColumn
{
public:
    explicit TkmColumn(TkmDBGridColumns* Collection);
    TkmColumn(const TkmColumn&) = delete;
    TkmColumn& operator=(const TkmColumn&) = delete;

    TkmDBGridColumns* Collection() const { return m_collection; }
    // Values offered by the cell editor's drop-down list; none when empty.
    QStringList PickList;
    TkmDBGrid* Grid() const;
    // The collection id: unique in the collection, never reused.
    int ID() const { return m_id; }
    int Index() const;
    void SetIndex(int Index);

    const QString& FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& FieldName);
    // The grid's dataset's field of that name; nullptr without a dataset or such a field.
    TField* Field() const;

    // Pixels; the width made from the field's display width until one is set.
    int Width() const;
    void SetWidth(int Width);
    bool WidthAssigned() const { return m_widthSet; }
    // The width the grid gives a column of this field.
    int DefaultWidth() const;
    bool Visible() const { return m_visible; }
    void SetVisible(bool Visible);
    // The field's alignment unless set for the column.
    TAlignment Alignment() const;
    void SetAlignment(TAlignment Alignment);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool ReadOnly);
    // The grid's Color unless set for the column.
    TColor Color() const;
    void SetColor(TColor Color);
    bool ColorAssigned() const { return m_colorSet; }
    // The grid's Font unless set for the column.
    TGridFont Font() const;
    void SetFont(const TGridFont& Font);
    bool FontAssigned() const { return m_fontSet; }
    void RestoreDefaultFont();

    TkmColumnTitle& Title() { return m_title; }
    const TkmColumnTitle& Title() const { return m_title; }

    // Painting caches, filled by the grid when its layout changes.
    QFont PaintFont;
    QFont PaintTitleFont;
    int CachedDefaultWidth = 0;   // 0: measured on each call

private:
    friend class TkmDBGridColumns;
    friend class TkmColumnTitle;
    void Changed();

    TkmDBGridColumns* m_collection;
    int m_id = 0;
    QString m_fieldName;
    int m_width = 64;
    bool m_widthSet = false;
    bool m_visible = true;
    TAlignment m_alignment = taLeftJustify;
    bool m_alignmentSet = false;
    bool m_readOnly = false;
    TColor m_color = clWindow;
    bool m_colorSet = false;
    TGridFont m_font;
    bool m_fontSet = false;
    TkmColumnTitle m_title;
};

// Default columns follow the dataset's visible fields; customised ones stay as they were made.
enum TDBGridColumnsState { csDefault, csCustomized };

class TkmDBGridColumns
{
public:
    // Changed runs when the columns change (once for the changes between BeginUpdate and EndUpdate).
    TkmDBGridColumns(TkmDBGrid* Grid, std::function<void()> Changed)
        : m_grid(Grid)
        , m_onChanged(std::move(Changed))
    {
    }
    TkmDBGridColumns(const TkmDBGridColumns&) = delete;
    TkmDBGridColumns& operator=(const TkmDBGridColumns&) = delete;

    TkmDBGrid* Grid() const { return m_grid; }
    int Count() const { return int(m_items.size()); }
    TkmColumn* Items(int Index) const { return m_items[size_t(Index)].get(); }
    TkmColumn* operator[](int Index) const { return Items(Index); }
    // A new column at the end; the columns become customised.
    TkmColumn* Add();
    TkmColumn* Insert(int Index);
    void Delete(int Index);
    void Clear();
    void Move(int CurIndex, int NewIndex);
    int IndexOf(const TkmColumn* Column) const;
    // The first column whose field name equals FieldName without regard to case.
    TkmColumn* FindColumnByFieldName(const QString& FieldName) const;
    TkmColumn* FindColumnByID(int ID) const;

    TDBGridColumnsState State() const { return m_state; }
    // csDefault rebuilds the columns from the dataset's fields at once.
    void SetState(TDBGridColumnsState State);
    // Default columns from the dataset's visible fields (state stays csDefault).
    void RebuildColumns();

    // Changes between BeginUpdate and EndUpdate reach the grid once.
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TkmColumn;
    TkmColumn* insertItem(int Index);
    void Changed();

    TkmDBGrid* m_grid;
    std::function<void()> m_onChanged;
    std::vector<std::unique_ptr<TkmColumn>> m_items;
    TDBGridColumnsState m_state = csDefault;
    int m_nextID = 0;
    int m_updateCount = 0;
    bool m_changed = false;
    bool m_rebuilding = false;
};

#endif // GRID_KMDBGRIDCOLUMNS_H
