/*
 * Turns a request of the local service into the typed parameters its handlers work with. ReadBody
 * gathers the bytes under a limit and ParseBody makes them a JSON object; the Read functions then
 * fetch members as text through Member, convert them and return a filled structure. What they
 * refuse is raised as an Exception with a message text, while PathOf and ReadCredentials return an
 * empty optional instead. Nothing is kept between calls, but ReadBody must run on the connection's
 * thread, since AllowBody and BodyReadWhole act on that thread's current request.
 */
#include "datamodule/DBMainUnitHttpRequests.h"

#include "core/Exception.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWeb.h"
#include "datamodule/DBMainUnitHttpListenerFraming.h"
#include "datamodule/DBMainUnitMarks.h"
#include "dbkit/kmUtilsDataSet.h"
#include "platform/dataset/ClientDataSet.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace {

// A 16-bit whole number of the request; outside its range the run time's range-check error.
qint16 memberInt16(const QJsonObject& Object, const QString& Name)
{
    // Read as 64 bits first, so that 40000 is seen to be out of range instead of being cut to
    // -25536.
    const qint64 v = StrToInt64Protected(HttpService::Member(Object, Name).trimmed(), 0);
    if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
        throw Exception(QStringLiteral("Ошибка проверки диапазона"));
    return static_cast<qint16>(v);
}

// The text of an array element, as a member's would be.
QString elementText(const QJsonValue& Value)
{
    // Member wants an object and a name, so the bare element is put under a throwaway key and
    // converted by the same rules.
    QJsonObject holder;
    holder.insert(QStringLiteral("V"), Value);
    return HttpService::Member(holder, QStringLiteral("V"));
}

QString errorText(const std::exception& E)
{
    // The pointer form of dynamic_cast gives null for other exception types, whose what() is then
    // read as UTF-8.
    if (auto* ex = dynamic_cast<const Exception*>(&E))
        return ex->message();
    return QString::fromUtf8(E.what());
}

} // namespace

namespace HttpService {

// Without a Reader httplib has already put the body in Req.body; with one it is read here piece by
// piece. Body is complete only when the result is Ok: after TooLarge or Failed it may hold the
// beginning.
TBodyRead ReadBody(const httplib::Request& Req, const httplib::ContentReader* Reader, size_t Limit, std::string& Body)
{
    Body.clear();
    if (!Reader) {
        Body = Req.body.substr(0, Limit);
        return Req.body.size() > Limit ? TBodyRead::TooLarge : TBodyRead::Ok;
    }
    // Refused before AllowBody, so none of the body is read from the connection, which then ends
    // after the answer.
    if (Req.is_multipart_form_data())
        return TBodyRead::Unsupported;
    // Read from here on, not before.
    AllowBody();
    // An announced length over Limit is refused before the first byte is read. errno is cleared
    // beforehand because strtoull sets it on overflow but does not reset it on success.
    if (Req.has_header("Content-Length")) {
        const std::string length = Req.get_header_value("Content-Length");
        char* end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(length.c_str(), &end, 10);
        if (errno == ERANGE || n > Limit)
            return TBodyRead::TooLarge;
    }
    bool tooLarge = false;
    const bool read = (*Reader)([&](const char* Data, size_t Size) {
        // Body never exceeds Limit, so the subtraction cannot wrap, while adding the sizes might.
        // With a Limit of 10 and 8 bytes held, a piece of 2 fits and one of 3 stops the reading. A
        // chunked body announces no length, so this is the check that bounds it.
        if (Size > Limit - Body.size()) {
            tooLarge = true;
            return false;
        }
        Body.append(Data, Size);
        return true;
    });
    // Tested before read, because stopping the reader makes it return false too and the case would
    // pass for a broken connection.
    if (tooLarge)
        return TBodyRead::TooLarge;
    if (!read)
        return TBodyRead::Failed;
    // Only a body read to its end is reported; on the other ways out the connection is not kept,
    // as the rest of the body may still be on its way.
    BodyReadWhole();
    return TBodyRead::Ok;
}

std::optional<TPath> PathOf(const std::string& Path)
{
    static const QList<QPair<QString, TPath>> paths{
        {QStringLiteral("/TEST"), TPath::Test},
        {QStringLiteral("/SAVECASHDOC"), TPath::SaveCashDoc},
        {QStringLiteral("/GETININVOICELIST"), TPath::InInvoiceList},
        {QStringLiteral("/GETOUTINVOICELIST"), TPath::OutInvoiceList},
        {QStringLiteral("/GETININVOICE"), TPath::InInvoice},
        {QStringLiteral("/GETOUTINVOICE"), TPath::OutInvoice},
        {QStringLiteral("/SAVEININVOICE"), TPath::SaveInInvoice},
        {QStringLiteral("/SAVEOUTINVOICE"), TPath::SaveOutInvoice},
        {QStringLiteral("/GETCARDSQUERY"), TPath::CardsQuery},
        {QStringLiteral("/GETMARKSTATUS"), TPath::MarkStatus},
    };
    // Letter case does not matter but the whole path must match: "/test" is found, "/test/" is
    // not.
    const QString upper = QString::fromStdString(Path).toUpper();
    for (const auto& [name, path] : paths)
        if (name == upper)
            return path;
    return std::nullopt;
}

std::optional<TCredentials> ReadCredentials(const std::string& Header)
{
    constexpr std::string_view scheme = "basic ";
    // A header of six characters or fewer has no room for anything after the scheme; the test also
    // keeps the loop below within the text.
    if (Header.size() <= scheme.size())
        return std::nullopt;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(Header[i])) != scheme[i])
            return std::nullopt;
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(Header.substr(scheme.size())).trimmed());
    // The first colon divides the two, so a password may hold colons: "ann:a:b" gives "ann" and
    // "a:b". An empty name is refused along with a missing colon, an empty password is not.
    const qsizetype colon = decoded.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    return TCredentials{QString::fromUtf8(decoded.left(colon)), QString::fromUtf8(decoded.mid(colon + 1))};
}

