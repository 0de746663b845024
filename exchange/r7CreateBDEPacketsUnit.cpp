/*
 * Builds a data packet for one trade point: a zip of table files filled from the database.
 * CreateBDEPacket opens its own connection, fills a TBDEPacketBuild, runs BuildDocuments and
 * BuildBDEPacketBooks into a temporary folder, then zips the tables and puts the zip into the
 * export folder. The TBDEPacketBuild methods compose the SQL that selects documents and bind its
 * parameters. KeepSelected stores the chosen ids in temp_ids and has to run before any query made
 * from SelectedFrom and SelectedWhere.
 */
#include "exchange/r7CreateBDEPacketsUnit.h"

#include "core/Progress.h"
#include "core/ScopedValue.h"
#include "core/WaitWindow.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/IDArrayUnit.h"
#include "exchange/BDEPacketBuild.h"
#include "exchange/BDEPacketConnection.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "shell/MyDBIniUnit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

// Replaces each byte by 255 minus itself and appends two bytes: the first and last of the replaced
// bytes, or the two of BDEPasswordMarker when the input is empty. For "AB" (65, 66) the bytes
// become 190, 189 and the result is 190, 189, 190, 189. The result is raw bytes, two longer than
// the input.
QByteArray InvertBDEPassword(const QByteArray& S)
{
    QByteArray r = S;
    for (char& c : r)
        c = char(255 - quint8(c));
    QByteArray suffix(BDEPasswordMarker, 2);
    if (!r.isEmpty()) {
        suffix[0] = r.front();
        suffix[1] = r.back();
    }
    return r + suffix;
}

// Blank text gives an empty list, which CreateBDEPacket takes as no restriction. Otherwise each
// part between commas must be a whole number after trimming: "12, 15" gives 12 and 15, while
// "12,,15" or a trailing comma raises, because the empty part does not convert. Duplicates stay in
// the list, and What only names the list in the message.
QList<qint64> ParseBDEInvoiceIds(const QString& Text, const QString& What)
{
    QList<qint64> ids;
    if (Text.trimmed().isEmpty())
        return ids;
    for (const QString& part : Text.split(QLatin1Char(','))) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok)
            throw ExceptionCreateBDEPacket(QStringLiteral("Неверный код накладной в списке %1: \"%2\"").arg(What, part.trimmed()));
        ids << id;
    }
    return ids;
}

int GenerateUpdatePackets(QStringList& Errors, IProgress* Wait)
{
    Q_UNUSED(Errors);
    Q_UNUSED(Wait);
    return 0;
}

void CreateUpdatePackets(bool ShowWait)
{
    std::unique_ptr<IWaitWindow> wait;
    if (ShowWait)
        wait = CreateWaitWindow(QStringLiteral("Создание пакетов данных..."));
    QStringList errors;
    const int count = GenerateUpdatePackets(errors, wait.get());
    wait.reset();
    // Errors outrank the count: if there are any, they are shown whatever number came back.
    // Without ShowWait nothing appears on screen, and errors become a notification when the data
    // module exists.
    if (ShowWait) {
        if (!errors.isEmpty())
            ShowNotice(errors.join(QLatin1Char('\n')), QStringLiteral("В ходе выполнения появились ошибки: "), -1, nkWarning);
        else if (count < 1)
            ShowNotice(QStringLiteral("Новых данных нет. Все обновления уже были отправлены."));
        else
            ShowNotice(QStringLiteral("Пакеты обновлений созданы и сохранены в исходящей почте."));
    } else if (!errors.isEmpty() && DM) {
        DM->CreateNotify(0, QStringLiteral("Ошибки при генерации пакетов с данными: ") + errors.join(QLatin1Char('\n')),
                         QString(), QString(), atError);
    }
}

// ---- Shared state

QString TBDEPacketBuild::DocFrom(bool In, const QString& Sfx) const
{
    // Sfx is added to every alias, so the fragment can stand inside a query that already uses i,
    // ss and dr: an incoming one with Sfx "2" begins "from in_invoices i2 join stid_storages ss2".
    // DocWhere needs the same Sfx, since its conditions name these aliases.
    return QStringLiteral("from %1 i%2 join stid_storages ss%2 on ss%2.id_storage = i%2.id_storage "
                          "join doc_reasons dr%2 on dr%2.id = i%2.id_doc_reasons")
        .arg(In ? QStringLiteral("in_invoices") : QStringLiteral("out_invoices"), Sfx);
}

// Optional conditions are added only when P asks for them, so the parameters in the text vary from
// call to call. Both date bounds are inclusive, and RefOnly drops the upper one. An id list
// narrows the other conditions instead of replacing them, and each direction looks only at its own
// list.
QString TBDEPacketBuild::DocWhere(bool In, bool RefOnly, const QString& Sfx) const
{
    // N is Ids.CntStorages() and M is StidMain: with N = 10 and M = 3 a document whose id_global
    // is 53 passes and 54 does not. A null is_cash_reason counts as 0, so such reasons are kept.
    QString w = QStringLiteral("ss%1.id_stid = :STID and mod(i%1.id_global, :N) = :M and coalesce(dr%1.is_cash_reason, 0) = 0").arg(Sfx);
    if (P.DateStart.isValid())
        w += QStringLiteral(" and i%1.date_doc >= :DT1").arg(Sfx);
    if (P.DateEnd.isValid() && !RefOnly)
        w += QStringLiteral(" and i%1.date_doc <= :DT2").arg(Sfx);
    if (!P.EXPORT_NOT_SHIPPED)
        w += QStringLiteral(" and i%1.date_shipping is not null").arg(Sfx);
    if (In ? HasInIds : HasOutIds)
        w += QStringLiteral(" and i%1.id in (select t.id from temp_ids t where t.tagvalue = '%2')")
                 .arg(Sfx, In ? QStringLiteral("BDE_IN_IDS") : QStringLiteral("BDE_OUT_IDS"));
    return w;
}

