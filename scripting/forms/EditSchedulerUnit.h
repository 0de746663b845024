// The editor of the scheduled commands: the schedule's rows in a grid, saved on demand.
#ifndef SCRIPTING_FORMS_EDITSCHEDULERUNIT_H
#define SCRIPTING_FORMS_EDITSCHEDULERUNIT_H

#include "gui/Forms.h"

class QAction;
class TClientDataSet;
class TToolBar;
class TkmDBGrid;
class TkmFormSaver;

class TEditSchedulerForm : public TForm
{
    Q_OBJECT
public:
    explicit TEditSchedulerForm(QWidget* Owner = nullptr);

    TToolBar* ToolBar1 = nullptr;
    QAction* BtnSave = nullptr;
    TkmDBGrid* GridPeriodFunc = nullptr;
    TClientDataSet* CDSPeriodFunc = nullptr;
    TkmFormSaver* FormSaver = nullptr;

    // Saves the rows as the schedule; false (with a notice) when that fails.
    bool BtnSaveClick();
    void FormCloseQuery(bool& CanClose);
};

#endif // SCRIPTING_FORMS_EDITSCHEDULERUNIT_H
