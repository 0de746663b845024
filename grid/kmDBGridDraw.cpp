/*
 * Holds named colour rules for cells, lays out multi-level column titles and shades row stripes.
 * The rules lie in parallel vectors that share one index and are resized together by SetCount;
 * SetValue fills them, and GetValue applies the first rule whose name fits. CalcTitleLines works
 * for one column at a time, joining equal upper lines of neighbouring captions into shared spans.
 */
#include "grid/kmDBGridDraw.h"

#include "core/kmStringUtilsLists.h"
#include "grid/kmDBGrid.h"
#include "gui/kmGraphics.h"
#include "platform/dataset/Field.h"

#include <QRegularExpression>
#include <algorithm>

// ---- TShowColumnProperties ------------------------------------------------------------------

void TShowColumnProperties::SetCount(int Count)
{
    // A negative count becomes 0. Entries that remain keep their values; new ones start with an
    // empty name, no colours and unassigned boldness.
    Count = std::max(0, Count);
    m_names.resize(size_t(Count));
    m_colors.resize(size_t(Count), clNone);
    m_bolds.resize(size_t(Count), bvUnassigned);
    m_colorBGs.resize(size_t(Count), clNone);
    m_fieldLists.resize(size_t(Count));
}

void TShowColumnProperties::SetValue(const QString& Name, const QString& Fields, TColor Color, TColor ColorBG,
                                     TBoldValue BoldValue)
{
    // Names are compared exactly, with regard to case. A known rule is overwritten in place and
    // keeps its rank, which matters because GetValue stops at the first match; a new one goes to
    // the end.
    int index = -1;
    for (int i = 0; i < Count(); ++i)
        if (m_names[size_t(i)] == Name) {
            index = i;
            break;
        }
    if (index < 0) {
        index = Count();
        SetCount(index + 1);
    }
    const size_t i = size_t(index);
    m_colors[i] = Color;
    m_bolds[i] = BoldValue;
    m_colorBGs[i] = ColorBG;
    m_names[i] = Name;
    QStringList fields;
    // "Price; qty" becomes PRICE and QTY, in upper case because GetValue looks up the field name
    // that way. An empty Fields leaves the list empty, and the rule then holds for every field.
    if (!Fields.isEmpty())
        for (const QString& part : Fields.split(QRegularExpression(QStringLiteral("[;,]"))))
            fields << part.toUpper().trimmed();
    m_fieldLists[i] = fields;
}

void TShowColumnProperties::DeleteValue(const QString& Name)
{
    for (auto& name : m_names)
        if (name == Name) {
            // Only the name is cleared. The slot stays, so the vectors remain aligned and the
            // other rules keep their indexes.
            name.clear();
            return;
        }
}

void TShowColumnProperties::GetValue(const QString& Name, const TField* Field, TGridFont& AFont,
                                     TColor& ColorBG) const
{
    if (!Field)
        return;
    for (size_t i = 0; i < m_names.size(); ++i) {
        const QString& name = m_names[i];
        // A rule name containing % is also tried as a template; other names must be equal.
        const bool match = name == Name || (name.contains(u'%') && StrInTemplate(name, Name));
        if (!match)
            continue;
        const QStringList& fields = m_fieldLists[i];
        // The first rule with a fitting name settles the matter: if its list lacks this field,
        // later rules are not tried.
        if (!fields.isEmpty() && !fields.contains(Field->FieldName().toUpper()))
            return;
        // Parts the rule does not set leave the caller's font and background as they came in.
        if (!IsColorNone(m_colors[i], true))
            AFont.Color = m_colors[i];
        if (!IsColorNone(m_colorBGs[i], true, true))
            ColorBG = m_colorBGs[i];
        if (m_bolds[i] == bvBold)
            AFont.Bold = true;
        else if (m_bolds[i] == bvNoBold)
            AFont.Bold = false;
        return;
    }
}

// ---- Title lines ------------------------------------------------------------------------------

std::vector<TTitleLine> CalcTitleLines(const TkmDBGrid& Grid, int Column)
{
    std::vector<TTitleLine> lines;
    const TkmDBGridColumns& columns = Grid.Columns();
    if (!Grid.Options().testFlag(dgTitles) || Column < 0 || Column >= columns.Count())
        return lines;
    const TkmColumn* column = columns[Column];
    if (!column->Visible())
        return lines;
    // Take neighbours "Sum|Net" and "Sum|Tax", each 50 wide, with 1-pixel lines. For either column
    // the upper line "Sum" spans both and is 101 wide, while its own last line stays 50 wide.
    const QStringList parts = column->Title().Caption().split(u'|');
    const int n = int(parts.size());
    const int lineStep = Grid.LinesV() ? Grid.GridLineWidth() : 0;
    // The minimum is a percentage of the standard row height: 20 pixels at 150 give 30.
    const int minHeight = Grid.GetSTDdefaultRowHeight() * Grid.TitleMinHeight() / 100;
    const QFont upperFont = Grid.TitleFont().ToQFont();
    const QFont lastFont = column->Title().Font().ToQFont();
    int lo = 0;
    int hi = columns.Count() - 1;
    for (int l = 0; l < n; ++l) {
        TTitleLine line;
        line.Text = parts[l];
        line.First = line.Last = Column;
        line.Width = column->Width();
        if (l < n - 1) {
            // A neighbour joins while it is visible and has this line as one of its upper lines
            // with the same text.
            auto joins = [&](int k) {
                const TkmColumn* nb = columns[k];
                if (!nb->Visible())
                    return false;
                const QStringList nbParts = nb->Title().Caption().split(u'|');
                return nbParts.size() > l + 1 && nbParts[l] == line.Text;
            };
            // The walk stops at the first column that does not join, so a hidden column also ends
            // the span.
            for (int k = Column - 1; k >= lo && joins(k); --k) {
                line.First = k;
                line.Width += columns[k]->Width() + lineStep;
            }
            for (int k = Column + 1; k <= hi && joins(k); ++k) {
                line.Last = k;
                line.Width += columns[k]->Width() + lineStep;
            }
        }
        QRect measured;
        CalcTextRect(l < n - 1 ? upperFont : lastFont, line.Text, std::max(1, line.Width - 2), measured);
        line.Height = std::max(measured.height() + 2, minHeight);
        // The next line may only spread within the span of this one. With "A|X|1" beside "B|X|2"
        // the two X lines stay apart, because A and B did not join.
        lo = line.First;
        hi = line.Last;
        lines.push_back(line);
    }
    return lines;
}

// ---- Colours ----------------------------------------------------------------------------------

TColor ColorAdjustLuma(TColor Color, int Delta)
{
    int h, l, s;
    ColorRGBToHLS(Color, h, l, s);
    // Lightness is held within 0 to 240, so 230 raised by 20 stops at 240.
    return ColorHLSToRGB(h, std::clamp(l + Delta, 0, 240), s);
}

TColor StripeColor(TColor Color, int Lumi)
{
    // Lightness 200 with Lumi 10 gives 190. Should the result still measure brighter than the
    // original, the original is raised by twice Lumi instead, here to 220.
    const TColor shade = ColorAdjustLuma(Color, -Lumi);
    if (ColorBrightness(shade) > ColorBrightness(Color))
        return ColorAdjustLuma(Color, 2 * Lumi);
    return shade;
}