namespace {

QString SelectedTag(bool In)
{
    return In ? QStringLiteral("BDE_IN_DOCS") : QStringLiteral("BDE_OUT_DOCS");
}

} // namespace

// Stores the ids chosen by DocFrom and DocWhere in temp_ids under the direction's tag, so the
// queries for rows, gifts and marks join that list instead of repeating the conditions and their
// parameters. Q is shared by the steps, so it is closed before and after. Call it once per
// direction, as it does not clear earlier ids.
void TBDEPacketBuild::KeepSelected(bool In)
{
    Q.close();
    Q.setSQL(QStringLiteral("insert into temp_ids (id, tagvalue) select i.id, '%1' ").arg(SelectedTag(In)) + DocFrom(In)
             + QStringLiteral(" where ") + DocWhere(In));
    Q.prepare();
    Bind(Q);
    Q.execute();
    Q.close();
}

QString TBDEPacketBuild::SelectedFrom(bool In) const
{
    return QStringLiteral("from temp_ids t join %1 i on i.id = t.id")
        .arg(In ? QStringLiteral("in_invoices") : QStringLiteral("out_invoices"));
}

QString TBDEPacketBuild::SelectedWhere(bool In) const
{
    // Belongs with SelectedFrom: temp_ids also holds the caller's id lists and the reference rows
    // under other tags, and without this condition those ids would join as well.
    return QStringLiteral("t.tagvalue = '%1'").arg(SelectedTag(In));
}

// Sets only the parameters that the statement has, because DocWhere leaves out conditions that do
// not apply. DT1 and DT2 go as dates without time, while DT1TS keeps the time. Regdt_DB_Create
// falls back to 1 January 1900 when there is no copy date, so a comparison with it does not turn
// into null.
void TBDEPacketBuild::Bind(TFbQuery& Qr) const
{
    auto set = [&](const char* name, const QVariant& v) {
        if (Qr.paramIndex(QString::fromLatin1(name)) >= 0)
            Qr.setParam(QString::fromLatin1(name), v);
    };
    set("STID", P.STID);
    set("N", Ids.CntStorages());
    set("M", StidMain);
    set("DT1", P.DateStart.isValid() ? QVariant(P.DateStart.date()) : QVariant());
    set("DT2", P.DateEnd.isValid() ? QVariant(P.DateEnd.date()) : QVariant());
    set("DT1TS", P.DateStart.isValid() ? QVariant(P.DateStart) : QVariant());
    set("Regdt_DB_Create", CopyDate.isValid() ? QVariant(CopyDate) : QVariant(QDateTime(QDate(1900, 1, 1), QTime(0, 0))));
}

// True when FULL_REF is set, or when there is neither a start date nor an id list. An end date
// alone is not taken as a limit, so a packet with only DateEnd still gives true.
bool TBDEPacketBuild::WholeBooks() const
{
    return P.FULL_REF || (!P.DateStart.isValid() && !HasInIds && !HasOutIds);
}

void TBDEPacketBuild::Logged(const QString& Table) const
{
    if (DebugLog)
        DebugLog->AddStr(Table);
}

// Called between the steps so that a long run can be stopped; without a progress object it does
// nothing. An EAbort thrown during the build ends in CreateBDEPacket as an empty result.
void TBDEPacketBuild::Check() const
{
    if (Wait)
        Wait->checkStopAbort();
}

// ---- Documents

