/*
 * Looks up and converts data about goods and the documents around them, using settings and short
 * queries reached through the data module. Barcode routines share the prefixes returned by Prefix:
 * GetBarcode builds a code from an id, GetIDByBarcode and GetCardByBarcode take it apart again. A
 * goods filter can be tested here or turned into an SQL condition, and both forms must split and
 * read the list in the same way. The group-name routines build their SQL from the same two
 * expression helpers, whether the text is returned to the caller or run at once. Adding defectura
 * requests and changing row blocks are the operations that write to the database.
 */
#include "datamodule/DBMainUnitGoods.h"

#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFibMeta.h"
#include "dbkit/kmIniUnitDB.h"
#include "services/IniFiles.h"
#include "services/MDLPUtilsMarks.h"
#include "services/NoticeHook.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

const QString GoodsCommon = QStringLiteral("common");
// Both filter forms split their lists with this set, so a change here affects the test in code and
// the SQL together.
const QString GoodsListSeparators = QStringLiteral(";,");

// Ties an object kind to its table. Table is concatenated into SQL text, so it must stay a fixed
// literal and never come from input.
struct TIDKind
{
    TIDType Type;
    const char* Table;
};

// The search stops at the first hit, so the order decides ambiguous codes. Goods, incoming rows
// and cards share one prefix: if the number 123 exists as an id in both goods and cards, a search
// with idtUnknown answers idtGoods.
constexpr std::array<TIDKind, 7> IDKinds = {{{TIDType::idtOrg, "orgs"},
                                             {TIDType::idtInInvoices, "in_invoices"},
                                             {TIDType::idtOutInvoices, "out_invoices"},
                                             {TIDType::idtWayBills, "waybills"},
                                             {TIDType::idtGoods, "goods"},
                                             {TIDType::idtInInvoicesRows, "in_invoices_rows"},
                                             {TIDType::idtCards, "cards"}}};

// Without a settings object the default is returned, so callers need no check of their own.
QString goodsSharedSetting(TDM& dm, const QString& section, const QString& key, const QString& def = QString())
{
    return dm.Ini() ? dm.Ini()->ReadString(section, key, def) : def;
}

bool goodsSharedFlag(TDM& dm, const QString& section, const QString& key, bool def)
{
    return dm.Ini() ? dm.Ini()->ReadBool(section, key, def) : def;
}

// A text as an SQL LIKE pattern literal in which only "%" stands for other characters (the escape
// character is "\").
QString likePatternLiteral(const QString& pattern)
{
    // The backslash must be doubled first; done later, it would also double the backslashes added
    // before "_". For example A_1% becomes 'A\_1%', where "_" is an ordinary character and "%"
    // still a wildcard. Doubling the quote keeps the text inside the literal.
    QString s = pattern;
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'_', QStringLiteral("\\_"));
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

// The group names of a goods code: enabled groups without a category whose code begins it, joined
// by "->" in the order of their codes (a function of the database: text, no blob per goods).
QString codeGroupsExpression(const QString& codeExpression)
{
    return QStringLiteral("get_goods_code_groups_names(") + codeExpression + u')';
}

// The goods' groups of a category: the first one, or all of them joined by ", ".
QString categoryGroupsExpression(const QString& category, const QString& goods, bool first1)
{
    // The database function takes the goods first and the category second, the reverse of this
    // helper's own parameters.
    if (!first1)
        return QStringLiteral("get_goods_groups_names(") + goods + QStringLiteral(", ") + category + u')';
    // There is no "order by", so for goods in several groups of the category the server decides
    // which name comes back.
    return QStringLiteral("(select first 1 gg.name from goods_groups gg join goods_groups_ref ggr on "
                          "ggr.id_goods_groups = gg.id where gg.id_goods_groups_cat = ")
        + category + QStringLiteral(" and ggr.id_goods = ") + goods + u')';
}

} // namespace

TDMGoods::TDMGoods(TDM& DM) : FDM(DM) {}

