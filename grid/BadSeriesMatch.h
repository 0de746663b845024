// Match types of rejected series (1..8, as FIND_IN_BAD_SERIES gives them): the colours a
// workstation paints each type in, their captions, and the group of menu items ("BadSeriaItem<n>")
// by which lists filter rows by type. Main thread only.
#ifndef GRID_BADSERIESMATCH_H
#define GRID_BADSERIESMATCH_H

#include "gui/kmGraphicsDraw.h"

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class TDM;
struct TGridFont;

struct TBadSeriesCellStyle
{
    bool FontColorSet = false;
    bool BackgroundSet = false;
    // The series cell is bold; set together with FontColorSet.
    bool Bold = false;
    TColor FontColor = 0;
    TColor Background = 0;
};

// The colours of [colors] ColorBadSeriaFactor<n>(BG) for a type: 1..6 (and 100..600) their own,
// 7 and 8 (700, 800) those of 7; any other type, or a colour of 0 or clNone, sets nothing.
TBadSeriesCellStyle GetBadSeriesCellStyle(int BadSeriesType);
// Paints a cell of a row of that type: font colour, background and bold on the series column.
void ApplyBadSeriesCellStyle(int BadSeriesType, bool SeriesColumn, TGridFont& Font, TColor& Background);

// "select count(*) from GET_TYPENAME_BS" on Dm.
int GetBadSeriesTypeCount(TDM& Dm);
// The caption of a type, empty outside 1..8.
QString GetBadSeriesTypeName(TDM& Dm, int BadSeriesType);

// Adds a checkable item per type, captioned GetBadSeriesTypeName, named "BadSeriaItem<n>", at
// position Index + n, each calling Handler.
void AddBadSeriesTypeMenuItems(TDM& Dm, QMenu* Menu, int Index, const std::function<void(QAction* Sender)>& Handler);
// Type 0: whether any type item is checked; else whether that one is (false without it).
bool IsBadSeriesTypeMenuChecked(QMenu* Menu, int BadSeriesType);
// Type 0: every type item; else that one, raising "Не найден пункт меню для типа забраковок: <n>"
// when the menu has none.
void SetBadSeriesTypeMenuChecked(QMenu* Menu, int BadSeriesType, bool Value);

// The rejected-series search window ("TSearchInBadSeriesForm", a higher library's) reached by its
// class name. With ShowForm it is made when missing and shown; a given ProxyOwner becomes the
// window it keeps in step with the found row, none leaves an existing window's as it was. An
// existing window takes IDGoods, Seria and IDProducer (those not empty or 0; without Overwrite
// only into boxes the user already filled) and searches. False when there is no window.
bool ShowSearchInBadSeriesWindow(bool ShowForm, bool Overwrite, const QString& Seria, qint64 IDGoods,
                                 qint64 IDProducer, QWidget* ProxyOwner = nullptr);

#endif // GRID_BADSERIESMATCH_H