namespace {

using C = TPacketCol;

// A row's quantity as a number to six decimals. A whole quantity (no denominator) of moderate size
// is that number exactly, so the function is called only for fractions.
constexpr const char* QuantityExpr =
    "iif(coalesce(r.quantity_dnmr, 0) <= 1 and r.quantity between -1000000000 and 1000000000, r.quantity, "
    "get_rational_dbl(r.quantity, r.quantity_dnmr, -6))";

// The goods of the selected documents' rows: read once into a hash join ("+ 0" keeps the server
// from looking each row's goods up by its key, the larger cost for a packet of many rows); the
// rows are put in order here afterwards.
const QString GoodsOfRows = QStringLiteral("g.id + 0 = r.id_goods");

// Ignores case and returns -1 for an unknown name. THeaderSides::Add reads through value(), where
// -1 yields an invalid QVariant, but the incoming row callback in BuildDocuments indexes the list
// directly, so the names it asks for must exist in InRowCols.
int ColIndex(const std::vector<TPacketColSpec>& Cols, const char* Name)
{
    for (size_t i = 0; i < Cols.size(); ++i)
        if (qstricmp(Cols[i].Name, Name) == 0)
            return int(i);
    return -1;
}

QString Cut(const QVariant& V, int N)
{
    return PacketText(V).left(N);
}

// Each entry gives the packet field, the kind of value and the SQL expression, or nullptr where
// nothing is read. The expressions use the aliases i and dr, so they fit DocFrom with an empty
// suffix. THeaderSides::Add finds the cash, INFO_ and NUMBER_doc_EXT entries by name: renaming one
// here alone would leave its side data empty without an error.
std::vector<TPacketColSpec> OutHeaderCols()
{
    return {{"ID", C::Doc, "i.id"}, {"DATA", C::Copy, "i.date_doc"}, {"NOMER", C::Copy, "i.number_doc"},
            {"TimeDoc", C::Copy, "i.time_doc"}, {"SKLAD", C::Legacy, "i.id_storage"}, {"OSNOV", C::Copy, "dr.code"},
            {"SROK", C::Copy, "i.pay_deadline"}, {"ID_USER", C::Legacy, "i.id_db_users"}, {"Agent", C::Legacy, "i.id_orgs"},
            {"Nacenka", C::Zero, nullptr}, {"Okrugl", C::EmptyShort, nullptr}, {"otgruska", C::Shipping, "i.date_shipping"},
            {"kurs", C::EmptyShort, nullptr}, {"factura", C::Copy, "i.number_fact"},
            {"SubAgent", C::Legacy, "i.id_orgs_agent"}, {"IDDOC1S", C::EmptyAlpha1, nullptr},
            {"ID_Agent2", C::Legacy, "i.id_orgs_consignee"}, {"CAST", C::Legacy, "i.id_out_orgs_contracts"},
            {"ID_S_AGENTS", C::Legacy, "i.id_orgs_accounts"}, {"REGDT_CREATED", C::Copy, "i.regdt_created"},
            {"CASH_PAY_TYPE", C::Copy, "i.cash_pay_type"}, {"CASH_CLIENT_TYPE", C::Copy, "i.cash_client_type"},
            {"notnds", C::EmptyShort, nullptr}, {"CASH_SERIAL_NUM", C::Copy, "i.cash_serial_num"},
            {"CASH_SESSION", C::Copy, "i.cash_session"}, {"CASH_NUMBER_DOC", C::Copy, "i.cash_number_doc"},
            {"CASH_SERIAL_NUMBER_FN", C::Copy, "i.cash_serial_number_fn"},
            {"CASH_REG_NUMBER_FN", C::Copy, "i.cash_reg_number_fn"}, {"CASH_SIGN_DOC_FN", C::Copy, "i.cash_sign_doc_fn"},
            {"CASH_NUMBER_DOC_FN", C::Copy, "i.cash_number_doc_fn"}, {"NUMBER_doc_EXT", C::Copy, "i.number_doc_ext"},
            {"INFO_ORG", C::Copy, "i.info_org"}, {"INFO_STORAGE", C::Copy, "i.info_storage"},
            {"INFO_REASON", C::Copy, "i.info_reason"}};
}

// Ref selects the form for reference invoices, whose ID is of kind NegDoc instead of Doc.
// InRowCols makes the same choice for ID_NAKL, and the two must agree, or the rows would not point
// at their header. The query must supply dr as well as i, because OSNOV comes from the reason's
// code.
std::vector<TPacketColSpec> InHeaderCols(bool Ref)
{
    return {{"ID", Ref ? C::NegDoc : C::Doc, "i.id"}, {"DATA", C::Copy, "i.date_doc"}, {"NOMER", C::Copy, "i.number_doc"},
            {"TimeDoc", C::Copy, "i.time_doc"}, {"SKLAD", C::Legacy, "i.id_storage"}, {"OSNOV", C::Copy, "dr.code"},
            {"SROK", C::Copy, "i.pay_deadline"}, {"ID_USER", C::Legacy, "i.id_db_users"}, {"Agent", C::Legacy, "i.id_orgs"},
            {"Nacenka", C::Zero, nullptr}, {"Okrugl", C::EmptyShort, nullptr}, {"otgruska", C::Shipping, "i.date_shipping"},
            {"kurs", C::EmptyShort, nullptr}, {"factura", C::EmptyLong, nullptr}, {"AGENT1", C::Legacy, "i.id_orgs"},
            {"SubAgent", C::Legacy, "i.id_orgs_agent"}, {"Finance", C::Legacy, "i.id_orgs_source_of_finance"},
            {"IDDOC1S", C::EmptyAlpha1, nullptr}, {"DATEPOST", C::Copy, "i.date_doc_orgs"},
            {"DATEFACTURAPOST", C::Copy, "i.date_fact_orgs"}, {"ID_Agent2", C::Legacy, "i.id_orgs_consignor"},
            {"FACTURAPOST", C::Copy, "i.number_fact_orgs"}, {"ID_IN_ORGS_CONTRACTS", C::Copy, "i.id_in_orgs_contracts"},
            {"ID_S_AGENTS", C::EmptyLong, nullptr}, {"info_preq", C::Copy, "i.info_preq"},
            {"REGDT_CREATED", C::Copy, "i.regdt_created"}, {"DT_ACCEPTED", C::Copy, "i.dt_accepted"},
            {"NUMBER_doc_ORGS", C::Copy, "i.number_doc_orgs"}, {"INFO_ORG", C::Copy, "i.info_org"},
            {"INFO_STORAGE", C::Copy, "i.info_storage"}, {"INFO_REASON", C::Copy, "i.info_reason"},
            {"CASH_SERIAL_NUM", C::Copy, "i.cash_serial_num"}, {"CASH_SESSION", C::Copy, "i.cash_session"},
            {"CASH_NUMBER_DOC", C::Copy, "i.cash_number_doc"}, {"CASH_SERIAL_NUMBER_FN", C::Copy, "i.cash_serial_number_fn"},
            {"CASH_REG_NUMBER_FN", C::Copy, "i.cash_reg_number_fn"}, {"CASH_SIGN_DOC_FN", C::Copy, "i.cash_sign_doc_fn"},
            {"CASH_NUMBER_DOC_FN", C::Copy, "i.cash_number_doc_fn"}};
}

// Needs the aliases r, i, g and c. Both queries join the cards from the left, so a row without a
// card is kept with null card values. The row's own ID stays Doc for reference rows too, matching
// the kind of ID_PR in rs_tovar; only the link to the header changes with Ref.
std::vector<TPacketColSpec> InRowCols(bool Ref)
{
    return {{"ID", C::Doc, "r.id"}, {"ID_NAKL", Ref ? C::NegDoc : C::Doc, "i.id"}, {"NN", C::Copy, "g.code"},
            {"KART", C::Doc, "r.id_cards"}, {"SKLAD", C::Legacy, "i.id_storage"},
            {"KOL", C::Float, QuantityExpr}, {"CENA", C::Copy, "r.price"},
            {"RS_CENA", C::Copy, "r.price_out"}, {"seria", C::Copy, "c.seria"}, {"FIRSTCENA", C::Copy, "c.price_first"},
            {"ID_RS", C::EmptyLong, nullptr}, {"EM", C::Copy, "r.place_cap"}, {"SROK", C::Copy, "c.shelf_life"},
            {"SERTIF", C::Copy, "c.certificate"}, {"OSTAT", C::EmptyNumber, nullptr}, {"ANALIZE", C::Copy, "c.analize"},
            {"PRODUCER", C::Legacy, "c.id_producers"}, {"SROKSERTIF", C::Copy, "c.shelf_life_certificate"},
            {"IDSERTIF", C::Legacy, "c.id_certifiers"}, {"NOTOTGRUS", C::EmptyNumber, nullptr},
            {"BAKS", Ref ? C::ZeroShort : C::EmptyShort, nullptr}, {"IDANALIZE", C::Legacy, "c.id_certifiers_analize"},
            {"DATESERTIF", C::Copy, "c.date_certificate"}, {"DATEANALIZE", C::Copy, "c.date_analize"},
            {"TAMOG", C::Copy, "c.customs_declaration"}, {"barcode", C::Copy, "c.barcode"}, {"nds", C::Copy, "r.nds"},
            {"nalog5", C::EmptyShort, nullptr}, {"NDSOUT", C::Copy, "r.nds_out"}, {"nalog5out", C::EmptyShort, nullptr},
            {"DATEPASSPORT", C::Copy, "c.date_passport"}, {"passport", C::Copy, "c.passport"},
            {"IDSERIA1S", C::EmptyAlpha1, nullptr}, {"gost", C::Copy, "c.gost"}, {"SORTI", C::Copy, "c.grade"},
            {"ARTICLEKART", C::Copy, "c.article_card"}, {"REGN", C::Copy, "c.reg_number"},
            {"id_badseria", C::EmptyLong, nullptr}, {"isbadseria", C::EmptyShort, nullptr},
            {"ID_EXTERN_NEW", C::Copy, "r.id_extern_bde"}, {"ID_EXTERN", C::Copy, "r.id"},
            {"KOL_PREQ", C::EmptyNumber, nullptr}, {"PRICE_REG", C::Copy, "c.price_registry"},
            {"em1", C::Copy, "r.place_cap1"}, {"cash_section", C::Copy, "r.cash_section"}, {"comments", C::Copy, "r.comments"},
            {"date_producer_out", C::Copy, "c.date_producer_out"}, {"gtin", C::Copy, "c.gtin"},
            {"ismarking", C::Copy, "c.ismarking"}, {"isosu", C::Copy, "c.isosu"},
            {"individual_order", C::Copy, "c.individual_order"}};
}

// Used for both rs_dop and pr_dop. Add cuts values to the 50 characters given here, and the
// longest name it is given has 13 characters, within the 20.
const std::vector<TPacketField>& DopFields()
{
    static const std::vector<TPacketField> f{{"ID_NAKL", ftInteger, 0}, {"Name", ftString, 20}, {"Value", ftString, 50}};
    return f;
}

// The name/value table and both cash tables of a header table, from its records.
class THeaderSides
{
public:
    // The field lists fix the order in which Add must append values. CodeField names the header
    // column that is stored under CodeName; it is kept as Latin-1 bytes because ColIndex takes a
    // plain char string.
    THeaderSides(const QString& Folder, const QString& Dop, const QString& Cash, const QString& Cash1,
                 const QString& CodeField, const QString& CodeName)
        : m_dop(Folder, Dop, DopFields()),
          m_cash(Folder, Cash, {{"ID", ftInteger, 0}, {"CASHSERIALNUM", ftString, 30}, {"CASHSESSION", ftString, 30},
                                {"CASHNUMBERDOC", ftString, 30}}),
          m_cash1(Folder, Cash1, {{"ID", ftInteger, 0}, {"CASHSERIALNUMFN", ftString, 30}, {"CASHREGNUMFN", ftString, 30},
                                  {"CASHNUMBERDOCFN", ftString, 30}, {"CASHSIGNDOCFN", ftString, 30}}),
          m_codeField(CodeField.toLatin1()), m_codeName(CodeName)
    {
    }