// An empty result means that no prefix is set. Second matters for organizations, which have two
// keys; the document kinds ignore it, and goods, incoming rows and cards have no second prefix.
QString TDMGoods::Prefix(TIDType IDType, bool Second)
{
    QString key;
    switch (IDType) {
    case TIDType::idtUnknown:
        return {};
    case TIDType::idtOrg:
        key = Second ? QStringLiteral("PrefixBarcodeOrg1") : QStringLiteral("PrefixBarcodeOrg");
        break;
    case TIDType::idtInInvoices:
        key = QStringLiteral("PrefixBarcodeInInvoices");
        break;
    case TIDType::idtOutInvoices:
        key = QStringLiteral("PrefixBarcodeOutInvoices");
        break;
    case TIDType::idtWayBills:
        key = QStringLiteral("PrefixBarcodeWayBills");
        break;
    case TIDType::idtGoods:
    case TIDType::idtInInvoicesRows:
    case TIDType::idtCards: {
        if (Second)
            return {};
        // Databases of old versions give the prefix as the first digits of "BarCodeInc".
        QString old = goodsSharedSetting(FDM, GoodsCommon, QStringLiteral("BarCodeInc"));
        // Zeros turn into blanks and the outer ones are trimmed, so 2300000 gives 23. This serves
        // as the default for PrefixBarcodeGoods, which takes precedence when it is set.
        old.replace(u'0', u' ');
        return goodsSharedSetting(FDM, GoodsCommon, QStringLiteral("PrefixBarcodeGoods"), old.trimmed());
    }
    }
    return goodsSharedSetting(FDM, GoodsCommon, key);
}

int TDMGoods::OldCodeStorageDigits()
{
    // The length of the count less one: 7 storages give 0 digits, 25 give 1 and 250 give 2.
    // GetBarcode cuts this many digits off and GetCardByBarcode puts them back, so both must use
    // this one method.
    const qint64 storages = AsInt64(FDM.GET_DB_VARS(QStringLiteral("CNT_STORAGES")), 0);
    return std::max<int>(0, int(QString::number(storages).size()) - 1);
}

// ---- Scanned codes and internal barcodes --------------------------------------------------------

TidTypeRec TDMGoods::GetIDByBarcode(const QString& Scancode, TIDType IDType)
{
    // Each kind is tried in two ways, first as a barcode stored in its table, then as an internal
    // code made of a prefix and a number. The asked kind is filled in beforehand, so every
    // unsuccessful exit returns it with ID 0.
    TidTypeRec result;
    result.IDType = IDType;
    const QString s = CorrectBarCode(Scancode, false, false, false, true);
    if (s.isEmpty())
        return result;
    for (const TIDKind& kind : IDKinds) {
        if (IDType != TIDType::idtUnknown && IDType != kind.Type)
            continue;
        const QString table = QString::fromLatin1(kind.Table);
        // The column is checked first because a select naming a missing BARCODE column would fail
        // instead of finding nothing.
        if (FDM.FieldExists(table, QStringLiteral("BARCODE"))) {
            const qint64 id = AsInt64(FDM.QueryValue(
                QStringLiteral("select id from ") + table
                    + QStringLiteral(" where barcode = cast(:barcode as varchar(1000))"),
                {s}));
            if (id != 0)
                return {kind.Type, id};
        }
        const QString p1 = Prefix(kind.Type), p2 = Prefix(kind.Type, true);
        // An internal code has 12 characters before its check digit, so a shorter text can match
        // only as a stored barcode, which was tried above.
        if (Scancode.size() < 12)
            continue;
        QString prefix;
        if (!p1.isEmpty() && Scancode.startsWith(p1))
            prefix = p1;
        else if (!p2.isEmpty() && Scancode.startsWith(p2))
            prefix = p2;
        else
            continue;
        // Cuts off the check digit and then the prefix. With prefix 29 the code 2900000012345
        // becomes 290000001234, then 0000001234, and the loop below leaves 1234.
        QString t = Scancode.left(12).mid(prefix.size());
        while (t.startsWith(u'0'))
            t.remove(0, 1);
        const qint64 n = StrToInt64Protected(t, 0);
        // A rest of zeros only, or one that is not a number, denotes no object; the next kind gets
        // its turn.
        if (n == 0)
            continue;
        // Organizations are found by their own barcode without its leading zeros, so a stored
        // 00042 answers to 42. For the other kinds the number is the row id.
        const qint64 id = kind.Type == TIDType::idtOrg
            ? AsInt64(FDM.QueryValue(QStringLiteral("select id from orgs where trim(leading '0' from barcode) = :barcode"),
                                     {QString::number(n)}))
            : AsInt64(FDM.QueryValue(QStringLiteral("select id from ") + table + QStringLiteral(" where id = :id"), {n}));
        if (id != 0)
            return {kind.Type, id};
    }
    return result;
}