QJsonObject ParseBody(const QString& Body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Body.toUtf8(), &error);
    // Valid JSON is not enough: an array at the top level is refused as well, since the readers
    // look members up by name.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw Exception(QStringLiteral("Неверный текст JSON"));
    return doc.object();
}

// The one way the readers here get a member's text. ReadCashDocRequest and ReadInvoiceListFilter
// take an empty result as a member not given; where absence needs its own message, the readers ask
// the object's contains first.
QString Member(const QJsonObject& Object, const QString& Name)
{
    const QJsonValue value(Object);
    return GetJSONPairValue(&value, Name, false);
}

int MemberInt(const QJsonObject& Object, const QString& Name)
{
    return StrToIntProtected(Member(Object, Name).trimmed(), 0);
}

qint64 MemberInt64(const QJsonObject& Object, const QString& Name)
{
    return StrToInt64Protected(Member(Object, Name).trimmed(), 0);
}

// The table is unpacked and checked first, so a request without usable rows fails before its other
// members are looked at. The result owns the table, which is freed if a later check raises.
TCashDocRequest ReadCashDocRequest(const QJsonObject& Body)
{
    const QString packet = Member(Body, QStringLiteral("DataSet"));
    if (packet.isEmpty())
        throw Exception(QStringLiteral("Не найден тэг \"DataSet\""));
    TCashDocRequest r;
    r.Rows = std::make_unique<TClientDataSet>();
    try {
        LoadCDSFromBase64(packet, r.Rows.get());
    } catch (const std::exception& e) {
        // Raised anew so that the caller learns which step failed, with the cause's own text kept
        // after it.
        throw Exception(QStringLiteral("Ошибка распаковки таблицы: ") + errorText(e));
    }
    // Must come before the row count, which means something only for an open table.
    if (!r.Rows->Active())
        throw Exception(QStringLiteral("Таблица с данными по чеку не открыта"));
    if (r.Rows->RecordCount() == 0)
        throw Exception(QStringLiteral("Таблица с данными по чеку пуста"));
    r.SentUser = MemberInt64(Body, QStringLiteral("ID_DB_USER"));
    // A reference into the result: filling p fills r.Params.
    TCashDocParams& p = r.Params;
    p.DOCREASON = MemberInt64(Body, QStringLiteral("DOCREASON"));
    p.STORAGE = MemberInt64(Body, QStringLiteral("STORAGE"));
    p.ID_ORG_TO = MemberInt64(Body, QStringLiteral("ID_ORG_TO"));
    p.NAME_ORG_TO = Member(Body, QStringLiteral("NAME_ORG_TO"));
    p.MARGINPERCENT = StrToFloatProtected(Member(Body, QStringLiteral("MARGINPERCENT")), 0);
    p.MARGINWITHSUMMARY = StrToFloatProtected(Member(Body, QStringLiteral("MARGINWITHSUMMARY")), 0);
    p.SUMMARY = StrToFloatProtected(Member(Body, QStringLiteral("SUMMARY")), 0);
    p.PAYTYPE = MemberInt(Body, QStringLiteral("PAYTYPE"));
    p.CLIENTTYPE = MemberInt(Body, QStringLiteral("CLIENTTYPE"));
    p.EGAISSIGN = Member(Body, QStringLiteral("EGAISSIGN"));
    p.EGAISURL = Member(Body, QStringLiteral("EGAISURL"));
    p.EGAISCHEQUEDATA = Member(Body, QStringLiteral("EGAISCHEQUEDATA"));
    p.ADDINFO = Member(Body, QStringLiteral("ADDINFO"));
    p.INFOPREQ = Member(Body, QStringLiteral("INFOPREQ"));
    p.EMAIL = Member(Body, QStringLiteral("EMAIL"));
    p.CASHSERIALNUMBER = Member(Body, QStringLiteral("CASHSERIALNUMBER"));
    p.CASHSESSION = Member(Body, QStringLiteral("CASHSESSION"));
    p.CASHNUMBERDOC = MemberInt(Body, QStringLiteral("CASHNUMBERDOC"));
    p.CASHSERIALNUMBERFN = Member(Body, QStringLiteral("CASHSERIALNUMBERFN"));
    p.CASHREGNUMBERFN = Member(Body, QStringLiteral("CASHREGNUMBERFN"));
    p.CASHNUMBERDOCFN = Member(Body, QStringLiteral("CASHNUMBERDOCFN"));
    p.CASHSIGNDOCFN = Member(Body, QStringLiteral("CASHSIGNDOCFN"));
    p.DSC_CP_T_ID_GENERATED = MemberInt64(Body, QStringLiteral("DSC_CP_T_ID_GENERATED"));
    p.DSC_CP_GUID_GENERATED = Member(Body, QStringLiteral("DSC_CP_GUID_GENERATED"));
    p.DSC_CP_ID_USED = MemberInt64(Body, QStringLiteral("DSC_CP_ID_USED"));
    p.RECEPT_SERIA = Member(Body, QStringLiteral("RECEPT_SERIA"));
    p.RECEPT_NUMBER = Member(Body, QStringLiteral("RECEPT_NUMBER"));
    p.RECEPT_DATE = StrToDateProtected(Member(Body, QStringLiteral("RECEPT_DATE")), QDate());
    p.ID_PAYMENT = MemberInt64(Body, QStringLiteral("ID_PAYMENT"));
    p.CHECK_GUID = Member(Body, QStringLiteral("CHECK_GUID")).trimmed();
    // Measured after trimming, so blanks around the value do not count towards the 38.
    if (p.CHECK_GUID.size() > 38)
        throw Exception(QStringLiteral("CHECK_GUID в запросе JSON длиннее 38 символов"));
    return r;
}