    // Turns one header record into side rows linked by the header's ID. Each extra text that is
    // not empty gives its own name/value row, so a header with only INFO_ORG and INFO_REASON
    // filled gives two, and one with none filled gives no row.
    void Add(const std::vector<TPacketColSpec>& Cols, const QVariantList& V)
    {
        auto at = [&](const char* name) { return V.value(ColIndex(Cols, name)); };
        const QVariant id = at("ID");
        const std::pair<QString, QVariant> dop[] = {{m_codeName, at(m_codeField.constData())},
                                                    {QStringLiteral("Доп.Кто"), at("INFO_ORG")},
                                                    {QStringLiteral("Доп.Кому"), at("INFO_STORAGE")},
                                                    {QStringLiteral("Доп.Строка"), at("INFO_REASON")}};
        for (const auto& [name, value] : dop)
            if (!PacketText(value).isEmpty())
                m_dop.Append({id, name, Cut(value, 50)});
        const QVariantList c{at("CASH_SERIAL_NUM"), at("CASH_SESSION"), at("CASH_NUMBER_DOC")};
        // One filled value is enough for a cash row, and the others are stored beside it as they
        // are. With only the session set to "12", the row is the id, an empty serial number, "12"
        // and an empty document number.
        if (std::any_of(c.begin(), c.end(), [](const QVariant& v) { return !PacketText(v).isEmpty(); }))
            m_cash.Append({id, Cut(c[0], 30), Cut(c[1], 30), Cut(c[2], 30)});
        // Follows the field order of m_cash1, with the document number before the sign, while the
        // header columns have them the other way round. Append goes by position, so changing the
        // order here would swap the two values.
        const QVariantList f{at("CASH_SERIAL_NUMBER_FN"), at("CASH_REG_NUMBER_FN"), at("CASH_NUMBER_DOC_FN"),
                             at("CASH_SIGN_DOC_FN")};
        if (std::any_of(f.begin(), f.end(), [](const QVariant& v) { return !PacketText(v).isEmpty(); }))
            m_cash1.Append({id, Cut(f[0], 30), Cut(f[1], 30), Cut(f[2], 30), Cut(f[3], 30)});
    }

