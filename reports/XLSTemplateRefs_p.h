// Where the rows of a filled sheet go, and cell references moved with them (XLSTemplate.h).
#ifndef REPORTS_XLSTEMPLATEREFS_P_H
#define REPORTS_XLSTEMPLATEREFS_P_H

#include <QRegularExpression>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Template rows First..Last repeated Copies times.
struct TXBand
{
    int First = 0, Last = 0, Copies = 1;
    int Height() const { return Last - First + 1; }
};

// Rows of the template to rows of the output.
class TXRowMap
{
public:
    std::vector<TXBand> Bands;

    const TXBand* BandOf(int Row) const;
    // The rows the bands above Row add.
    int Before(int Row) const;
    // RangeEnd: the end of an area, which takes in every copy of a band; Relative with Current:
    // a reference from copy Copy of that band to its own rows follows the copy.
    int Map(int Row, bool RangeEnd = false, bool Relative = false, const TXBand* Current = nullptr,
            int Copy = 0) const;
};

// A cell reference "$A$1".
struct TXRef
{
    qsizetype End = 0; // where it ends in the text
    QString Col;       // with its "$"
    bool RowAbs = false;
    int Row = 0;
};
std::optional<TXRef> ParseXlsRef(const QString& Text, qsizetype Pos);
QString XlsRefText(const TXRef& Ref, int Row);
// Text with each match of Re's capture Group replaced by what Replace makes of the match.
QString ReplaceXlsMatches(const QString& Text, const QRegularExpression& Re, int Group,
                          const std::function<QString(const QRegularExpressionMatch&)>& Replace);
// "A", "B", ... "AA" of a 0-based column.
QString XlsColumnName(int Col);

// The formula with the references into the sheet named SheetName moved: those that name it, and
// with Own (the formula stands on that sheet) those that name no sheet. Current and Copy: the
// formula stands in that copy of a repeated band.
QString ShiftXlsFormula(const QString& Formula, const TXRowMap& Map, const QString& SheetName, bool Own,
                        const TXBand* Current = nullptr, int Copy = 0);
// "A1:B3 C5" areas moved; in a copy of a band, areas inside it follow the copy.
QString ShiftXlsAreas(const QString& Areas, const TXRowMap& Map, const TXBand* Current = nullptr, int Copy = 0);
// The ref and sqref attributes of a sheet's XML moved, but for merged areas.
QString ShiftXlsAreaAttributes(const QString& Text, const TXRowMap& Map);
// The sheet's XML after its rows: merged areas inside a band repeated with it, the others moved.
QString ShiftXlsTail(const QString& Text, const TXRowMap& Map);

#endif // REPORTS_XLSTEMPLATEREFS_P_H
