/*
 * Keeps named sets of goods, each entry given by id, code or name, and turns such a set into an
 * SQL condition with bound parameters. CreateNNVarsDataset makes the editable list, LoadNNVariant
 * and SaveNNVariant move it from and to the goods_collect tables, and GetNNVarsSQLFilter reads it
 * to build the filter that AddNNVarsFilter appends to a query. Loading, saving and filter building
 * hold the dataset's controls off, which also silences the field rules meant for typing. Apart
 * from that, AddBadSeriesReportRow writes one row of bad_series_report, looking up the names that
 * belong to the ids it is given.
 */
#include "journals/GoodsCodeSets.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/PoliciesUnit.h"

#include <QHash>

namespace {

QVariant nullIfEmpty(const QString& s)
{
    return s.isEmpty() ? VarNull() : QVariant(s);
}

// In this code 0 stands for "no id"; the database gets NULL in its place.
QVariant nullIfZero(qint64 v)
{
    return v == 0 ? VarNull() : QVariant(v);
}

// One kind of entry: its parts and how they are joined.
struct TCodeSetLists
{
    // The lists hold ready SQL pieces of different shapes: ids are literal numbers, codes and
    // names are parameter markers for an "in" list, and the pattern and negated lists are whole
    // comparisons.
    QStringList ids, codes, codePatterns, notCodes, names, namePatterns, notNames;
};

} // namespace

// One pass over DS sorts the entries into lists, which are then joined: positive conditions with
// "or", negated ones with "and". With fields g.id and g.code, prefix P and three rows holding id
// 5, code 12% and code !77, the SQL is (g.id in (5) or (g.code like :P_C1)) and (g.code<>:P_C2). A
// set of negated entries alone has no positive part, so it selects everything except them. No
// entries at all give an empty SQL.
TNNVarsFilter GetNNVarsSQLFilter(const QString& FieldNameID, const QString& FieldNameCode,
                                 const QString& FieldNameName, TDataSet* DS, const QString& ParamPrefix)
{
    if (!DS)
        throw Exception(QStringLiteral("Не указан датасет в функции GetSQLFilter"));
    if (FieldNameID.isEmpty())
        throw Exception(QStringLiteral("Не указано имя поля ID"));
    if (FieldNameCode.isEmpty())
        throw Exception(QStringLiteral("Не указано имя поля CODE"));
    if (FieldNameName.isEmpty())
        throw Exception(QStringLiteral("Не указано имя поля NAME"));

    TNNVarsFilter result;
    TCodeSetLists l;
    // The number comes from the one list shared by codes and names, so no two parameters of a
    // filter get the same name. Numbering restarts at 1 in each call, so two filters placed in one
    // query need different prefixes. Passing the text as a parameter means quotes in it need no
    // escaping.
    auto bind = [&](QChar kind, const QString& value) {
        const QString name = ParamPrefix + u'_' + kind + QString::number(result.ParamNames.size() + 1);
        result.ParamNames << name;
        result.ParamValues << value;
        return u':' + name;
    };

    TControlsOff off(DS);
    TField* fId = DS->FieldByName(QStringLiteral("ID_GOODS"));
    TField* fCode = DS->FieldByName(QStringLiteral("CODE"));
    TField* fName = DS->FieldByName(QStringLiteral("NAME"));
    DS->First();
    while (!DS->Eof()) {
        // Ids are plain digits, so they go into the SQL text directly, without a parameter. A null
        // or 0 id adds nothing; the code and name of the same row are still examined below.
        if (!fId->IsNull() && fId->AsLargeInt() != 0)
            l.ids << QString::number(fId->AsLargeInt());
        // An entry: negated ("!"), a pattern ("%") or an exact value, compared with Field.
        auto sortEntry = [&](QString value, QChar kind, const QString& field, QStringList& exact,
                             QStringList& patterns, QStringList& negated) {
            if (value.isEmpty())
                return;
            // The "!" is tested before "%", because an entry may carry both: !12% becomes "not
            // like" and !12 becomes "<>". The mark itself is cut off before the value is bound.
            if (value.startsWith(u'!')) {
                value.remove(0, 1);
                const QString p = bind(kind, value);
                negated << field + (value.contains(u'%') ? QStringLiteral(" not like ") : QStringLiteral("<>")) + p;
            } else if (value.contains(u'%')) {
                patterns << field + QStringLiteral(" like ") + bind(kind, value);
            } else {
                exact << bind(kind, value);
            }
        };
        sortEntry(fCode->AsString(), u'C', FieldNameCode, l.codes, l.codePatterns, l.notCodes);
        // Names are upper-cased on both sides, which makes their comparison ignore case; codes are
        // compared as they stand.
        sortEntry(fName->AsString().toUpper(), u'N', QStringLiteral("upper(") + FieldNameName + u')', l.names,
                  l.namePatterns, l.notNames);
        DS->Next();
    }

    QStringList positive;
    if (!l.ids.isEmpty())
        positive << FieldNameID + QStringLiteral(" in (") + l.ids.join(u',') + u')';
    if (!l.codes.isEmpty())
        positive << FieldNameCode + QStringLiteral(" in (") + l.codes.join(u',') + u')';
    if (!l.codePatterns.isEmpty())
        positive << u'(' + l.codePatterns.join(QStringLiteral(" or ")) + u')';
    if (!l.names.isEmpty())
        positive << QStringLiteral("upper(") + FieldNameName + QStringLiteral(") in (") + l.names.join(u',') + u')';
    if (!l.namePatterns.isEmpty())
        positive << u'(' + l.namePatterns.join(QStringLiteral(" or ")) + u')';

    QStringList parts;
    // The outer parentheses matter: "and" binds tighter than "or" in SQL, so without them a
    // negated entry would restrict just the last positive condition.
    if (!positive.isEmpty())
        parts << u'(' + positive.join(QStringLiteral(" or ")) + u')';
    // Every exclusion must hold, hence "and". Goods whose field is NULL fail these comparisons
    // too, as SQL does not treat a comparison with NULL as true.
    if (!l.notCodes.isEmpty())
        parts << u'(' + l.notCodes.join(QStringLiteral(" and ")) + u')';
    if (!l.notNames.isEmpty())
        parts << u'(' + l.notNames.join(QStringLiteral(" and ")) + u')';
    result.SQL = parts.join(QStringLiteral(" and "));
    return result;
}

