/*
 * Keeps the ordered columns of a grid and works out how they look. For captions, colours, fonts
 * and widths, a value set on the column wins; otherwise it is derived from the dataset field or
 * the grid when asked for. A change travels from title to column to collection and ends in the
 * m_onChanged callback, at once or when the outermost BeginUpdate/EndUpdate pair closes. The
 * collection owns its columns, so a TkmColumn pointer dies when the column is deleted, cleared or
 * dropped by a rebuild.
 */
#include "grid/kmDBGridColumns.h"

#include "dbkit/FieldCaptions.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/DataSet.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>

// ---- TGridFont ------------------------------------------------------------------------------

QFont TGridFont::ToQFont() const
{
    // Starts from the application font, so an empty Name or a Size of 0 or less keeps the
    // application's family or size. Color has no place in a QFont and must be applied by whoever
    // paints.
    QFont f = QApplication::font();
    if (!Name.isEmpty())
        f.setFamily(Name);
    if (Size > 0)
        f.setPointSize(Size);
    f.setBold(Bold);
    f.setItalic(Italic);
    f.setUnderline(Underline);
    f.setStrikeOut(StrikeOut);
    return f;
}

TGridFont TGridFont::FromQFont(const QFont& Font, TColor Color)
{
    TGridFont f;
    f.Name = Font.family();
    // pointSize() is -1 for a font sized in pixels; 9 points stands in for it.
    f.Size = Font.pointSize() > 0 ? Font.pointSize() : 9;
    f.Color = Color;
    f.Bold = Font.bold();
    f.Italic = Font.italic();
    f.Underline = Font.underline();
    f.StrikeOut = Font.strikeOut();
    return f;
}

// ---- TkmColumnTitle -------------------------------------------------------------------------

QString TkmColumnTitle::Caption() const
{
    // The order is the caption set on the title, then the field's display label, then the bare
    // field name. The result may still be swapped below, even for a set caption, if it equals the
    // field name in any letter case.
    QString caption = m_column->FieldName();
    if (m_captionSet)
        caption = m_caption;
    else if (const TField* f = m_column->Field())
        caption = f->DisplayLabel();
    // A caption that is only the column's name is the database's word, not the user's.
    const TkmDBGrid* grid = m_column->Grid();
    if ((!grid || grid->FieldCaptions()) && !caption.isEmpty()
        && caption.compare(m_column->FieldName(), Qt::CaseInsensitive) == 0) {
        const QString russian = FieldCaption(m_column->FieldName());
        if (!russian.isEmpty())
            return russian;
    }
    return caption;
}

void TkmColumnTitle::SetCaption(const QString& Caption)
{
    m_caption = Caption;
    // The flag, not the text, marks a caption as set: an empty caption stays empty and does not
    // fall back to the field's label.
    m_captionSet = true;
    m_column->Changed();
}

void TkmColumnTitle::SetAlignment(TAlignment Alignment)
{
    m_alignment = Alignment;
    m_column->Changed();
}

TColor TkmColumnTitle::Color() const
{
    if (m_colorSet)
        return m_color;
    const TkmDBGrid* grid = m_column->Grid();
    return grid ? grid->FixedColor() : clBtnFace;
}

void TkmColumnTitle::SetColor(TColor Color)
{
    m_color = Color;
    m_colorSet = true;
    m_column->Changed();
}

TGridFont TkmColumnTitle::Font() const
{
    if (m_fontSet)
        return m_font;
    const TkmDBGrid* grid = m_column->Grid();
    return grid ? grid->TitleFont() : TGridFont::FromQFont(QApplication::font());
}

void TkmColumnTitle::SetFont(const TGridFont& Font)
{
    m_font = Font;
    m_fontSet = true;
    m_column->Changed();
}

void TkmColumnTitle::RestoreDefaultFont()
{
    // Only the flag is dropped; from here on Font() follows the grid's title font again, including
    // its later changes.
    m_fontSet = false;
    m_column->Changed();
}

// ---- TkmColumn ------------------------------------------------------------------------------

TkmColumn::TkmColumn(TkmDBGridColumns* Collection)
    : m_collection(Collection)
    , m_title(this)
{
}

TkmDBGrid* TkmColumn::Grid() const
{
    return m_collection ? m_collection->Grid() : nullptr;
}

int TkmColumn::Index() const
{
    return m_collection ? m_collection->IndexOf(this) : -1;
}

