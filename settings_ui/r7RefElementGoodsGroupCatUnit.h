// The categories of goods groups: the rows of GOODS_GROUPS_CAT.
#ifndef SETTINGS_UI_R7REFELEMENTGOODSGROUPCATUNIT_H
#define SETTINGS_UI_R7REFELEMENTGOODSGROUPCATUNIT_H

#include "refbooks/kmRefElementUnit.h"

class Tr7RefElementGoodsGroupCat : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tr7RefElementGoodsGroupCat(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("GOODS_GROUPS_CAT"); }
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    // The name (its edit limited to the column's length) and the id.
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    // An empty code writes no id: the database gives the next one.
    void OnSetValues(QDialog* Form, bool IsInserting) override;
};

#endif // SETTINGS_UI_R7REFELEMENTGOODSGROUPCATUNIT_H
