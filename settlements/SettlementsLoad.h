// The background load of a payment window: the query runs on a thread of its own and hands its
// rows over to the window's table as they come. The grid shows the first rows at once and may be
// scrolled while the rest arrive (the wait window counts them); the other controls wait, and the
// window finishes its list on the GUI thread once every row is in.
#ifndef SETTLEMENTS_SETTLEMENTSLOAD_H
#define SETTLEMENTS_SETTLEMENTSLOAD_H

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <utility>

class QObject;
class QWidget;
class TClientDataSet;
class TDBThread;
class TDM;
class TIDArray;
class TkmDBGrid;

using TSettlementsParams = QList<std::pair<QString, QVariant>>;

// Starts the load of SQL into Table on a connection of Dm's own (Grid let go of it until the first rows come, see
// HandSettlementsRowsOver); Done runs on the GUI thread when it ends. IDs: id sets the query reads
// from TEMP_IDS, written on the thread's connection first.
// Nullptr, with the error shown under StartError and the controls back, when it cannot start.
TDBThread* StartSettlementsLoad(TDM& Dm, QWidget* Form, TkmDBGrid* Grid, TClientDataSet* Table, const QString& SQL,
                                const TSettlementsParams& Params, const QString& WaitCaption,
                                const QString& StartError, std::function<void()> Done, const TIDArray* IDs = nullptr);
// Rows of the first screen.
constexpr int kSettlementsFirstRows = 100;
// Thread's rows go to Table as they come: with the first ones Grid shows Table, read-only and
// without its double-click and context menu while the rest come (Form's other controls stay off).
// Done runs once every row is in; a failed load lets go of the grid again, as before its start.
// Sets Thread's OnTerminate.
void HandSettlementsRowsOver(QWidget* Form, TDBThread* Thread, TkmDBGrid* Grid, TClientDataSet* Table,
                             std::function<void()> Done);
// The controls back; whether the load filled Table (else its error is shown under EndError).
bool SettlementsLoadEnded(QWidget* Form, TDBThread* Thread, TClientDataSet* Table, const QString& EndError);
// The grid's columns in this order with their captions and widths (0: the field's own).
struct TSettlementColumn
{
    const char* Field;
    const char* Caption;
    int Width;
};
void SetSettlementColumns(TkmDBGrid* Grid, std::initializer_list<TSettlementColumn> Columns);
// Columns of long texts no wider than MaxWidth, so that the sums stay in sight.
void FitSettlementColumns(TkmDBGrid* Grid, int MaxWidth = 180);
// Processes events until Running answers false or Guard is gone.
void WaitForSettlementsLoad(QObject* Guard, const std::function<bool()>& Running);

#endif // SETTLEMENTS_SETTLEMENTSLOAD_H