void TkmColumn::SetIndex(int Index)
{
    const int current = this->Index();
    // Index() is -1 for a column outside a collection, so this test also guards the m_collection
    // pointer.
    if (current >= 0 && current != Index)
        m_collection->Move(current, Index);
}

void TkmColumn::SetFieldName(const QString& FieldName)
{
    m_fieldName = FieldName;
    Changed();
}

TField* TkmColumn::Field() const
{
    const TkmDBGrid* grid = Grid();
    const TDataSet* ds = grid ? grid->DataSet() : nullptr;
    if (!ds || m_fieldName.isEmpty())
        return nullptr;
    // Looked up by name on each call and not kept, so a dataset that is replaced or rebuilds its
    // fields leaves no stale pointer here.
    return ds->FindField(m_fieldName);
}

int TkmColumn::DefaultWidth() const
{
    const TField* f = Field();
    if (!f)
        return 64;
    const QFontMetrics fm(Font().ToQFont());
    // Room for DisplayWidth digits plus 4 pixels: with 10 characters and a digit 7 pixels wide, 10
    // * 7 + 4 = 74. If titles are shown and the widest caption line takes 90 pixels, the result
    // grows to 94. The cap at the end is 1000.
    int w = f->DisplayWidth() * fm.horizontalAdvance(u'0') + 4;
    const TkmDBGrid* grid = Grid();
    if (grid && grid->Options().testFlag(dgTitles)) {
        const QFontMetrics tm(Title().Font().ToQFont());
        // The widest line of a caption made of lines.
        int tw = 0;
        for (const QString& part : Title().Caption().split(u'|'))
            tw = std::max(tw, tm.horizontalAdvance(part));
        w = std::max(w, tw + 4);
    }
    return std::min(w, 1000);
}

int TkmColumn::Width() const
{
    if (m_widthSet)
        return m_width;
    // A positive cached value spares measuring the fonts again; 0 or less means it must be
    // computed.
    return CachedDefaultWidth > 0 ? CachedDefaultWidth : DefaultWidth();
}

void TkmColumn::SetWidth(int Width)
{
    // Compares with a set width only: setting a width equal to the current default still goes
    // through and pins it, so it no longer follows font or caption.
    if (m_widthSet && m_width == Width)
        return;
    m_width = Width;
    m_widthSet = true;
    Changed();
}

void TkmColumn::SetVisible(bool Visible)
{
    if (m_visible == Visible)
        return;
    m_visible = Visible;
    Changed();
}

TAlignment TkmColumn::Alignment() const
{
    if (m_alignmentSet)
        return m_alignment;
    if (const TField* f = Field()) {
        const Qt::Alignment a = f->Alignment();
        // Fields aligned neither right nor to the centre, and columns without a field, end up
        // left-justified.
        if (a & Qt::AlignRight)
            return taRightJustify;
        if (a & Qt::AlignHCenter)
            return taCenter;
    }
    return taLeftJustify;
}

void TkmColumn::SetAlignment(TAlignment Alignment)
{
    m_alignment = Alignment;
    m_alignmentSet = true;
    Changed();
}

void TkmColumn::SetReadOnly(bool ReadOnly)
{
    m_readOnly = ReadOnly;
    Changed();
}

TColor TkmColumn::Color() const
{
    if (m_colorSet)
        return m_color;
    const TkmDBGrid* grid = Grid();
    return grid ? grid->Color() : clWindow;
}

void TkmColumn::SetColor(TColor Color)
{
    m_color = Color;
    m_colorSet = true;
    Changed();
}

TGridFont TkmColumn::Font() const
{
    if (m_fontSet)
        return m_font;
    const TkmDBGrid* grid = Grid();
    return grid ? grid->Font() : TGridFont::FromQFont(QApplication::font());
}

void TkmColumn::SetFont(const TGridFont& Font)
{
    m_font = Font;
    m_fontSet = true;
    Changed();
}

void TkmColumn::RestoreDefaultFont()
{
    m_fontSet = false;
    Changed();
}

void TkmColumn::Changed()
{
    if (m_collection)
        m_collection->Changed();
}

// ---- TkmDBGridColumns -------------------------------------------------------------------------

TkmColumn* TkmDBGridColumns::insertItem(int Index)
{
    // Neither notifies nor touches the state; callers do that. The ID comes from a running
    // counter, so it stays with the column when its index changes.
    auto column = std::make_unique<TkmColumn>(this);
    column->m_id = m_nextID++;
    TkmColumn* result = column.get();
    Index = std::clamp(Index, 0, Count());
    m_items.insert(m_items.begin() + Index, std::move(column));
    return result;
}

