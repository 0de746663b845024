/*
 * Loads the rows of a source dataset into ext_defectura within one transaction, creating or
 * renaming countries, producers and goods on the way. The file and text entry points fill a
 * temporary client dataset and hand it to LoadFromDataset, which does the writing. For each row it
 * resolves the country, then the producer, then the goods, because each id may serve as the parent
 * of the next. TDefectColumn supplies the values, TBookStatements does the lookups, and the ids
 * found are kept in FCaches, which can outlive a load.
 */
#include "prices/DefectLoaderUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/WaitWindow.h"
#include "core/kmMath.h"
#include "core/kmStringUtilsConv.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBImport.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/r7UserProgramUnit.h"

#include <QHash>
#include <QSet>
#include <cmath>

// Ids already resolved, per book and per kind of key; separate maps keep a code from being taken
// for an equal name. Cached ids are not checked against the database again, which matters when
// RefreshCaches is off and they carry over to the next load.
struct TDefectLoader::TCaches
{
    QHash<QString, qint64> GoodsCode, GoodsName, ProducerCode, ProducerName, CountryCode, CountryName;
    void clear() { *this = TCaches(); }
};

namespace {

// A column setting: a field of the source, the setting's own text, or nothing.
struct TDefectColumn
{
    TField* Field = nullptr;
    QString Constant;

    QString text() const { return Field ? Field->AsString() : Constant; }
    // Text that is not a number counts as 0. The digits are decimals, negated for kmRoundTo: with
    // 4, 12.34567 becomes 12.3457. LoadFromDataset relies on this rounding when it compares values
    // for equality.
    double number(int digits) const { return kmRoundTo(StrToFloatProtected(text().trimmed(), 0), -digits); }
};

// An empty name gives an empty column, whose text() is empty and number() 0. A real field wins
// over a constant: with Field_Demand set to "5" and no column "5", each row gets a demand of 5.
// The field belongs to the source, which must outlive the column.
TDefectColumn defectColumn(TDataSet* source, const QString& name)
{
    TDefectColumn c;
    if (name.isEmpty())
        return c;
    c.Field = source->FindField(name);
    if (!c.Field)
        c.Constant = name;
    return c;
}

// Id 0 stands for "no record" in this unit and goes to the database as null.
QVariant idOrNull(qint64 id) { return id != 0 ? QVariant(id) : VarNull(); }

// One of the three books: found by code (its name corrected) or by name, else made.
struct TBookStatements
{
    TFbQuery byCode, byName, update, insert;
    bool hasParent = false;

    // The statements are built once per load and run again with new parameters for each row. Where
    // a parent is used it is the second parameter, so find can set it by index 1 whatever the
    // column is called. With nameWithParent a name matches only under the same parent; "is not
    // distinct from" lets a null parent match a null column, which "=" would not.
    TBookStatements(TFbTransaction* tr, const QString& table, const QString& parent, bool nameWithParent)
        : byCode(tr), byName(tr), update(tr), insert(tr), hasParent(!parent.isEmpty())
    {
        const QString p = hasParent ? QStringLiteral(",") + parent : QString();
        byCode.setSQL(QStringLiteral("select id%1,name from %2 where code = :code").arg(p, table));
        byName.setSQL(nameWithParent ? QStringLiteral("select id from %1 where name = :name and %2 is not distinct from :%2")
                                           .arg(table, parent)
                                     : QStringLiteral("select id from %1 where name = :name").arg(table));
        update.setSQL(hasParent ? QStringLiteral("update %1 set name = :name,%2 = :%2, code = :code where id = :id").arg(table, parent)
                                : QStringLiteral("update %1 set name = :name,code = :code where id = :id").arg(table));
        insert.setSQL(hasParent ? QStringLiteral("insert into %1(code,%2,name) values(:code,:%2,:name) returning id").arg(table, parent)
                                : QStringLiteral("insert into %1(code,name) values(:code,:name) returning id").arg(table));
    }

    static qint64 first(TFbQuery& q)
    {
        q.execute();
        const qint64 id = q.eof() ? 0 : q.value(0).toLongLong();
        q.close();
        return id;
    }

