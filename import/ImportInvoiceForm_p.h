// The import window's prepared look-ups of the names our books hold for a row's ids.
#ifndef IMPORT_IMPORTINVOICEFORM_P_H
#define IMPORT_IMPORTINVOICEFORM_P_H

#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

#include <QVariantList>

inline const char* const importGoodsLookupSQL = "select a.name,a.maxpercent,a.mnn,b.price_current"
                                   " from goods a left join goods_registries b on a.id = b.id_goods and b.id_storage is null"
                                   " where a.id = :id";
inline const char* const importProducerLookupSQL = "select a.name,a.id_countries,b.name as name_country,b.code as code_country"
                                      " from producers a left join countries b on a.id_countries = b.id"
                                      " where a.id = :id";
inline const char* const importCertifierLookupSQL = "select a.name from certifiers a where a.id = :id";

// The prepared look-ups of the posts, on a read-committed read-only transaction of the window.
class TImportLookups
{
public:
    explicit TImportLookups(TFbDatabase* DB) : Tr(DB), Goods(&Tr), Producer(&Tr), Certifier(&Tr)
    {
        Tr.setParams(false, false, false);
        Goods.setSQL(QString::fromLatin1(importGoodsLookupSQL));
        Producer.setSQL(QString::fromLatin1(importProducerLookupSQL));
        Certifier.setSQL(QString::fromLatin1(importCertifierLookupSQL));
    }
    // The first row of the statement for the id; empty when there is none.
    QVariantList Row(TFbQuery& Q, qint64 ID)
    {
        Tr.ensureStarted();
        Q.setParam(QStringLiteral("id"), ID);
        Q.execute();
        QVariantList row;
        if (!Q.eof())
            row = Q.row();
        Q.close();
        return row;
    }
    TFbTransaction Tr;
    TFbQuery Goods;
    TFbQuery Producer;
    TFbQuery Certifier;
};

#endif // IMPORT_IMPORTINVOICEFORM_P_H