QString TDMGoods::GetBarcode(qint64 ID, TIDType IDType)
{
    // An organization may have its prefix under either of two keys, so the second one stands in
    // when the first is empty.
    const QString prefix =
        IDType == TIDType::idtOrg ? CoalesceStr(Prefix(IDType), Prefix(IDType, true)) : Prefix(IDType);
    QString digits = QString::number(ID);
    // In the old form the last digits of the id, which hold the storage number, are left out. With
    // 25 storages one digit goes, and id 12301 is written as 1230.
    if (goodsSharedFlag(FDM, GoodsCommon, QStringLiteral("ean13internalold"), false))
        digits.chop(OldCodeStorageDigits());
    // Zeros fill the space between prefix and number up to 12 characters: prefix 29 and id 1234
    // need six, giving 290000001234. If prefix and number already take 12 or more, nothing is
    // inserted. BarcodeAdd13 then adds the check digit.
    const qsizetype zeros = 12 - prefix.size() - digits.size();
    return BarcodeAdd13(prefix + QString(std::max<qsizetype>(0, zeros), u'0') + digits);
}

qint64 TDMGoods::GetCardByBarcode(const QString& Scancode)
{
    // Works on the text alone apart from settings and the storage count: no card is looked up, so
    // a non-zero result does not prove that the card exists.
    QString s = Scancode;
    // A 14-character code with a leading zero is a 13-character one in longer form. The zero has
    // to go first, so that the next step can recognize the 13 characters and drop the check digit.
    if (s.size() == 14 && s.startsWith(u'0'))
        s.remove(0, 1);
    if (s.size() == 13)
        s.remove(12, 1);
    if (s.size() < 12)
        return StrToIntProtected(s, 0);
    const QString prefix = Prefix(TIDType::idtGoods);
    // Without a configured prefix a long code cannot be told from a manufacturer's barcode, so the
    // answer is 0 and not a guessed number.
    if (prefix.isEmpty() || !s.startsWith(prefix))
        return 0;
    s = s.mid(prefix.size());
    if (!s.isEmpty() && goodsSharedFlag(FDM, GoodsCommon, QStringLiteral("ean13internalold"), false)) {
        // Old codes left the storage number out; storage 1 is assumed.
        const int digits = OldCodeStorageDigits();
        // The storage number is padded to the digits that were left out: with 250 storages "01" is
        // appended, with 25 just "1". So 1230 becomes 12301 again in the latter case.
        if (digits > 0)
            s += QStringLiteral("1").rightJustified(digits, u'0');
    }
    return StrToInt64Protected(s, 0);
}

QString TDMGoods::GetBarcodeFromBPList(qint64 ID_GOODS, qint64 ID_PRODUCERS)
{
    // If the pair has several barcodes, one of them is returned; the query sets no order among
    // them.
    return AsString(FDM.QueryValue(QStringLiteral("select first 1 barcode from producers_barcodes "
                                                  "where id_goods = :id_goods and id_producers = :id_producers"),
                                   {ID_GOODS, ID_PRODUCERS}));
}

bool TDMGoods::CheckScanCodeBlockInputCleanSGTIN(const QString& Barcode, bool ShowWarning)
{
    // All three conditions must hold: the exact length, an SGTIN that can be extracted, and no
    // unprintable characters. A full mark that keeps its separators therefore does not count as
    // bare.
    const bool bare = Barcode.size() == 31 && !TMDLPUtils::ExtractSGTIN(Barcode).isEmpty()
        && !TMDLPUtils::HasNotPrintable(Barcode);
    // True means that the code may be entered. The setting matters only for bare codes and
    // defaults to blocking, so a missing key refuses them.
    if (!bare || !goodsSharedFlag(FDM, QStringLiteral("mdlp"), QStringLiteral("BlockInputCleanSGTIN"), true))
        return true;
    if (ShowWarning)
        ShowNotice(QStringLiteral("Настройками программы запрещается вводить со сканера эти коды в приход "
                                  "(содержит только SGTIN, а не полную марку)"),
                   QStringLiteral(" "), -1, nkWarning);
    return false;
}

// ---- Goods filters ------------------------------------------------------------------------------