    // With both a code and a name, the code decides; with a name alone, the name does; without a
    // name the result is 0 and nothing is made. The database is asked only when the cache has no
    // answer, and the id is then stored under the key that was used.
    qint64 find(QHash<QString, qint64>& codes, QHash<QString, qint64>& names, const QString& code, const QString& name,
                const QVariant& parent)
    {
        if (!code.isEmpty() && !name.isEmpty()) {
            // A repeated code is answered here without comparing names, so the first name met for
            // a code stays while the cache lives.
            if (const auto it = codes.constFind(code); it != codes.cend())
                return *it;
            byCode.setParam(QStringLiteral("code"), code);
            byCode.execute();
            qint64 id = 0;
            bool rename = false;
            if (!byCode.eof()) {
                id = byCode.value(0).toLongLong();
                // The parent column shifts the name: the select returns id, parent, name with a
                // parent and id, name without one.
                rename = byCode.value(hasParent ? 2 : 1).toString() != name;
            }
            byCode.close();
            if (id == 0) {
                insert.setParam(QStringLiteral("code"), code);
                insert.setParam(QStringLiteral("name"), name);
                if (hasParent)
                    insert.setParam(1, parent);
                id = first(insert);
            } else if (rename) {
                update.setParam(QStringLiteral("name"), name);
                update.setParam(QStringLiteral("code"), code);
                update.setParam(QStringLiteral("id"), id);
                if (hasParent)
                    update.setParam(1, parent);
                update.execute();
            }
            codes.insert(code, id);
            return id;
        }
        if (name.isEmpty())
            return 0;
        if (const auto it = names.constFind(name); it != names.cend())
            return *it;
        byName.setParam(QStringLiteral("name"), name);
        // The search has a second parameter only when it was built with nameWithParent.
        if (byName.paramCount() > 1)
            byName.setParam(1, parent);
        qint64 id = first(byName);
        if (id == 0) {
            // The row brought no code. Null must be set explicitly because this statement is
            // shared with the code branch and could still hold the code of an earlier row.
            insert.setParam(QStringLiteral("code"), VarNull());
            insert.setParam(QStringLiteral("name"), name);
            if (hasParent)
                insert.setParam(1, parent);
            id = first(insert);
        }
        names.insert(name, id);
        return id;
    }
};

} // namespace

// The connection may stay null here; LoadFromDataset refuses to run without one. A UserID of 0 is
// used as given, only a negative one is replaced, and the current user is read once, at
// construction.
TDefectLoader::TDefectLoader(TFbDatabase* Db, qint64 UserID)
    : FDb(Db ? Db : (DM ? DM->FibDB() : nullptr)), FUserID(UserID >= 0 ? UserID : CurrentUserID()),
      FCaches(new TCaches)
{
}

TDefectLoader::~TDefectLoader() { delete FCaches; }

// The file and text entry points call this before reading their source, so a missing setting is
// reported without parsing anything; LoadFromDataset repeats it for direct callers.
void TDefectLoader::CheckGoodsNameField() const
{
    if (Field_Name_Goods.isEmpty())
        throw Exception(QStringLiteral("Не указано имя поля, которое обозначает наименования товаров."));
}

void TDefectLoader::LoadFromXML(const QString& SourceFileName)
{
    CheckGoodsNameField();
    TClientDataSet source;
    source.LoadFromFile(SourceFileName);
    LoadFromDataset(&source);
}

void TDefectLoader::LoadFromTXT(const QString& SourceFileName, const QString& Delimiter, bool FieldNames,
                                const QString& MissStrings, ConversionTypes Conversion, bool NullF, int NullFNum, bool NoCSVAlgoritm)
{
    CheckGoodsNameField();
    TClientDataSet source;
    // A false result ends the load quietly: nothing is written, and the counters keep their
    // values, since the reset happens in LoadFromDataset.
    if (!ReadTXT(&source, SourceFileName, Delimiter, FieldNames, MissStrings, Conversion, NullF, NullFNum,
                 NoCSVAlgoritm))
        return;
    LoadFromDataset(&source);
}

void TDefectLoader::LoadFromStrings(const TStringList& SourceData, const QString& Delimiter, bool FieldNames,
                                    const QString& MissStrings, ConversionTypes Conversion, bool NullF, int NullFNum,
                                    bool NoCSVAlgoritm)
{
    CheckGoodsNameField();
    TClientDataSet source;
    if (!ReadTXTList(&source, SourceData, Delimiter, FieldNames, MissStrings, Conversion, NullF,
                     NullFNum, NoCSVAlgoritm))
        return;
    LoadFromDataset(&source);
}

