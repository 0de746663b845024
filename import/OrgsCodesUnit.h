// The organisation codes book: the codes under which partners know our organisations (table
// ORGS_CODES), its element, list window and edit form. A code may be a pattern with "%".
#ifndef IMPORT_ORGSCODESUNIT_H
#define IMPORT_ORGSCODESUNIT_H

#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

class QCheckBox;
class QLineEdit;
class TkmComboEdit;

class tr7RefElementOrgCodes : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementOrgCodes(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("orgs_codes"); }
    QString SQLText() override;
    QStringList GetOrderFieldArr() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
};

class TEditOrgCodesForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditOrgCodesForm(QWidget* Owner = nullptr);

    // Our organisation and the partner (0 when not chosen).
    qint64 OrgInternal() const;
    void SetOrgInternal(qint64 ID);
    qint64 OrgExternal() const;
    void SetOrgExternal(qint64 ID);

    TkmComboEdit* EditOrgInternal = nullptr;
    TkmComboEdit* EditOrgExternal = nullptr;
    QLineEdit* EditCode = nullptr;
    QCheckBox* CheckIsDefault = nullptr;
    QLineEdit* EditID = nullptr;

public slots:
    // Refuses without either organisation or with a blank code.
    void accept() override;
};

class Tr7RefOrgCodesForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit Tr7RefOrgCodesForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

    TkmComboEdit* EditOrgInternal = nullptr;
    TkmComboEdit* EditOrgExternal = nullptr;

protected:
    TkmRefElementClass GetElementClass() override;
    void SetFilterMacros() override;
    void TableAfterOpen(TDataSet* DataSet) override;
    void BeforeInsertDialog() override;
};

// A code made from an imported document ("Создать шаблон"): the edit form opens with the partner,
// our organisation and the code filled; true when the user accepted it and the row was added.
bool CreateOrgCodeTemplate(qint64 ID_ORG_EXTERNAL, qint64 ID_ORG_INTERNAL, const QString& Code);

// The id chosen in an organisation picker; 0 when none.
qint64 OrgCodesPickerID(TkmComboEdit* Edit);

#endif // IMPORT_ORGSCODESUNIT_H
