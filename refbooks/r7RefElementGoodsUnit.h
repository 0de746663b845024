// The goods book (table GOODS). Its select brings with every goods item the producer and country,
// the goods register's balances and prices for all storages (gr) and for the storage of the
// element parameter ID_STORAGE (gr1, columns with the suffix "_storage"), the attributes for all
// storages (ga) and for that storage (ga1), and the group names: the code groups
// (goods_groups_code) and one column per group category (goods_groups_<category id>). The block
// "/*ID_STORAGE*/0/**/" is the list window's macro ID_STORAGE.
//
// Besides the GOODS columns the editor (TEditGoodsForm) gives the element the values
// "list_goods_groups" (the checked groups' ids, comma-separated) and the attributes "GA_BOX",
// "GA_MIN_QUANTITY", "GA_MIN_PRICE", "GA_MAX_PRICE", "GA_ISREQUIRED", "GA_MIN_LOT",
// "GA_MIN_LOT_START" with the same names + "_STORAGE" for the storage ID_STORAGE. After an
// insert or update these are written to GOODS_GROUPS_REF and GOODS_ATTRIBUTES, each statement
// committed on its own; an update whose values did not come from the editor (they hold none of
// those names) leaves the goods' group links and attributes as they are.
#ifndef REFBOOKS_R7REFELEMENTGOODSUNIT_H
#define REFBOOKS_R7REFELEMENTGOODSUNIT_H

#include "refbooks/kmRefElementUnit.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class Tr7RefElementGoods : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tr7RefElementGoods(QObject* Owner);

    QString TableName() override { return QStringLiteral("GOODS"); }
    // Built anew on every call ([common] Pow10AsDecimal and the group categories may change).
    QString SQLText() override;
    TRefEditFormClass GetEditFormClass() override;
    // The class that the goods window gave SetSelectFormClass; none before.
    TRefSelectFormClass GetSelectFormClass() override;
    // Record to editor and back (TEditGoodsForm); other forms are ignored.
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
    // Group links and attributes of the goods, when the values came from the editor.
    void OnAfterUpdateTr(TFbTransaction& Tr) override;
    // The framework's choices, then "Симв.код", "МНН", "Штрихкод по-умолчанию".
    QStringList GetOrderFieldArr() override;

    // The goods window registers itself as the chooser of the book at start.
    static void SetSelectFormClass(const TRefSelectFormClass& Value);

    // The code a goods item is saved with while the shared setting [common] "uniquenn" is on:
    // an empty code becomes "AUTO" (prefix "AUTO"), else the prefix is the code's group code
    // (TDM::GetGoodsGroupCodeFromCode); as long as a goods item other than ExceptID (Null: none)
    // holds the code, the next code after the prefix (TDM::GetNextCodeGoods). Reads in a
    // transaction of its own.
    static QString FreeGoodsCode(const QString& Code, const QVariant& ExceptID);

    // The element parameter ID_STORAGE as a number; 0 when absent.
    qint64 StorageID() const;

protected:
    void InitElement() override;

private:
    // A barcode that another goods item (not EditID) already has is saved only when the user
    // agrees; otherwise the editor comes back (ERefEditAgain).
    void CheckBarcodeFree(const QString& Barcode, const QString& EditID);
};

#endif // REFBOOKS_R7REFELEMENTGOODSUNIT_H
