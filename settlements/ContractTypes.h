// Contract types ("типовой договор") and their groups: the two books' elements, editors and list
// windows. A type supplies a new contract's defaults and its typical service lines.
#ifndef SETTLEMENTS_CONTRACTTYPES_H
#define SETTLEMENTS_CONTRACTTYPES_H

#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

// Pointers are all the header needs of these classes, so the Qt widget headers stay out of it;
// code that touches the form members includes them itself.
class QCheckBox;
class QLineEdit;
class QTimeEdit;
class TkmComboEdit;

// A one-level book: unlike the types book below, it names no detail table and overrides none of
// the Detail methods.
class Tr7RefElementOutOrgsContractTypeGroups : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets Qt's meta-object system construct the element; without it
    // QMetaObject::newInstance() cannot find this constructor.
    Q_INVOKABLE explicit Tr7RefElementOutOrgsContractTypeGroups(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("OUT_ORGS_CONTRACT_TYPES_GR"); }
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    // Form arrives as a plain QDialog, so the implementation has to find the editor's own edits
    // itself, which ties it to the class GetEditFormClass() returns.
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;

protected:
    void InitElement() override;
};

// A two-level book: TableName() gives the types and TableNameDetail() their lines. Each level has
// its own query, editor class and pair of value methods, so a change to the lines belongs in the
// Detail set.
class Tr7RefElementOutOrgsContractTypes : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tr7RefElementOutOrgsContractTypes(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("OUT_ORGS_CONTRACT_TYPES"); }
    QString TableNameDetail() override { return QStringLiteral("out_orgs_ctypes_spec_sj"); }
    QString SQLText() override;
    QString SQLTextDetail() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefEditFormClass GetEditFormClassDetail() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
    void OnGetValuesDetail(QDialog* Form, bool IsInserting) override;
    void OnSetValuesDetail(QDialog* Form, bool IsInserting) override;

protected:
    void InitElement() override;
};

class TEditOutOrgsContractTypeGroupsForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditOutOrgsContractTypeGroupsForm(QWidget* Owner = nullptr);
    QLineEdit* EditName = nullptr;
    QCheckBox* EditEnabled = nullptr;
    QLineEdit* EditID = nullptr;
};

class TEditOutOrgsContractTypesForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditOutOrgsContractTypesForm(QWidget* Owner = nullptr);
    QLineEdit* EditName = nullptr;
    QCheckBox* EditEnabled = nullptr;
    QCheckBox* EditIsCommon = nullptr;
    TkmComboEdit* EditGroup = nullptr;
    QLineEdit* EditSummary = nullptr;
    QLineEdit* EditDaysEnd = nullptr;
    QLineEdit* EditVisitorsCount = nullptr;
    QLineEdit* EditMaxSleepDays = nullptr;
    QLineEdit* EditMinSleepDays = nullptr;
    // A QTimeEdit holds some time at every moment and cannot be blank, so the check box beside
    // each one is what can tell "no time" from 00:00.
    QCheckBox* CheckStartTime = nullptr;
    QTimeEdit* EditStartTime = nullptr;
    QCheckBox* CheckEndTime = nullptr;
    QTimeEdit* EditEndTime = nullptr;
    QLineEdit* EditID = nullptr;
};

class tR7RefOutOrgsContractTypeGroupsForm : public Tr7RefForm
{
    Q_OBJECT
public:
    // Only passes Owner on; whatever the window sets up for itself has to come later, through
    // FormCreate() or the overrides below.
    explicit tR7RefOutOrgsContractTypeGroupsForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

protected:
    TkmRefElementClass GetElementClass() override;
};

// The types with their typical service lines under a splitter; add, change and delete act on those
// lines while their grid has the focus.
class tR7RefOutOrgsContractTypesForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tR7RefOutOrgsContractTypesForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    ~tR7RefOutOrgsContractTypesForm() override;
    void FormCreate();

protected:
    TkmRefElementClass GetElementClass() override;
    void TableAfterOpen(TDataSet* DataSet) override;
    void TableDetailAfterOpen(TDataSet* DataSet) override;
};

#endif // SETTLEMENTS_CONTRACTTYPES_H
