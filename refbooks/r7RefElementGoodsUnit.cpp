/*
 * Describes goods to the reference book framework: it builds the list query, fills and reads the
 * goods editor, and saves what lies outside the table GOODS. OnSetValues puts group links and
 * attributes into the record under names that are no columns of GOODS; OnAfterUpdateTr later finds
 * them there and writes them in the transaction of the goods. The parameter ID_STORAGE, read
 * through StorageID, decides whether a second set of attributes for one storage takes part.
 * Database access goes through the shared data module, which must exist first.
 */
#include "refbooks/r7RefElementGoodsUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "dbkit/kmFib.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/RefTextLimit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7EditGoodsUnit.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <cmath>
#include <memory>
#include <cstdlib>

namespace r7RefElementGoodsUnit {
namespace {

// One value shared by all goods elements. It is default-constructed until SetSelectFormClass fills
// it, so that call has to come before a list window is asked for.
TRefSelectFormClass& selectFormClass()
{
    static TRefSelectFormClass value;
    return value;
}

// Turns a missing data module into a readable error instead of a null dereference.
TDM& dataModule()
{
    if (!DM)
        throw Exception(QStringLiteral("Не найден модуль данных (r7RefElementGoodsUnit)"));
    return *DM;
}

// The shared settings of the data module's connection.
std::unique_ptr<TMyDBIniFile> sharedIni()
{
    // Each call builds a new object over the same settings, and the caller's unique_ptr frees it.
    return std::make_unique<TMyDBIniFile>(nullptr, *dataModule().Ini());
}

// Not a column of GOODS: it carries the ticked group IDs, joined by commas, from the editor to
// OnAfterUpdateTr.
const QString kElGoodsListGroups = QStringLiteral("list_goods_groups");
// Keeps attribute values apart from goods columns in the record: GA_ + MIN_PRICE + _STORAGE gives
// GA_MIN_PRICE_STORAGE.
const QString kElGoodsGA = QStringLiteral("GA_");
// The order must match the column order in both selects of readAttributes, since a value is found
// by position: MIN_PRICE is item 2 here and the third column there.
const QStringList kElGoodsAttributeNames = {QStringLiteral("BOX"),          QStringLiteral("MIN_QUANTITY"),
                                     QStringLiteral("MIN_PRICE"),    QStringLiteral("MAX_PRICE"),
                                     QStringLiteral("ISREQUIRED"),   QStringLiteral("MIN_LOT"),
                                     QStringLiteral("MIN_LOT_START")};

// An edit's text or Null when empty.
QVariant textOrNull(const QString& Text) { return AsVarNull_String(Text); }

// A whole number typed into an edit; Null when empty.
QVariant intOrNull(const QLineEdit* Edit)
{
    // Text of spaces alone counts as empty. Input such as 12,5 is not whole and throws, which
    // stops the save.
    const QString text = Edit->text().trimmed();
    if (text.isEmpty())
        return VarNull();
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' не является целым числом").arg(text));
    return v;
}

// A number typed into an edit (comma or point); Null when empty.
QVariant floatOrNull(const QLineEdit* Edit)
{
    QString text = Edit->text().trimmed();
    if (text.isEmpty())
        return VarNull();
    text.replace(u',', u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' не является числом").arg(Edit->text()));
    return v;
}

// The integer of a combo's text, 0 when empty.
int comboInt(const QComboBox* Combo)
{
    // Unlike intOrNull, an empty choice gives 0 and not Null, so NDS and MAXPERCENT are saved as 0
    // when left blank.
    const QString text = Combo->currentText().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw Exception(QStringLiteral("'%1' не является целым числом").arg(text));
    return v;
}

// Takes the field list already read by the caller, so one GetFields call serves all the edits.
void setLength(QLineEdit* Edit, const TableFieldARR& Fields, const QString& Name)
{
    const TableFieldREC f = dataModule().GetField(Fields, Name);
    SetRefTextLimit(Edit, f.CharacterLength);
}

// Null leaves the edit as it is instead of clearing it, so whatever the form showed before stays.
void setNumber(QLineEdit* Edit, const QVariant& Value)
{
    if (!VarIsNull(Value))
        Edit->setText(::AsString(Value));
}

void setPrice(QLineEdit* Edit, const QVariant& Value)
{
    // Always two decimals: 12.5 appears as 12.50. Saving reads the shown text, so further decimals
    // are lost once the editor is saved.
    if (!VarIsNull(Value))
        Edit->setText(QString::number(::AsFloat(Value), 'f', 2));
}

bool flag(const QVariant& Value) { return !VarIsNull(Value) && ::AsInt64(Value) != 0; }

// One attribute row (all storages or one storage) into the editor's edits.
void showAttributes(const QVariantList& Row, const QStringList& Names, QLineEdit* Box, QLineEdit* MinQuantity,
                         QLineEdit* MinPrice, QLineEdit* MaxPrice, QCheckBox* IsRequired, QLineEdit* MinLot,
                         QLineEdit* MinLotStart)
{
    // Finds the value by the position of its name. An unknown name or a row that is too short
    // gives Null, which the setters below ignore.
    const auto value = [&](const QString& name) {
        const int i = int(Names.indexOf(name));
        return i < 0 || i >= Row.size() ? VarNull() : Row.at(i);
    };
    if (!VarIsNull(value(QStringLiteral("BOX"))))
        Box->setText(::AsString(value(QStringLiteral("BOX"))));
    setNumber(MinQuantity, value(QStringLiteral("MIN_QUANTITY")));
    setPrice(MinPrice, value(QStringLiteral("MIN_PRICE")));
    setPrice(MaxPrice, value(QStringLiteral("MAX_PRICE")));
    setNumber(MinLot, value(QStringLiteral("MIN_LOT")));
    setNumber(MinLotStart, value(QStringLiteral("MIN_LOT_START")));
    // Set in every case, unlike the edits: Null clears the tick.
    IsRequired->setChecked(flag(value(QStringLiteral("ISREQUIRED"))));
}

// The attribute row of the goods for the storage (Null: all storages), as column names and values.
bool readAttributes(qint64 IDGoods, const QVariant& Storage, QStringList& Names, QVariantList& Row)
{
    // Two texts are needed because id_storage = Null is never true in SQL; the row for all
    // storages is found only by 'is null'.
    const QString sql = VarIsNull(Storage)
        ? QStringLiteral("select box,min_quantity,min_price,max_price,isrequired,min_lot,min_lot_start "
                         "from goods_attributes where id_goods = :ID_GOODS and id_storage is null")
        : QStringLiteral("select box,min_quantity,min_price,max_price,isrequired,min_lot,min_lot_start "
                         "from goods_attributes where id_goods = :ID_GOODS and id_storage = :ID_STORAGE");
    QVariantList params{IDGoods};
    // The second parameter exists only in the second text, so the list must grow under the same
    // condition.
    if (!VarIsNull(Storage))
        params << Storage;
    Row = dataModule().QueryValues(sql, params);
    Names = kElGoodsAttributeNames;
    // False means the goods have no such row; the callers then leave the form's defaults alone.
    return !Row.isEmpty();
}

// A float value of the record (Null gives 0).
double floatValue(const QVariant& Value) { return VarIsNull(Value) ? 0.0 : ::AsFloat(Value); }

} // namespace
} // namespace r7RefElementGoodsUnit

Tr7RefElementGoods::Tr7RefElementGoods(QObject* Owner) : TkmRefElement(Owner) {}

void Tr7RefElementGoods::InitElement()
{
    TkmRefElement::InitElement();
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

// The class is kept for the whole program, not for this object, so the last call wins for all
// goods elements.
void Tr7RefElementGoods::SetSelectFormClass(const TRefSelectFormClass& Value)
{
    r7RefElementGoodsUnit::selectFormClass() = Value;
}

TRefSelectFormClass Tr7RefElementGoods::GetSelectFormClass() { return r7RefElementGoodsUnit::selectFormClass(); }

TRefEditFormClass Tr7RefElementGoods::GetEditFormClass() { return RefEditFormClass<TEditGoodsForm>(); }

// Returns 0 when no storage is given. The value methods and OnAfterUpdateTr all take 0 as the sign
// to leave out the attributes of a single storage.
qint64 Tr7RefElementGoods::StorageID() const
{
    const QVariant v = GetParam(QStringLiteral("ID_STORAGE"));
    return VarIsNull(v) || !v.isValid() ? 0 : ::AsInt64(v);
}

// Builds the list query from the present data: it asks the database for the longest group code and
// the data module for the categories, so the columns differ from one database to another. The
// closing 'where true' lets further conditions be added with 'and'.
QString Tr7RefElementGoods::SQLText()
{
    TDM& dm = r7RefElementGoodsUnit::dataModule();
    const QString p = AppIniFile().GetPow10AsDecimal() ? QStringLiteral("1") : QStringLiteral("0");
    // A balance as text: a whole quantity (nearly every row) written in the select, a fraction by
    // the database's routine, whose call is the dearer part of a row.
    const auto balanceText = [&p](const QString& q, const QString& d) {
        // %1 is the quantity and %2 its denominator. A denominator of 1, 0 or Null means a whole
        // quantity: 12 gives '12', and 0 or Null gives an empty text. With a denominator of 10 the
        // routine is called. The three-value arg fills the places in one pass, so the inserted
        // names are not searched again.
        return QStringLiteral("iif(coalesce(%2, 0) <= 1, iif(coalesce(%1, 0) = 0, '', cast(%1 as varchar(100))), "
                              "get_rational_norm_string(%1, %2, 1, %3))")
            .arg(q, d, p);
    };
    // The code groups: the routine looks up every prefix of a goods code, but none longer than the
    // longest group code can match; with no group codes at all it is not called.
    const QVariant longest =
        dm.QueryValue(QStringLiteral("select max(char_length(code)) from goods_groups where code is not null"));
    // The column goods_groups_code is there in both cases, typed Null when no group has a code, so
    // readers of the query need not care. If the longest code has 5 characters, only left(g.code,
    // 5) is passed on.
    const QString codeGroups =
        VarIsNull(longest) || !longest.isValid()
            ? QStringLiteral(",cast(null as varchar(300)) as goods_groups_code")
            : TDMGoods::GetGoodsCodeGroupsNMSQL(QStringLiteral("left(g.code, %1)").arg(::AsInt64(longest)),
                                                QStringLiteral("goods_groups_code"));
    // The groups of each category: the goods' links read once for all categories, the group's name
    // taken as it is when the category holds one named group of the goods; the database's routine
    // joins two or more (in its order), as it does for the other goods lists.
    QString categoryColumns, categoryJoin;
    // Category 7, for example, adds the column goods_groups_7, computed from n7 and m7 of the
    // joined subselect. The category number is part of the names, so the columns cannot clash.
    for (const qint64 category : dm.Goods().GetGoodsGroupsCATArr()) {
        const QString n = QString::number(category);
        // With no named group n is 0 and m is Null, so the column is Null; with one group max
        // returns just its name. Only a count above 1 calls the routine for the row.
        categoryColumns += QStringLiteral(",cast(iif(gn.n%1 > 1, get_goods_groups_names(g.id, %1), gn.m%1) as varchar(300)) "
                                          "as goods_groups_%1")
                               .arg(n);
        // The iif gives Null for groups of other categories, and both count and max skip Null, so
        // one pass over the links serves all categories.
        categoryJoin += QStringLiteral(", count(iif(gg.id_goods_groups_cat = %1, gg.name, null)) as n%1"
                                       ", max(iif(gg.id_goods_groups_cat = %1, gg.name, null)) as m%1")
                            .arg(n);
    }
    // Without categories no column refers to gn, so the join is left out. Grouping by id_goods
    // gives at most one row for each goods item, so the join cannot multiply the list.
    if (!categoryJoin.isEmpty())
        categoryJoin = QStringLiteral(" left join (select ggr.id_goods") + categoryJoin
                       + QStringLiteral(" from goods_groups_ref ggr join goods_groups gg on gg.id = ggr.id_goods_groups"
                                        " group by ggr.id_goods) gn on gn.id_goods = g.id");
    return QStringLiteral("select g.*, p.name as name_producer, c.name as name_country"
                          ", gr.speed, gr.price_current, gr.price_in_current, gr.price_avg, gr.abc"
                          ", gr.shelf_life_current, gr.balance, gr.balance_dnmr, ")
           + balanceText(QStringLiteral("gr.balance"), QStringLiteral("gr.balance_dnmr"))
           + QStringLiteral(" as balance_string"
                            ", gr1.speed as speed_storage, gr1.price_current as price_current_storage"
                            ", gr1.price_in_current as price_in_current_storage, gr1.price_avg as price_avg_storage"
                            ", gr1.abc as abc_storage, gr1.shelf_life_current as shelf_life_current_storage"
                            ", gr1.balance as balance_storage, gr1.balance_dnmr as balance_storage_dnmr, ")
           + balanceText(QStringLiteral("gr1.balance"), QStringLiteral("gr1.balance_dnmr"))
           + QStringLiteral(" as balance_storage_string"
                            ", ga.box, ga.min_quantity, ga.min_price, ga.max_price, ga.isrequired, ga.min_lot"
                            ", ga.min_lot_start"
                            ", ga1.box as box_storage, ga1.min_quantity as min_quantity_storage"
                            ", ga1.min_price as min_price_storage, ga1.max_price as max_price_storage"
                            ", ga1.isrequired as isrequired_storage, ga1.min_lot as min_lot_storage"
                            ", ga1.min_lot_start as min_lot_start_storage")
           + codeGroups + categoryColumns
           + QStringLiteral(" from GOODS g "
                            " left join producers p on g.id_producers = p.id "
                            " left join countries c on p.id_countries = c.id "
                            " left join goods_registries gr on gr.id_goods = g.id and gr.id_storage is null"
                            " left join goods_registries gr1 on gr1.id_goods = g.id and gr1.id_storage = "
                            "/*ID_STORAGE*/0/**/"
                            " left join goods_attributes ga on ga.id_goods = g.id and ga.id_storage is null"
                            " left join goods_attributes ga1 on ga1.id_goods = g.id and ga1.id_storage = "
                            "/*ID_STORAGE*/0/**/")
           + categoryJoin + QStringLiteral(" where true");
}

// Adds to the base class's orders. An entry has the form caption = field, so with the alias g the
// first one ends in g.CODE.
QStringList Tr7RefElementGoods::GetOrderFieldArr()
{
    QStringList arr = TkmRefElement::GetOrderFieldArr();
    const QString alias = AliasName();
    arr << QStringLiteral("Симв.код = ") + alias + QStringLiteral(".CODE")
        << QStringLiteral("МНН = ") + alias + QStringLiteral(".MNN")
        << QStringLiteral("Штрихкод по-умолчанию = ") + alias + QStringLiteral(".BARCODE");
    return arr;
}

// Returns the code itself when no other goods item has it, otherwise the first free one among its
// successors. ExceptID is the item being edited, so its own code does not count as taken; Null
// excludes nothing.
QString Tr7RefElementGoods::FreeGoodsCode(const QString& Code, const QVariant& ExceptID)
{
    TDM& dm = r7RefElementGoodsUnit::dataModule();
    QString code = Code;
    QString prefix;
    if (code.isEmpty()) {
        // An empty code starts the search from AUTO. The prefix is then the whole word, so its
        // length of 4 is what goes to GetNextCodeGoods.
        code = QStringLiteral("AUTO");
        prefix = code;
    } else {
        // Only the length of the group code is used below, to tell the next-code routine where the
        // group part ends.
        prefix = dm.Goods().GetGoodsGroupCodeFromCode(code);
    }
    // 'is distinct from' also works when the ID is Null, where a plain <> would match no row and
    // make every code look free.
    while (!VarIsNull(dm.QueryValue(QStringLiteral("select CODE from GOODS where CODE = :CODE and ID is distinct from :ID"),
                                    {code, ExceptID}))) {
        const QString next = TDMGoods::GetNextCodeGoods(code, int(prefix.size()));
        // When the routine returns the same code again the loop would never end, so it stops and
        // hands back that code although it is taken.
        if (next == code)
            break;
        code = next;
    }
    return code;
}

// Fills the goods editor from the record, then ticks the groups and loads the attributes by
// queries of its own. A dialog of another class is left untouched without an error.
void Tr7RefElementGoods::OnGetValues(QDialog* Form, bool IsInserting)
{
    auto* form = qobject_cast<TEditGoodsForm*>(Form);
    if (!form)
        return;
    TDM& dm = r7RefElementGoodsUnit::dataModule();
    // Read once for all the length limits set below.
    const TableFieldARR fields = dm.GetFields(QStringLiteral("GOODS"));
    const QList<QPair<QLineEdit*, QString>> texts = {
        {form->EditCODE, QStringLiteral("CODE")},       {form->EditBarcode, QStringLiteral("BARCODE")},
        {form->EditName, QStringLiteral("NAME")},       {form->EditNameEng, QStringLiteral("NAME_ENGLISH")},
        {form->EditName_SMALL, QStringLiteral("NAME_SMALL")}, {form->EditVCode, QStringLiteral("VCODE")},
        {form->EditCODE_FLOAT, QStringLiteral("CODE_FLOAT")}};
    for (const auto& [edit, name] : texts) {
        r7RefElementGoodsUnit::setLength(edit, fields, name);
        edit->setText(AsString(name));
    }
    // A combo box has a line edit only while it is editable; otherwise lineEdit() returns null and
    // there is nothing to fill.
    if (QLineEdit* mnn = form->EditMNN->lineEdit()) {
        r7RefElementGoodsUnit::setLength(mnn, fields, QStringLiteral("MNN"));
        mnn->setText(AsString(QStringLiteral("MNN")));
    }
    form->EditInfo->setPlainText(AsString(QStringLiteral("INFO")));
    form->SetFormPos(IsNull(QStringLiteral("FORMPOS")) ? 0 : AsInteger(QStringLiteral("FORMPOS")));
    // For new goods the tax rate comes from the shared settings. A negative setting, like the -1
    // used for existing goods, means the record's own value is taken: a setting of 10 shows 10,
    // while -1 shows NDS or an empty text.
    const int ndsOut = IsInserting ? r7RefElementGoodsUnit::sharedIni()->GetNDSValueOut() : -1;
    form->EditNDS->setCurrentText(ndsOut >= 0 ? QString::number(ndsOut)
                                              : (IsNull(QStringLiteral("NDS")) ? QString() : AsString(QStringLiteral("NDS"))));
    // A new record without a unit keeps the one the form starts with; an existing record shows its
    // own, even an empty one.
    if (!IsInserting || !IsNull(QStringLiteral("UNITS")))
        form->EditED->setCurrentText(AsString(QStringLiteral("UNITS")));
    // Null is shown as 1 here and for DNMR below; OnSetValues likewise writes no value under 1 for
    // either.
    form->EditEm->setValue(IsNull(QStringLiteral("PLACE_CAP")) ? 1 : AsInteger(QStringLiteral("PLACE_CAP")));
    form->EditDivNum->setValue(IsNull(QStringLiteral("DNMR")) ? 1 : AsInteger(QStringLiteral("DNMR")));
    // The form may have no producer element. When it has one, an empty ID is set for goods without
    // a producer, so that no earlier choice remains.
    if (TkmRefElement* producer = form->ProducerElement())
        producer->SetID(IsNull(QStringLiteral("ID_PRODUCERS")) ? QString() : AsString(QStringLiteral("ID_PRODUCERS")));

    const QList<QPair<QCheckBox*, QString>> flags = {
        {form->CheckIsLiveNeed, QStringLiteral("ISLIVENEED")},
        {form->CheckIsNarcotic, QStringLiteral("ISNARCOTIC")},
        {form->CheckIsRecepted, QStringLiteral("ISRECEPTED")},
        {form->CheckIsNeedRecept, QStringLiteral("ISNEEDRECEPT")},
        {form->CheckIsPril, QStringLiteral("ISPRIL")},
        {form->CheckIsProtocol, QStringLiteral("ISPROTOCOL")},
        {form->CheckIsPartial_Discount, QStringLiteral("ISPARTIAL_DISCOUNT")},
        {form->CheckNeedProducerInPreq, QStringLiteral("NEED_PRODUCER_IN_PREQ")},
        {form->CheckIsFloatBarCODE, QStringLiteral("ISFLOATBARCODE")},
        {form->CheckIsPrecursor, QStringLiteral("ISPRECURSOR")}};
    for (const auto& [check, name] : flags) {
        // A new record keeps the form's defaults for flags it does not hold.
        if (ValueExists(name) || !IsInserting)
            check->setChecked(r7RefElementGoodsUnit::flag(GetValue(name)));
    }
    form->EditMaxProcent->setCurrentText(IsNull(QStringLiteral("MAXPERCENT")) ? QString()
                                                                               : AsString(QStringLiteral("MAXPERCENT")));
    // Shown in whole numbers, half rounded away from zero: -12.5 appears as -13. The stored sign
    // is shown too.
    if (IsNull(QStringLiteral("MAXDISCOUNT")))
        form->EditMaxDiscount->clear();
    else
        form->EditMaxDiscount->setText(QString::number(std::lround(AsDouble(QStringLiteral("MAXDISCOUNT")))));
    form->CheckIsEnabled->setChecked(!r7RefElementGoodsUnit::flag(GetValue(QStringLiteral("ISDISABLED"))));
    r7RefElementGoodsUnit::setLength(form->EditArticle, fields, QStringLiteral("ARTICLE"));
    form->EditArticle->setText(AsString(QStringLiteral("ARTICLE")));
    form->EditLitres->setValue(AsDouble(QStringLiteral("LITRES")));
    form->EditAlcohol->setValue(AsDouble(QStringLiteral("ALCOHOL")));
    form->EditExcise->setValue(AsDouble(QStringLiteral("EXCISE")));
    r7RefElementGoodsUnit::setLength(form->EditTag1162, fields, QStringLiteral("TAG1162"));
    form->EditTag1162->setText(AsString(QStringLiteral("TAG1162")));

    // Null counts as the first item. A number that the list does not have leaves the combo as it
    // is and only warns the user.
    const int boxType = IsNull(QStringLiteral("BOX_TYPE")) ? 0 : AsInteger(QStringLiteral("BOX_TYPE"));
    if (boxType >= 0 && boxType < form->EditNNBox_Type->count())
        form->EditNNBox_Type->setCurrentIndex(boxType);
    else
        CreateHintW(QStringLiteral("Не могу установить значение для типа выкладки.\rТип выкладки установлен по-умолчанию"),
                    QStringLiteral(" "));

    // Empty for goods not saved yet; they have no links or attributes to load, so those queries
    // are skipped.
    const QString id = AsString(QStringLiteral("ID")).trimmed();
    if (form->GoodsGroupsHelper) {
        TVirtualStringTree* tree = form->ListGoodsGroups;
        // Must be matched by EndUpdate on every way out, or the tree would stay frozen; the catch
        // below does this before passing the error on.
        tree->BeginUpdate();
        try {
            if (!id.isEmpty()) {
                // list() joins the IDs with commas, such as 5,7, which the loop splits again.
                // Groups without a category are left out by the condition.
                const QString list = ::AsString(dm.QueryValue(
                    QStringLiteral("select list(gg.id) from goods_groups_ref ggr join goods_groups gg on "
                                   "ggr.id_goods_groups = gg.id where ggr.id_goods = :ID and gg.id_goods_groups_cat "
                                   "is not null"),
                    {id.toLongLong()}));
                for (const QString& item : list.split(u',', Qt::SkipEmptyParts)) {
                    const qint64 group = item.trimmed().toLongLong();
                    // The qualified name picks the version of FindNode in TTreeViewHelper itself.
                    // A group that has no node in the tree is passed over.
                    if (TTreeNode* node = form->GoodsGroupsHelper->TTreeViewHelper::FindNode(group, false))
                        tree->SetCheckState(node, Qt::Checked);
                }
            }
        } catch (...) {
            tree->EndUpdate();
            throw;
        }
        tree->EndUpdate();
    }

    const qint64 storage = StorageID();
    form->LabNameStorage->setText(
        storage != 0 ? ::AsString(dm.QueryValue(QStringLiteral("select name from orgs where id = :id"), {storage}))
                     : QString());
    // Two sets of edits are filled: first the attributes for all storages, then those of the
    // chosen storage. A set without a stored row keeps the form's defaults.
    if (!id.isEmpty()) {
        QStringList names;
        QVariantList row;
        if (r7RefElementGoodsUnit::readAttributes(id.toLongLong(), VarNull(), names, row))
            r7RefElementGoodsUnit::showAttributes(row, names, form->EditBox, form->EditMinQuantity, form->EditMinPrice,
                                form->EditMaxPrice, form->CheckIsRequired, form->EditMinLot, form->EditMinLotStart);
        if (storage != 0 && r7RefElementGoodsUnit::readAttributes(id.toLongLong(), storage, names, row))
            r7RefElementGoodsUnit::showAttributes(row, names, form->EditBoxStorage, form->EditMinQuantityStorage,
                                form->EditMinPriceStorage, form->EditMaxPriceStorage, form->CheckIsRequiredStorage,
                                form->EditMinLotStorage, form->EditMinLotStartStorage);
    }
    // OnSetValues reads the ID back from this box to tell an existing item from a new one.
    form->EditID->setText(id);
}

// Moves the editor's values into the record and checks them on the way. A wrong number, a refused
// barcode or a repeated article throws, and the values after that point are not set.
void Tr7RefElementGoods::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* form = qobject_cast<TEditGoodsForm*>(Form);
    if (!form)
        return;
    SetValue(QStringLiteral("NAME"), form->EditName->text());
    SetValue(QStringLiteral("NAME_ENGLISH"), r7RefElementGoodsUnit::textOrNull(form->EditNameEng->text()));
    SetValue(QStringLiteral("NAME_SMALL"), r7RefElementGoodsUnit::textOrNull(form->EditName_SMALL->text()));
    SetValue(QStringLiteral("MNN"), r7RefElementGoodsUnit::textOrNull(form->EditMNN->currentText()));
    SetValue(QStringLiteral("VCODE"), r7RefElementGoodsUnit::textOrNull(form->EditVCode->text()));
    SetValue(QStringLiteral("INFO"), r7RefElementGoodsUnit::textOrNull(form->EditInfo->toPlainText()));
    SetValue(QStringLiteral("UNITS"), r7RefElementGoodsUnit::textOrNull(form->EditED->currentText()));
    SetValue(QStringLiteral("FORMPOS"), form->FormPos());
    // A rate left blank is stored as 0, not as Null.
    SetValue(QStringLiteral("NDS"), r7RefElementGoodsUnit::comboInt(form->EditNDS));
    // Zero or less is replaced by 1, and so is the denominator below.
    SetValue(QStringLiteral("PLACE_CAP"), form->EditEm->value() > 0 ? form->EditEm->value() : 1);
    SetValue(QStringLiteral("DNMR"), form->EditDivNum->value() > 0 ? form->EditDivNum->value() : 1);
    // ISPRECURSOR, which OnGetValues reads together with these flags, is written separately
    // further down.
    const QList<QPair<QCheckBox*, QString>> flags = {
        {form->CheckIsLiveNeed, QStringLiteral("ISLIVENEED")},
        {form->CheckIsNarcotic, QStringLiteral("ISNARCOTIC")},
        {form->CheckIsRecepted, QStringLiteral("ISRECEPTED")},
        {form->CheckIsNeedRecept, QStringLiteral("ISNEEDRECEPT")},
        {form->CheckIsProtocol, QStringLiteral("ISPROTOCOL")},
        {form->CheckNeedProducerInPreq, QStringLiteral("NEED_PRODUCER_IN_PREQ")},
        {form->CheckIsFloatBarCODE, QStringLiteral("ISFLOATBARCODE")},
        {form->CheckIsPartial_Discount, QStringLiteral("ISPARTIAL_DISCOUNT")},
        {form->CheckIsPril, QStringLiteral("ISPRIL")}};
    for (const auto& [check, name] : flags)
        SetValue(name, check->isChecked() ? 1 : 0);
    SetValue(QStringLiteral("ISDISABLED"), form->CheckIsEnabled->isChecked() ? 0 : 1);
    SetValue(QStringLiteral("CODE_FLOAT"), r7RefElementGoodsUnit::textOrNull(form->EditCODE_FLOAT->text()));
    const TkmRefElement* producer = form->ProducerElement();
    SetValue(QStringLiteral("ID_PRODUCERS"), AsVarNull_Int64(producer ? producer->IDInt() : 0));
    SetValue(QStringLiteral("BARCODE"), r7RefElementGoodsUnit::textOrNull(form->EditBarcode->text()));
    // May ask the user a question and leave this method by ERefEditAgain when the answer is not to
    // save.
    CheckBarcodeFree(form->EditBarcode->text().trimmed(), form->EditID->text().trimmed());
    SetValue(QStringLiteral("MAXPERCENT"), r7RefElementGoodsUnit::comboInt(form->EditMaxProcent));
    const QVariant maxDiscount = r7RefElementGoodsUnit::intOrNull(form->EditMaxDiscount);
    // Stored as a negative number whichever sign was typed: 10 and -10 both become -10. An empty
    // box gives Null, so no limit differs from a limit of 0.
    SetValue(QStringLiteral("MAXDISCOUNT"), VarIsNull(maxDiscount) ? VarNull() : QVariant(-std::llabs(::AsInt64(maxDiscount))));
    // The first item and no selection are both saved as Null, which OnGetValues shows as item 0
    // again; item 2 is saved as 2.
    SetValue(QStringLiteral("BOX_TYPE"), form->EditNNBox_Type->currentIndex() <= 0 ? VarNull()
                                                                                   : QVariant(form->EditNNBox_Type->currentIndex()));

    const QString editID = form->EditID->text().trimmed();
    // Null marks new goods. The same value is used to leave the item out of the code check and is
    // then stored as its ID.
    const QVariant exceptID = editID.isEmpty() ? VarNull() : QVariant(editID.toLongLong());
    QString code = form->EditCODE->text();
    // With the setting on, a taken code is silently replaced, and an empty one gets a code that
    // starts from AUTO. With it off, the typed code is kept and an empty one becomes Null.
    if (r7RefElementGoodsUnit::sharedIni()->GetNeedUniqueNN())
        code = FreeGoodsCode(code, exceptID);
    SetValue(QStringLiteral("CODE"), r7RefElementGoodsUnit::textOrNull(code));

    SetValue(QStringLiteral("LITRES"), AsVarNull_Double(form->EditLitres->value()));
    SetValue(QStringLiteral("ALCOHOL"), AsVarNull_Double(form->EditAlcohol->value()));
    SetValue(QStringLiteral("EXCISE"), AsVarNull_Double(form->EditExcise->value()));
    SetValue(QStringLiteral("TAG1162"), r7RefElementGoodsUnit::textOrNull(form->EditTag1162->text()));
    SetValue(QStringLiteral("ISPRECURSOR"), form->CheckIsPrecursor->isChecked() ? 1 : 0);
    SetValue(QStringLiteral("ID"), exceptID);
    // An empty list is stored as well, and it matters: the presence of this value tells
    // OnAfterUpdateTr to update the links, and an empty one removes them all.
    SetValue(r7RefElementGoodsUnit::kElGoodsListGroups, form->CheckedGroupIDs());

    const QString article = form->EditArticle->text();
    // An empty article is never compared, so any number of goods may go without one.
    if (!article.isEmpty() && r7RefElementGoodsUnit::sharedIni()->GetNeedUniqueArticle()) {
        QString sql = QStringLiteral("select first 1 id from goods where article = :article ");
        QVariantList params{article};
        // For new goods the condition on the ID is left out: comparing with Null would find
        // nothing and let a repeated article pass.
        if (!editID.isEmpty()) {
            sql += QStringLiteral(" and id <> :id");
            params << editID.toLongLong();
        }
        if (!VarIsNull(r7RefElementGoodsUnit::dataModule().QueryValue(sql, params)))
            throw Exception(QStringLiteral("Согласно настройкам программы артикул должен быть уникальным\rКод :") + editID
                            + QStringLiteral(", Артикул: ") + article);
    }
    SetValue(QStringLiteral("ARTICLE"), r7RefElementGoodsUnit::textOrNull(article));

    // From here on the values belong to goods_attributes and wait in the record under the GA_
    // names until OnAfterUpdateTr saves them.
    SetValue(QStringLiteral("GA_BOX"), r7RefElementGoodsUnit::textOrNull(form->EditBox->text()));
    SetValue(QStringLiteral("GA_MIN_QUANTITY"), r7RefElementGoodsUnit::intOrNull(form->EditMinQuantity));
    SetValue(QStringLiteral("GA_MIN_PRICE"), r7RefElementGoodsUnit::floatOrNull(form->EditMinPrice));
    SetValue(QStringLiteral("GA_MAX_PRICE"), r7RefElementGoodsUnit::floatOrNull(form->EditMaxPrice));
    SetValue(QStringLiteral("GA_ISREQUIRED"), form->CheckIsRequired->isChecked() ? 1 : 0);
    SetValue(QStringLiteral("GA_MIN_LOT"), r7RefElementGoodsUnit::intOrNull(form->EditMinLot));
    SetValue(QStringLiteral("GA_MIN_LOT_START"), r7RefElementGoodsUnit::intOrNull(form->EditMinLotStart));
    // The storage values are set in any case, to Null without a storage. OnAfterUpdateTr therefore
    // cannot go by their presence alone and tests the storage ID as well.
    const bool storage = StorageID() != 0;
    SetValue(QStringLiteral("GA_BOX_STORAGE"),
             storage ? r7RefElementGoodsUnit::textOrNull(form->EditBoxStorage->text()) : VarNull());
    SetValue(QStringLiteral("GA_MIN_QUANTITY_STORAGE"),
             storage ? r7RefElementGoodsUnit::intOrNull(form->EditMinQuantityStorage) : VarNull());
    SetValue(QStringLiteral("GA_MIN_PRICE_STORAGE"),
             storage ? r7RefElementGoodsUnit::floatOrNull(form->EditMinPriceStorage) : VarNull());
    SetValue(QStringLiteral("GA_MAX_PRICE_STORAGE"),
             storage ? r7RefElementGoodsUnit::floatOrNull(form->EditMaxPriceStorage) : VarNull());
    SetValue(QStringLiteral("GA_ISREQUIRED_STORAGE"),
             storage ? QVariant(form->CheckIsRequiredStorage->isChecked() ? 1 : 0) : VarNull());
    SetValue(QStringLiteral("GA_MIN_LOT_STORAGE"),
             storage ? r7RefElementGoodsUnit::intOrNull(form->EditMinLotStorage) : VarNull());
    SetValue(QStringLiteral("GA_MIN_LOT_START_STORAGE"),
             storage ? r7RefElementGoodsUnit::intOrNull(form->EditMinLotStartStorage) : VarNull());
}

// Returns normally when the barcode is empty, free or accepted by the user as a duplicate;
// otherwise throws ERefEditAgain. It only reads from the database.
void Tr7RefElementGoods::CheckBarcodeFree(const QString& Barcode, const QString& EditID)
{
    if (Barcode.isEmpty())
        return;
    // With a Null ID, 'is distinct from' compares the barcode with all goods; with an ID, the
    // edited item itself is passed over.
    const QVariant exceptID = EditID.isEmpty() ? VarNull() : QVariant(EditID.toLongLong());
    const QVariantList other = r7RefElementGoodsUnit::dataModule().QueryValues(
        QStringLiteral("select first 1 id, name from goods where barcode = :barcode and id is distinct from :id"),
        {Barcode, exceptID});
    if (other.isEmpty() || VarIsNull(other.value(0)))
        return;
    // A scan finds one goods item by its barcode: a second one with it would never be found.
    const QString question = QStringLiteral("Штрихкод %1 уже указан у товара «%2» (код %3).\r"
                                            "Сканер найдет только один из этих товаров.\r\r"
                                            "Сохранить товар с этим же штрихкодом?")
                                 .arg(Barcode, ::AsString(other.value(1)), ::AsString(other.value(0)));
    // Only the first button, the one that saves, returns 1. Any other answer breaks off the save.
    if (GetConfirm(question, QString(), QStringLiteral("Сохранить"), QStringLiteral("Изменить штрихкод"),
                   QStringLiteral("Штрихкод уже есть"))
        != 1)
        throw ERefEditAgain();
}

// Runs after the goods row is written and adds the links and attributes through Tr, so a rollback
// takes back everything together. Without an ID there is nothing to attach them to, and only the
// base class's part is done.
void Tr7RefElementGoods::OnAfterUpdateTr(TFbTransaction& Tr)
{
    TkmRefElement::OnAfterUpdateTr(Tr);
    const qint64 id = IsNull(QStringLiteral("ID")) ? 0 : AsInt64(QStringLiteral("ID"));
    if (id == 0)
        return;
    TDM& dm = r7RefElementGoodsUnit::dataModule();
    // In the goods' own transaction: the goods, their groups and attributes are saved together.
    // Only the editor's values carry the links and attributes; any other update leaves them.
    if (ValueExists(r7RefElementGoodsUnit::kElGoodsListGroups)) {
        QList<qint64> groups;
        for (const QString& item : AsString(r7RefElementGoodsUnit::kElGoodsListGroups).split(u',', Qt::SkipEmptyParts)) {
            const qint64 group = item.trimmed().toLongLong();
            // Empty parts, zeros and repeats are dropped, so 5,7,5, gives the two groups 5 and 7.
            if (group != 0 && !groups.contains(group))
                groups << group;
        }
        // Removes the links that are no longer ticked. For groups 5 and 7 the condition ends in
        // not in (5,7); with no group at all it is left out, and all links of the goods go.
        QString sql = QStringLiteral("delete from goods_groups_ref where id_goods = :ID");
        if (!groups.isEmpty()) {
            QStringList ids;
            for (qint64 g : groups)
                ids << QString::number(g);
            sql += QStringLiteral(" and id_goods_groups not in (") + ids.join(u',') + u')';
        }
        dm.ExecSQL(sql, {id}, &Tr);
        for (qint64 group : groups) {
            // Only missing links are inserted, so existing rows stay as they are. If 5 and 9 were
            // linked and 5 and 7 are wanted, 9 is deleted above, 5 is found here, and 7 is added.
            // The check runs in Tr so that it sees the deletion.
            if (VarIsNull(dm.QueryValue(QStringLiteral("select id from goods_groups_ref where id_goods = :ID1 and "
                                                       "id_goods_groups = :ID2"),
                                        {id, group}, &Tr)))
                dm.ExecSQL(QStringLiteral("insert into goods_groups_ref(id_goods,id_goods_groups) values(:ID1,:ID2)"),
                           {id, group}, &Tr);
        }
    }
    // In Firebird, matching treats two Nulls as equal, so the row for all storages, whose
    // id_storage is Null, is updated and not inserted again at each save.
    const QString upsert = QStringLiteral(
        "update or insert into goods_attributes(id_goods,id_storage,box,min_quantity,min_price,max_price,isrequired,"
        "min_lot,min_lot_start) values (:id_goods,:id_storage,:box,:min_quantity,:min_price,:max_price,:isrequired,"
        ":min_lot,:min_lot_start) matching(id_goods,id_storage)");
    // Writes one attribute row. The suffix chooses the values in the record and must go with the
    // storage passed: an empty suffix with Null, _STORAGE with a storage ID.
    const auto attributes = [&](const QString& suffix, const QVariant& storage) {
        const auto v = [&](const QString& name) { return GetValue(r7RefElementGoodsUnit::kElGoodsGA + name + suffix); };
        // Blank prices are stored as 0 and an unset flag as 0, while the box, quantity and lots
        // may stay Null. A price left empty in the editor therefore comes back as 0.00. The order
        // of values must follow the column list above.
        dm.ExecSQL(upsert,
                   {id, storage, v(QStringLiteral("BOX")), v(QStringLiteral("MIN_QUANTITY")),
                    r7RefElementGoodsUnit::floatValue(v(QStringLiteral("MIN_PRICE"))),
                    r7RefElementGoodsUnit::floatValue(v(QStringLiteral("MAX_PRICE"))),
                    r7RefElementGoodsUnit::flag(v(QStringLiteral("ISREQUIRED"))) ? 1 : 0, v(QStringLiteral("MIN_LOT")),
                    v(QStringLiteral("MIN_LOT_START"))},
                   &Tr);
    };
    // Tests that the value is there, not that it is filled: an empty box text is a normal state
    // and must still be saved.
    if (ValueExists(QStringLiteral("GA_BOX")))
        attributes(QString(), VarNull());
    const qint64 storage = StorageID();
    // Three conditions must hold: a storage is chosen, the values came from the editor, and the
    // storage still has a row in orgs. The last is looked up only when the first two are met.
    if (storage != 0 && ValueExists(QStringLiteral("GA_BOX_STORAGE"))
        && !VarIsNull(dm.QueryValue(QStringLiteral("select id from orgs where id = :id"), {storage}, &Tr)))
        attributes(QStringLiteral("_STORAGE"), storage);
}
