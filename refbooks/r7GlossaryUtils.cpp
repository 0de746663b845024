/*
 * Maps a kind of outside name to its book's table, glossary table, key column and element class,
 * and builds SQL from those names. GetGlossaryTableName is the root: the glossary table and its
 * key column are derived from its result, so a change there reaches both statements below.
 */
#include "refbooks/r7GlossaryUtils.h"

#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"

#include "refbooks/r7RefElementCountriesUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7RefElementProducersUnit.h"
#include "refbooks/r7RefElementSertifUnit.h"

TGlossaryTypes IntToGlossaryType(int Value)
{
    // The check relies on gtGoods being the first enumerator and gtCountry the last: 4 gives
    // gtOrg, while 6 and -1 give gtGoods. A kind added after gtCountry needs the bound moved.
    return Value >= gtGoods && Value <= gtCountry ? static_cast<TGlossaryTypes>(Value) : gtGoods;
}

QString GetGlossaryTableName(TGlossaryTypes Kind)
{
    switch (Kind) {
    case gtProducer:
        return QStringLiteral("PRODUCERS");
    case gtCertif:
    case gtCertifAnalize:
        return QStringLiteral("CERTIFIERS");
    case gtOrg:
        return QStringLiteral("ORGS");
    case gtCountry:
        return QStringLiteral("COUNTRIES");
    // Goods leaves the switch for the final return. With no default label, a compiler that checks
    // enum switches can report a kind left without a case.
    case gtGoods:
        break;
    }
    return QStringLiteral("GOODS");
}

QString GetGlossaryName(TGlossaryTypes Kind) { return GetGlossaryTableName(Kind) + QStringLiteral("_glossary"); }

QString GetGlossaryIDFieldName(TGlossaryTypes Kind) { return QStringLiteral("id_") + GetGlossaryTableName(Kind); }

TkmRefElementClass GetGlossaryElementClass(TGlossaryTypes Kind)
{
    switch (Kind) {
    case gtProducer:
        return &tr7RefElementProducers::staticMetaObject;
    case gtCertif:
    case gtCertifAnalize:
        return &Tr7RefElementSertif::staticMetaObject;
    case gtOrg:
        return &tr7RefElementOrgs::staticMetaObject;
    case gtCountry:
        return &Tr7RefElementCountries::staticMetaObject;
    case gtGoods:
        break;
    }
    return &Tr7RefElementGoods::staticMetaObject;
}

QString GlossaryRecordName(TDM& Dm, TGlossaryTypes Kind, qint64 RecordID)
{
    const QVariant v = Dm.QueryValue(QStringLiteral("select name from ") + GetGlossaryTableName(Kind)
                                         + QStringLiteral(" where id = :ID"),
                                     {RecordID});
    return VarIsClear(v) ? QString() : v.toString();
}

void DeleteGlossaryEntry(TDM& Dm, TGlossaryTypes Kind, const QVariant& Name, qint64 RecordID, const QVariant& EntryID)
{
    // Table and column names cannot be bound as parameters, so they are joined into the text from
    // the fixed strings above; the three values are bound.
    Dm.ExecSQL(QStringLiteral("delete from ") + GetGlossaryName(Kind) + QStringLiteral(" where name = :name and ")
                   + GetGlossaryIDFieldName(Kind) + QStringLiteral(" = :id_record and id = :id_entry"),
               {Name, RecordID, EntryID});
}