// Names and values are parallel lists matched by index. It can be called by itself when the
// filter's SQL is already part of the query text.
void SetNNVarsParams(TDBThread* Thread, const TNNVarsFilter& Filter)
{
    for (int i = 0; i < Filter.ParamNames.size(); ++i)
        Thread->SetParam(Filter.ParamNames[i], Filter.ParamValues[i]);
}

// The added text starts with "and", so the SQL collected so far must end inside a where clause
// that already has a condition. An empty filter is skipped, since "and ()" would be a syntax
// error.
void AddNNVarsFilter(TDBThread* Thread, const TNNVarsFilter& Filter)
{
    if (Filter.IsEmpty())
        return;
    Thread->AddSQL(QStringLiteral("and (") + Filter.SQL + u')');
    SetNNVarsParams(Thread, Filter);
}

// The id wins over the code. A pattern gets a fixed caption, as it can stand for many goods. An
// exact code may also belong to several goods, so list() joins their names into one value.
QString NNVarsCurrentName(TDM& Dm, qint64 IdGoods, const QString& Code)
{
    if (IdGoods != 0)
        return AsString(Dm.QueryValue(QStringLiteral("select name from goods where id = :id"), {IdGoods}));
    if (Code.isEmpty())
        return {};
    if (Code.contains(u'%') || Code.contains(u'*'))
        return QStringLiteral("<Шаблон>");
    return AsString(Dm.QueryValue(QStringLiteral("select list(name) from goods where code = :code"), {Code}));
}