bool TDMGoods::IDGOODSInFilter(qint64 ID_GOODS, const QString& GrList)
{
    // Goods id 0, or a list with nothing between its separators, matches nothing. An empty filter
    // is therefore not a filter that lets everything through.
    if (ID_GOODS == 0 || AllPartsEmpty(GrList, GoodsListSeparators, true))
        return false;
    // Code and groups are each read when the first item needs them and then kept for the rest of
    // the call. A list of templates alone never queries the groups, and a list of group ids never
    // queries the code.
    std::optional<QString> code;
    std::optional<QVariantList> groups;
    for (QString item : StringToArray(GrList.toUpper(), GoodsListSeparators, false)) {
        if (item.contains(u'%') || item.contains(u'*')) {
            if (!code)
                code = AsString(FDM.QueryValue(QStringLiteral("select code from goods where id = :ID"), {ID_GOODS}));
            // Goods without a code match no template. Both wildcard characters are reduced to "%"
            // before the comparison.
            if (!code->isEmpty() && StrInTemplate(item.replace(u'*', u'%'), *code))
                return true;
            continue;
        }
        // An item that is neither a template nor a non-zero integer is skipped and does not spoil
        // the rest of the list.
        const qint64 group = StrToInt64Protected(item, 0);
        if (group == 0)
            continue;
        if (!groups)
            groups = FDM.QueryValuesRows(QStringLiteral("select id_goods_groups from goods_groups_ref where id_goods=:ID"),
                                         {ID_GOODS});
        if (std::any_of(groups->begin(), groups->end(), [group](const QVariant& v) { return AsInt64(v) == group; }))
            return true;
    }
    return false;
}

QString TDMGoods::IDGOODSInFilterSQL(const QString& ID_GOODS_FIELD, const QString& GrList, bool NotEmptyResult)
{
    // Only builds text and runs no query. The list "AB*;15" gives two exists(...) conditions
    // joined by "or", one with like 'AB%' and one with in (15). ID_GOODS_FIELD goes in exactly as
    // given, so it must be an SQL expression chosen by the caller and not typed text.
    QStringList templates, groups;
    if (!ID_GOODS_FIELD.isEmpty() && !AllPartsEmpty(GrList, GoodsListSeparators, true)) {
        for (QString item : StringToArray(GrList.toUpper(), GoodsListSeparators, false)) {
            item.replace(u'*', u'%');
            if (item.contains(u'%')) {
                // As the test in code: both sides trimmed, letter case aside, only "%" a wildcard, and
                // a template of nothing but "%" matches no code.
                const QString pattern = item.trimmed();
                if (QString(pattern).remove(u'%').isEmpty())
                    continue;
                templates << QStringLiteral("upper(trim(code)) like ") + likePatternLiteral(pattern)
                        + QStringLiteral(" escape '\\'");
            } else if (const qint64 group = StrToInt64Protected(item, 0); group != 0) {
                // The parsed number is printed anew, so the item's own text never gets into the
                // statement.
                groups << QString::number(group);
            }
        }
    }
    // No usable item is left. The caller either gets an empty text and omits the condition, or
    // asks for "(true)", which can stand after "and" but accepts all goods, whereas
    // IDGOODSInFilter answers false for such a list.
    if (templates.isEmpty() && groups.isEmpty() && !NotEmptyResult)
        return {};
    QString x;
    // The test on an empty code repeats the rule of IDGOODSInFilter that goods without a code
    // match no template.
    if (!templates.isEmpty())
        x = QStringLiteral("exists(select id from goods where id = ") + ID_GOODS_FIELD
            + QStringLiteral(" and trim(code) <> '' and (") + templates.join(QStringLiteral(" or ")) + QStringLiteral("))");
    if (!groups.isEmpty()) {
        if (!x.isEmpty())
            x += QStringLiteral(" or ");
        x += QStringLiteral("exists(select id from goods_groups_ref where id_goods = ") + ID_GOODS_FIELD
            + QStringLiteral(" and id_goods_groups in (") + groups.join(u',') + QStringLiteral("))");
    }
    // The outer parentheses hold the "or" together when the caller joins the condition to others
    // with "and".
    return x.isEmpty() ? QStringLiteral("(true)") : u'(' + x + u')';
}

