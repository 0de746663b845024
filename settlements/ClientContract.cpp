/*
 * Reads, checks, saves and deletes the contracts of both sides, clients' (Out) and suppliers'
 * (In), which live in two tables whose names differ in one word. One list of column and value
 * pairs drives the save, so its column names, parameters and values cannot drift apart. Unset
 * fields are zero, empty or invalid in TContractValues and null in the table. Each database
 * function opens its own transaction, and those that write take effect only at the commit near
 * their end. Saving does not check the values, so CheckContractValues has to be called first.
 */
#include "settlements/ClientContract.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

namespace clientContract {
namespace {

// Zero stands for "not chosen" in the values. Stored as it is, it would be a reference to a row
// numbered 0.
QVariant idOrNull(qint64 id) { return id == 0 ? VarNull() : QVariant(id); }
QVariant textOrNull(const QString& s) { return s.isEmpty() ? VarNull() : QVariant(s); }
QVariant dateOrNull(const QDate& d) { return d.isValid() ? QVariant(d) : VarNull(); }
// Zero and "not given" are the same thing for these fields; a number whose zero means something
// must not go through here.
QVariant intOrNull(int v) { return v == 0 ? VarNull() : QVariant(v); }

// Column and value of every field the side writes, in the statement's order.
QList<QPair<QString, QVariant>> columns(TContractSide side, const TContractValues& v)
{
    const bool out = side == TContractSide::Out;
    // id_orgs and date_doc go in without a conversion to null, because CheckContractValues refuses
    // a zero organisation and an invalid date. id is null for a new contract.
    QList<QPair<QString, QVariant>> c{
        {QStringLiteral("id"), idOrNull(v.id)},
        {QStringLiteral("id_orgs"), v.idOrgs},
        {QStringLiteral("id_orgs_accounts"), idOrNull(v.idAccount)},
        {QStringLiteral("id_orgs_accounts_storage"), idOrNull(v.idAccountStorage)},
        {QStringLiteral("date_doc"), v.dateDoc},
        // A client contract's number is stored trimmed, a supplier's as typed.
        {QStringLiteral("number_doc"), textOrNull(out ? v.numberDoc.trimmed() : v.numberDoc)},
        {QStringLiteral("comments"), textOrNull(v.comments.trimmed())},
        {QStringLiteral("date_start"), dateOrNull(v.dateStart)},
        {QStringLiteral("date_end"), dateOrNull(v.dateEnd)},
        {QStringLiteral("days_end"), intOrNull(v.daysEnd)},
        {QStringLiteral("summary"), QVariant::fromValue(v.summary)},
    };
    if (out) {
        // An optional, so that midnight, a valid time, stays apart from no time at all.
        c.append({QStringLiteral("time_start"), v.timeStart ? QVariant(*v.timeStart) : VarNull()});
        c.append({QStringLiteral("time_end"), v.timeEnd ? QVariant(*v.timeEnd) : VarNull()});
    }
    // A discount of 0 is written as 0 and only a missing one as null, unlike bonus_percent below,
    // where zero itself becomes null.
    c.append({QStringLiteral("discount"), v.discount ? QVariant::fromValue(*v.discount) : VarNull()});
    if (out) {
        c.append({QStringLiteral("id_out_orgs_contract_types"), idOrNull(v.idContractType)});
        c.append({QStringLiteral("id_manager"), idOrNull(v.idManager)});
    }
    c.append({QStringLiteral("id_storage"), idOrNull(v.idStorage)});
    c.append({QStringLiteral("pay_deadline"), dateOrNull(v.payDeadline)});
    if (out)
        c.append({QStringLiteral("visitors_count"), intOrNull(v.visitorsCount)});
    c.append({QStringLiteral("mdlp_source_type"), intOrNull(v.mdlpSourceType)});
    c.append({QStringLiteral("mdlp_contract_type"), intOrNull(v.mdlpContractType)});
    c.append({QStringLiteral("id_public"), textOrNull(v.idPublic.trimmed())});
    c.append({QStringLiteral("id_public1"), textOrNull(v.idPublic1.trimmed())});
    // Written for suppliers only. When an existing row is updated, columns that are not in the
    // list keep what is stored.
    if (!out)
        c.append({QStringLiteral("bonus_percent"),
                  v.bonusPercent.isZero() ? VarNull() : QVariant::fromValue(v.bonusPercent)});
    return c;
}

// Copies the service lines of a contract type to a new contract, in the caller's transaction, so
// they are stored together with the contract or not at all. A type without lines inserts nothing.
void copyTypeServiceLines(TFbTransaction& tr, qint64 idType, qint64 idContract)
{
    TFbQuery read(&tr);
    read.setSQL(QStringLiteral("select * from out_orgs_ctypes_spec_sj where id_out_orgs_contract_types = :id"));
    read.setParam(QStringLiteral("id"), idType);
    read.execute();
    TFbQuery write(&tr);
    write.setSQL(QStringLiteral("insert into out_orgs_spec_sj (id_out_orgs_contracts,id_service_jobs,price,quantity) "
                                "values (:id_out_orgs_contracts,:id_service_jobs,:price,:quantity)"));
    // All lines are taken into memory and the reading query is closed before the first insert, so
    // no cursor is open while the same transaction writes.
    QList<QVariantList> rows;
    for (; !read.eof(); read.next())
        rows.append({read.value(QStringLiteral("ID_SERVICE_JOBS")), read.value(QStringLiteral("PRICE")),
                     read.value(QStringLiteral("QUANTITY"))});
    read.close();
    for (const QVariantList& row : rows) {
        write.setParam(QStringLiteral("id_out_orgs_contracts"), idContract);
        write.setParam(QStringLiteral("id_service_jobs"), row[0]);
        write.setParam(QStringLiteral("price"), row[1]);
        write.setParam(QStringLiteral("quantity"), row[2]);
        write.execute();
    }
}

} // namespace
} // namespace clientContract

