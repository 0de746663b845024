// A new cash window makes its features in their named order. They are registered here in that
// order: of two features sharing a value the one registered later would come first.
#include "cash/tests/CashFixture.h"

#include "cash/CashFeatureOrder.h"
#include "cash/CashUnit.h"

#include <QList>

#include <memory>

namespace {

QList<int>& made()
{
    static QList<int> m;
    return m;
}

// Records its place in the list below.
template <int Place>
QObject* recordPlace(TCashForm&)
{
    made().append(Place);
    return nullptr;
}

struct TOrderedFeature
{
    int Order;
    TCashFormFeatureFactory Factory;
};

using namespace CashFeatureOrder;

const TOrderedFeature named[] = {
    {RowFill, &recordPlace<0>}, {PayTypes, &recordPlace<1>}, {Scanner, &recordPlace<2>}, {Commands, &recordPlace<3>},
    {Sounds, &recordPlace<4>},  {Revenue, &recordPlace<5>},  {Service, &recordPlace<6>}, {Print, &recordPlace<7>},
    {GisMTSale, &recordPlace<8>}, {Close, &recordPlace<9>},
};

} // namespace

TEST_F(CashTest, FeaturesAreMadeInTheirNamedOrder)
{
    QList<int> expected;
    for (const TOrderedFeature& f : named) {
        RegisterCashFormFeature(f.Order, f.Factory);
        expected.append(int(expected.size()));
    }
    made().clear();
    {
        const std::unique_ptr<TCashForm> cash(new TCashForm);
    }
    for (const TOrderedFeature& f : named)
        UnregisterCashFormFeature(f.Order, f.Factory);
    EXPECT_EQ(made(), expected);
}