bool TDMGoods::IsGoodsInGroup(qint64 ID_GOODS, qint64 ID_GROUP)
{
    // Because of the join, a reference counts only if the group it names exists.
    return !VarIsClear(FDM.QueryValue(QStringLiteral("select first 1 ggr.id from goods_groups_ref ggr "
                                                     "join goods_groups gg on ggr.id_goods_groups = gg.id "
                                                     "where gg.id = :id_group and ggr.id_goods = :id_goods"),
                                      {ID_GROUP, ID_GOODS}));
}

// ---- Group names --------------------------------------------------------------------------------

QString TDMGoods::GetGoodsCodeGroupsNMSQL(const QString& CODE_GOODS_FIELD, const QString& AsField)
{
    // The leading comma lets the item follow directly after a select list, which must therefore
    // already have at least one column. The cast gives the column a declared width of 300
    // characters.
    return QStringLiteral(",cast(") + codeGroupsExpression(CODE_GOODS_FIELD) + QStringLiteral(" as varchar(300)) as ")
        + (AsField.isEmpty() ? QStringLiteral("goods_groups_code") : AsField);
}

QString TDMGoods::GetGoodsGroupsNMSQL(const QString& ID_CAT_FIELD, const QString& ID_GOODS_FIELD,
                                      const QString& AsField, bool UseFirst1)
{
    // ID_CAT_FIELD may be a column of the caller's query or a plain number; GetGoodsGroupsNMAllSQL
    // passes the latter.
    return QStringLiteral(",cast(") + categoryGroupsExpression(ID_CAT_FIELD, ID_GOODS_FIELD, UseFirst1)
        + QStringLiteral(" as varchar(300)) as ") + (AsField.isEmpty() ? QStringLiteral("goods_groups") : AsField);
}

QString TDMGoods::GetGoodsGroupsNMAllSQL(const QString& ID_GOODS_FIELD, const QString& AsField, bool UseFirst1)
{
    const QString name = AsField.isEmpty() ? QStringLiteral("goods_groups") : AsField;
    QString out;
    // The set of columns depends on the categories present at the time of the call: categories 3
    // and 7 give goods_groups_3 and goods_groups_7. Code that reads the result has to derive the
    // names from the same ids. Without categories the text is empty and can still be appended.
    for (const qint64 category : GetGoodsGroupsCATArr()) {
        const QString id = QString::number(category);
        out += GetGoodsGroupsNMSQL(id, ID_GOODS_FIELD, name + u'_' + id, UseFirst1);
    }
    return out;
}

QString TDMGoods::GetGoodsCodeGroupsNMList(const QString& CODE_GOODS)
{
    // rdb$database holds exactly one row, so the expression is computed once. The cast gives the
    // parameter a type, which the server cannot infer from a bare function argument.
    return AsString(FDM.QueryValue(QStringLiteral("select ")
                                       + codeGroupsExpression(QStringLiteral("cast(:CODE_GOODS as varchar(1000))"))
                                       + QStringLiteral(" from rdb$database"),
                                   {QStringLiteral("CODE_GOODS")}, {CODE_GOODS}));
}

QString TDMGoods::GetGoodsGroupsNM(qint64 ID_CAT, qint64 ID_GOODS, bool UseFirst1)
{
    // Uses the same expression as the select-list form, with typed parameters in place of column
    // names, so both forms give the same names for the same goods.
    return AsString(FDM.QueryValue(QStringLiteral("select ")
                                       + categoryGroupsExpression(QStringLiteral("cast(:ID_CAT as bigint)"),
                                                                  QStringLiteral("cast(:ID_GOODS as bigint)"), UseFirst1)
                                       + QStringLiteral(" from rdb$database"),
                                   {QStringLiteral("ID_CAT"), QStringLiteral("ID_GOODS")}, {ID_CAT, ID_GOODS}));
}

QList<qint64> TDMGoods::GetGoodsGroupsCATArr()
{
    QList<qint64> ids;
    // The fixed order by id keeps the generated columns in the same sequence from call to call.
    for (const QVariant& v : FDM.QueryValuesRows(QStringLiteral("select ID from goods_groups_cat order by id")))
        ids << AsInt64(v);
    return ids;
}

QString TDMGoods::GetGoodsGroupCodeFromCode(const QString& CODE_GOODS)
{
    // The match runs from the given text to longer group codes, the opposite direction to
    // codeGroupsExpression. For AB with groups AB1 and AB2 the result is AB2, the greatest in text
    // order.
    return AsString(FDM.QueryValue(
        QStringLiteral("select max(code) from goods_groups where code starting cast(:CODE as varchar(1000))"),
        {CODE_GOODS}));
}