// The word is built into table names: Out gives out_orgs_contracts, In gives in_orgs_contracts.
// Changing it redirects the save and both side-dependent reads.
QString ContractWord(TContractSide Side)
{
    return Side == TContractSide::Out ? QStringLiteral("out") : QStringLiteral("in");
}

// Returns the message of the first rule broken, or an empty string when the values may be saved.
// The organisation is checked before the date, so with both missing only the organisation is
// reported.
QString CheckContractValues(TContractSide Side, const TContractValues& v)
{
    if (v.idOrgs == 0)
        return Side == TContractSide::Out ? QStringLiteral("Необходимо указать покупателя/клиента")
                                          : QStringLiteral("Необходимо указать поставщика");
    if (!v.dateDoc.isValid())
        return QStringLiteral("Необходимо указать дату договора");
    // A supplier contract may state both.
    if (Side == TContractSide::Out && v.dateEnd.isValid() && v.daysEnd != 0)
        return QStringLiteral("В целях избежания путаницы разрешено указывать либо дату окончания договора, либо "
                              "срок действия договора в днях, но не одновременно оба параметра");
    return QString();
}

qint64 SaveContract(TFbDatabase* db, TContractSide Side, const TContractValues& Values)
{
    const auto columns = clientContract::columns(Side, Values);
    QStringList names, params;
    // The two lists grow in step: id and id_orgs give "id,id_orgs" and ":id,:id_orgs". The same
    // names then serve to set the parameters.
    for (const auto& [name, value] : columns) {
        names << name;
        params << u':' + name;
    }
    TFbTransaction tr(db);
    // The first flag is true in the functions that write and false in those that only read.
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    // With an id the matching row is updated, or inserted if there is none. A new contract's id is
    // null and matches no row, so it is always an insert, and returning(ID) is how its number
    // becomes known.
    q.setSQL(QStringLiteral("update or insert into ") + ContractWord(Side) + QStringLiteral("_orgs_contracts (")
             + names.join(u',') + QStringLiteral(") values (") + params.join(u',')
             + QStringLiteral(") matching(ID) returning(ID)"));
    for (const auto& [name, value] : columns)
        q.setParam(name, value);
    q.execute();
    const qint64 id = q.value(0).toLongLong();
    q.close();
    // Only for a new client contract that has a type. Doing it on later saves would add the same
    // lines again each time.
    if (Side == TContractSide::Out && Values.id == 0 && Values.idContractType != 0)
        clientContract::copyTypeServiceLines(tr, Values.idContractType, id);
    // Commits after the copied lines, so an exception in either step leaves neither the contract
    // nor its lines stored.
    scope.commit();
    return id;
}

QString ClientContractCaption(TFbDatabase* db, qint64 id)
{
    TFbTransaction tr(db);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    // In SQL, joining text with null gives null, so the coalesce calls keep one missing part from
    // wiping out the whole caption.
    q.setSQL(QStringLiteral("select coalesce(number_doc,'') || ' от ' || coalesce(date_doc,'') ||  iif(date_start is not null "
                            "and date_start is not distinct from date_doc,' (старт: ' || date_start || ')','') from "
                            "out_orgs_contracts where id = :id"));
    q.setParam(QStringLiteral("id"), id);
    q.execute();
    // An id without a contract gives an empty caption, not an error.
    return q.eof() ? QString() : AsString(q.value(0));
}

// Gives nullopt when the contract does not exist or names no organisation. The left join still
// returns a row when the organisation itself is missing from orgs, and the result is then a value
// holding an empty name.
std::optional<QString> ContractOrgName(TFbDatabase* db, TContractSide Side, qint64 id)
{
    TFbTransaction tr(db);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select c.id_orgs, o.name from ") + ContractWord(Side)
             + QStringLiteral("_orgs_contracts c left join orgs o on o.id = c.id_orgs where c.id = :id"));
    q.setParam(QStringLiteral("id"), id);
    q.execute();
    if (q.eof() || AsInt64(q.value(0)) == 0)
        return std::nullopt;
    return AsString(q.value(1));
}

