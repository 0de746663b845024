// A database for the outgoing MDLP documents: our storages (with and without a place, with and
// without a parent), suppliers, consignors, buyers and consignees (some not registered), document
// reasons of each kind, a contract, goods under tracking and not, marked and plain batch cards;
// builders of incoming and outgoing invoices with their rows and marks; and the document the
// stand-in received, decoded.
#ifndef MDLP_TESTS_MDLPOUTCOMEFIXTURE_H
#define MDLP_TESTS_MDLPOUTCOMEFIXTURE_H

#include "mdlp/tests/MDLPStandIn.h"

#include "core/Variants.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmVariants.h"

#include <QXmlStreamReader>
#include <functional>

// Seeds fixed organisations, reasons, contracts, goods and cards once per test, then lets a test
// add invoices on top of them and read back what was sent. Data is built as a chain: an invoice
// builder returns an id that a row builder takes, and the row id goes to a mark builder. Schemes
// are then called with an invoice id or a mark id. Outgoing rows hang on one shared incoming row,
// sourceRow, unless told otherwise, so SetUp has to finish before any of them is built. The
// reading side takes the last request kept by standIn and counts event rows, while failure turns
// an exception into text that can be compared.
class MDLPOutcomeTest : public MDLPTest
{
protected:
    // These ids are repeated as literals in the SQL of SetUp, so a change here has to be made
    // there too. Missing must stay out of the seed data: tests store it in an invoice to get a
    // reference that is filled in but leads nowhere, which is a different case from 0, stored as
    // NULL.
    enum : qint64 {
        Storage = 601,         // place PLACE-1, parent 501 (SYS-1)
        StorageNoPlace = 602,  // parent 501, no place
        StorageNoSys = 603,    // place PLACE-3, no parent, no participant id
        Supplier = 701,        // SUP-SYS, SUP-PLACE
        SupplierBoxes = 702,   // SUPB-SYS, SUPB-PLACE, box detail in 416
        Consignor = 703,       // CONS-PLACE only
        Buyer = 704,           // BUY-SYS, BUY-PLACE
        BuyerUnreg = 705,      // not registered, legal entity by tax numbers
        Destroyer = 706,       // DES-SYS, a person's INN, FIAS address
        Consignee = 707,       // CGE-PLACE
        NoPlaceOrg = 709,      // NP-SYS only
        PlaceOnlyOrg = 711,    // PO-PLACE only
        ConsigneeUnregPlace = 712,
        BuyerUnregPlace = 713,
        BuyerBadInn = 714,
        BuyerBadKpp = 715,
        BuyerNoKpp = 716,
        DestroyerNoFias = 717,
        Tracked = 1001,
        Untracked = 1002,
        CardMarked = 1101,
        CardPlain = 1102,
        ReasonPlain = 801,
        ReasonReturn = 802,
        ReasonTransfer = 803,
        ReasonWithdrawal = 804,   // withdrawal type 3
        ReasonRR = 806,
        ReasonDestruction = 807,  // type "1", reason "2"
        ReasonWithdrawal7 = 808,  // withdrawal reason 7
        ReasonWithdrawal3 = 809,  // withdrawal reason 3
        ReasonDestructionNoReason = 810,
        Contract = 901,
        ContractNoNumber = 902,
        ContractNoDate = 903,
        Missing = 999999,
    };

    // The SGTINs and boxes of the documents: a serial with "&", "<" and ">" among them.
    static QString sgtinAmp() { return QStringLiteral("04601234567890AB&CD<EF>GH12"); }
    // Fourteen digits, SERIAL and a number padded to seven digits make 27 characters: sgtin(1) is
    // 04601234567890SERIAL0000001. A number over seven digits would lengthen the code.
    static QString sgtin(int N) { return QStringLiteral("04601234567890SERIAL%1").arg(N, 7, 10, QLatin1Char('0')); }
    // Ten fixed digits and eight padded ones give 18: box(1) is 046012345600000001.
    static QString box(int N) { return QStringLiteral("0460123456%1").arg(N, 8, 10, QLatin1Char('0')); }

    // A fixed moment in local time, since no zone is given. lastSentTemplate can only put its
    // placeholder back when it gets the same moment that was passed to the scheme.
    const QDateTime operDT{QDate(2026, 3, 10), QTime(12, 0)};

