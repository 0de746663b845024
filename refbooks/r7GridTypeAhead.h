// Type-ahead in a grid: typed characters gather in a search buffer and move the grid's dataset to
// the first row whose current column starts with the buffer (case-insensitive).
#ifndef REFBOOKS_R7GRIDTYPEAHEAD_H
#define REFBOOKS_R7GRIDTYPEAHEAD_H

#include <QString>

#include <functional>

class QEvent;
class QKeyEvent;
class QObject;
class QWidget;
class TkmDBGrid;

// Hands the grid's events to Handler (true: the event is taken) through a filter owned by Owner.
void InstallGridKeyHandler(QWidget* Grid, QObject* Owner, std::function<bool(QEvent*)> Handler);

// A key pressed in the grid. On a column that is not calculated, with rows, and (text columns)
// while Buffer is shorter than the field: a blank, '"', '+', ',', '-', '=', '`', a letter or a
// digit is added to Buffer and taken (true), the rows being located when the current value does
// not start with Buffer; a failed search is shown as the warning "Ошибка поиска". Any other typed
// character empties Buffer. Enter and keys with Ctrl or Alt are left alone.
bool GridTypeAheadKeyPress(TkmDBGrid* Grid, QKeyEvent* Event, QString& Buffer);
// A released key that types no character (IsCharKey) empties Buffer; true when it did.
bool GridTypeAheadKeyRelease(QKeyEvent* Event, QString& Buffer);

#endif // REFBOOKS_R7GRIDTYPEAHEAD_H