void DeleteClientContract(TFbDatabase* db, qint64 id)
{
    TFbTransaction tr(db);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("delete from out_orgs_contracts where id = :ID"));
    q.setParam(QStringLiteral("ID"), id);
    q.execute();
    scope.commit();
}

// Gives nullopt when there is no such contract. Fields that belong only to the other side, such as
// bonusPercent for a client contract, keep their defaults.
std::optional<TContractValues> ReadContract(TFbDatabase* db, TContractSide Side, qint64 id)
{
    TFbTransaction tr(db);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select * from ") + ContractWord(Side) + QStringLiteral("_orgs_contracts where id = :ID"));
    q.setParam(QStringLiteral("ID"), id);
    q.execute();
    if (q.eof())
        return std::nullopt;
    auto val = [&q](const char* name) { return q.value(QString::fromLatin1(name)); };
    // Null becomes nullopt, so that a stored 00:00 is read as midnight and written back as such.
    auto time = [&](const char* name) -> std::optional<QTime> {
        const QVariant t = val(name);
        return VarIsClear(t) ? std::nullopt : std::optional<QTime>(t.toTime());
    };
    TContractValues v;
    v.id = id;
    v.idOrgs = AsInt64(val("ID_ORGS"));
    v.idAccount = AsInt64(val("ID_ORGS_ACCOUNTS"));
    v.idAccountStorage = AsInt64(val("ID_ORGS_ACCOUNTS_STORAGE"));
    v.dateDoc = val("DATE_DOC").toDate();
    v.numberDoc = AsString(val("NUMBER_DOC"));
    v.comments = AsString(val("COMMENTS"));
    // A null date turns into an invalid QDate, which dateOrNull turns back into null on saving, so
    // an unset date survives reading and saving.
    v.dateStart = val("DATE_START").toDate();
    v.dateEnd = val("DATE_END").toDate();
    v.daysEnd = AsInteger(val("DAYS_END"));
    v.summary = AsCurrency(val("SUMMARY"));
    // Set only when the column is not null, which keeps a stored discount of 0 distinct from none.
    if (!VarIsClear(val("DISCOUNT")))
        v.discount = AsCurrency(val("DISCOUNT"));
    v.idStorage = AsInt64(val("ID_STORAGE"));
    v.payDeadline = val("PAY_DEADLINE").toDate();
    v.mdlpSourceType = AsInteger(val("MDLP_SOURCE_TYPE"));
    v.mdlpContractType = AsInteger(val("MDLP_CONTRACT_TYPE"));
    v.idPublic = AsString(val("ID_PUBLIC"));
    v.idPublic1 = AsString(val("ID_PUBLIC1"));
    v.idManager = AsInt64(val("ID_MANAGER"));
    if (Side == TContractSide::Out) {
        v.timeStart = time("TIME_START");
        v.timeEnd = time("TIME_END");
        v.idContractType = AsInt64(val("ID_OUT_ORGS_CONTRACT_TYPES"));
        v.visitorsCount = AsInteger(val("VISITORS_COUNT"));
    } else {
        v.bonusPercent = AsCurrency(val("BONUS_PERCENT"));
    }
    return v;
}

// The position is the meaning: MdlpTextSQL numbers the texts from 1, so the first is code 1 and
// the eighth is code 8. A text inserted in the middle or moved would relabel codes already stored;
// new ones belong at the end.
const QStringList& MdlpContractTypeTexts()
{
    static const QStringList texts{
        QStringLiteral("Купли продажи"),
        QStringLiteral("Комиссия"),
        QStringLiteral("Агентский"),
        QStringLiteral("Передача на безвозмездной основе"),
        QStringLiteral("Возврат контрактному производителю"),
        QStringLiteral("Государственное лекарственное обеспечение"),
        QStringLiteral("Договор консигнации"),
        QStringLiteral("Собственные стредства"),
    };
    return texts;
}

// Numbered by position in the same way, codes 1 to 5. The list is built at the first call and
// lives as long as the program, so the reference stays valid.
const QStringList& MdlpSourceTypeTexts()
{
    static const QStringList texts{
        QStringLiteral("Собственные средства"),
        QStringLiteral("Средства федерального бюджета"),
        QStringLiteral("Средства регионального бюджета"),
        QStringLiteral("Средства бюджетов внебюджетных фондов"),
        QStringLiteral("Смешанные средства бюджетов"),
    };
    return texts;
}

// Builds an SQL expression that shows a code with its text. Column "t" and texts "a", "b" give t
// || ': ' || decode(t,1,'a',2,'b',''). A code outside the list, say 9, shows as "9: " with no
// text, and a null column makes the whole expression null. Column goes into the statement as it
// stands, so it must be a column name or a valid expression.
QString MdlpTextSQL(const QString& Column, const QStringList& Texts)
{
    QString s = Column + QStringLiteral(" || ': ' || decode(") + Column;
    for (int i = 0; i < Texts.size(); ++i)
        s += u',' + QString::number(i + 1) + u',' + QuotedStr(Texts[i]);
    return s + QStringLiteral(",'')");
}