TCardsQueryParams ReadCardsQueryRequest(const QJsonObject& Body)
{
    TCardsQueryParams p;
    p.FilterCode = Member(Body, QStringLiteral("FilterCode"));
    p.FilterType = MemberInt(Body, QStringLiteral("FilterType"));
    p.CurrStorage = MemberInt(Body, QStringLiteral("CurrStorage"));
    // This member and ORDER go through memberInt16, so a number outside -32768..32767 raises
    // instead of being stored as another value.
    p.BalancesType = memberInt16(Body, QStringLiteral("BalancesType"));
    p.CanFreeChoise = StrToBoolProtected(Member(Body, QStringLiteral("CanFreeChoise")));
    p.ORDER = memberInt16(Body, QStringLiteral("ORDER"));
    return p;
}

TMarkStatusRequest ReadMarkStatusRequest(const QJsonObject& Body)
{
    TMarkStatusRequest r;
    r.IdRow = MemberInt64(Body, QStringLiteral("ID_ROW"));
    if (r.IdRow == 0)
        throw Exception(QStringLiteral("Не указан ID_ROW в запросе JSON"));
    // Asked separately, so that a missing type gets a message of its own instead of being
    // converted from empty text.
    if (!Body.contains(QStringLiteral("MARKTYPE")))
        throw Exception(QStringLiteral("Не указан MARKTYPE в запросе JSON"));
    r.MarkType = MemberInt(Body, QStringLiteral("MARKTYPE"));
    // Checked on the plain number, since a cast to the enumeration would accept one without a
    // name. This relies on mtMark being the lowest value and mtSSCC the highest, so a type added
    // outside them needs a new bound.
    if (r.MarkType < int(TMarkType::mtMark) || r.MarkType > int(TMarkType::mtSSCC))
        throw Exception(QStringLiteral("Ошибка проверки диапазона"));
    // The mark travels as Base64 of its UTF-8 text. An absent member and an empty one both decode
    // to nothing and are refused below.
    r.Mark = QString::fromUtf8(QByteArray::fromBase64(Member(Body, QStringLiteral("MARK_BARCODE")).toLatin1()));
    if (r.Mark.isEmpty())
        throw Exception(QStringLiteral("Не указан MARK_BARCODE в запросе JSON"));
    return r;
}

