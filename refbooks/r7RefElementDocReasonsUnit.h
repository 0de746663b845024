// The book of document reasons (DOC_REASONS): the element, whose values go to and come from the
// edit form TEditDocReasonsForm; its list window is TR7DocReasonsRefForm. Reasons are chosen in invoices, payments and retail checks; other
// settings refer to them by CODE.
#ifndef REFBOOKS_R7REFELEMENTDOCREASONSUNIT_H
#define REFBOOKS_R7REFELEMENTDOCREASONSUNIT_H

#include "refbooks/kmRefElementUnit.h"

class tr7RefElementDocReasons : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementDocReasons(QObject* Owner) : TkmRefElement(Owner) {}

    QString TableName() override { return QStringLiteral("DOC_REASONS"); }
    QString SQLText() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    // Record to form and form to record; Form is a TEditDocReasonsForm.
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;

protected:
    void InitElement() override;
};

#endif // REFBOOKS_R7REFELEMENTDOCREASONSUNIT_H