// Owner becomes the parent of the returned dataset. The handlers below keep pointers to its fields
// and to Dm, so Dm must live as long as the dataset is edited.
TClientDataSet* CreateNNVarsDataset(TDM& Dm, QObject* Owner)
{
    auto* ds = new TClientDataSet(Owner);
    ds->FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
    ds->FieldDefs().Add(QStringLiteral("CODE"), ftString, 30);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 200);
    ds->FieldDefs().Add(QStringLiteral("ID_GOODS"), ftLargeint);
    ds->FieldDefs().Add(QStringLiteral("NAME_CURRENT"), ftString, 1000);
    ds->SetLogChanges(false);
    ds->CreateDataSet();
    ds->SetLogChanges(false);

    TField* fId = ds->FieldByName(QStringLiteral("ID_GOODS"));
    TField* fCode = ds->FieldByName(QStringLiteral("CODE"));
    TField* fName = ds->FieldByName(QStringLiteral("NAME"));
    // Only one of the three holds a value; the rules run for the user's edits, not for loading.
    auto guard = std::make_shared<bool>(false);
    // Clearing a and b fires their own OnChange, which would wipe the value just typed; the guard
    // stops that. It is shared by the three handlers and lives on in them after this function
    // returns. Typing ab12 as a code stores AB12 and empties the id and the name.
    auto rule = [ds, guard](TField* changed, TField* a, TField* b, bool upper) {
        if (ds->ControlsDisabled() || *guard)
            return;
        *guard = true;
        if (upper && !changed->IsNull()) {
            const QString up = changed->AsString().toUpper();
            if (up != changed->AsString())
                changed->SetAsString(up);
        }
        a->SetValue(VarNull());
        b->SetValue(VarNull());
        *guard = false;
    };
    fCode->OnChange = [=](TField* f) { rule(f, fId, fName, true); };
    fName->OnChange = [=](TField* f) { rule(f, fId, fCode, true); };
    fId->OnChange = [=](TField* f) { rule(f, fName, fCode, false); };
    // The look-up is a database query, so it is repeated just for inserted rows and for a changed
    // id or code. It also runs for rows appended by LoadNNVariant, because NAME_CURRENT is not
    // among the fields copied there. A row given by name alone gets an empty NAME_CURRENT.
    ds->BeforePost = [dm = &Dm, fId, fCode](TDataSet* d) {
        const bool insert = d->State() == dsInsert;
        if (!insert && fId->Value() == fId->OldValue() && fCode->Value() == fCode->OldValue())
            return;
        d->FieldByName(QStringLiteral("NAME_CURRENT"))
            ->SetAsString(NNVarsCurrentName(*dm, AsInt64(fId->Value()), fCode->AsString()));
    };
    return ds;
}

// The first entry, with an empty name and id 0, stands for no saved set: LoadNNVariant given 0
// just empties the dataset, and SaveNNVariant given 0 creates a new set.
QList<TNNVariant> GetNNVarsNamesList(TDM& Dm)
{
    QList<TNNVariant> list{{QString(), 0}};
    std::unique_ptr<TClientDataSet> rows =
        Dm.ReadQuery(QStringLiteral("select name,id from goods_collect order by upper(name)"));
    for (rows->First(); !rows->Eof(); rows->Next())
        list.append({rows->FieldByName(QStringLiteral("NAME"))->AsString(),
                     rows->FieldByName(QStringLiteral("ID"))->AsLargeInt()});
    return list;
}

qint64 FindNNVariant(TDM& Dm, const QString& Name)
{
    return AsInt64(Dm.QueryValue(QStringLiteral("select id from goods_collect where name = :nm"), {Name}));
}

void LoadNNVariant(TDM& Dm, qint64 ID, TDataSet* DS)
{
    // Controls must be off before the fields are filled: with the OnChange rules active, setting
    // CODE would clear the ID_GOODS copied just before it, and NAME would clear both.
    TControlsOff off(DS);
    DS->EmptyDataSet();
    if (ID != 0) {
        std::unique_ptr<TClientDataSet> rows = Dm.ReadQuery(
            QStringLiteral("select * from goods_collect_rows where id_goods_collect = :ID order by id"), {ID});
        for (rows->First(); !rows->Eof(); rows->Next()) {
            DS->Append();
            // The stored row ID is copied as well; SaveNNVariant uses it to tell existing rows
            // from new ones.
            for (const char* f : {"ID", "ID_GOODS", "CODE", "NAME"})
                DS->FieldByName(QString::fromLatin1(f))->SetValue(rows->FieldByName(QString::fromLatin1(f))->Value());
            DS->Post();
        }
    }
    DS->First();
}