QString TDMGoods::GetGoodsGroupIDFromCODE(const QString& CODE_GOODS)
{
    // Picks the same code as GetGoodsGroupCodeFromCode and then reads its id, so a change to the
    // choice belongs in both.
    const QVariant id = FDM.QueryValue(QStringLiteral("select id from goods_groups where code = (select max(code) "
                                                      "from goods_groups where code starting cast(:CODE as varchar(1000)))"),
                                       {CODE_GOODS});
    // No match gives an empty text and not "0", so the caller can tell it from an id.
    return VarIsClear(id) ? QString() : QString::number(AsInt64(id));
}

QString TDMGoods::GetNextCodeGoods(const QString& Code, int GroupLength)
{
    // An empty code counts on from "AUTO". The positions begin just past the group prefix: a
    // GroupLength of 3 passes 4, 13 and 13. No query is made here, so whether the new code is
    // already taken is left for the caller to check.
    return NextStr(Code.isEmpty() ? QStringLiteral("AUTO") : Code, GroupLength + 1, GroupLength + 10,
                   GroupLength + 10, lpONlyDigits);
}

// ---- Cash desk ----------------------------------------------------------------------------------

bool TDMGoods::IsNotNullFieldCard(qint64 ID)
{
    // The field name is a setting of the workstation, so two workstations may give different
    // answers for the same row. Without the setting the answer is false.
    TCustomIniFile* ini = DMHost().AppIni();
    const QString field =
        ini ? ini->ReadString(GoodsCommon, QStringLiteral("otdelnotnullfieldname"), QString()).trimmed() : QString();
    if (field.isEmpty())
        return false;
    // The column as the metadata names it, quoted: the setting's text never reaches the statement.
    if (const TableFieldREC rows = FDM.GetField(QStringLiteral("in_invoices_rows"), field); !rows.FieldName.isEmpty())
        return !VarIsClear(FDM.QueryValue(QStringLiteral("select ") + FibQuotedName(rows.FieldName)
                                              + QStringLiteral(" from in_invoices_rows where id = :id"),
                                          {ID}));
    // Reached only when the incoming row has no such column, so a name present in both tables is
    // always read from the row. A row without a card yields no result and counts as not set.
    if (const TableFieldREC cards = FDM.GetField(QStringLiteral("cards"), field); !cards.FieldName.isEmpty())
        return !VarIsClear(FDM.QueryValue(QStringLiteral("select b.") + FibQuotedName(cards.FieldName)
                                              + QStringLiteral(" from in_invoices_rows a join cards b on a.id_cards = b.id "
                                                               "where a.id = :id"),
                                          {ID}));
    return false;
}

int TDMGoods::FindGOODSInDeviceGroups(qint64 ID_GOODS, const QString& NDS, bool HASMARKS)
{
    // Unknown goods leave at once with -1, the same answer as for goods that match no group.
    const QVariantList goods =
        FDM.QueryValues(QStringLiteral("select code,nds from goods goods where id=:id"), {ID_GOODS});
    if (goods.isEmpty())
        return -1;
    const QString code = AsString(goods.value(0));
    // A rate passed by the caller takes precedence over the one stored with the goods.
    const QString nds = NDS.isEmpty() ? AsString(goods.value(1)) : NDS;
    QStringList groups;
    // The ids are written in the form the rules use, such as ID:15, so that they can be compared
    // as plain text.
    for (const QVariant& v :
         FDM.QueryValuesRows(QStringLiteral("select id_goods_groups from goods_groups_ref where id_goods = :id"), {ID_GOODS}))
        groups << QStringLiteral("ID:") + QString::number(AsInt64(v));
    TCustomIniFile* ini = DMHost().AppIni();
    if (!ini)
        return -1;
    const QString section = QStringLiteral("CashDevices");
    int result = -1;
    // The keys must be numbered from 0 without gaps: the first missing number ends the search, and
    // groups after it are not seen.
    for (int n = 0;; ++n) {
        const QString key = QStringLiteral("CashCheckDeviceGroup") + QString::number(n);
        if (!ini->ValueExists(section, key))
            break;
        for (const QString& rule : StringToArray(ini->ReadString(section, key, QString()), QStringLiteral("; ,"), false)) {
            if (rule.isEmpty())
                continue;
            // A rule may be the beginning of the goods code, a rate (NDS:20 or :N20), a mark flag,
            // or a group such as ID:15. One match is enough, and letter case counts in all of
            // them.
            const bool matches = code.startsWith(rule)
                || (!nds.isEmpty() && (rule == QStringLiteral("NDS:") + nds || rule == QStringLiteral(":N") + nds))
                || (HASMARKS && (rule == QStringLiteral(":MARK") || rule == QStringLiteral(":MARKS")))
                || (rule.startsWith(QStringLiteral("ID:")) && groups.contains(rule));
            if (matches) {
                // The break leaves only the loop over rules. Later groups are still examined and
                // overwrite the number, so goods matching groups 0 and 2 get 2.
                result = n;
                break;
            }
        }
    }
    return result;
}

