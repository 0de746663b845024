// Incoming MDLP notifications (shipment 601 and 612, receipt 602, acceptance 607) as the processing
// reads them before it looks in the database: the text as the journal row gives it back, the
// notification element and its header checked, the positions taken one at a time as the document
// is read, each refused with its reason when the books cannot hold it. The input's first line is
// the document type of the journal row ("601" when there is no line), the rest the document.
// Every position kept must fit the books: a code of at most 100 characters, its sums within money.
#include "fuzz/FuzzSupport.h"
#include "mdlp/MDLPUtilsIncome_p.h"
#include "mdlp/MDLPUtilsUnit.h"

#include <cstring>

namespace {

using namespace TMDLPUtils;
using namespace TMDLPUtils::Internal;

void walk(const TMDLPXmlNode& N)
{
    fuzz::Keep(N.Name.size() + N.Text.size());
    for (const auto& a : N.Attributes)
        fuzz::Keep(a.first.size() + a.second.size());
    for (const TMDLPXmlNode& c : N.Children)
        walk(c);
}

void usePositions(const QList<TIncomePosition>& List, const QStringList& Refused, qsizetype Count, bool Shipment)
{
    // A shipment's box counts each of its detail lines; the others count a position once.
    if (List.size() + Refused.size() > Count || (!Shipment && List.size() + Refused.size() != Count))
        std::abort();
    for (const TIncomePosition& p : List) {
        if (CodeRefusal(p.Code).size() != 0)
            std::abort();
        fuzz::Keep(qsizetype(p.Box) + qsizetype(p.Cost.toDouble() != 0) + qsizetype(p.Vat.toDouble() != 0));
        if (p.Detail)
            walk(*p.Detail);
    }
    for (const QString& r : Refused)
        if (r.isEmpty())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString type = QStringLiteral("601");
    const auto* nl = static_cast<const uint8_t*>(std::memchr(data, '\n', std::min<size_t>(size, 8)));
    if (nl) {
        type = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(nl - data)).trimmed();
        size -= size_t(nl + 1 - data);
        data = nl + 1;
    }
    TIncomeDoc doc;
    doc.DocType = type;
    doc.Sender = QStringLiteral("SUP-1");
    doc.Receiver = QStringLiteral("STORE-1");
    doc.DocumentId = QStringLiteral("N-1");
    // The document as the journal row's text gives it back.
    doc.Data = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).trimmed();
    TIncomeRead read;
    bool done = false;
    fuzz::Guarded([&] {
        ReadIncomeDoc(doc, read);
        done = true;
    });
    if (!done)
        return 0;
    if (!doc.N || doc.N->Name.compare(IncomeNotificationName(type), Qt::CaseInsensitive) != 0 || !doc.OperDate.isValid())
        std::abort();
    if (type != QLatin1String("607") && (doc.DocNum.isEmpty() || !doc.DocDate.isValid()))
        std::abort();
    walk(read.Xml);
    if (read.Is601) {
        if (read.Shipment.Error.isEmpty())
            usePositions(read.Shipment.List, read.Shipment.Refused, read.Shipment.Count, true);
    } else {
        usePositions(read.Codes.List, read.Codes.Refused, read.Codes.Count, false);
    }
    fuzz::Keep(doc.D().size());
    return 0;
}