TkmColumn* TkmDBGridColumns::Add()
{
    return Insert(Count());
}

TkmColumn* TkmDBGridColumns::Insert(int Index)
{
    // A column added from outside makes the set customized; during a rebuild the state must stay
    // as it is.
    if (!m_rebuilding)
        m_state = csCustomized;
    TkmColumn* column = insertItem(Index);
    Changed();
    return column;
}

void TkmDBGridColumns::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    m_items.erase(m_items.begin() + Index);
    Changed();
}

void TkmDBGridColumns::Clear()
{
    if (m_items.empty())
        return;
    m_items.clear();
    Changed();
}

void TkmDBGridColumns::Move(int CurIndex, int NewIndex)
{
    if (CurIndex < 0 || CurIndex >= Count())
        return;
    // NewIndex is the final position, counted after the column is taken out. With A B C D, Move(1,
    // 3) gives A C D B, and Move(1, 9) is clamped to the same result.
    NewIndex = std::clamp(NewIndex, 0, Count() - 1);
    if (CurIndex == NewIndex)
        return;
    auto item = std::move(m_items[size_t(CurIndex)]);
    m_items.erase(m_items.begin() + CurIndex);
    m_items.insert(m_items.begin() + NewIndex, std::move(item));
    Changed();
}

int TkmDBGridColumns::IndexOf(const TkmColumn* Column) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == Column)
            return int(i);
    return -1;
}

TkmColumn* TkmDBGridColumns::FindColumnByFieldName(const QString& FieldName) const
{
    for (const auto& c : m_items)
        if (c->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

TkmColumn* TkmDBGridColumns::FindColumnByID(int ID) const
{
    for (const auto& c : m_items)
        if (c->ID() == ID)
            return c.get();
    return nullptr;
}

void TkmDBGridColumns::SetState(TDBGridColumnsState State)
{
    m_state = State;
    // Going back to the default state matches the columns to the dataset at once; other states are
    // only stored.
    if (State == csDefault)
        RebuildColumns();
}

void TkmDBGridColumns::RebuildColumns()
{
    const TDataSet* ds = m_grid ? m_grid->DataSet() : nullptr;
    m_rebuilding = true;
    // Brackets the deletes and inserts so the grid hears of them once, and not at all if nothing
    // changed.
    BeginUpdate();
    if (!ds) {
        Clear();
    } else if (ds->FieldCount() > 0) {
        // Columns of fields that are still there keep their place and properties (a closed dataset
        // keeps its columns until it shows which fields it has).
        // The bookkeeping columns of the database are no one's reading.
        const bool skipSystem = m_grid->FieldCaptions();
        // Runs backwards because Delete shifts the columns after the removed one.
        for (int i = Count() - 1; i >= 0; --i) {
            const TField* f = ds->FindField(Items(i)->FieldName());
            if (!f || !f->Visible() || (skipSystem && IsSystemField(f->FieldName())))
                Delete(i);
        }
        for (int i = 0; i < ds->FieldCount(); ++i) {
            const TField* f = ds->Fields(i);
            // The name check ignores case and keeps surviving columns from being added twice. New
            // ones go to the end in field order.
            if (f->Visible() && !(skipSystem && IsSystemField(f->FieldName())) && !FindColumnByFieldName(f->FieldName())) {
                TkmColumn* c = insertItem(Count());
                c->m_fieldName = f->FieldName();
                // insertItem and the direct write to m_fieldName notify nobody, so the change is
                // recorded by hand for EndUpdate.
                m_changed = true;
            }
        }
    }
    EndUpdate();
    m_rebuilding = false;
}

void TkmDBGridColumns::BeginUpdate()
{
    ++m_updateCount;
}

void TkmDBGridColumns::EndUpdate()
{
    // Only the call that brings the count to 0 notifies; a surplus call is ignored. The flag is
    // cleared before the callback, so changes the callback makes in its own update block are
    // counted afresh.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_changed) {
        m_changed = false;
        if (m_onChanged)
            m_onChanged();
    }
}

void TkmDBGridColumns::Changed()
{
    if (m_updateCount > 0) {
        m_changed = true;
        return;
    }
    if (m_onChanged)
        m_onChanged();
}
