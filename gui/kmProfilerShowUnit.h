// The profiler's result window: the points (upper list) and the group totals (lower list) with
// their times, counts and shares, and the totals below. A click on a column header sorts that list
// by the column. Closing frees the window; it goes with its profiler.
#ifndef GUI_KMPROFILERSHOWUNIT_H
#define GUI_KMPROFILERSHOWUNIT_H

#include "gui/Forms.h"
#include "services/kmProfilerUNit.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QTreeWidget;
class TkmFormSaver;

class TShowPointsForm : public TForm
{
    Q_OBJECT
public:
    // Frees itself when closed; Profiler's destruction takes it too.
    explicit TShowPointsForm(TkmProfiler* Profiler);

    QTreeWidget* ListView = nullptr;
    QTreeWidget* ListViewGroups = nullptr;
    QLabel* LabItog = nullptr;
    QPushButton* ButtonClose = nullptr;
    QPushButton* ButtonInit = nullptr;
    TkmFormSaver* kmFormSaver1 = nullptr;

    // Fills both lists and the label from the profiler's calculated results.
    void Fill();
    // Shows the window modally; returns when it is closed.
    void ShowModalForm();

    void ButtonCloseClick();
    // The profiler's Init, and both lists emptied.
    void ButtonInitClick();
    // Makes Column the list's sort column and sorts it.
    void ListViewColumnClick(QTreeWidget* List, int Column);

private:
    QPointer<TkmProfiler> m_profiler;
};

// A point's or group's time as "hh:nn:ss.zzz".
QString ProfilerTimeText(qint64 Nanoseconds);

// The window layer's IProfilerWindow.
class TProfilerWindow : public IProfilerWindow
{
public:
    QPointer<QObject> ShowResults(TkmProfiler* Profiler, bool Modal) override;
};

#endif // GUI_KMPROFILERSHOWUNIT_H
