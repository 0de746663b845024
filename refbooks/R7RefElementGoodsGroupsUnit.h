// Goods groups: a group of a category holds goods by explicit links, a group without a category
// (a code group) every goods item whose code begins with its symbolic code. Detail: the group's
// mark-up rows per storage.
#ifndef REFBOOKS_R7REFELEMENTGOODSGROUPSUNIT_H
#define REFBOOKS_R7REFELEMENTGOODSGROUPSUNIT_H

#include "refbooks/kmRefElementUnit.h"

class Tr7RefElementGoodsGroups : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tr7RefElementGoodsGroups(QObject* Owner) : TkmRefElement(Owner) {}

    // The category whose groups the element works on; 0 for the code groups.
    qint64 IDGoodsGroupsCat() const { return FIDGoodsGroupsCat; }
    void SetIDGoodsGroupsCat(qint64 Value) { FIDGoodsGroupsCat = Value; }

    QString TableName() override { return QStringLiteral("GOODS_GROUPS"); }
    QString TableNameDetail() override { return QStringLiteral("GOODS_GROUPS_ATTRIBS"); }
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

private:
    qint64 FIDGoodsGroupsCat = 0;
};

#endif // REFBOOKS_R7REFELEMENTGOODSGROUPSUNIT_H