    void SetUp() override
    {
        // An overridden SetUp does not run the base one by itself, so the preparation done in
        // MDLPTest has to be called for, ahead of the inserts.
        MDLPTest::SetUp();
        struct TOrg
        {
            qint64 Id, Parent;
            const char *Sys, *Place, *Inn, *Kpp, *Fias;
            int NotRegistered, BoxDetail;
        };
        // Most rows lack or spoil one thing, so that a refusal can be traced to it: BuyerBadKpp
        // has a good INN and the KPP 77-1, DestroyerNoFias differs from Destroyer in its missing
        // address. The spaces around the INN of BuyerUnreg and the quotes and ampersand in the
        // FIAS address are deliberate input for trimming and XML escaping. Own storages carry no
        // participant id themselves; two of them have Org as parent.
        const TOrg orgs[] = {
            {Storage, Org, nullptr, "PLACE-1", nullptr, nullptr, nullptr, 0, 0},
            {StorageNoPlace, Org, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},
            {StorageNoSys, 0, nullptr, "PLACE-3", nullptr, nullptr, nullptr, 0, 0},
            {Supplier, 0, "SUP-SYS", "SUP-PLACE", nullptr, nullptr, nullptr, 0, 0},
            {SupplierBoxes, 0, "SUPB-SYS", "SUPB-PLACE", nullptr, nullptr, nullptr, 0, 1},
            {Consignor, 0, nullptr, "CONS-PLACE", nullptr, nullptr, nullptr, 0, 0},
            {Buyer, 0, "BUY-SYS", "BUY-PLACE", nullptr, nullptr, nullptr, 0, 0},
            {BuyerUnreg, 0, nullptr, nullptr, " 7701234567 ", "770101001", nullptr, 1, 0},
            {Destroyer, 0, "DES-SYS", nullptr, "500100732259", nullptr, "ФИАС \"7\" & 6", 0, 0},
            {Consignee, 0, nullptr, "CGE-PLACE", nullptr, nullptr, nullptr, 0, 0},
            {NoPlaceOrg, 0, "NP-SYS", nullptr, nullptr, nullptr, nullptr, 0, 0},
            {PlaceOnlyOrg, 0, nullptr, "PO-PLACE", nullptr, nullptr, nullptr, 0, 0},
            {ConsigneeUnregPlace, 0, nullptr, "CUP-PLACE", nullptr, nullptr, nullptr, 1, 0},
            {BuyerUnregPlace, 0, nullptr, "BUP-PLACE", "7701234567", "770101001", nullptr, 1, 0},
            {BuyerBadInn, 0, nullptr, nullptr, "77A", nullptr, nullptr, 1, 0},
            {BuyerBadKpp, 0, nullptr, nullptr, "7701234567", "77-1", nullptr, 1, 0},
            {BuyerNoKpp, 0, nullptr, nullptr, "7701234567", nullptr, nullptr, 1, 0},
            {DestroyerNoFias, 0, "DNF-SYS", nullptr, "500100732259", nullptr, nullptr, 0, 0},
        };
        // A null pointer becomes NULL and not an empty string, so an absent id stays distinct from
        // a blank one.
        auto text = [](const char* S) { return S ? QVariant(QString::fromUtf8(S)) : VarNull(); };
        for (const TOrg& o : orgs)
            dm.ExecSQL(QStringLiteral("insert into orgs (id, name, id_parent_org, mdlp_sys_id, mdlp_storage_id, inn, kpp, "
                                      "fias_address, mdlp_notregistered, mdlp_416_sscc_adv) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       QVariantList{o.Id, QStringLiteral("Орг %1").arg(o.Id), o.Parent == 0 ? VarNull() : QVariant(o.Parent),
                                    text(o.Sys), text(o.Place), text(o.Inn), text(o.Kpp), text(o.Fias), o.NotRegistered,
                                    o.BoxDetail});
        // Despite its name the array also fills contracts, goods, groups, cards and extra field
        // names. Here invoice_type is 0 for plain reasons, 1 for the transfer and 2 for the
        // return. Goods 1001 are tracked through group 1201, which has is_mdlp set; goods 1002
        // belong to no group and are therefore untracked. Both cards are of goods 1001 and differ
        // in ismarking. The act fields 1301 and 1302 carry the full names quoted in the refusals
        // of scheme 541.
        const char* reasons[] = {
            "insert into doc_reasons (id, name, invoice_type) values (801, 'Обычное', 0)",
            "insert into doc_reasons (id, name, invoice_type) values (802, 'Возврат', 2)",
            "insert into doc_reasons (id, name, invoice_type) values (803, 'Переброс', 1)",
            "insert into doc_reasons (id, name, invoice_type, mdlp_withdrawal_type) values (804, 'Списание', 0, 3)",
            "insert into doc_reasons (id, name, invoice_type, mdlp_rr) values (806, 'Регистратор', 0, 1)",
            "insert into doc_reasons (id, name, invoice_type, mdlp_destruction_type, mdlp_destruction_reason) "
            "values (807, 'Уничтожение', 0, '1', '2')",
            "insert into doc_reasons (id, name, invoice_type, mdlp_withdrawal_reason) values (808, 'Вывод 7', 0, 7)",
            "insert into doc_reasons (id, name, invoice_type, mdlp_withdrawal_reason) values (809, 'Вывод 3', 0, 3)",
            "insert into doc_reasons (id, name, invoice_type, mdlp_destruction_type) values (810, 'Уничтожение без причины', 0, 1)",
            "insert into out_orgs_contracts (id, number_doc, date_doc, mdlp_contract_type) values (901, 'Д<1>', '2026-01-15', 2)",
            "insert into out_orgs_contracts (id, number_doc, date_doc) values (902, null, '2026-01-15')",
            "insert into out_orgs_contracts (id, number_doc, date_doc) values (903, 'Д-3', null)",
            "insert into goods (id, name) values (1001, 'Лекарство')",
            "insert into goods (id, name) values (1002, 'Не лекарство')",
            "insert into goods_groups (id, name, is_mdlp) values (1201, 'МДЛП', 1)",
            "insert into goods_groups_ref (id_goods_groups, id_goods) values (1201, 1001)",
            "insert into cards (id, id_goods, ismarking) values (1101, 1001, 1)",
            "insert into cards (id, id_goods, ismarking) values (1102, 1001, 0)",
            "insert into out_invoices_adv_names (id, name) values (1301, 'МДЛП: Номер акта')",
            "insert into out_invoices_adv_names (id, name) values (1302, 'МДЛП: Дата акта')",
        };
        for (const char* sql : reasons)
            dm.ExecSQL(QString::fromUtf8(sql), {});
        // Comes last because it uses the supplier, storage, goods and card seeded above. The row
        // gets no marks, so it serves outgoing rows as a source without adding a mark to the
        // incoming side.
        sourceRow = inRow(inInvoice({}), Tracked, CardMarked, 110, 10);
    }