// ---- Manual defectura, blocked rows, automatic incoming invoices --------------------------------

void TDMGoods::AddToManualDefect(qint64 ID_GOODS, qint64 ID_Storage)
{
    if (ID_GOODS == 0) {
        ShowNotice(QStringLiteral("Не указан код товара"), QStringLiteral(" "), -1, nkWarning);
        return;
    }
    if (VarIsClear(FDM.QueryValue(QStringLiteral("select id from goods where id = :id"), {ID_GOODS}))) {
        ShowNotice(QStringLiteral("Не найден товар с кодом: ") + QString::number(ID_GOODS), QStringLiteral(" "), -1,
                   nkWarning);
        return;
    }
    if (AsInteger(FDM.QueryValue(QStringLiteral("select isdisabled from goods where id=:id"), {ID_GOODS})) == 1) {
        ShowNotice(QStringLiteral("Товар отключен, выбор в дефектуру невозможен"), QStringLiteral(" "), -1, nkWarning);
        return;
    }
    IEditGetNNKolDialog* dialog = Registered<IEditGetNNKolDialog>();
    if (!dialog)
        return;
    TManualDefectValues values;
    values.GoodsName = AsString(FDM.QueryValue(QStringLiteral("select name from goods where id = :ID"), {ID_GOODS}));
    values.StorageID = QString::number(ID_Storage);
    // The dialog opens again with the same values after a failed insert, so nothing typed is lost.
    // The loop ends with a successful insert or when the user cancels.
    while (dialog->Execute(values)) {
        try {
            // The storage is taken from the dialog's values, so a choice made there replaces the
            // ID_Storage that was passed in.
            FDM.ExecSQL(QStringLiteral("insert into defecture_manual(id_goods,id_storage,quantity,comments) "
                                       "values (:id_goods,:id_storage,:quantity,:comments)"),
                        {ID_GOODS, AsVarNull_Int64(StrToInt64Protected(values.StorageID, 0)), values.Quantity,
                         AsVarNull_String(values.Comment.trimmed())});
            return;
        } catch (...) {
            // Told to the user, who may correct the values and try again.
            ShowNotice(CurrentExceptionMessage(), QStringLiteral("Ошибка при вставке товара в ручную дефектуру"), -1,
                       nkError);
        }
    }
}

bool TDMGoods::BlockIsEnabled(qint64 ID)
{
    // The flag belongs to the block and not to the incoming row: true means that the block is in
    // force.
    return AsBoolean(FDM.QueryValue(QStringLiteral("select isenabled from in_invoices_rows_block where id = :id"), {ID}));
}

void TDMGoods::ChangeInInvoicesRowsBlock(qint64 ID, qint16 NewStatus, TFbTransaction* TR)
{
    // Owns a transaction only when the caller passed none; leaving the method then ends it. Every
    // statement below gets TR, so the check, the reading of the old status and the write belong to
    // one transaction.
    std::unique_ptr<TFbTransaction> own;
    if (!TR) {
        own.reset(FDM.CreateTransaction(nullptr, true, false));
        TR = own.get();
    }
    TDMQueries& q = FDM.Queries();
    if (VarIsClear(q.QueryValue(QStringLiteral("select id from in_invoices_rows where id = :id"), {}, {ID}, TR)))
        throw Exception(QStringLiteral("Не найден ID в составах приходных документов"));
    const QVariantList block =
        q.QueryValues(QStringLiteral("select isenabled from in_invoices_rows_block where id = :id"), {}, {ID}, TR);
    if (block.isEmpty()) {
        // No block is recorded yet, which counts as not blocked. A toggle (-1) therefore stores 1,
        // while 0 and 1 are stored as they are.
        q.ExecSQL(QStringLiteral("insert into in_invoices_rows_block(id,isenabled) values (:id,:isenabled)"), {},
                  {ID, std::abs(int(NewStatus))}, TR);
        return;
    }
    // A toggle turns 1 into 0 and 0 into 1; other values are written as given.
    const int status = NewStatus == -1 ? 1 - AsInteger(block.value(0)) : NewStatus;
    q.ExecSQL(QStringLiteral("update in_invoices_rows_block set isenabled = :isenabled where id = :id"), {},
              {status, ID}, TR);
}