// Saves by difference and returns the set's id, a new one when ID is 0. Suppose rows 1, 2 and 3
// are stored and DS holds 1 unchanged, 2 edited and one row without an ID: 1 is skipped, 2 is
// updated, the new row is inserted and 3 is deleted. Name is written for a new set; an existing
// set keeps the name it has.
qint64 SaveNNVariant(TDM& Dm, qint64 ID, const QString& Name, TDataSet* DS)
{
    struct TStored
    {
        qint64 idGoods;
        QString code, name;
    };
    TControlsOff off(DS);
    // A row still being edited is posted first, so that the comparison and the walk below see its
    // final values.
    if (DS->State() == dsEdit || DS->State() == dsInsert)
        DS->Post();
    QHash<qint64, TStored> stored;
    if (ID != 0) {
        std::unique_ptr<TClientDataSet> rows = Dm.ReadQuery(
            QStringLiteral("select id,id_goods,code,name from goods_collect_rows where id_goods_collect = :id"), {ID});
        for (rows->First(); !rows->Eof(); rows->Next())
            stored.insert(rows->FieldByName(QStringLiteral("ID"))->AsLargeInt(),
                          {AsInt64(rows->FieldByName(QStringLiteral("ID_GOODS"))->Value()),
                           rows->FieldByName(QStringLiteral("CODE"))->AsString(),
                           rows->FieldByName(QStringLiteral("NAME"))->AsString()});
    }

    // The new set, its rows and the deletions share one transaction, and the commit is reached
    // when all the statements have run without an exception.
    TFbTransaction tr(Dm.UIBDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    if (ID == 0) {
        q.setSQL(QStringLiteral("insert into goods_collect (name) values (:name) returning id"));
        q.setParam(QStringLiteral("NAME"), Name);
        q.execute();
        ID = AsInt64(q.value(0));
        q.close();
    }
    q.setSQL(QStringLiteral("update or insert into goods_collect_rows(id,id_goods_collect,id_goods,code,name) "
                            "values(:id,:id_goods_collect,:id_goods,upper(:code),upper(:name)) matching (id) returning(id)"));
    TField* fRow = DS->FieldByName(QStringLiteral("ID"));
    TField* fId = DS->FieldByName(QStringLiteral("ID_GOODS"));
    TField* fCode = DS->FieldByName(QStringLiteral("CODE"));
    TField* fName = DS->FieldByName(QStringLiteral("NAME"));
    for (DS->First(); !DS->Eof(); DS->Next()) {
        const qint64 rowId = AsInt64(fRow->Value());
        const qint64 idGoods = AsInt64(fId->Value());
        const QString code = fCode->AsString().trimmed();
        const QString name = fName->AsString().trimmed();
        // A row without an ID was added by the user and is not searched for among the stored ones.
        const auto it = fRow->IsNull() ? stored.end() : stored.find(rowId);
        const bool isStored = it != stored.end();
        // Compared before the erase below, which makes the iterator unusable. Code and name are
        // trimmed, so a trailing space alone does not count as a change.
        const bool changed = isStored && (it->idGoods != idGoods || it->code != code || it->name != name);
        // Taking each row that is met out of the map leaves in it exactly the rows to delete.
        if (isStored)
            stored.erase(it);
        if (isStored && !changed)
            continue;
        q.setParam(QStringLiteral("ID"), nullIfZero(rowId));
        q.setParam(QStringLiteral("ID_GOODS_COLLECT"), ID);
        q.setParam(QStringLiteral("ID_GOODS"), nullIfZero(idGoods));
        // At most one of the three columns is filled, in the order id, code, name: an id
        // suppresses both texts, and a code suppresses the name.
        q.setParam(QStringLiteral("CODE"), idGoods == 0 ? nullIfEmpty(code) : VarNull());
        q.setParam(QStringLiteral("NAME"), idGoods == 0 && code.isEmpty() ? nullIfEmpty(fName->AsString()) : VarNull());
        q.execute();
        q.close();
    }
    // What remains was stored but is no longer in DS, so the user removed it. For a new set the
    // map is empty from the start.
    if (!stored.isEmpty()) {
        q.setSQL(QStringLiteral("delete from goods_collect_rows where id = :id"));
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            q.setParam(QStringLiteral("ID"), it.key());
            q.execute();
        }
    }
    scope.commit();
    return ID;
}