    void Close()
    {
        m_dop.Close();
        m_cash.Close();
        m_cash1.Close();
    }

private:
    TPacketTableWriter m_dop, m_cash, m_cash1;
    QByteArray m_codeField;
    QString m_codeName;
};

// Writes the outgoing tables first and collects the incoming rows they were shipped from, then
// writes the incoming tables and crosses off the rows found there, and last adds the reference
// invoices for what is left. This order is needed: the incoming pass can only cross off ids
// already collected. The two header queries use the full conditions and bind parameters; the later
// ones read ids from temp_ids and need none, hence their empty bind argument.
void BuildDocuments(TBDEPacketBuild& B)
{
    auto bind = [&B](TFbQuery& q) { B.Bind(q); };
    const QString outDoc = B.DocFrom(false) + QStringLiteral(" where ") + B.DocWhere(false);
    const QString inWhere = B.DocWhere(true);

    // Outgoing invoices.
    const auto outCols = OutHeaderCols();
    {
        THeaderSides sides(B.Folder, "rs_dop", "cashrssn", "cashrssn1", "NUMBER_doc_EXT", QStringLiteral("Код документа"));
        CopyQueryToPacketTable(B.Q, outCols, outDoc + " order by i.id", bind, B.Ids, B.Folder, "rs_nakl", B.Wait,
                               [&](QVariantList& v) { sides.Add(outCols, v); });
        B.Logged("rs_nakl");
        sides.Close();
        B.Logged("rs_dop,cashrssn");
    }
    B.Check();
    // Must come before rs_tovar, rs_t_gf and rs_t_m, which join the ids stored here; without it
    // they would find no documents.
    B.KeepSelected(false);
    // The list keeps each source row once, in the order first met; the set tells which are still
    // not carried. Outgoing rows shipped from 5, 7, 5 and 9 give the list 5, 7, 9. If the incoming
    // pass then meets 7, the set keeps 5 and 9, and those two become missing.
    QList<qint64> shippedFrom;
    QSet<qint64> shippedSet;
    {
        TPacketTableWriter comments(B.Folder, "rs_t_c", {{"ID", ftInteger, 0}, {"comments", ftString, 255}});
        const std::vector<TPacketColSpec> cols{
            {"ID", C::Doc, "r.id"}, {"ID_NAKL", C::Doc, "r.id_out_invoices"}, {"NN", C::Copy, "g.code"},
            {"ID_PR", C::Doc, "r.id_in_invoices_rows"}, {"KOL", C::Float, QuantityExpr},
            {"CENA", C::Copy, "r.price"}, {"EM", C::Copy, "r.place_cap"}, {"nds", C::Copy, "r.nds"},
            {"nalog5", C::EmptyShort, nullptr}, {"comments", C::Copy, "r.comments"}};
        CopyQueryToPacketTable(B.Q, cols,
                               B.SelectedFrom(false) + " join out_invoices_rows r on r.id_out_invoices = i.id "
                               "join goods g on " + GoodsOfRows + " where " + B.SelectedWhere(false),
                               {}, B.Ids, B.Folder, "rs_tovar", B.Wait, [&](QVariantList& v) {
                                   // Indexes 3 and 9 are ID_PR and comments in the column list
                                   // above, so a column inserted before them shifts both. A row
                                   // whose source id is 0 is not collected.
                                   const qint64 pr = PacketInt(v[3]);
                                   if (pr && !shippedSet.contains(pr)) {
                                       shippedSet.insert(pr);
                                       shippedFrom << pr;
                                   }
                                   const QString c = PacketText(v[9]).trimmed();
                                   if (!c.isEmpty())
                                       comments.Append({v[0], c.left(255)});
                               }, nullptr, true);
        B.Logged("rs_tovar");
        B.Logged("cdsid");
        comments.Close();
        B.Logged("rs_t_c");
    }
    B.Check();
    // Gifts and marks belong to invoice rows, so these queries reach the kept documents through
    // out_invoices_rows.
    CopyQueryToPacketTable(B.Q,
                           {{"ID", C::Doc, "gf.id"}, {"ID_RS_TOVAR_PARENT", C::Doc, "gf.id_out_invoices_rows_parent"},
                            {"ID_RS_TOVAR", C::Doc, "gf.id_out_invoices_rows"}, {"ID_GOODS_GIFTS", C::Legacy, "gf.id_goods_gifts"}},
                           B.SelectedFrom(false) + " join out_invoices_rows r on r.id_out_invoices = i.id "
                           "join out_invoices_rows_gifts gf on gf.id_out_invoices_rows = r.id where " + B.SelectedWhere(false),
                           {}, B.Ids, B.Folder, "rs_t_gf", B.Wait);
    B.Logged("rs_t_gf");
    CopyQueryToPacketTable(B.Q,
                           {{"ID", C::Doc, "m.id"}, {"ID_RS_TOVAR", C::Doc, "m.id_out_invoices_rows"},
                            {"sent_type", C::Copy, "m.sent_type"}, {"regdt", C::Copy, "m.regdt"}, {"price", C::Copy, "m.price"},
                            {"summary_nds", C::Copy, "m.summary_nds"}, {"quantity", C::Copy, "m.quantity"},
                            {"quantity_dnmr", C::Copy, "m.quantity_dnmr"}, {"io_status", C::Copy, "m.io_status"},
                            {"io_status_dt", C::Copy, "m.io_status_dt"}, {"gtin", C::Copy, "m.gtin"}, {"seria", C::Copy, "m.seria"},
                            {"boxnumber", C::Copy, "m.boxnumber"}, {"sgtin", C::Copy, "m.sgtin"}, {"barcode", C::Copy, "m.barcode"}},
                           B.SelectedFrom(false) + " join out_invoices_rows r on r.id_out_invoices = i.id "
                           "join out_invoices_marks m on m.id_out_invoices_rows = r.id where " + B.SelectedWhere(false) + " order by m.id",
                           {}, B.Ids, B.Folder, "rs_t_m", B.Wait);
    B.Logged("rs_t_m");
    B.Check();

    // Incoming invoices; both tables stay open for the reference invoices.
    std::unique_ptr<TPacketTableWriter> prNakl, prTovar;
    const auto inCols = InHeaderCols(false);
    {
        THeaderSides sides(B.Folder, "pr_dop", "cashprsn", "cashprsn1", "NUMBER_doc_ORGS", QStringLiteral("Код документа"));
        CopyQueryToPacketTable(B.Q, inCols, B.DocFrom(true) + " where " + inWhere + " order by i.id", bind, B.Ids,
                               B.Folder, "pr_nakl", B.Wait, [&](QVariantList& v) { sides.Add(inCols, v); }, &prNakl);
        B.Logged("pr_nakl");
        sides.Close();
        B.Logged("pr_dop,cashprsn");
    }
    B.Check();
    B.KeepSelected(true);
    {
        // Optional properties go to side tables, with a row only where the property is present.
        // The three tables that have just an ID field express a flag by the presence of the row.
        TPacketTableWriter c(B.Folder, "pr_t_c", {{"ID", ftInteger, 0}, {"comments", ftString, 255}});
        TPacketTableWriter dpo(B.Folder, "pr_t_dpo", {{"ID", ftInteger, 0}, {"date_producer_out", ftDate, 0}});
        TPacketTableWriter gtin(B.Folder, "pr_t_gtin", {{"ID", ftInteger, 0}, {"GTIN", ftString, 20}});
        TPacketTableWriter im(B.Folder, "pr_t_im", {{"ID", ftInteger, 0}});
        TPacketTableWriter io(B.Folder, "pr_t_io", {{"ID", ftInteger, 0}});
        TPacketTableWriter osu(B.Folder, "pr_t_isosu", {{"ID", ftInteger, 0}});
        const auto cols = InRowCols(false);
        const int iComm = ColIndex(cols, "comments"), iDpo = ColIndex(cols, "date_producer_out"),
                  iGtin = ColIndex(cols, "gtin"), iIm = ColIndex(cols, "ismarking"), iIo = ColIndex(cols, "individual_order"),
                  iOsu = ColIndex(cols, "isosu");
        CopyQueryToPacketTable(B.Q, cols,
                               B.SelectedFrom(true) + " join in_invoices_rows r on r.id_in_invoices = i.id "
                               "join goods g on " + GoodsOfRows + " left join cards c on c.id = r.id_cards where " +
                               B.SelectedWhere(true),
                               {}, B.Ids, B.Folder, "pr_tovar", B.Wait, [&](QVariantList& v) {
                                   const qint64 id = PacketInt(v[0]);
                                   // This row travels in the packet itself, so no reference copy
                                   // of it is needed.
                                   shippedSet.remove(id);
                                   const QString comment = PacketText(v[iComm]).trimmed();
                                   if (!comment.isEmpty())
                                       c.Append({id, comment.left(255)});
                                   if (PacketDate(v[iDpo]).isValid())
                                       dpo.Append({id, v[iDpo]});
                                   if (!PacketText(v[iGtin]).isEmpty())
                                       gtin.Append({id, PacketText(v[iGtin]).left(20)});
                                   if (PacketInt(v[iIm]))
                                       im.Append({id});
                                   if (PacketInt(v[iIo]))
                                       io.Append({id});
                                   if (PacketInt(v[iOsu]))
                                       osu.Append({id});
                               }, &prTovar, true);
        B.Logged("pr_tovar");
        for (TPacketTableWriter* w : {&c, &dpo, &gtin, &im, &io, &osu})
            w->Close();
        B.Logged("pr_t_c,pr_t_dpo,pr_t_gtin,pr_t_im,pr_t_io");
    }
    B.Check();
    CopyQueryToPacketTable(B.Q,
                           {{"ID", C::Doc, "m.id"}, {"ID_PR_TOVAR", C::Doc, "m.id_in_invoices_rows"},
                            {"ID_IMPORT_INVOICES_ROWS", C::EmptyLong, nullptr}, {"sent_type", C::Copy, "m.sent_type"},
                            {"regdt", C::Copy, "m.regdt"}, {"price", C::Copy, "m.price"}, {"summary_nds", C::Copy, "m.summary_nds"},
                            {"id_parent", C::Doc, "m.id_parent"}, {"io_status", C::Copy, "m.io_status"},
                            {"io_status_dt", C::Copy, "m.io_status_dt"}, {"gtin", C::Copy, "m.gtin"}, {"seria", C::Copy, "m.seria"},
                            {"boxnumber", C::Copy, "m.boxnumber"}, {"sgtin", C::Copy, "m.sgtin"}, {"barcode", C::Copy, "m.barcode"}},
                           B.SelectedFrom(true) + " join in_invoices_rows r on r.id_in_invoices = i.id "
                           "join in_invoices_marks m on m.id_in_invoices_rows = r.id where " + B.SelectedWhere(true) + " order by m.id",
                           {}, B.Ids, B.Folder, "pr_t_m", B.Wait);
    B.Logged("pr_t_m");
    B.Check();

    // Reference invoices: the incoming rows that outgoing rows were shipped from and that the
    // packet does not carry, with their headers, through TEMP_IDS (any number of them).
    QList<qint64> missing;
    for (qint64 id : shippedFrom)
        if (shippedSet.contains(id))
            missing << id;
    B.Logged("cdsid1");
    if (!missing.isEmpty()) {
        TIDArray::SaveArray(missing, QStringLiteral("BDE_REF_ROWS"), &B.Tr);
        const QString refRows = QStringLiteral("(select t.id from temp_ids t where t.tagvalue = 'BDE_REF_ROWS')");
        // Reference headers are chosen only by owning a missing row; the trade point, date and
        // shipping conditions do not apply to them. The subquery keeps each header single: three
        // missing rows, two of them from one invoice, give two headers and three rows.
        CopyQueryToPacketTable(B.Q, InHeaderCols(true),
                               "from in_invoices i join doc_reasons dr on dr.id = i.id_doc_reasons where i.id in "
                               "(select ir.id_in_invoices from in_invoices_rows ir where ir.id in " + refRows + ") order by i.id",
                               {}, B.Ids, B.Folder, "pr_nakl", B.Wait, {}, &prNakl);
        B.Logged("pr_nakl1");
        // Adds only the missing rows, not the remaining rows of their invoices. There is no
        // callback, so reference rows leave nothing in the pr_t_ side tables, which are closed by
        // now.
        CopyQueryToPacketTable(B.Q, InRowCols(true),
                               "from in_invoices_rows r join in_invoices i on i.id = r.id_in_invoices "
                               "join goods g on g.id = r.id_goods left join cards c on c.id = r.id_cards where r.id in " +
                                   refRows + " order by r.id",
                               {}, B.Ids, B.Folder, "pr_tovar", B.Wait, {}, &prTovar);
        B.Logged("pr_tovar1");
    }
    // Closed outside the branch, because both tables are still open when no reference rows were
    // needed.
    prNakl->Close();
    prTovar->Close();
}

QString ReadPrefix(TFbDatabase& DB)
{
    return TMyDBIniFile(nullptr, &DB).GetInOutPackagePrefixBDE();
}

QString DateText(const QDateTime& D)
{
    return D.isValid() ? D.date().toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("0");
}

QString BoolText(bool B)
{
    return B ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

// Returns the path of the packet in ExportDir, or an empty string when the run was aborted; an
// Exception is logged and passed on. The data is read over a separate connection opened like
// Source, within one transaction. The packet gets its final name only after it has been copied in
// full.
QString CreateBDEPacket(const TFbDatabase& Source, const TBDEPacketParams& P, IProgress* Wait)
{
    TLogFile log(QStringLiteral("CreateBDEPacket"), false, 10000000);
    const bool debug = FlagFileExists(QStringLiteral("DEBUG"));
    QElapsedTimer started;
    started.start();
    // The last four values go in through a single arg call, so a sequence such as "%3" inside
    // ExportDir is not taken for a placeholder.
    const QString params = QStringLiteral("STID = %1, ExportDir = %2, DateStart = %3, DateEnd = %4, FULL_REF = %5, ")
                               .arg(P.STID).arg(P.ExportDir, DateText(P.DateStart), DateText(P.DateEnd), BoolText(P.FULL_REF));
    if (debug)
        log.AddStr(QStringLiteral("Старт: ") + params + QStringLiteral("TableType = %1, EXPORT_NOT_SHIPPED = %2")
                                                         .arg(P.TableType).arg(BoolText(P.EXPORT_NOT_SHIPPED)));
    QDir temp(QDir(GetLocalTempDir()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // Declared before the try block, so it outlives the connection and the table writers created
    // inside. The folder is removed only after they are gone, whether the run succeeds, is aborted
    // or fails.
    struct Cleanup { QDir& d; ~Cleanup() { d.removeRecursively(); } } cleanup{temp};
    try {
        if (P.ExportDir.isEmpty())
            throw ExceptionCreateBDEPacket(QStringLiteral("Не указан каталог экспорта"));
        // The lists are parsed before the connection is opened, so a malformed one fails without
        // any database work.
        const QList<qint64> inIds = ParseBDEInvoiceIds(P.InInvoicesIDs, QStringLiteral("InInvoicesIDs"));
        const QList<qint64> outIds = ParseBDEInvoiceIds(P.OutInvoicesIDs, QStringLiteral("OutInvoicesIDs"));
        std::unique_ptr<TFbDatabase> db = OpenConnectionLike(Source);
        const QString prefix = ReadPrefix(*db);
        if (prefix.isEmpty())
            throw ExceptionCreateBDEPacket(QStringLiteral("В установках программы не определен префикс файлов обмена с BDE"));
        if (!QDir().mkpath(temp.path()))
            throw ExceptionCreateBDEPacket(QStringLiteral("Не удалось создать каталог: ") + temp.path());
        GiveAttachmentToWait(Wait, *db);
        TFbTransaction tr(db.get());
        tr.setParams(false, true, true);
        TFbTransactionScope scope(tr);
        CheckTradePoint<ExceptionCreateBDEPacket>(tr, P.STID);
        TFbQuery q(&tr);
        TBDEPacketBuild b{P, tr, q, ReadPacketIdMap(tr), temp.path()};
        b.Wait = Wait;
        b.DebugLog = debug ? &log : nullptr;
        q.setSQL(QStringLiteral("select STID_MAIN, regdt_copy_from_bde from db_vars"));
        q.execute();
        // With no row in db_vars both fields keep their initial values. Bind sends them as
        // parameters, so they have to be read before BuildDocuments.
        if (!q.eof()) {
            b.StidMain = q.value(0).toLongLong();
            b.CopyDate = q.isNull(1) ? QDateTime() : q.value(1).toDateTime();
        }
        q.close();
        // The flag is set only together with a stored list: DocWhere adds its temp_ids condition
        // on the flag, and over an empty list that condition would select nothing. A list for one
        // direction does not limit the other by id. WholeBooks reads the same flags.
        if (!inIds.isEmpty()) {
            TIDArray::SaveArray(inIds, QStringLiteral("BDE_IN_IDS"), &tr);
            b.HasInIds = true;
        }
        if (!outIds.isEmpty()) {
            TIDArray::SaveArray(outIds, QStringLiteral("BDE_OUT_IDS"), &tr);
            b.HasOutIds = true;
        }
        b.Check();
        BuildDocuments(b);
        BuildBDEPacketBooks(b);
        // The remaining steps work on files, so the transaction does not stay open while they zip
        // and copy.
        scope.commit();

        const QString zipName = prefix + QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + QStringLiteral(".zip");
        const QString zipPath = temp.filePath(zipName);
        TStringList files;
        // Two case-sensitive passes pick up upper-case and lower-case extensions. Without
        // CaseSensitive each pattern would match both spellings and every table would be listed
        // twice. The zip is made in the same folder but fits none of the patterns.
        for (const QString& f : QDir(temp.path()).entryList({QStringLiteral("*.DB"), QStringLiteral("*.MB")},
                                                           QDir::Files | QDir::CaseSensitive))
            files.Add(temp.filePath(f));
        for (const QString& f : QDir(temp.path()).entryList({QStringLiteral("*.db"), QStringLiteral("*.mb")},
                                                           QDir::Files | QDir::CaseSensitive))
            files.Add(temp.filePath(f));
        {
            // A packet is packed for speed: level 1 is still deflate, read by every zip reader.
            TScopedSetting level(SetZipCompressionLevel, 1);
            ZipAddL(zipPath, files, atZip, temp.path());
        }
        if (debug)
            log.AddStr(QStringLiteral("ZIP"));
        b.Check();
        // Into the export folder under a temporary name, renamed when complete.
        if (!QDir().mkpath(P.ExportDir))
            throw ExceptionCreateBDEPacket(QStringLiteral("Не удалось создать каталог: ") + P.ExportDir);
        const QString result = QDir(P.ExportDir).filePath(zipName);
        const QString part = result + QStringLiteral(".tmp");
        // QFile::copy does not overwrite, so a leftover part file would make the copy fail; the
        // older result is removed before the rename for the same reason.
        QFile::remove(part);
        // The copy counts as complete only if the sizes agree; otherwise the part file is removed,
        // to leave no half-written packet in the export folder.
        if (!QFile::copy(zipPath, part) || QFileInfo(part).size() != QFileInfo(zipPath).size()) {
            QFile::remove(part);
            throw ExceptionCreateBDEPacket(QStringLiteral("Не удалось скопировать пакет в каталог: ") + P.ExportDir);
        }
        QFile::remove(result);
        if (!QFile::rename(part, result)) {
            QFile::remove(part);
            throw ExceptionCreateBDEPacket(QStringLiteral("Не удалось переименовать пакет: ") + result);
        }
        if (debug)
            log.AddStr(QStringLiteral("Выполнено за : %1 мс").arg(started.elapsed()));
        return result;
    } catch (const EAbort&) {
        // This handler stands before the general one, so an abort is neither logged nor passed on,
        // and the caller recognises it by the empty path.
        return QString();
    } catch (const Exception& e) {
        // Written even without the DEBUG flag, together with the parameters, so a failed run can
        // be repeated from the log. The bare throw keeps the exception's own type for the caller.
        log.AddStr(QStringLiteral("Ошибка: ") + e.message());
        log.AddStr(QStringLiteral("- ") + params + QStringLiteral("Tabletype = %1, EXPORT_NOT_SHIPPED = %2")
                                                   .arg(P.TableType).arg(BoolText(P.EXPORT_NOT_SHIPPED)));
        throw;
    }
}
