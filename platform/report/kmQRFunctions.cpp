/*
 * Supplies report expressions with rounding, absolute values, tests for zero and equality,
 * quoting, date formatting and the text of an EAN-13 font. RegisterKmQRFunctions ties each name to
 * a factory made by Make; the object it creates gets the evaluated arguments in Calculate. The
 * classes have no fields of their own, so a result depends on the arguments of that call.
 * Arguments that a function rejects come back as an error result rather than as an exception.
 */
#include "platform/report/kmQRFunctions.h"

#include "core/Exception.h"
#include "core/kmStringUtilsConv.h"
#include "platform/report/QREvaluator.h"

#include <cmath>

namespace {

// Rounds to n decimals with a half going away from zero, unlike NumberText of the barcode, which
// goes to the even neighbour.
class TkmRoundFunction : public TQREvElementFunction
{
public:
    TQREvResult Calculate(const QList<TQREvResult>& Args) override
    {
        if (Args.isEmpty() || Args.size() > 2)
            return QRWrongArguments(QStringLiteral("ROUND"));
        for (const TQREvResult& a : Args)
            if (a.Kind != resInt && a.Kind != resDouble)
                return QRWrongArguments(QStringLiteral("ROUND"));
        const double x = Args[0].AsNumber();
        // The conversion cuts the fraction off, so 2.9 decimals count as 2.
        const int n = Args.size() > 1 ? int(Args[1].AsNumber()) : 0;
        // pow may land a hair beside a whole number, and rounding makes the factor exact. For
        // 3.14159 with n = 2: s = 100, v = 314.159, whole = 314 and the result is 3.14.
        const double s = std::round(std::pow(10.0, n));
        const double v = x * s;
        const double whole = std::trunc(v);
        double r;
        // An exact half fails this test: 2.5 has whole = 2 and goes to 3, -2.5 has whole = -2 and
        // goes to -3.
        if (std::fabs(v - whole) < 0.5)
            r = whole / s;
        else
            r = (v > 0 ? whole + 1 : whole - 1) / s;
        return TQREvResult::Dbl(r);
    }
};

// Only the first argument is checked and used. An integer comes back as a double too.
class TkmABSFunction : public TQREvElementFunction
{
public:
    TQREvResult Calculate(const QList<TQREvResult>& Args) override
    {
        if (Args.isEmpty() || (Args[0].Kind != resInt && Args[0].Kind != resDouble))
            return QRWrongArguments(QStringLiteral("ABS"));
        return TQREvResult::Dbl(std::fabs(Args[0].AsNumber()));
    }
};

// "Null" means the number zero here: 0 gives 0 and 0.5 gives 1, while a string is an error.
class TkmIsNOtNullFunction : public TQREvElementFunction
{
public:
    TQREvResult Calculate(const QList<TQREvResult>& Args) override
    {
        if (Args.isEmpty() || (Args[0].Kind != resInt && Args[0].Kind != resDouble))
            return QRWrongArguments(QStringLiteral("ISNOTNULL"));
        return TQREvResult::Int(Args[0].AsNumber() != 0 ? 1 : 0);
    }
};

// Compares the later numbers with the first one, exactly and without a tolerance: (2, 2, 3) gives
// 0, and 0.1 + 0.2 against 0.3 gives 0 too. Later arguments that are no numbers are passed over,
// and a single argument equals itself.
class TkmEQUALSFunction : public TQREvElementFunction
{
public:
    TQREvResult Calculate(const QList<TQREvResult>& Args) override
    {
        if (Args.isEmpty())
            return TQREvResult::Int(1);
        const double first = Args[0].AsNumber();
        for (qsizetype i = 1; i < Args.size(); ++i)
            if ((Args[i].Kind == resInt || Args[i].Kind == resDouble) && Args[i].AsNumber() != first)
                return TQREvResult::Int(0);
        return TQREvResult::Int(1);
    }
};

class TkmQuotedFunction : public TQREvElementFunction
{
public:
    TQREvResult Calculate(const QList<TQREvResult>& Args) override
    {
        if (Args.size() != 1)
            return QRWrongArguments(QStringLiteral("QUOTED"));
        QString text = Args[0].AsText();
        // Inner apostrophes are doubled before the outer ones are added, so the outer pair stays
        // single: O'Neil becomes 'O''Neil'.
        return TQREvResult::Str(u'\'' + text.replace(u'\'', QStringLiteral("''")) + u'\'');
    }
};

class TkmFormatDateTimeFunction : public TQREvElementFunction
{
public:
    TQREvResult Calculate(const QList<TQREvResult>& Args) override
    {
        // The order is format, value and, optionally, the third text, which is empty when not
        // given.
        if (Args.size() < 2 || Args.size() > 3)
            return QRWrongArguments(QStringLiteral("kmFormatDateTime"));
        // An exception of the formatting becomes an error result, so it does not break out of the
        // expression's evaluation.
        try {
            return TQREvResult::Str(kmFormatDateTime(Args[0].AsText(), Args[1].AsNumber(),
                                                     Args.size() > 2 ? Args[2].AsText() : QString()));
        } catch (const std::exception& e) {
            return TQREvResult::Error(QStringLiteral("ERROR :") + ExceptionMessage(e));
        }
    }
};

class TkmCodage_CB_Function : public TQREvElementFunction
{
public:
    TQREvResult Calculate(const QList<TQREvResult>& Args) override
    {
        if (Args.size() != 1)
            return QRWrongArguments(QStringLiteral("GZCodeEAN13_A"));
        // A value that is not made of digits gives an empty string here, not an error.
        return TQREvResult::Str(GZCodeEAN13Text(Args[0].AsText()));
    }
};

// Each call of the factory creates a new object, owned by whoever receives the pointer.
template <class T>
TQRFunctionLibrary::Factory Make()
{
    return [] { return std::unique_ptr<TQREvElementFunction>(new T); };
}

} // namespace