    // Tests fill this with designated initializers, which must follow the order of declaration, so
    // moving a field breaks their calls. Supplier and Storage are qualified in the defaults
    // because the members hide the enumerators of the same name.
    struct TIn
    {
        qint64 Supplier = MDLPOutcomeTest::Supplier;
        qint64 Reason = ReasonPlain;
        qint64 Consignor = 0;
        qint64 Storage = MDLPOutcomeTest::Storage;
        QString Number = QStringLiteral("Н-1");
        QString SupplierNumber = QStringLiteral("П&1");
        QDate Date{2026, 3, 2};
        QDate SupplierDate{2026, 3, 1};
        QDateTime Created{};
    };
    // Zero ids and invalid dates are stored as NULL, other ids go in unchecked. Thus Supplier = 0
    // makes an invoice with no supplier, and Supplier = Missing one whose supplier cannot be
    // found.
    qint64 inInvoice(const TIn& I)
    {
        auto id = [](qint64 V) { return V == 0 ? VarNull() : QVariant(V); };
        return AsInt64(dm.ExecSQL(
            QStringLiteral("insert into in_invoices (id_orgs, id_doc_reasons, id_orgs_consignor, id_storage, number_doc, "
                           "number_doc_orgs, date_doc, date_doc_orgs, regdt_created) values (?, ?, ?, ?, ?, ?, ?, ?, ?) returning id"),
            QVariantList{id(I.Supplier), id(I.Reason), id(I.Consignor), id(I.Storage), I.Number, AsVarNull_String(I.SupplierNumber),
                         I.Date.isValid() ? QVariant(I.Date) : VarNull(),
                         I.SupplierDate.isValid() ? QVariant(I.SupplierDate) : VarNull(),
                         I.Created.isValid() ? QVariant(I.Created) : VarNull()}));
    }
    // Invoice is not checked either: inRow(Missing) gives a row without a header, which some
    // refusals need. Passing other goods leaves the card at CardMarked, a card of goods 1001.
    qint64 inRow(qint64 Invoice, qint64 Goods = Tracked, qint64 Card = CardMarked, double Price = 110, int NDS = 10)
    {
        return AsInt64(dm.ExecSQL(QStringLiteral("insert into in_invoices_rows (id_in_invoices, id_goods, id_cards, price, nds) "
                                                 "values (?, ?, ?, ?, ?) returning id"),
                                  QVariantList{Invoice, Goods, Card, Price, NDS}));
    }
    // Zero in Parent, IOStatus or Id is written as NULL, so a status of 0 cannot be stored through
    // this. Leaving both Sgtin and Box empty is allowed and gives a mark that identifies nothing.
    struct TMarkSpec
    {
        QString Sgtin{}, Box{};
        qint64 Parent = 0;
        int IOStatus = 0;
        QString Gtin{}, Seria{};
        qint64 Id = 0;
    };
    // The direction picks both the table and its row column: Out gives out_invoices_marks with
    // id_out_invoices_rows. Only these fixed words are joined into the SQL, the values are bound.
    // With Id 0 the database chooses the id, and the returning clause hands it back in either
    // case.
    qint64 mark(bool Out, qint64 Row, const TMarkSpec& M)
    {
        const QString t = Out ? QStringLiteral("out") : QStringLiteral("in");
        return AsInt64(dm.ExecSQL(
            QStringLiteral("insert into ") + t + QStringLiteral("_invoices_marks (id, id_") + t
                + QStringLiteral("_invoices_rows, sgtin, boxnumber, id_parent, io_status, gtin, seria) values (?, ?, ?, ?, ?, ?, ?, ?) "
                                 "returning id"),
            QVariantList{M.Id == 0 ? VarNull() : QVariant(M.Id), Row, AsVarNull_String(M.Sgtin), AsVarNull_String(M.Box),
                         M.Parent == 0 ? VarNull() : QVariant(M.Parent), M.IOStatus == 0 ? VarNull() : QVariant(M.IOStatus),
                         AsVarNull_String(M.Gtin), AsVarNull_String(M.Seria)}));
    }
    qint64 inMark(qint64 Row, const TMarkSpec& M) { return mark(false, Row, M); }
    qint64 outMark(qint64 Row, const TMarkSpec& M) { return mark(true, Row, M); }

