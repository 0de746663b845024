// The bulk registration of price rows: the server procedure AUTO_REGISTER_CODES_IN_PRICES1 run by a
// background query on a connection of its own, committed every 50 rows, with a wait window that shows the
// elapsed time and the procedure's reports; the last report is shown at the end under "Регистрация строк в
// прайс-листах". Also offered to scripts as StartAutoRegisterPriceRows.
#ifndef PRICES_PRICEROWSREGISTRATION_H
#define PRICES_PRICEROWSREGISTRATION_H

#include <QVariant>
#include <QtGlobal>

class TDBThread;
class TDM;
class TFbDatabase;
class TIDArray;

// RegisterTotal: every row of the scope again, else only the unmatched ones. IDArr: its first
// list limits the scope (its name is the TEMP_IDS tag; the list is written whatever its size).
// ID_ORG and ID_HEADER narrow the scope (0: all). The thread belongs to Dm. Returns the started
// thread, which frees itself; nullptr when preparing failed (an error notice then tells why).
TDBThread* StartAutoRegisterPriceRows(TDM& Dm, bool RegisterTotal, const TIDArray* IDArr = nullptr, int Step = 50,
                                      qint64 ID_ORG = 0, qint64 ID_HEADER = 0);

// Takes the goods off price row ID so that it is registered anew: the goods' tie to the foreign
// code (GOODS_OX_JOIN of Goods and GoodsOX, when both are given) is deleted and the row loses its
// goods, in one transaction. Returns the goods the row's registration found again (Null: none).
QVariant UnlinkPriceRowGoods(TFbDatabase* DB, qint64 ID, qint64 Goods, qint64 GoodsOX);

// Price row ID written back unchanged, so that the database registers it again.
void ReRegisterPriceRow(TDM& Dm, qint64 ID);

#endif // PRICES_PRICEROWSREGISTRATION_H