void DeleteNNVariant(TDM& Dm, qint64 ID)
{
    Dm.ExecSQL(QStringLiteral("delete from goods_collect where id = :id"), {ID});
}

// Stores the names next to the ids, so the report row can be read without joining the directories.
// With Tr given, the look-ups and the insert all run in that transaction, and the row is committed
// or rolled back with the caller's other work; otherwise they go through Dm. The result is 0 in
// every case.
int AddBadSeriesReportRow(TDM& Dm, int QuantityInDnmr, int QuantityOutDnmr, const QString& Letter, qint64 ID_GOODS,
                          qint64 ID_STORAGE, qint64 ID_SUPPLIER, qint64 ID_PRODUCER, qint64 QUANTITY_IN,
                          qint64 QUANTITY_OUT, const QDateTime& DateDoc, const QString& Seria,
                          const QString& Comments, TFbTransaction* Tr)
{
    const auto value = [&Dm, Tr](const QString& sql, const QVariantList& params) {
        return Tr ? FIBQueryValue(sql, params, Tr) : Dm.QueryValue(sql, params);
    };
    // A missing party (id 0) costs no query and yields empty text, which is stored as NULL.
    auto lookup = [&value](const char* sql, qint64 id) {
        return id == 0 ? QString() : AsString(value(QString::fromLatin1(sql), {id}));
    };
    const QString goodsName = AsString(value(QStringLiteral("select name from goods where id = :id"), {ID_GOODS}));
    const QString storageName = lookup("select name from orgs where id = :id", ID_STORAGE);
    const QString supplierName = lookup("select name from orgs where id = :id", ID_SUPPLIER);
    const QString producerName = lookup("select name from producers where id = :id", ID_PRODUCER);
    // The look-up returns text, so the country id is kept as a string, with empty meaning no
    // country, and turned back into a number where it is used.
    const QString countryId = lookup("select id_countries from producers where id = :id", ID_PRODUCER);
    const QString countryName =
        countryId.isEmpty() ? QString()
                            : AsString(value(QStringLiteral("select name from countries where id = :id"),
                                             {countryId.toLongLong()}));
    // Denominators 0 and 1 both mean a whole quantity and are stored as NULL: 3 with denominator
    // 10 keeps the 10, while 5 with denominator 1 is stored as 5 and NULL.
    auto dnmr = [](int d) { return d == 0 || d == 1 ? VarNull() : QVariant(d); };
    const QString insert = QStringLiteral("insert into bad_series_report ( letter,name,seria,name_producer,name_supplier,"
                               "quantity_in,quantity_in_dnmr,quantity_out,quantity_out_dnmr,comments,date_doc,id_in,"
                               "id_out,name_storage,id_goods,id_storage,id_supplier,id_producer,id_country,"
                               "name_country) values (:letter,:name,:seria,:name_producer,:name_supplier,"
                               ":quantity_in,:quantity_in_dnmr,:quantity_out,:quantity_out_dnmr,:comments,:date_doc,"
                               ":id_in,:id_out,:name_storage,:id_goods,:id_storage,:id_supplier,:id_producer,"
                               ":id_country,:name_country)");
    // The values carry no names, so their order must follow the markers in the insert; a column
    // added there needs its value at the same place here. The two NULLs after the date belong to
    // id_in and id_out.
    const QVariantList params{nullIfEmpty(Letter), nullIfEmpty(goodsName), nullIfEmpty(Seria), nullIfEmpty(producerName),
                 nullIfEmpty(supplierName), QUANTITY_IN, dnmr(QuantityInDnmr), QUANTITY_OUT,
                 dnmr(QuantityOutDnmr), nullIfEmpty(Comments), DateDoc.isValid() ? QVariant(DateDoc) : VarNull(),
                 VarNull(), VarNull(), nullIfEmpty(storageName), nullIfZero(ID_GOODS), nullIfZero(ID_STORAGE),
                 nullIfZero(ID_SUPPLIER), nullIfZero(ID_PRODUCER),
                 countryId.isEmpty() ? VarNull() : QVariant(countryId.toLongLong()), nullIfEmpty(countryName)};
    if (Tr)
        FibExecSQLTr(insert, params, Tr);
    else
        Dm.ExecSQL(insert, params);
    return 0;
}