bool TDMGoods::InvAutoGenIsActive(qint64 ID_ORG, qint64 ID_STORAGE, const QDate& DT, QString& NameTemplate)
{
    NameTemplate.clear();
    if (ID_ORG == 0 || ID_STORAGE == 0)
        return false;
    // An explicit date comes first, then the injected FToday, then the system clock.
    const QDate d = DT.isValid() ? DT : (FToday ? FToday() : QDate::currentDate());
    QDate d2 = d;
    bool replace = false;
    // An exception for the day asked about: date_from names another day whose weekday schedule
    // applies to it, and isreplace tells whether the day's own schedule is dropped.
    const QVariantList over = FDM.QueryValues(
        QStringLiteral("select date_from, isreplace from in_invoices_auto_gen_adv where date_to = :dt"), {d});
    if (!over.isEmpty()) {
        // An empty date_from gives an invalid date, which is skipped below. Together with
        // isreplace it switches generation off for that day.
        d2 = VarIsClear(over.value(0)) ? QDate() : over.value(0).toDate();
        replace = AsInteger(over.value(1)) != 0;
    }
    const QString columns = QStringLiteral("day1,day2,day3,day4,day5,day6,day7,name_template,id from in_invoices_auto_gen");
    // The first column ranks the rules: organization with storage, then organization with any
    // storage, then storage with any organization. Sorting by it and by the id in column 10 puts
    // the most specific rule first and keeps the order stable.
    const QVariant rules = FDM.QueryValues2D(
        QStringLiteral("select 1,") + columns
            + QStringLiteral(" where id_orgs = :id_org and id_storage = :id_storage union all select 2,") + columns
            + QStringLiteral(" where id_orgs = :id_org and coalesce(id_storage, 0) = 0 union all select 3,") + columns
            + QStringLiteral(" where coalesce(id_orgs, 0) = 0 and id_storage = :id_storage order by 1, 10"),
        {QStringLiteral("id_org"), QStringLiteral("id_storage")}, {ID_ORG, ID_STORAGE});
    // The result is arranged by columns, then rows. Index 0 is the rank, 1 to 7 are the days and 8
    // is the name template, so a change to the column list must be repeated in these indexes.
    const QVariantList cols = rules.toList();
    const qsizetype count = cols.isEmpty() ? 0 : cols.first().toList().size();
    const auto firstRule = [&](const QDate& date) -> bool {
        // Qt counts Monday as 1 and Sunday as 7, which is exactly the index of day1 to day7.
        const int day = date.dayOfWeek();
        for (qsizetype r = 0; r < count; ++r) {
            // The first rule with this day switched on wins. A specific rule with the day off does
            // not forbid it, as a more general rule may still allow it.
            if (AsInteger(cols.value(day).toList().value(r)) != 0) {
                NameTemplate = AsString(cols.value(8).toList().value(r));
                return true;
            }
        }
        return false;
    };
    if (d2.isValid() && firstRule(d2))
        return true;
    // The day's own schedule is tried second, and only if an exception pointed elsewhere without
    // replacing it. If Saturday borrows from Monday, Monday's rules come first and Saturday's
    // follow when isreplace is 0. Without an exception both dates are equal and nothing is tested
    // twice.
    return !replace && d != d2 && firstRule(d);
}

bool TDMGoods::InvAutoGenIsActive(qint64 ID_ORG, qint64 ID_STORAGE, const QDate& DT)
{
    QString name;
    return InvAutoGenIsActive(ID_ORG, ID_STORAGE, DT, name);
}
