/*
 * Prepares typed digits for linear barcodes and draws them with zint. FormatBarCodeText cuts or
 * pads the digits and may add a check digit; DrawBarCode picks the symbology, has zint encode into
 * a bitmap, adjusts the bar widths and paints the text below. DrawBarCode does not call the
 * formatting, so a caller that wants it must apply it first. BarCodeDataLength links the two: its
 * lengths drive the formatting and tell ZintSymbology whether a code already has its check digit.
 */
#include "platform/report/BarCodeDraw.h"

#include <QPainter>
#include <memory>
#include <vector>
#include <zint.h>

namespace {

bool AllDigits(const QString& Text)
{
    if (Text.isEmpty())
        return false;
    // Only ASCII digits pass, since the check digit is computed by subtracting '0'.
    for (const QChar c : Text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Mod 10 with the weights 3, 1, 3 ... from the rightmost digit.
QChar Mod10CheckDigit(const QString& Digits)
{
    // For 123456789012 the sum is 92, so the digit is 8. The last "% 10" turns 10 into 0 when the
    // sum is a multiple of ten.
    int sum = 0;
    int weight = 3;
    for (qsizetype i = Digits.size() - 1; i >= 0; --i) {
        sum += (Digits.at(i).unicode() - '0') * weight;
        weight = 4 - weight;
    }
    return QChar(u'0' + (10 - sum % 10) % 10);
}

// The eleven digits of UPC-A that the six digits of UPC-E (number system 0) stand for.
QString UpcEToUpcA(const QString& d)
{
    // The last digit tells where the zeros go: 123450 becomes 01200000345 and 123456 becomes
    // 01234500006. The text must have six digits, which BarCodeCheckDigit ensures.
    const QChar last = d.at(5);
    QString body;
    if (last <= QLatin1Char('2'))
        body = d.left(2) + last + QStringLiteral("0000") + d.mid(2, 3);
    else if (last == QLatin1Char('3'))
        body = d.left(3) + QStringLiteral("00000") + d.mid(3, 2);
    else if (last == QLatin1Char('4'))
        body = d.left(4) + QStringLiteral("00000") + d.at(4);
    else
        body = d.left(5) + QStringLiteral("0000") + last;
    return QLatin1Char('0') + body;
}

// A code of the EAN/UPC family that brings its check digit is drawn by the symbology that checks it
// (zint would take the digits for a longer code otherwise).
int ZintSymbology(TBarCodeType Type, bool Code128A, qsizetype Length)
{
    // For EAN-13, 13 characters include the check digit; with 12, zint adds it. The types of
    // length 0 do not use this value.
    const bool withCheck = Length == BarCodeDataLength(Type) + 1;
    switch (Type) {
    case TBarCodeType::bcUPC_A: return withCheck ? BARCODE_UPCA_CHK : BARCODE_UPCA;
    case TBarCodeType::bcUPC_E: return withCheck ? BARCODE_UPCE_CHK : BARCODE_UPCE;
    case TBarCodeType::bcEAN_8:
    case TBarCodeType::bcEAN_13: return withCheck ? BARCODE_EANX_CHK : BARCODE_EANX;
    case TBarCodeType::bcInterleaved2of5: return BARCODE_C25INTER;
    case TBarCodeType::bcCodabar: return BARCODE_CODABAR;
    case TBarCodeType::bcCode11: return BARCODE_CODE11;
    case TBarCodeType::bcCode39: return BARCODE_CODE39;
    case TBarCodeType::bcCode93: return BARCODE_CODE93;
    case TBarCodeType::bcCode128: return Code128A ? BARCODE_CODE128 : BARCODE_CODE128B;
    }
    return BARCODE_CODE128;
}

bool IsEanUpc(TBarCodeType Type)
{
    // Relies on the four EAN/UPC types coming first in TBarCodeType; a type inserted before
    // bcEAN_13 would count as one of them.
    return Type <= TBarCodeType::bcEAN_13;
}

// The bars widened (or narrowed) against the spaces by Ratio: every run of dark columns, read on the
// middle row, takes Ratio times its width (at least a pixel), the spaces keep theirs. Each column
// of a run is the run's first column, so guard bars and bearer bars stay as drawn.
QImage ApplyBarToSpaceRatio(const QImage& Bars, double Ratio)
{
    // Written as a negation so that a NaN ratio also returns the picture unchanged.
    if (Bars.isNull() || !(Ratio > 0) || qFuzzyCompare(Ratio, 1.0))
        return Bars;
    const int row = Bars.height() / 2;
    struct Run { int From; int Width; bool Dark; };
    std::vector<Run> runs;
    for (int x = 0; x < Bars.width(); ++x) {
        const bool dark = qGray(Bars.pixel(x, row)) < 128;
        // A new run starts at width 0 because the line below counts the current column for new and
        // old runs alike.
        if (runs.empty() || runs.back().Dark != dark)
            runs.push_back({x, 0, dark});
        ++runs.back().Width;
    }
    int width = 0;
    for (Run& r : runs) {
        // At ratio 1.5 a bar of 2 pixels becomes 3; at 0.2 it would round to 0 and vanish, hence
        // the minimum.
        if (r.Dark)
            r.Width = qMax(1, qRound(r.Width * Ratio));
        width += r.Width;
    }
    QImage out(width, Bars.height(), QImage::Format_RGB32);
    int x = 0;
    for (const Run& r : runs)
        for (int k = 0; k < r.Width; ++k, ++x)
            for (int y = 0; y < Bars.height(); ++y)
                out.setPixel(x, y, Bars.pixel(r.From, y));
    return out;
}

struct ZintDeleter
{
    // Frees the bitmap together with the symbol, so DrawBarCode must copy the pixels before it
    // returns.
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

} // namespace

QStringList BarCodeTypeNames()
{
    // Same order as TBarCodeType, so a type's value is the index of its name.
    return {QStringLiteral("UPC_A"),  QStringLiteral("UPC_E"),  QStringLiteral("EAN_8"),
            QStringLiteral("EAN_13"), QStringLiteral("Interleaved2of5"), QStringLiteral("Codabar"),
            QStringLiteral("Code11"), QStringLiteral("Code39"), QStringLiteral("Code93"),
            QStringLiteral("Code128")};
}

int BarCodeDataLength(TBarCodeType Type)
{
    switch (Type) {
    case TBarCodeType::bcUPC_A: return 11;
    case TBarCodeType::bcUPC_E: return 6;
    case TBarCodeType::bcEAN_8: return 7;
    case TBarCodeType::bcEAN_13: return 12;
    default: return 0;
    }
}

QChar BarCodeCheckDigit(TBarCodeType Type, const QString& Digits)
{
    const int length = BarCodeDataLength(Type);
    // The null QChar returned here is what FormatBarCodeText tests before it appends anything.
    if (length == 0 || Digits.size() != length || !AllDigits(Digits))
        return {};
    return Mod10CheckDigit(Type == TBarCodeType::bcUPC_E ? UpcEToUpcA(Digits) : Digits);
}

QString FormatBarCodeText(const QString& Text, TBarCodeType Type, bool FirstNull, bool ControlCheck)
{
    const int length = BarCodeDataLength(Type);
    if (length == 0)
        return Text;
    // For EAN-8, "123" becomes "0000123" with FirstNull and "1230000" without; the check digit
    // then makes the first "00001236". Text with other characters is cut and padded too, but gets
    // no check digit.
    QString code = Text.left(length);
    if (code.size() < length)
        code = FirstNull ? code.rightJustified(length, QLatin1Char('0')) : code.leftJustified(length, QLatin1Char('0'));
    if (ControlCheck && Type != TBarCodeType::bcUPC_E) {
        const QChar check = BarCodeCheckDigit(Type, code);
        if (!check.isNull())
            code += check;
    }
    return code;
}

QImage DrawBarCode(const TBarCodeOptions& Options, QString* Error)
{
    std::unique_ptr<zint_symbol, ZintDeleter> symbol(ZBarcode_Create());
    // The length is that of the code alone: counting the supplement added later would hide a check
    // digit already present.
    symbol->symbology = ZintSymbology(Options.Type, Options.Code128A, Options.Code.size());
    symbol->show_hrt = 0;
    // 12 mils make 2 pixels, so scale 1; anything that rounds below one pixel is drawn at 0.5.
    symbol->scale = float(qMax(1, qRound(Options.BarWidth / 6.0))) / 2.0f;  // zint's scale 0.5 is a pixel
    symbol->height = 50;
    symbol->whitespace_width = 10;
    symbol->guard_descent = Options.TallGuardBars && IsEanUpc(Options.Type) ? 5.0f : 0.0f;
    if (Options.Type == TBarCodeType::bcInterleaved2of5) {
        symbol->option_2 = Options.AddCheckChar ? 1 : 0;
        if (Options.BearerBars) {
            symbol->output_options |= BARCODE_BIND;
            symbol->border_width = 2;
        }
    } else if (Options.Type == TBarCodeType::bcCode11) {
        symbol->option_2 = Options.AddCheckChar ? 1 : 2;  // one check digit, or none
    }
    QString data = Options.Code;
    if (Options.Type == TBarCodeType::bcCodabar) {
        // The start and stop characters are part of the symbol; "A" when the text brings none.
        static const QString guards = QStringLiteral("ABCDabcd");
        if (data.isEmpty() || !guards.contains(data.front()))
            data.prepend(QLatin1Char('A'));
        // The size test stops a lone guard from serving as both start and stop: "A" becomes "AA",
        // and "b12" becomes "B12A".
        if (data.size() < 2 || !guards.contains(data.back()))
            data.append(QLatin1Char('A'));
        data = data.toUpper();
    }
    // zint expects the add-on after a plus sign in the same text.
    if (IsEanUpc(Options.Type) && !Options.Supplement.isEmpty())
        data += QLatin1Char('+') + Options.Supplement;
    const QByteArray bytes = data.toLatin1();
    const int rc = ZBarcode_Encode_and_Buffer(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                              int(bytes.size()), 0);
    // Lower nonzero codes are warnings, and the symbol is still drawn.
    if (rc >= ZINT_ERROR) {
        if (Error)
            *Error = QString::fromLatin1(symbol->errtxt);
        return {};
    }
    // The first QImage only wraps zint's buffer; the conversion makes a copy that outlives the
    // symbol. The row length is passed because zint's rows are not padded to four bytes, as QImage
    // would otherwise assume.
    const QImage drawn = QImage(symbol->bitmap, symbol->bitmap_width, symbol->bitmap_height, symbol->bitmap_width * 3,
                               QImage::Format_RGB888)
                            .convertToFormat(QImage::Format_RGB32);
    const QImage bars = ApplyBarToSpaceRatio(drawn, Options.BarToSpaceRatio);
    if (!Options.ShowCode)
        return bars;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(symbol->text));
    const bool guardType = Options.Type == TBarCodeType::bcCodabar || Options.Type == TBarCodeType::bcCode39;
    // Drops the first and last characters, so a Codabar text "A1234A" is shown as "1234".
    if (guardType && !Options.GuardChars && text.size() >= 2)
        text = text.mid(1, text.size() - 2);
    if (text.isEmpty())
        text = data;
    const QFontMetrics metrics(Options.Font);
    // Wide enough for the bars or the text, whichever is wider, so a long text under a short code
    // is not cut; both are centred.
    QImage image(qMax(bars.width(), metrics.horizontalAdvance(text) + 4), bars.height() + metrics.height() + 2,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage((image.width() - bars.width()) / 2, 0, bars);
    painter.setFont(Options.Font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, bars.height(), image.width(), metrics.height() + 2), Qt::AlignCenter, text);
    return image;
}
