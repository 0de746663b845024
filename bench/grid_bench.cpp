// The data grid over 1,000,000 rows against a plain QTableView over a trivial model of the same
// size, in the same run and window size: the first screen (view made, data set, shown, painted),
// a jump to the last row, and the repaint of one screen.
// Usage: grid_bench [rows] [rounds]   (offscreen by default; run under xvfb-run for X11)
#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Must match the number of fields added to the data set in main, so that both views have equally
// many columns.
constexpr int kColumns = 5;

// Stores nothing but the row count and makes each cell's text from its index when asked, so the
// plain view's times contain almost no data access.
class TTrivialModel : public QAbstractTableModel
{
public:
    explicit TTrivialModel(int rows) : m_rows(rows) {}
    // A valid parent means a cell, and cells of a flat table have no children, hence 0 here and in
    // columnCount.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // For fonts, colours, alignment and the like an empty value makes the view use its
        // defaults.
        if (role != Qt::DisplayRole)
            return QVariant();
        // Row 3 shows 3.75 in column 2 and 3 * 10 + 4 = 34 in column 4.
        switch (index.column()) {
        case 1: return QStringLiteral("Товар номер %1").arg(index.row());
        case 2: return QString::number(index.row() * 1.25, 'f', 2);
        default: return QString::number(index.row() * 10 + index.column());
        }
    }

private:
    int m_rows;
};

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty, which
// holds as at least one round runs. An even count gives the upper of the two middle values: index
// 2 of four.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// All in milliseconds; repaint is the mean of a series, the other two are single measurements.
struct Result
{
    double first = 0;
    double last = 0;
    double repaint = 0;
};

// One view: made and shown, then jumped to the end, then repainted.
Result measure(const std::function<QTableView*()>& make, const std::function<void(QTableView*)>& jump)
{
    // The clock starts before make is called, so building the view and attaching its data count
    // towards the first screen.
    Result r;
    QElapsedTimer t;
    t.start();
    QTableView* view = make();
    view->resize(1000, 700);
    view->show();
    QApplication::processEvents();
    view->repaint();
    r.first = ms(t);

    t.restart();
    jump(view);
    QApplication::processEvents();
    view->viewport()->repaint();
    r.last = ms(t);
    // Checked after the time is taken. The grid is moved through its data set and not directly, so
    // this shows whether it really followed: with 1,000,000 rows the current row must be 999,999.
    if (view->currentIndex().row() != view->model()->rowCount() - 1 || view->model()->rowCount() < 1)
        std::printf("warning: the view is not on its last row (%d of %d)\n", view->currentIndex().row(),
                    view->model()->rowCount());

    // One repaint is too short to time well, so 40 are averaged. The view is still at its end, so
    // the last screen is what gets painted.
    const int reps = 40;
    t.restart();
    for (int i = 0; i < reps; ++i)
        view->viewport()->repaint();
    r.repaint = ms(t) / reps;
    // The view from make belongs to this function. Events left over from it are handled now,
    // outside the next measurement.
    delete view;
    QApplication::processEvents();
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);   // figures go out as they are measured
    // Set only when the caller gave no platform, and before QApplication, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 1000000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    QElapsedTimer fill;
    fill.start();
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("NAME"), ftString, 60);
    ds.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("DT"), ftDate);
    ds.CreateDataSet();
    // Logging stays off for the whole run; the controls are disabled only for the fill and enabled
    // again after it.
    ds.SetLogChanges(false);
    ds.DisableControls();
    const QDate base(2024, 1, 1);
    // Row 10 gets price 12.5, quantity 10 % 7 - 3 = 0 and 11 January; quantities run from -3 to 3.
    for (int i = 0; i < rows; ++i)
        ds.AppendRecord({i, QStringLiteral("Товар номер %1").arg(i), i * 1.25, i % 7 - 3, base.addDays(i % 365)});
    ds.EnableControls();
    ds.First();
    std::printf("dataset of %d rows filled in %.0f ms\n", rows, ms(fill));

    TTrivialModel trivial(rows);
    std::vector<double> gFirst, gLast, gRepaint, pFirst, pLast, pRepaint;
    for (int round = 0; round < rounds; ++round) {
        // Both views are measured in every round, so a change in the machine's load tends to touch
        // both. The model is shared by all rounds: a view does not own its model, so deleting the
        // view leaves it intact.
        const Result p = measure(
            [&] {
                auto* v = new QTableView;
                v->setModel(&trivial);
                return v;
            },
            [&](QTableView* v) { v->setCurrentIndex(trivial.index(rows - 1, 0)); });
        // The previous round left the data set on its last row; without going back, the jump would
        // have nowhere to move.
        ds.First();
        const Result g = measure(
            [&] {
                auto* grid = new TkmDBGrid;
                grid->setObjectName(QStringLiteral("BenchGrid"));
                grid->SetSaverEnabled(false);
                grid->SetStrippedRows(2);
                grid->SetDataSet(&ds);
                return grid;
            },
            [&](QTableView*) { ds.Last(); });
        pFirst.push_back(p.first);
        pLast.push_back(p.last);
        pRepaint.push_back(p.repaint);
        gFirst.push_back(g.first);
        gLast.push_back(g.last);
        gRepaint.push_back(g.repaint);
    }

    std::printf("median of %d rounds, window 1000x700, %d rows x %d columns\n", rounds, rows, kColumns);
    std::printf("%-22s %12s %12s %8s\n", "", "TkmDBGrid", "QTableView", "ratio");
    // Grid time over plain view time: 3 ms against 2 ms prints 1.50, so above 1 the grid is
    // slower.
    auto line = [](const char* what, double g, double p) {
        std::printf("%-22s %9.2f ms %9.2f ms %8.2f\n", what, g, p, g / p);
    };
    // Each median is taken on its own, so the two times in a line may come from different rounds.
    line("first screen", median(gFirst), median(pFirst));
    line("jump to the last row", median(gLast), median(pLast));
    line("repaint one screen", median(gRepaint), median(pRepaint));
    return 0;
}