QString GZCodeEAN13Text(const QString& Value)
{
    // A 13th character, the check digit of a full code, is cut off and worked out anew below. A
    // short value is filled up: "123" becomes "000000000123".
    const QString digits = Value.left(12).rightJustified(12, u'0');
    // Past this loop each d[i] is between 0 and 9, which the index into parity and the letter sums
    // below rely on.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return {};
    int d[12];
    for (int i = 0; i < 12; ++i)
        d[i] = digits.at(i).unicode() - '0';
    const int sum = d[0] + d[2] + d[4] + d[6] + d[8] + d[10] + 3 * (d[1] + d[3] + d[5] + d[7] + d[9] + d[11]);
    // For 123456789012 the sum is 26 + 3 * 22 = 92 and the check digit 8. The outer % 10 turns 10
    // into 0 when the sum ends in 0.
    const int check = (10 - sum % 10) % 10;
    // The sets of the six left digits for each leading digit: A odd parity, B even.
    static const char* const parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                           "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
    QString text(QChar(u'0' + d[0]));
    // The leading digit picks the row, and the row picks the letters: A to J for an odd digit, K
    // to T for an even one. With a leading 1 the row is AABABB, so 123456789012 gives
    // "1CDOFQR*ijabci+" in full.
    for (int i = 1; i <= 6; ++i)
        text += QChar((parity[d[0]][i - 1] == 'A' ? u'A' : u'K') + d[i]);
    text += u'*';
    for (int i = 7; i < 12; ++i)
        text += QChar(u'a' + d[i]);
    text += QChar(u'a' + check);
    text += u'+';
    return text;
}

// A Russian name is an entry of its own that makes the same class as the English one, so a change
// in a class shows under both names.
void RegisterKmQRFunctions(TQRFunctionLibrary& Library)
{
    const QString vendor = QStringLiteral("Kimbra");
    // Shared by both names of the rounding. In the descriptions a bar separates the form of the
    // call from its explanation.
    const QString round = QStringLiteral("(<Exp>[,<n>])|Округление <expr> до <n> -(0-по умолчанию)");
    Library.Add(QStringLiteral("ROUND"), Make<TkmRoundFunction>(), QStringLiteral("ROUND") + round, vendor,
                QStringLiteral("2NN"));
    Library.Add(QStringLiteral("ОКРУГЛ"), Make<TkmRoundFunction>(), QStringLiteral("ОКРУГЛ") + round, vendor,
                QStringLiteral("2NN"));
    Library.Add(QStringLiteral("ABS"), Make<TkmABSFunction>(), QStringLiteral("ABS(<Exp>)|АБСОЛЮТНОЕ ЗНАЧЕНИЕ <expr>"),
                vendor, QStringLiteral("2N"));
    Library.Add(QStringLiteral("ISNOTNULL"), Make<TkmIsNOtNullFunction>(),
                QStringLiteral("ISNOTNULL(<Exp>)|=1,если не нуль, иначе =0"), vendor, QStringLiteral("2N"));
    Library.Add(QStringLiteral("НЕНУЛЬ"), Make<TkmIsNOtNullFunction>(),
                QStringLiteral("НЕНУЛЬ(<Exp>)|=1,если не нуль, иначе =0"), vendor, QStringLiteral("2N"));
    Library.Add(QStringLiteral("EQUALS"), Make<TkmEQUALSFunction>(),
                QStringLiteral("EQUALS(<Exp>,<Exp>[,..])|=1,если равны, иначе =0"), vendor, QStringLiteral("2NN"));
    Library.Add(QStringLiteral("РАВНЫ"), Make<TkmEQUALSFunction>(),
                QStringLiteral("РАВНЫ(<Exp>,<Exp>[,..])|=1,если не нуль, иначе =0"), vendor, QStringLiteral("2NN"));
    Library.Add(QStringLiteral("QUOTED"), Make<TkmQuotedFunction>(),
                QStringLiteral("QUOTED(<EXP>)|Взять <EXP> в кавычки - результат-строка"), vendor, QStringLiteral("7S"));
    Library.Add(QStringLiteral("КАВЫЧКИ"), Make<TkmQuotedFunction>(),
                QStringLiteral("КАВЫЧКИ(<EXP>)|Взять <EXP> в кавычки - результат-строка"), vendor, QStringLiteral("7S"));
    Library.Add(QStringLiteral("kmFormatDateTime"), Make<TkmFormatDateTimeFunction>(),
                QStringLiteral("kmFormatDateTime(<FORMAT>,<VALUE> [,<NULLSTR>]|Форматировать дату/время с контролем "
                               "нулевого значения"),
                vendor, QStringLiteral("3SNS"));
    Library.Add(QStringLiteral("GZCODEEAN13_A"), Make<TkmCodage_CB_Function>(),
                QStringLiteral("GZCodeEAN13_A(<Barcode>)|Returns Code String for barcode Code EAN13"),
                QStringLiteral("String"), QStringLiteral("7S"));
}