TInvoiceListFilter ReadInvoiceListFilter(const QJsonObject& Body, bool Incoming)
{
    TInvoiceListFilter f;
    // Adds one condition to three lists that must stay in step: the line at an index uses the
    // parameter name and value at that same index. The lines are fixed texts and what the client
    // sent goes into Values only, so it never becomes part of the SQL. A member that is absent or
    // empty adds no condition, though its value has been converted by then, being an argument of
    // the call.
    const auto filter = [&](const QString& member, const QString& line, const QString& param, const QVariant& value) {
        if (Member(Body, member).isEmpty())
            return;
        f.Lines << line;
        f.Names << param;
        f.Values << value;
    };
    const QString numberExt = Incoming ? QStringLiteral("number_doc_orgs") : QStringLiteral("number_doc_ext");
    const QDate zeroDate(1899, 12, 30);
    // Both date limits include their own day, as the comparisons are >= and <=.
    filter(QStringLiteral("MIN_DATE_DOC"), QStringLiteral("and a.date_doc>=:min_date"), QStringLiteral("min_date"),
           StrToDateProtected(Member(Body, QStringLiteral("MIN_DATE_DOC")), zeroDate));
    filter(QStringLiteral("MAX_DATE_DOC"), QStringLiteral("and a.date_doc<=:max_date"), QStringLiteral("max_date"),
           StrToDateProtected(Member(Body, QStringLiteral("MAX_DATE_DOC")), zeroDate));
    filter(QStringLiteral("NUMBER_DOC"), QStringLiteral("and a.number_doc=:number_doc"), QStringLiteral("number_doc"),
           MemberInt(Body, QStringLiteral("NUMBER_DOC")));
    const QString extMember = Incoming ? QStringLiteral("NUMBER_DOC_ORGS") : QStringLiteral("NUMBER_DOC_EXT");
    // For incoming invoices the line becomes "and a.number_doc_orgs like :number_doc_orgs". The
    // percent signs belong to the value, so the number is found anywhere in the column.
    filter(extMember, QStringLiteral("and a.%1 like :%1").arg(numberExt), numberExt,
           u'%' + Member(Body, extMember) + u'%');
    // The operator containing searches within the name by itself, so this value needs no percent
    // signs.
    filter(QStringLiteral("NAME_ORG"), QStringLiteral("and ag.name containing :name_org"), QStringLiteral("name_org"),
           Member(Body, QStringLiteral("NAME_ORG")));
    return f;
}

