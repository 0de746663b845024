// The organisations list ("Организации"): filters by head organisation, group and INN above the
// list, the organisation's bank accounts in the lower grid (their own add, change, delete and
// "default account" commands while that grid has the focus), organisation scripts, the
// questionnaire, and the automation menu of per-organisation parameters.
#ifndef REFBOOKS_R7REFORGSUNIT_H
#define REFBOOKS_R7REFORGSUNIT_H

#include "datamodule/DBMainUnitOrgs.h"
#include "refbooks/r7RefUnit.h"

#include <functional>

class QMenu;
class QToolButton;
class TkmComboEdit;

class tR7RefOrgsForm : public Tr7RefForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tR7RefOrgsForm(QObject* Owner = nullptr);
    ~tR7RefOrgsForm() override;

    // The base's creation, then the organisations' own controls and rights.
    void FormCreate();

    // Six lines: search text, head organisation's id, group's id, head organisation's typed
    // text, group's typed text, INN.
    QString GetFilterString() override;
    void SetFilterString(const QString& Value) override;
    void CheckSetIDEventDetail() override {}

    void ActionSetDefaultACCExecute();
    void BtnScriptsClick();
    void BtnAnketaClick(bool Edit);
    void PrintPackClick();

    // The accounts grid (the base's detail grid).
    TkmDBGrid* Grid_ACC = nullptr;
    TkmComboEdit* EditParentOrg = nullptr;
    TkmComboEdit* EditOrgGroups = nullptr;
    QLineEdit* EditINN = nullptr;
    QToolButton* BtnAuto = nullptr;
    QMenu* pmAuto = nullptr;
    QToolButton* BtnScripts = nullptr;
    QMenu* PMScripts = nullptr;
    QToolButton* BtnAnketa = nullptr;
    QAction* NEditAnketa = nullptr;
    QMenu* PopupACC = nullptr;
    QAction* ActionSetDefaultACC = nullptr;

protected:
    TkmRefElementClass GetElementClass() override;
    void SetFilterMacros() override;
    void TableAfterOpen(TDataSet* DataSet) override;
    void TableDetailAfterOpen(TDataSet* DataSet) override;

private:
    void CreateOrgControls();
    void BuildScriptsMenu();
    // Add, change and delete act on the accounts while their grid has the focus.
    void AccountAction(QAction* Action);
    bool AccountsFocused() const;
    void RunScriptItem(QAction* Item);
    qint64 CurrentOrgID() const;

    QAction* FDefaultScript = nullptr;
};

// The per-organisation parameter dialogs of other subsystems, by their routine's name
// ("EditOrgExportInvoicesParams", "EditOrgImportInvoicesParams", "EditOrgExportRefusalParams"):
// the subsystem registers each at start-up; the list's automation item stays disabled until then.
// The editor gets the list window as parent and the organisation's id; it may raise.
using TOrgParamsEditor = std::function<void(QWidget* Parent, qint64 OrgID)>;
void RegisterOrgParamsEditor(const QString& Name, TOrgParamsEditor Editor);
bool OrgParamsEditorRegistered(const QString& Name);

// The organisation chooser of the data module's SelectOrg: this list as a modal chooser with the
// request's default filter, caption, search text and INN, positioned on the current id.
class TOrgChooser : public IDMOrgChooser
{
public:
    bool ChooseOrg(const TOrgChooserRequest& Request, qint64& ResultOrg) override;
};

#endif // REFBOOKS_R7REFORGSUNIT_H
