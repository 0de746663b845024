// The exclusion list of foreign goods names (GOODS_MISS).
#ifndef REFBOOKS_R7REFELEMENTGOODSMISSUNIT_H
#define REFBOOKS_R7REFELEMENTGOODSMISSUNIT_H

#include "refbooks/kmRefElementUnit.h"

// Neither a query nor a list window class is given here, so the base class's own answers apply to
// both.
class Tr7RefElementGoodsMiss : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets the element be created from its metaobject.
    Q_INVOKABLE explicit Tr7RefElementGoodsMiss(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("GOODS_MISS"); }
    TRefEditFormClass GetEditFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
};

#endif // REFBOOKS_R7REFELEMENTGOODSMISSUNIT_H