// Tells a missing ID from one that converts to 0, each with its own message; WithText adds the
// text received to the second.
qint64 ReadInvoiceId(const QJsonObject& Body, bool WithText)
{
    if (!Body.contains(QStringLiteral("ID")))
        throw Exception(QStringLiteral("Не указан ID накладной в запросе JSON"));
    const qint64 id = MemberInt64(Body, QStringLiteral("ID"));
    if (id == 0)
        throw Exception(WithText ? QStringLiteral("Неверный (или пустой) ID накладной в запросе JSON: ") +
                                       Member(Body, QStringLiteral("ID"))
                                 : QStringLiteral("Неверный (или пустой) ID накладной в запросе JSON"));
    return id;
}

// Reads and checks the whole request before returning: one bad element raises, so the caller never
// gets half of a save. Both lists are optional, and a body with neither gives an empty result.
TInvoiceMarksSave ReadInvoiceMarksSave(const QJsonObject& Body)
{
    TInvoiceMarksSave s;
    if (Body.contains(QStringLiteral("MARKS_DELETED"))) {
        const QJsonValue deleted = Body.value(QStringLiteral("MARKS_DELETED"));
        if (!deleted.isArray())
            throw Exception(QStringLiteral("Неожиданный тип MARKS_DELETED"));
        for (const QJsonValue& e : deleted.toArray()) {
            // The text is kept beside the number so that the message can show what was sent, which
            // after conversion would be just 0.
            const QString text = elementText(e);
            const qint64 markId = StrToInt64Protected(text.trimmed(), 0);
            if (markId == 0)
                throw Exception(QStringLiteral("Неожиданный ID удаляемой марки: ") + text);
            s.Deleted.push_back(markId);
        }
    }
    // A request that only deletes marks is complete without DATA.
    if (!Body.contains(QStringLiteral("DATA")))
        return s;
    const QJsonValue data = Body.value(QStringLiteral("DATA"));
    if (!data.isArray())
        throw Exception(QStringLiteral("Неожиданный тип DATA"));
    for (const QJsonValue& e : data.toArray()) {
        if (!e.isObject())
            throw Exception(QStringLiteral("Неожиданный тип объекта в массиве DATA"));
        const QJsonObject row = e.toObject();
        if (!row.contains(QStringLiteral("ID")))
            throw Exception(QStringLiteral("Не найден ID строки документа"));
        TInvoiceMarksRow r;
        r.Id = MemberInt64(row, QStringLiteral("ID"));
        if (r.Id == 0)
            throw Exception(QStringLiteral("Неверно указан ID строки документа"));
        // A row without MARKS_NEW is still added, with no marks.
        if (row.contains(QStringLiteral("MARKS_NEW"))) {
            const QJsonValue marks = row.value(QStringLiteral("MARKS_NEW"));
            if (!marks.isArray())
                throw Exception(QStringLiteral("Неожиданный тип MARKS"));
            for (const QJsonValue& m : marks.toArray()) {
                if (!m.isObject())
                    throw Exception(QStringLiteral("Неожиданный тип объекта в массиве MARKS"));
                const QJsonObject mark = m.toObject();
                TInvoiceMark k{Member(mark, QStringLiteral("BARCODE")), Member(mark, QStringLiteral("SGTIN")),
                               Member(mark, QStringLiteral("SSCC"))};
                // One of the three codes is enough, and the others may stay empty; a mark with
                // none would identify nothing.
                if (k.Barcode.isEmpty() && k.Sgtin.isEmpty() && k.Sscc.isEmpty())
                    throw Exception(QStringLiteral("Не найдено BARCODE,SGTIN,SSCC в марке"));
                r.Marks.push_back(k);
            }
        }
        // Moved, since r is not used again and its list of marks may be long.
        s.Rows.push_back(std::move(r));
    }
    return s;
}

} // namespace HttpService