void TDefectLoader::LoadFromXLS(const QString& SourceFileName)
{
    CheckGoodsNameField();
    TClientDataSet source;
    if (!ReadXLS(&source, SourceFileName, false, true, 0))
        return;
    LoadFromDataset(&source);
}

// The counters are zeroed before the first check, so a refused load does not show the numbers of
// an earlier one.
void TDefectLoader::LoadFromDataset(TDataSet* SourceDataSet)
{
    FRecordsDeleted = FRecordsUpdated = FRecordsInserted = 0;
    CheckGoodsNameField();
    if (!FDb)
        throw Exception(QStringLiteral("Нет подключения к базе данных"));
    if (RefreshCaches)
        FCaches->clear();
    std::unique_ptr<IWaitWindow> wait;
    if (ShowWait)
        wait = CreateWaitWindow(WaitText.isEmpty() ? QStringLiteral("Идет загрузка данных") : WaitText);
    const auto second = [&](const QString& text) {
        if (wait)
            wait->SetAdvancedText(text);
    };
    const QVariant user = FUserID;

    TFbTransaction tr(FDb);
    tr.setParams(true, false, false);
    tr.start();
    try {
        second(QStringLiteral("Инициализация кодов"));
        // The user's rows the load has not met yet.
        QSet<qint64> unused;
        // Starts with all of the user's row ids; the loop takes out those it meets, and the rest
        // is deleted at the end. Otherwise the set stays empty.
        if (!ClearBeforeLoad && WithDelete) {
            TFbQuery keys(&tr);
            keys.setSQL(QStringLiteral("select id from ext_defectura where id_db_users = :id_db_users"));
            keys.setParam(0, user);
            for (keys.execute(); !keys.eof(); keys.next())
                unused.insert(keys.value(0).toLongLong());
            keys.close();
        }
        second(QStringLiteral("Импорт..."));
        if (ClearBeforeLoad) {
            // Counted before the delete, because afterwards there is nothing left to count.
            FRecordsDeleted = FIBQueryValue(QStringLiteral("select count(*) from ext_defectura where id_db_users = :id_db_users"),
                                            {user}, &tr)
                                  .toInt();
            FibExecSQLTr(QStringLiteral("delete from ext_defectura where id_db_users = :id_db_users"), {}, {user}, &tr);
        } else
            FibExecSQLTr(QStringLiteral("update ext_defectura set preq = 0 where id_db_users = :id_db_users"), {}, {user},
                         &tr);

        TDataSet* s = SourceDataSet;
        const TDefectColumn cGoodsName = defectColumn(s, Field_Name_Goods), cGoodsCode = defectColumn(s, Field_CODE_Goods),
                            cProdName = defectColumn(s, Field_Name_producer), cProdCode = defectColumn(s, Field_Code_Producer),
                            cCountryName = defectColumn(s, Field_name_country), cCountryCode = defectColumn(s, field_code_country),
                            cBalance = defectColumn(s, Field_Balance), cDemand = defectColumn(s, Field_Demand),
                            cRate = defectColumn(s, Field_Sales_Rate), cAvg = defectColumn(s, Field_avg_price),
                            cMin = defectColumn(s, Field_min_balance);
        // Only a real field counts here, not a constant. Without a producer column in the source,
        // goods are searched by name alone, whatever their producer.
        const bool producerColumn = cProdName.Field || cProdCode.Field;
        TBookStatements countries(&tr, QStringLiteral("countries"), QString(), false);
        TBookStatements producers(&tr, QStringLiteral("producers"), QStringLiteral("id_countries"), true);
        TBookStatements goods(&tr, QStringLiteral("goods"), QStringLiteral("id_producers"), producerColumn);
        TFbQuery row(&tr), ins(&tr), upd(&tr);
        row.setSQL(QStringLiteral("select id,balance,demand,sales_rate,min_balance,avg_price from ext_defectura "
                                  "where id_goods = :id_goods and id_db_users = :id_db_users"));
        ins.setSQL(QStringLiteral("insert into ext_defectura(id_goods,avg_price,demand,balance,min_balance,sales_rate,preq) "
                                  "values (:id_goods,:avg_price,:demand,:balance,:min_balance,:sales_rate,0) returning id"));
        upd.setSQL(QStringLiteral("update ext_defectura set id_goods = :id_goods,avg_price = :avg_price,demand = :demand,"
                                  "balance = :balance,min_balance = :min_balance,sales_rate = :sales_rate where id = :id"));
        if (wait)
            wait->SetProgressBounds(0, s->RecordCount());
        // Trims before cutting, so leading blanks do not use up the length.
        const auto cut = [](const TDefectColumn& c, int n) { return c.text().trimmed().left(n); };
        for (s->First(); !s->Eof(); s->Next()) {
            const qint64 country = countries.find(FCaches->CountryCode, FCaches->CountryName, cut(cCountryCode, 30),
                                                  cut(cCountryName, 250), QVariant());
            const qint64 producer = producers.find(FCaches->ProducerCode, FCaches->ProducerName, cut(cProdCode, 30),
                                                   cut(cProdName, 250), idOrNull(country));
            const QVariant goodsProducer = Goods_join_with_PRoducer ? idOrNull(producer) : VarNull();
            const qint64 id = goods.find(FCaches->GoodsCode, FCaches->GoodsName, cut(cGoodsCode, 30),
                                         cut(cGoodsName, 250), goodsProducer);
            if (wait)
                wait->IncProgress();
            if (id == 0)
                continue;
            const QVariantList values = {cAvg.number(4), cDemand.number(6), cBalance.number(6), cMin.number(6),
                                         cRate.number(6)};
            const auto bind = [&](TFbQuery& q) {
                q.setParam(QStringLiteral("id_goods"), id);
                q.setParam(QStringLiteral("avg_price"), values[0]);
                q.setParam(QStringLiteral("demand"), values[1]);
                q.setParam(QStringLiteral("balance"), values[2]);
                q.setParam(QStringLiteral("min_balance"), values[3]);
                q.setParam(QStringLiteral("sales_rate"), values[4]);
            };
            qint64 existing = 0;
            bool same = false;
            // After a clear the lookup is skipped and existing stays 0, which leads straight to
            // the insert.
            if (!ClearBeforeLoad) {
                row.setParam(QStringLiteral("id_goods"), id);
                row.setParam(QStringLiteral("id_db_users"), user);
                row.execute();
                if (!row.eof()) {
                    existing = row.value(0).toLongLong();
                    const auto eq = [&](int col, int digits, double v) {
                        return kmRoundTo(row.value(col).toDouble(), -digits) == v;
                    };
                    // The two orders differ: the select has balance, demand, sales_rate,
                    // min_balance, avg_price in columns 1 to 5, while values holds avg_price,
                    // demand, balance, min_balance, sales_rate from index 0. Balance is therefore
                    // column 1 against values[2]. Stored numbers are rounded to the same digits as
                    // the new ones, which is what makes == usable.
                    same = eq(1, 6, values[2].toDouble()) && eq(2, 6, values[1].toDouble())
                           && eq(3, 6, values[4].toDouble()) && eq(4, 6, values[3].toDouble())
                           && eq(5, 4, values[0].toDouble());
                }
                row.close();
                // Has to come before the skip for equal rows: an unchanged row was still met by
                // the load and must not be deleted.
                if (existing != 0)
                    unused.remove(existing);
            }
            if (same)
                continue;
            if (existing != 0) {
                bind(upd);
                upd.setParam(QStringLiteral("id"), existing);
                upd.execute();
                ++FRecordsUpdated;
            } else {
                bind(ins);
                ins.execute();
                ins.close();
                ++FRecordsInserted;
            }
        }
        second(QStringLiteral("Удаление старых"));
        if (!ClearBeforeLoad && WithDelete) {
            TFbQuery del(&tr);
            del.setSQL(QStringLiteral("delete from ext_defectura where ID = :ID"));
            for (qint64 id : std::as_const(unused)) {
                del.setParam(0, id);
                del.execute();
            }
            FRecordsDeleted = int(unused.size());
        }
        tr.commit();
    } catch (...) {
        // The queries were declared inside the try, so they are already destroyed when the
        // rollback runs. The test skips the rollback when the transaction is no longer open.
        if (tr.inTransaction())
            tr.rollback();
        // The caches may name rows the rollback took back.
        FCaches->clear();
        // Nothing of this load remains, so its counts must not be reported.
        FRecordsDeleted = FRecordsUpdated = FRecordsInserted = 0;
        throw;
    }
}
