// The types of services: element, edit form and list window.
#ifndef CLIENTS_SERVICEJOBTYPESUNIT_H
#define CLIENTS_SERVICEJOBTYPESUNIT_H

#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

// Declares the three cooperating parts of the service types book. The element holds the table, the
// select and the exchange of values, and it hands out the classes of the edit form and the list
// window. The list window points back to the element through GetElementClass, so either one leads
// to the other.
class QCheckBox;
class QLineEdit;

class tr7RefElementServiceJobTypes : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets Qt create the object from its meta-object, which is what the class getters
    // pass around.
    Q_INVOKABLE explicit tr7RefElementServiceJobTypes(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("SERVICE_JOB_TYPES"); }
    // Built from TableName(), so the table's name is written in one place.
    QString SQLText() override { return QStringLiteral("select * from ") + TableName(); }
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
protected:
    void InitElement() override;
};

class TEditServiceJobTypesForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditServiceJobTypesForm(QWidget* Owner = nullptr);
    // Public because the element reads and writes these widgets directly. They are created in the
    // constructor.
    QLineEdit* EditName = nullptr;
    QCheckBox* CheckIsEnabled = nullptr;
    QLineEdit* EditID = nullptr;
};

class tr7RefServiceJobTypesForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tr7RefServiceJobTypesForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    // A separate step after construction that sets the caption and the actions.
    void FormCreate();
protected:
    TkmRefElementClass GetElementClass() override;
};

#endif // CLIENTS_SERVICEJOBTYPESUNIT_H
