// Beyond the outgoing-document database: more storages of our organisation (another place, the
// same place) and one of another organisation, contracts with an MDLP source and a public number,
// narcotic and precursor goods; exchange events of a mark; a stand-in box with its content.
#ifndef MDLP_TESTS_MDLPOUTCOMESCHEMESFIXTURE_H
#define MDLP_TESTS_MDLPOUTCOMESCHEMESFIXTURE_H

#include "mdlp/tests/MDLPOutcomeFixture.h"

class MDLPOutcomeSchemesTest : public MDLPOutcomeTest
{
protected:
    enum : qint64 {
        Storage2 = 604,          // PLACE-4, parent 501 (SYS-1)
        StorageSamePlace = 606,  // PLACE-1, parent 501
        StorageOtherOrg = 608,   // PLACE-8, parent 701 (SUP-SYS)
        Contract415 = 904,       // type 2, source 3, public number " К&1 "
        ContractBlank = 905,     // type and source 0, public number of blanks
        Narcotic = 1003,
        Precursor = 1004,
    };

    void SetUp() override
    {
        MDLPOutcomeTest::SetUp();
        const char* sql[] = {
            "insert into orgs (id, name, id_parent_org, mdlp_storage_id) values (604, 'Склад 2', 501, 'PLACE-4')",
            "insert into orgs (id, name, id_parent_org, mdlp_storage_id) values (606, 'Склад 6', 501, 'PLACE-1')",
            "insert into orgs (id, name, id_parent_org, mdlp_storage_id) values (608, 'Чужой склад', 701, 'PLACE-8')",
            "insert into out_orgs_contracts (id, number_doc, mdlp_contract_type, mdlp_source_type, id_public1) "
            "values (904, 'Д-4', 2, 3, ' К&1 ')",
            "insert into out_orgs_contracts (id, number_doc, mdlp_contract_type, mdlp_source_type, id_public1) "
            "values (905, 'Д-5', 0, 0, '   ')",
            "insert into goods (id, name, isnarcotic) values (1003, 'Наркотик', 1)",
            "insert into goods (id, name, isprecursor) values (1004, 'Прекурсор', 1)",
            "insert into goods_groups_ref (id_goods_groups, id_goods) values (1201, 1003)",
            "insert into goods_groups_ref (id_goods_groups, id_goods) values (1201, 1004)",
        };
        for (const char* s : sql)
            dm.ExecSQL(QString::fromUtf8(s), {});
    }

    // An exchange event of an incoming or outgoing mark.
    void event(bool Out, qint64 Mark, const QString& DocType, const QDateTime& DocumentDT, const QDateTime& OperDT = {})
    {
        const QString t = Out ? QStringLiteral("out") : QStringLiteral("in");
        dm.ExecSQL(QStringLiteral("insert into ") + t + QStringLiteral("_invoices_marks_io (id_") + t
                       + QStringLiteral("_invoices_marks, io_type, document_id, document_dt, doc_type, oper_dt) values (?, 2, ?, ?, ?, ?)"),
                   QVariantList{Mark, QStringLiteral("IN-") + DocType, DocumentDT, DocType,
                                OperDT.isValid() ? QVariant(OperDT) : VarNull()});
    }
    void setMark(bool Out, qint64 Mark, const QString& Assignments)
    {
        dm.ExecSQL(QStringLiteral("update ") + (Out ? QStringLiteral("out") : QStringLiteral("in"))
                       + QStringLiteral("_invoices_marks set ") + Assignments + QStringLiteral(" where id = ?"),
                   QVariantList{Mark});
    }

    // The box Box in the stand-in's registry: its inner boxes and its packages with their owner and
    // last operation date.
    void boxContent(const QString& Box, const QStringList& Inner, const QStringList& Sgtins,
                    const QString& LastOp = QStringLiteral("2026-03-09T08:00:00Z"))
    {
        QJsonArray down;
        for (const QString& b : Inner)
            down << QJsonObject{{"sscc", b}, {"release_date", "2026-01-01T00:00:00Z"}, {"system_subj_id", "SUBJ-BOX"}};
        standIn->Script(QStringLiteral("reestr/sscc/") + Box + QStringLiteral("/hierarchy"),
                        {{200, MDLPStandIn::Json({{QStringLiteral("up"), QJsonArray{}}, {QStringLiteral("down"), down}})}});
        QJsonArray entries;
        for (const QString& s : Sgtins)
            entries << QJsonObject{{"sgtin", s}, {"sys_id", "SUBJ&1"}, {"status", "in_circulation"}, {"last_tracing_op_date", LastOp}};
        standIn->Script(QStringLiteral("reestr/sscc/") + Box + QStringLiteral("/sgtins"),
                        {{200, MDLPStandIn::Json({{QStringLiteral("entries"), entries}, {QStringLiteral("total"), int(entries.size())}})}});
    }
};

#endif // MDLP_TESTS_MDLPOUTCOMESCHEMESFIXTURE_H