    struct TOut
    {
        qint64 Buyer = MDLPOutcomeTest::Buyer;
        qint64 Reason = ReasonPlain;
        qint64 Consignee = 0;
        qint64 Storage = MDLPOutcomeTest::Storage;
        qint64 Contract = 0;
        QString Number = QStringLiteral("Р&1");
        QDate Date{2026, 3, 5};
        QDateTime Created{};
    };
    // Follows the same NULL rules as inInvoice, here also for the consignee and the contract.
    qint64 outInvoice(const TOut& O)
    {
        auto id = [](qint64 V) { return V == 0 ? VarNull() : QVariant(V); };
        return AsInt64(dm.ExecSQL(
            QStringLiteral("insert into out_invoices (id_orgs, id_doc_reasons, id_orgs_consignee, id_storage, id_out_orgs_contracts, "
                           "number_doc, date_doc, regdt_created) values (?, ?, ?, ?, ?, ?, ?, ?) returning id"),
            QVariantList{id(O.Buyer), id(O.Reason), id(O.Consignee), id(O.Storage), id(O.Contract), O.Number,
                         O.Date.isValid() ? QVariant(O.Date) : VarNull(), O.Created.isValid() ? QVariant(O.Created) : VarNull()}));
    }
    // A row shipped from the fixture's incoming row (a marked card), or from none (FromRow 0).
    qint64 outRow(qint64 Invoice, qint64 Goods = Tracked, double Price = 110, int NDS = 10, qint64 Quantity = 1,
                  int Denominator = 1, qint64 FromRow = -1)
    {
        // Three meanings in one argument: negative takes sourceRow, 0 stores NULL for a row with
        // no incoming source, a positive id is used as given.
        const qint64 from = FromRow < 0 ? sourceRow : FromRow;
        return AsInt64(dm.ExecSQL(QStringLiteral("insert into out_invoices_rows (id_out_invoices, id_in_invoices_rows, id_goods, "
                                                 "price, nds, quantity, quantity_dnmr) values (?, ?, ?, ?, ?, ?, ?) returning id"),
                                  QVariantList{Invoice, from == 0 ? VarNull() : QVariant(from), Goods, Price, NDS, Quantity,
                                               Denominator}));
    }
    // The value is kept as text even for a date, which lets a test store an impossible one such as
    // 31.02.2026.
    void advValue(qint64 Invoice, qint64 Name, const QString& Value)
    {
        dm.ExecSQL(QStringLiteral("insert into out_invoices_adv_values (id_out_invoices, id_out_invoices_adv_names, fvalue) "
                                  "values (?, ?, ?)"),
                   QVariantList{Invoice, Name, Value});
    }

