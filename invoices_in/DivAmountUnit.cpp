/*
 * Finds a row of goods_divide with up to four queries that run from the exact key to the general
 * one, and builds a dialog that asks for multiply or divide, a whole factor and a replacement
 * goods. The two share no state. The dialog changes no amounts itself: its answers are read from
 * the public widgets and GoodsID.
 */
#include "invoices_in/DivAmountUnit.h"

#include "dbkit/kmFib.h"
#include "gui/kmComboEdit.h"
#include "invoices_in/DialogButtons.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVariant>
#include <QVBoxLayout>

TGoodsDivideRule FindGoodsDivide(qint64 ID_GOODS, qint64 ID_PRODUCERS, qint64 ID_ORGS, TFbDatabase* DB)
{
    // Zero becomes an SQL null because "is not distinct from" matches null with null, where "="
    // would find no row.
    auto idOrNull = [](qint64 ID) { return ID == 0 ? QVariant() : QVariant(ID); };
    struct TTry
    {
        bool Applies;
        qint64 Producer;
        qint64 Org;
    };
    // Applies drops a step whose key was already tried. With producer 7 and supplier 0 the keys
    // are (7, null) and, from the third step, (null, null); the second and fourth steps would only
    // repeat them.
    const TTry tries[] = {{true, ID_PRODUCERS, ID_ORGS},
                          {ID_ORGS != 0, ID_PRODUCERS, 0},
                          {ID_PRODUCERS != 0, 0, ID_ORGS},
                          {ID_ORGS != 0 && ID_PRODUCERS != 0, 0, 0}};
    for (const TTry& t : tries) {
        if (!t.Applies)
            continue;
        const QVariantList row = FIBQueryValues(
            QStringLiteral("select id, qnt_multiple, id_goods_to from goods_divide where id_goods = :id_goods and "
                           "id_producers is not distinct from :id_producers and id_orgs is not distinct from :id_orgs"),
            {ID_GOODS, idOrNull(t.Producer), idOrNull(t.Org)}, DB);
        if (!row.isEmpty())
            return {row.value(0).toLongLong(), row.value(1).toInt(), row.value(2).toLongLong()};
    }
    return {};
}

TDivAmountForm::TDivAmountForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("DivAmountForm"));
    setWindowTitle(QStringLiteral("Деление/умножение количества"));
    auto* layout = new QVBoxLayout(this);
    EditAction = new QComboBox(this);
    EditAction->setObjectName(QStringLiteral("EditAction"));
    EditAction->addItems({QStringLiteral("Умножить количество"), QStringLiteral("Поделить количество")});
    EditAction->setCurrentIndex(0);
    layout->addWidget(EditAction);
    EditMultiple = new QSpinBox(this);
    EditMultiple->setObjectName(QStringLiteral("EditMultiple"));
    // The lower bound of 1 keeps zero out of a division by this value.
    EditMultiple->setRange(1, 1000000);
    EditMultiple->setValue(1);
    layout->addWidget(EditMultiple);
    auto* goods = new QHBoxLayout;
    EditNN = new TkmComboEdit(this);
    EditNN->setObjectName(QStringLiteral("EditNN"));
    EditNN->setMinimumWidth(250);
    goods->addWidget(EditNN);
    goods->addWidget(new QLabel(QStringLiteral("-товар для замены"), this));
    layout->addLayout(goods);
    GoodsElement = InitComboEdit<Tr7RefElementGoods>(EditNN);
    AddAcceptCancelButtons(this, layout, BtnOk, BtnCancel);
    EditMultiple->setFocus();
}

qint64 TDivAmountForm::GoodsID() const
{
    // An empty or non-numeric ID also gives 0, which is what toLongLong returns on a failed
    // conversion.
    return GoodsElement ? GoodsElement->ID().trimmed().toLongLong() : 0;
}
