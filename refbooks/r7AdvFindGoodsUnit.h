// "Поиск в справочнике товаров": the search window of the goods list window, searching the name
// and the international non-proprietary name (MNN).
#ifndef REFBOOKS_R7ADVFINDGOODSUNIT_H
#define REFBOOKS_R7ADVFINDGOODSUNIT_H

#include "refbooks/r7AdvFindUnit.h"

class TAdvFindGoodsForm : public TAdvFindForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAdvFindGoodsForm(QWidget* Owner = nullptr);

    Tr7RefForm* Getr7RefForm() const override;

protected:
    QString Condition(bool Containing) const override;
    QString ZeroBalanceField() const override { return QStringLiteral("BALANCE"); }
};

TAdvFindGoodsForm* CreateAdvFindGoodsForm();

#endif // REFBOOKS_R7ADVFINDGOODSUNIT_H