    // ---- What the stand-in received ----------------------------------------------------------

    int sentCount() { return Count(QStringLiteral("documents/send")); }
    QString lastSent()
    {
        const QList<TStandInRequest> sent = standIn->Requests(QStringLiteral("documents/send"));
        // With no request there is no last element to take, so the answer is an empty string.
        if (sent.isEmpty())
            return QString();
        // The XML travels as base64 in the document field of the JSON body; base64 is plain ASCII,
        // hence toLatin1, and the decoded bytes are UTF-8.
        return QString::fromUtf8(QByteArray::fromBase64(
            MDLPStandIn::Object(sent.last().Body).value(QStringLiteral("document")).toString().toLatin1()));
    }
    // The last document with the token and the operation date put back as their placeholders.
    QString lastSentTemplate(const QDateTime& OperDT)
    {
        QString doc = lastSent();
        // The token is read now and not at the time of sending, so call this before anything
        // renews it. Otherwise the old token stays in the text and the comparison with a template
        // fails.
        doc.replace(TMDLPUtils::GetCurrentToken(Org), QStringLiteral("{SESSION_UI}"));
        doc.replace(DateTimeToUTCString(OperDT, true), QStringLiteral("{OPER_DT}"));
        return doc;
    }
    // Counts the whole table, so compare a count from before a call with one from after it.
    int eventCount(bool Out)
    {
        return AsInteger(dm.QueryValue(Out ? QStringLiteral("select count(*) from out_invoices_marks_io")
                                           : QStringLiteral("select count(*) from in_invoices_marks_io"),
                                       {}));
    }

    static QString xmlError(const QString& Doc)
    {
        QXmlStreamReader r(Doc);
        // atEnd also becomes true on a parse error, so the loop stops at the first malformed place
        // and the error is still there to read.
        while (!r.atEnd())
            r.readNext();
        return r.hasError() ? r.errorString() : QString();
    }
    // xmllint over the document, with a schema when one is given; its error output.
    QString xmllint(const QString& Doc, const QString& Xsd = QString())
    {
        writeFile(path(QStringLiteral("doc.xml")), Doc.toUtf8());
        QStringList args{QStringLiteral("--noout")};
        // Without a schema only well-formedness is checked. Both files have fixed names and are
        // rewritten by each call that needs them.
        if (!Xsd.isEmpty()) {
            writeFile(path(QStringLiteral("doc.xsd")), Xsd.toUtf8());
            args << QStringLiteral("--schema") << path(QStringLiteral("doc.xsd"));
        }
        args << path(QStringLiteral("doc.xml"));
        QProcess p;
        p.start(QStringLiteral("xmllint"), args);
        p.waitForFinished(30000);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // The suffix keeps the result non-empty when xmllint exits with an error but prints
        // nothing. Warnings of a successful run are dropped.
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : err + QStringLiteral("(failed)");
    }

    // "EMDLP: " and the message of an EMDLP that Call raises; the message of another exception.
    static QString failure(const std::function<void()>& Call)
    {
        try {
            Call();
        } catch (const TMDLPUtils::EMDLP& e) {
            return QStringLiteral("EMDLP: ") + e.message();
        } catch (const std::exception& e) {
            return ExceptionMessage(e);
        }
        // Getting here means the call was not refused; the text matches no expected message, so
        // the comparison fails readably.
        return QStringLiteral("(no exception)");
    }

    // Assigned at the end of SetUp. While it is 0, outRow would link its rows to nothing.
    qint64 sourceRow = 0;
};

#endif // MDLP_TESTS_MDLPOUTCOMEFIXTURE_H
