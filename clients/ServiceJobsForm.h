// The list window of the services with their weekly templates below; while the templates' grid has
// the focus the tool bar's add, change and delete work on the templates. "REF:SERVICEJOBS:EDIT"
// gates adding, changing and deleting both.
#ifndef CLIENTS_SERVICEJOBSFORM_H
#define CLIENTS_SERVICEJOBSFORM_H

#include "refbooks/r7RefUnit.h"

class QRadioButton;
class TkmComboEdit;

class tR7RefServiceJobsForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tR7RefServiceJobsForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    ~tR7RefServiceJobsForm() override;
    void FormCreate();

    QString GetFilterString() override;
    void SetFilterString(const QString& Value) override;

    void ActionAddClick();
    void ActionUpdateClick();
    void ActionDeleteClick();
    void ActionSelectDetailExecute();

    TkmComboEdit* EditServiceJobTypes = nullptr;
    QRadioButton* RBAll = nullptr;
    QRadioButton* RBIsPersonalNot = nullptr;
    QRadioButton* RBIsPersonal = nullptr;
    QAction* ActionSelectDetail = nullptr;

protected:
    TkmRefElementClass GetElementClass() override;
    void SetFilterMacros() override;
    void TableAfterOpen(TDataSet* DataSet) override;
    void TableDetailAfterOpen(TDataSet* DataSet) override;
    void DetailRowsChanged(QAction* Action) override;

private:
    QString CurrentID() const;
};

#endif // CLIENTS_SERVICEJOBSFORM_H
