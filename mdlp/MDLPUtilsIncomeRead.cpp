// Incoming MDLP notifications read without the database: the notification element and its header
// checked, the positions taken as the document is read, each refused with its reason when the
// books cannot hold it.
#include "mdlp/MDLPUtilsIncome_p.h"
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsLists.h"

#include <stdexcept>

namespace TMDLPUtils {

namespace Internal {

// Takes the text of an incoming notification apart into a checked header and lists of positions.
// ReadIncomeDoc maps the document type to an element name, then hands the children of
// order_details, as the reader meets them, to the shipment or the code collector. A collector
// keeps two kinds of trouble apart: Refused drops one position and goes on, Error stops the
// collecting. The header is checked once the positions are in, and a collector's Error is not
// raised here but left in the result for the caller.
QString TIncomeDoc::D() const
{
    return CRLF + Data;
}

void TIncomeDoc::NotTied(const QString& Code)
{
    IncStr(Unprocessed, Code, QStringLiteral(", "));
}

// A number too large for Currency becomes an Exception naming the member, which the collectors
// catch and turn into a refusal of that one position.
Currency PositionMoney(const TMDLPXmlNode& Parent, const QString& Name)
{
    const QString text = Parent.TextAt(Name);
    try {
        return Currency::fromDouble(StrToFloatProtected(text, 0));
    } catch (const std::overflow_error&) {
        throw Exception(QStringLiteral("сумма %1 = %2 вне допустимого диапазона").arg(Name, text.left(40)));
    }
}

// The limit is inclusive: 100 characters pass, 101 are refused. The refusal quotes the first 40,
// which keeps the message short.
QString CodeRefusal(const QString& Code)
{
    constexpr qsizetype codeColumn = 100;   // SGTIN and BOXNUMBER of the marks
    if (Code.size() <= codeColumn)
        return {};
    return Code.left(40) + QStringLiteral("…: код длиннее %1 знаков").arg(codeColumn);
}

// The element itself is the position: its name tells box from mark and its text is the code, so
// price and VAT stay at their defaults.
void TCodePositions::Add607(const TIncomeDoc& Doc, const TMDLPXmlNode& P)
{
    if (!Error.isEmpty())
        return;
    const bool box = P.Name.compare(QLatin1String("sscc"), Qt::CaseInsensitive) == 0;
    if (!box && P.Name.compare(QLatin1String("sgtin"), Qt::CaseInsensitive) != 0) {
        Error = QStringLiteral("Неожиданный элемент ") + P.Name + Doc.D();
        return;
    }
    // Counted before the code is checked, so a refused position is in Count but not in List, while
    // the one that set Error is in neither.
    ++Count;
    if (const QString why = CodeRefusal(P.Text); !why.isEmpty()) {
        Refused << why;
        return;
    }
    List << TIncomePosition{box, P.Text, {}, {}, {}};
}

// Wraps readPosition, which reports in two ways: an Exception refuses this position and lets the
// next one in, a set Error ends the collecting.
void TShipmentPositions::Add(const TIncomeDoc& Doc, TMDLPXmlNode& P)
{
    if (!Error.isEmpty())
        return;
    ++Count;
    const QString name = P.Name.toUpper();
    TIncomePosition pos;
    try {
        readPosition(Doc, P, name, pos);
    } catch (const Exception& e) {
        // Count also includes further detail lines, so the number is not a plain ordinal: after a
        // first box with 3 details the next position is number 4.
        Refused << QStringLiteral("позиция %1: ").arg(Count) + e.message();
        return;
    }
    // readPosition returns normally after setting Error; this test keeps the unfilled position out
    // of List.
    if (!Error.isEmpty())
        return;
    if (const QString why = CodeRefusal(pos.Code); !why.isEmpty()) {
        Refused << why;
        return;
    }
    List << pos;
}

// Accepts a union around an sgtin, a union around an sscc_detail, and a bare SGTIN or SSCC, which
// come without sums. The sgtin is tested first, so a union holding both is taken as a mark. Name
// is P.Name in upper case, hence the capitals.
void TShipmentPositions::readPosition(const TIncomeDoc& Doc, TMDLPXmlNode& P, const QString& Name, TIncomePosition& Pos)
{
    if (Name == QLatin1String("UNION") && P.Child(QStringLiteral("sgtin"))) {
        Pos = {false, P.TextAt(QStringLiteral("sgtin")), PositionMoney(P, QStringLiteral("cost")),
               PositionMoney(P, QStringLiteral("vat_value")), {}};
    } else if (Name == QLatin1String("UNION") && P.Child(QStringLiteral("sscc_detail"))) {
        const TMDLPXmlNode* d = P.Child(QStringLiteral("sscc_detail"));
        if (!d->Child(QStringLiteral("sscc"))) {
            Error = QStringLiteral("Не найден элемент UNION;SSCC_DETAIL;SSCC") + Doc.D();
            return;
        }
        // Code and sums have to be read before the move at the end of this branch, since d points
        // at the very node that is moved out.
        Pos = {true, d->TextAt(QStringLiteral("sscc")), PositionMoney(*d, QStringLiteral("cost")),
               PositionMoney(*d, QStringLiteral("vat_value")), {}};
        qsizetype lines = 0;
        for (const TMDLPXmlNode& c : d->Children)
            lines += c.Name.compare(QLatin1String("detail"), Qt::CaseInsensitive) == 0;
        // The position itself already stands for one detail: 3 detail lines add 2, while 0 or 1
        // add nothing.
        if (lines > 1)
            Count += lines - 1;
        // The details stay, taken out of the position, which the reader drops.
        Pos.Detail = std::make_shared<const TMDLPXmlNode>(std::move(P.Children[size_t(d - P.Children.data())]));
    } else if (Name == QLatin1String("SGTIN")) {
        Pos = {false, P.Text, {}, {}, {}};
    } else if (Name == QLatin1String("SSCC")) {
        Pos = {true, P.Text, {}, {}, {}};
    } else {
        Error = QStringLiteral("Неожиданный элемент ") + P.Name + Doc.D();
        return;
    }
}

// A position must be a union here; a bare sgtin or sscc, accepted in a shipment, sets Error.
void TCodePositions::Add602(const TIncomeDoc& Doc, const TMDLPXmlNode& P)
{
    if (!Error.isEmpty())
        return;
    const bool isUnion = P.Name.compare(QLatin1String("union"), Qt::CaseInsensitive) == 0;
    const bool box = isUnion && !P.Child(QStringLiteral("sgtin")) && P.ByPath(QStringLiteral("sscc_detail;sscc"));
    if (!isUnion || (!box && !P.Child(QStringLiteral("sgtin")))) {
        Error = QStringLiteral("Неожиданный элемент ") + P.Name + Doc.D();
        return;
    }
    ++Count;
    // The sums of a box lie in its sscc_detail, those of a mark directly in the union. The
    // dereference holds because box is true only when the path through sscc_detail was found.
    const TMDLPXmlNode& money = box ? *P.Child(QStringLiteral("sscc_detail")) : P;
    const QString code = box ? P.TextAt(QStringLiteral("sscc_detail;sscc")) : P.TextAt(QStringLiteral("sgtin"));
    if (const QString why = CodeRefusal(code); !why.isEmpty()) {
        Refused << why;
        return;
    }
    try {
        // The position is built in full before it is appended, so a sum out of range leaves List
        // as it was.
        List << TIncomePosition{box, code, PositionMoney(money, QStringLiteral("cost")),
                                PositionMoney(money, QStringLiteral("vat_value")), {}};
    } catch (const Exception& e) {
        Refused << code + QStringLiteral(": ") + e.message();
    }
}

namespace {

struct THeaderMember
{
    const char* Name;
    enum Kind { Required, NotEmptyNum, Date, Sender, Receiver, DateTime, NotEmpty } Check;
};

// Builds the rows that fit the document type, then walks them in order, storing number and dates
// into Doc on the way. The first failing row throws, so the order decides which reason is
// reported, and Doc may be partly filled by then.
void checkHeader(TIncomeDoc& Doc)
{
    const QString& n = Doc.NName;
    const bool is607 = Doc.DocType == QLatin1String("607");
    const bool is602 = Doc.DocType == QLatin1String("602");
    if (Doc.N->Attribute(QStringLiteral("action_id")) != Doc.DocType)
        throw Except1(QStringLiteral("Тип документа не совпадает с типом, указанным в его содержимом"));
    QList<THeaderMember> members;
    if (!is607)
        members << THeaderMember{"doc_num", THeaderMember::NotEmptyNum} << THeaderMember{"doc_date", THeaderMember::Date};
    members << THeaderMember{"subject_id", THeaderMember::Sender};
    // The element's name depends on the type, but its text is compared with Doc.Receiver in each
    // case.
    members << THeaderMember{is607 ? "counterparty_id" : is602 ? "shipper_id" : "receiver_id", THeaderMember::Receiver};
    members << THeaderMember{"operation_date", THeaderMember::DateTime};
    if (is602)
        members << THeaderMember{"receive_type", THeaderMember::NotEmpty};
    members << THeaderMember{"order_details", THeaderMember::Required};
    for (const THeaderMember& m : members) {
        const QString name = QString::fromLatin1(m.Name);
        const TMDLPXmlNode* e = Doc.N->Child(name);
        if (!e)
            throw Except1(QStringLiteral("Не найден элемент ") + n + u';' + name + Doc.D());
        switch (m.Check) {
        case THeaderMember::NotEmptyNum:
            Doc.DocNum = e->Text;
            if (Doc.DocNum.isEmpty()) {
                const QString message = QStringLiteral("Пустой номер накладной (") + n + QStringLiteral(";doc_num)") + Doc.D();
                if (is602)
                    throw EMDLP(message);
                throw Except1(message);
            }
            break;
        case THeaderMember::Date:
            // The invalid default lets a date that could not be read fail the validity test below.
            Doc.DocDate = StrToDateProtected(e->Text, QDate());
            if (!Doc.DocDate.isValid())
                throw Except1(QStringLiteral("Пустая дата накладной (") + n + QStringLiteral(";doc_date)") + Doc.D());
            break;
        case THeaderMember::Sender:
            if (e->Text != Doc.Sender)
                throw Except1(QStringLiteral("Адрес отправителя  не совпадает с адресом, указанном в содержимом документа (") + n
                              + QStringLiteral(";subject_id)") + Doc.D());
            break;
        case THeaderMember::Receiver:
            if (e->Text != Doc.Receiver)
                throw Except1(QStringLiteral("Адрес получателя не совпадает с адресом, указанном в содержимом документа (") + n
                              + u';' + name + u')' + Doc.D());
            break;
        case THeaderMember::DateTime:
            Doc.OperDate = StrToDateTimeProtected(e->Text, QDateTime());
            if (!Doc.OperDate.isValid())
                throw Except1(QStringLiteral("Пустая дата-время в operation_date") + Doc.D());
            break;
        case THeaderMember::NotEmpty:
            if (e->Text.isEmpty())
                throw Except1(QStringLiteral("Пустой параметр ") + n + u';' + name + Doc.D());
            break;
        case THeaderMember::Required:
            break;
        }
    }
}

} // namespace

void ReadIncomeDoc(TIncomeDoc& Doc, TIncomeRead& Read)
{
    if (Doc.Data.isEmpty())
        throw Except1(QStringLiteral("Пустой документ"));
    Doc.NName = IncomeNotificationName(Doc.DocType);
    if (Doc.NName.isEmpty())
        throw Except1(QStringLiteral("Неизвестный тип документа: ") + Doc.DocType);
    Read.Is601 = Doc.DocType == QLatin1String("601") || Doc.DocType == QLatin1String("612");
    const bool is601 = Read.Is601;
    // The positions are taken as the document is read, without a tree of them.
    try {
        const QByteArray utf8 = Doc.Data.toUtf8();
        Read.Xml = ReadMDLPXml(utf8, Doc.NName + QStringLiteral(";order_details"), [&](TMDLPXmlNode& P) {
            if (is601)
                Read.Shipment.Add(Doc, P);
            else if (Doc.DocType == QLatin1String("602"))
                Read.Codes.Add602(Doc, P);
            else
                Read.Codes.Add607(Doc, P);
        });
    } catch (const Exception& e) {
        // Covers the reading alone: the header check runs outside this try, so its messages do not
        // get the document appended a second time.
        throw Except1(e.message() + CRLF + (is601 ? QStringLiteral("текст: ") : QStringLiteral("строка: ")) + Doc.Data);
    }
    // Doc.N points into Read.Xml, so Read has to stay alive and in place while Doc.N is used.
    Doc.N = Read.Xml.Child(Doc.NName);
    if (!Doc.N)
        throw Except1(QStringLiteral("Не найден элемент ") + Doc.NName + Doc.D());
    checkHeader(Doc);
}

} // namespace Internal

// An unknown type gives an empty string, which ReadIncomeDoc turns into an error.
QString IncomeNotificationName(const QString& DocType)
{
    if (DocType == QLatin1String("601") || DocType == QLatin1String("612"))
        return QStringLiteral("move_order_notification");
    if (DocType == QLatin1String("602"))
        return QStringLiteral("receive_order_notification");
    if (DocType == QLatin1String("607"))
        return QStringLiteral("accept_notification");
    return {};
}

} // namespace TMDLPUtils
