// The ranks of performers: element, edit form and list window.
#ifndef CLIENTS_RANKSUNIT_H
#define CLIENTS_RANKSUNIT_H

#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

// One rank as a reference book element. Its query takes the whole table, disabled ranks included;
// the default filter is added apart from it in InitElement.
class tr7RefElementRanks : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE is needed for creation through the meta-object that GetElementClass returns.
    Q_INVOKABLE explicit tr7RefElementRanks(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("RANKS"); }
    QString SQLText() override { return QStringLiteral("select * from ") + TableName(); }
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
protected:
    void InitElement() override;
};

// A plain set of controls, public so that the element can fill and read them. EditOrder uses 0 for
// an empty position.
class TEditRanksForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditRanksForm(QWidget* Owner = nullptr);
    QLineEdit* EditName = nullptr;
    QSpinBox* EditOrder = nullptr;
    QCheckBox* CheckIsEnabled = nullptr;
    QLineEdit* EditID = nullptr;
};

// The list window of ranks. The performers' window follows the same pattern and shares
// ApplyServiceBookEditRight with it.
class tr7RefRanksForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tr7RefRanksForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();
protected:
    TkmRefElementClass GetElementClass() override;
};

// Add, update, delete and merge follow the edit right; without it they are hidden.
void ApplyServiceBookEditRight(Tr7RefForm* Form, const QString& EditRight);

#endif // CLIENTS_RANKSUNIT_H
