// The performers: ORGS rows marked IS_PERFORMER; element, edit form and list window.
#ifndef CLIENTS_PERFORMERSUNIT_H
#define CLIENTS_PERFORMERSUNIT_H

#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class TkmComboEdit;

// One performer as a reference book element. It shares its table with other organisations, so both
// its query and its saving deal with the IS_PERFORMER mark.
class tr7RefElementPerformers : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets Qt create the element through its meta-object, which is all that
    // GetElementClass of the list window hands out.
    Q_INVOKABLE explicit tr7RefElementPerformers(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("ORGS"); }
    QString SQLText() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
protected:
    void InitElement() override;
};

// The controls are public because the element, not the form, moves values in and out of them. The
// form itself holds no row data.
class TEditPerformersForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditPerformersForm(QWidget* Owner = nullptr);
    QLineEdit* EditName = nullptr;
    TkmComboEdit* EditRank = nullptr;
    QCheckBox* CheckIsEnabled = nullptr;
    QDateEdit* EditDateDisabled = nullptr;
    QCheckBox* CheckIsCurator = nullptr;
    QLineEdit* EditID = nullptr;
};

// The list window; it adds only a caption, the edit right and the choice of element class to
// Tr7RefForm.
class tr7RefPerformersForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tr7RefPerformersForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();
protected:
    TkmRefElementClass GetElementClass() override;
};

#endif // CLIENTS_PERFORMERSUNIT_H
