// How the data grid paints: the named display rules windows apply to cells, the event that lets a
// window colour a cell, the title lines that span neighbouring columns, and colour helpers.
#ifndef GRID_KMDBGRIDDRAW_H
#define GRID_KMDBGRIDDRAW_H

#include "grid/kmDBGridColumns.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QObject;
class TField;
class TkmDBGrid;

enum TGridDrawingStyle { gdsClassic = 0, gdsThemed = 1, gdsGradient = 2 };

// Bold of a display rule: left alone, switched off, switched on.
enum TBoldValue { bvUnassigned = 0, bvNoBold = 1, bvBold = 2 };

// Asked for every data cell that is not frozen, with the painted row as the dataset's record:
// the handler may change the font and the background. Highlight: the cell is highlighted or
// belongs to the current row coloured by FullRowSelectionColor.
using TGetCellParamsEvent =
    std::function<void(QObject* Sender, TField* Field, TGridFont& AFont, TColor& Background, bool Highlight)>;

// Named colour and bold rules. A rule matches a request for its exact name, or, when its name
// holds "%", a name that the template matches; the first matching rule decides alone.
class TShowColumnProperties
{
public:
    int Count() const { return int(m_names.size()); }
    // Growing appends empty rules (no name, no colours, bold unassigned, every field).
    void SetCount(int Count);

    // The rule named Name (appended when missing) takes the colours and bold; Fields ("A;B" or
    // "A,B") replaces its field list.
    void SetValue(const QString& Name, const QString& Fields, TColor Color, TColor ColorBG, TBoldValue BoldValue);
    // Empties the name of the first rule named Name; the rule itself stays.
    void DeleteValue(const QString& Name);
    // Applies the first rule matching Name to a cell of Field: font colour unless the rule's is
    // none or black, background unless none, black or white, bold as the rule says. Nothing when
    // Field is nullptr or the rule's field list lacks the field.
    void GetValue(const QString& Name, const TField* Field, TGridFont& AFont, TColor& ColorBG) const;

    const QString& Names(int Index) const { return m_names[size_t(Index)]; }
    TColor Colors(int Index) const { return m_colors[size_t(Index)]; }
    TColor ColorBGs(int Index) const { return m_colorBGs[size_t(Index)]; }
    const QStringList& FieldLists(int Index) const { return m_fieldLists[size_t(Index)]; }

private:
    std::vector<QString> m_names;
    std::vector<TColor> m_colors;
    std::vector<TBoldValue> m_bolds;
    std::vector<TColor> m_colorBGs;
    std::vector<QStringList> m_fieldLists;
};

// One line of a column's title: its text, the columns it spans (collection indexes), the span's
// width and the line's height.
struct TTitleLine
{
    QString Text;
    int First = 0;
    int Last = 0;
    int Width = 0;
    int Height = 0;
};

// The title lines of the grid's column Column (a caption split at "|"); empty for a column that
// is hidden or while titles are off. Upper lines of visible neighbours with the same text span;
// a lower line never spans wider than the line above it.
std::vector<TTitleLine> CalcTitleLines(const TkmDBGrid& Grid, int Column);

// The colour with its lightness (0..240) moved by Delta.
TColor ColorAdjustLuma(TColor Color, int Delta);
// The stripe shade: the colour darkened by Lumi, or lightened by twice Lumi when darkening made
// it brighter.
TColor StripeColor(TColor Color, int Lumi);

#endif // GRID_KMDBGRIDDRAW_H
