#include "services/MDLPUtilsMarks.h"

#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"

namespace TMDLPUtils {

namespace {

// Drops everything up to and including the next GS; false when there is none (all dropped).
bool dropThroughMarkGS(QString& rest)
{
    const qsizetype gs = rest.indexOf(GS);
    rest = gs < 0 ? QString() : rest.mid(gs + 1);
    return gs >= 0;
}

// Drops Count characters and a GS that follows them at once.
void dropMarkElement(QString& rest, qsizetype count)
{
    rest = rest.mid(count);
    if (rest.startsWith(GS))
        rest = rest.mid(1);
}

struct TDecodedMark
{
    QString gtin, serial, batch, expiry;
    bool ok = false;
};

TDecodedMark decodeDrugMark(const QString& mark)
{
    TDecodedMark d;
    QString rest = mark;
    if (rest.isEmpty())
        return d;
    if (rest.front() == GS)
        rest = rest.mid(1);
    if (rest.size() < 16 || !rest.startsWith(QLatin1String("01")))
        return d;
    d.gtin = rest.mid(2, 14);
    if (!CheckIntStr(d.gtin, false))
        return d;
    rest = rest.mid(16);
    if (rest.isEmpty())
        return d;
    while (!rest.isEmpty()) {
        if (rest.size() < 2)
            return d;
        const QStringView ai = QStringView(rest).left(2);
        if (ai == u"21") {
            if (rest.size() < 13)
                return d;
            d.serial = rest.mid(2, 13);
            dropMarkElement(rest, 15);
        } else if (ai == u"17") {
            if (rest.size() < 8)
                return d;
            d.expiry = rest.mid(2, 6);
            dropMarkElement(rest, 8);
        } else if (ai == u"11" || ai == u"12" || ai == u"14" || ai == u"15" || ai == u"16") {
            if (rest.size() < 8)
                return d;
            dropMarkElement(rest, 8);
        } else if (ai == u"10") {
            const qsizetype gs = rest.indexOf(GS);
            d.batch = gs < 0 ? rest.mid(2) : rest.mid(2, gs - 2);
            dropThroughMarkGS(rest);
        } else if (ai == u"91") {
            dropMarkElement(rest, 6);
        } else if (ai == u"92") {
            dropThroughMarkGS(rest);
        } else if (ai == u"24") {
            dropMarkElement(rest, 7);
        } else if (!dropThroughMarkGS(rest)) {
            return d;
        }
    }
    d.ok = true;
    return d;
}

} // namespace

bool DecodeMarkMed(const QString& MARK, QString& GTIN01, QString& SERIAL21, QString& BATCH10, QString& EXPDATE17)
{
    const TDecodedMark d = decodeDrugMark(MARK);
    GTIN01 = d.gtin;
    SERIAL21 = d.serial;
    BATCH10 = d.batch;
    EXPDATE17 = d.expiry;
    return d.ok;
}

QString ExtractSGTIN(const QString& Mark)
{
    const TDecodedMark d = decodeDrugMark(Mark);
    return d.gtin.isEmpty() || d.serial.isEmpty() ? QString() : d.gtin + d.serial;
}

QString ExtractGTIN(const QString& Mark)
{
    const TDecodedMark d = decodeDrugMark(Mark);
    return d.gtin.isEmpty() || d.serial.isEmpty() ? QString() : d.gtin;
}

QString ExtractBarcode(const QString& Mark)
{
    const TDecodedMark d = decodeDrugMark(Mark);
    if (d.gtin.isEmpty() || d.serial.isEmpty())
        return {};
    return CorrectBarCode(d.gtin.mid(1, 13), false, false, false, false);
}

QString ExtractSSCC(const QString& Mark)
{
    switch (Mark.size()) {
    case 18:
        return Mark;
    case 20:
        return Mark.startsWith(QLatin1String("00")) ? Mark.mid(2) : QString();
    case 23:
        return Mark.startsWith(QLatin1String("]C100")) ? Mark.mid(5) : QString();
    default:
        return {};
    }
}

QString GetPrintableMark(const QString& Mark)
{
    if (!Mark.contains(GS))
        return Mark;
    QString out = Mark;
    out.remove(GS);
    return out;
}

bool HasNotPrintable(const QString& Mark) { return Mark.contains(GS); }

} // namespace TMDLPUtils
