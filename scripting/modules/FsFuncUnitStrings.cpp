/*
 * Publishes string, date and number helpers to a script and runs them when the script calls. The
 * constructor registers its declarations with one handler, then has AddListsAndEncodings register
 * the remaining ones with the same handler. On a call, CallMethod compares the name with its own
 * branches in turn and hands a name it does not know to CallListsAndEncodings. Arguments are read
 * by position from Params, and the outcome goes back as a QVariant. Small local helpers do the
 * work for which no single library call is used.
 */
#include "scripting/modules/FsFuncUnitStrings.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/kmStringUtils.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"
#include "scripting/modules/FsFuncArgs.h"
#include "services/kmStringCrypt.h"

#include <QDir>

namespace {

using namespace fsargs;

// The same text is used as a category in AddListsAndEncodings. If the two differed, the string
// functions would be registered under two categories.
const QString StringsCategory = QStringLiteral("Strings /Kimbra");

// Gives a branch the list inside a script's list object, by reference, so that StringToList fills
// the very list the script holds. A null wrapper raises an Exception with the parameter's name
// instead of being passed on.
TStringList& stringListArg(const TfsMethodParams& p, int i, const char* name)
{
    auto* list = fs::paramOptional<TfsStringList>(p, i);
    if (!list)
        throw Exception(QStringLiteral("Не указан список ") + QString::fromLatin1(name));
    return list->List;
}

// Quotes in the Pascal manner: inner apostrophes are doubled, then the whole is enclosed, so
// O'Neil becomes 'O''Neil' and an empty text becomes two apostrophes. The copy is needed because
// QString::replace changes the string it is called on.
QString quotedText(const QString& s) { return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\''; }

// Pads on both sides up to length; when the padding is odd, the extra character goes to the right.
// "abc" to 6 needs 3 fill characters: 1 on the left and 2 on the right.
QString centred(const QString& s, int length, QChar fill)
{
    // Text that is long enough is returned whole, never cut. This also covers a zero or negative
    // length and keeps the fill counts below from going negative.
    if (s.size() >= length)
        return s;
    const qsizetype fillCount = length - s.size();
    const qsizetype left = fillCount / 2;
    return QString(left, fill) + s + QString(fillCount - left, fill);
}

// Replaces one or all occurrences. The text is taken by value because QString::replace edits in
// place, and the caller's string must not change.
QString replacedText(QString s, const QString& oldPattern, const QString& newPattern, bool all, bool ignoreCase)
{
    // An empty pattern would match at every position, so QString::replace would put the new text
    // around each character. Returning early leaves the text as it is.
    if (oldPattern.isEmpty())
        return s;
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (all)
        return s.replace(oldPattern, newPattern, cs);
    // Only the first match is replaced: in "aaa", a to b gives "baa". With no match the index is
    // -1, which must not reach replace, so the text is returned unchanged.
    const qsizetype at = s.indexOf(oldPattern, 0, cs);
    return at < 0 ? s : s.replace(at, oldPattern.size(), newPattern);
}

// Converts a date to the script's numeric date at midnight. An invalid QDate, which
// StrToDateProtected is given as its fallback, becomes 0.0, so the script sees a zero date and no
// error.
QVariant dateOnly(const QDate& d) { return DateResult(d.isValid() ? fs::dateTimeFromQt(QDateTime(d, QTime(0, 0))) : 0.0); }

} // namespace

TcallmethodclassStringUtils::TcallmethodclassStringUtils(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // The check avoids adding the type again when the script already has it. It comes before the
    // declarations because NextStr uses LocalizeParams as a parameter type. The four names stand
    // for 0 to 3, and the NextStr branch clamps its argument to that range (7 becomes 3, -1
    // becomes 0), so a fifth name would need a wider clamp.
    if (!AScript->Find(QStringLiteral("LocalizeParams")))
        AScript->AddEnum(QStringLiteral("LocalizeParams"), QStringLiteral("lpALL, lpOnlyOEM, lpOnlyANSI,lpONlyDigits"));
    // One event serves all the declarations. The script tells the functions apart by the name it
    // passes to CallMethod, which is why each needs its own branch there.
    const TfsCallMethodEvent call = Method(&TcallmethodclassStringUtils::CallMethod);
    const struct { const char* decl; const char* description; } items[] = {
        {"function MoneyText(Value: double; OkPunct: boolean = true; OkDigits: boolean = true; OkNullKop: boolean = false; "
         "OkCurrText: boolean = true; Pol: integer = 1; Separator: string = '') :string",
         "Возвращает сумму прописью."},
        {"function kmFormatDateTime(Format :string; DT :TDateTime; NullValue :string = ''; DateSep :char = #0) :string;",
         "Форматировать дату/время с контролем нулевого значения"},
        {"function IsDigit(Value: char): boolean", "char is Digit"},
        {"function IsAlphaDigit(Value: char; OnlyAlpha: boolean = false; OnlyUpper: boolean = false): boolean", "char is Alpha or Digit"},
        {"function ConversionString(const str: string; Conversion: ConversionTypes): string", "Перекодировать строку"},
        {"function AnsiToUtf8(const S: string): String", "Ansi -> Utf8"},
        {"function Utf8ToAnsi(const S: string): String", "Utf8 -> Ansi"},
        {"function UTF8ToString(const Source: string):string", "Utf8 -> String"},
        {"function StringToUTF8(const Source: string):string", "String -> Utf8"},
        {"function StringOfChar(ch :char; count :integer): string", "Строка из повторенного символа"},
        {"function GetWord(const Str: string; First: integer; SpaceChars: string = ' '#13#9; LeftTrim: boolean =true): string",
         "Первое слово строки"},
        {"function AnsiUpperCase(const Source: string): string", "В верхний регистр"},
        {"function AnsiPos(const Substr, S: string): Integer", "Позиция подстроки"},
        {"function AnsiLowerCase(const Source: string): string", "В нижний регистр"},
        {"function IncludeTrailingPathDelimiter(Const S: String) :string", "Добавить разделитель пути в конец"},
        {"function ExcludeTrailingPathDelimiter(Const S: String) :string", "Убрать разделитель пути в конце"},
        {"function TransToRusChars(const Value: string; toUpper :boolean): string", "Транслитерация в русские буквы"},
        {"function TransToLatChars(const Value: string; toUpper: boolean): string", "Транслитерация в латинские буквы"},
        {"function Coalesce_String(const Value1: string;const Value2: string;const Value3: string='';const Value4: string='';"
         "const Value5: string='') :string ",
         "Первое непустое значение"},
        {"function QuotedStr(Mess: string) :string", "Строка в кавычках"},
        {"function QuotedString(Mess: string) :string", "Строка в кавычках"},
        {"function StrToDateProtected(Value: string): TDateTime", "Защищенный от ошибок перевод строки в дату"},
        {"function StrToDateTimeProtected(Value: string): TDateTime", "Защищенный от ошибок перевод строки в дату/время"},
        {"function StrToTimeProtected(Value: string): TDateTime", "Защищенный от ошибок перевод строки в время"},
        {"function StrToFloatProtected(Value: string): double", "Защищенный от ошибок перевод строки в число"},
        {"function StrToIntProtected(Value: string): Integer", "Защищенный от ошибок перевод строки в целое"},
        {"function StrToBoolProtected(Value: string): boolean", "Защищенный от ошибок перевод строки в логическое"},
        {"function StrToInt64Protected(Value: string): Int64", "Защищенный от ошибок перевод строки в int64"},
        {"function StrCenter(const S: string; L: Integer; C: Char  = ' '): string", "Строка по центру"},
        {"procedure StringToList(const Str: string; List: TStrings; const Separators: string = ';'; AddValues :boolean = false; "
         "TrimStrings :boolean = false)",
         "Строку - в список"},
        {"function ListToString(List :TStrings; const Separator :string = ';'; QuoteWith: string = '') :string", "Список - в строку"},
        {"function ArrayToString(Arr :array of variant; const Delimiter :string = ';'; QuoteWith :string = '') :string",
         "Массив - в строку"},
        {"function CheckStringValues( const Value: string; const Separator: string; const SeparatorCheckValues: string; "
         "const QuoteValuesWith: string = ''; const TrimValues: Boolean = False ): string",
         "Проверить список на корректность сепараторов, наличие квотируемых символов, лишние символы"},
        {"function StrPadLeft(const S: string; Len: Integer; C: Char = ' ' ): string", "Дополнить строку слева"},
        {"function StrPadRight(const S: string; Len: Integer; C: Char = ' ' ): string", "Дополнить строку справа"},
        {"function StringReplace(const S, OldPattern, NewPattern: string; ReplaceAll :boolean = false; IgnoreCase :boolean = false): string",
         "Заменить подстроку"},
        {"function GetOrdASCII(ch :char) :byte", "Код символа ASCII"},
        {"function GetOrd866(ch :char) :byte", "Код символа 866"},
        {"function GetOrdKoi8(ch :char) :byte", "Код символа KOI8"},
        {"function kmCurrToStrF(Value: Currency; const ParDecimalSeparator: string = '?'; const ParCurrencyString: string = '?'; "
         "const parthousandSeparator: string = '?'; ParCurrencyDecimals: integer = 2): string",
         "Денежное значение в строку"},
        {"function kmFloatToStr(Value: Double): string",
         "Число в строку, с точкой в качестве разделителя дробной и без разделителя тысяч"},
        {"function kmFormatFloat(FormatStr :string; Value :Double) :string",
         "Форматированный вывод числа в строку, разделитель дробной будет заменен на точку"},
        {"function DeleteSpaces(const Value: string): string", "Удалить пробелы"},
        {"function StrPad (SourceValue :string; Len :integer; PadValue :string=''; LeftPad :boolean = true): string", "Дополнить строку"},
        {"function StrLPad(SourceValue :string; Len :integer; PadValue :string='') :string", "Дополнить строку слева"},
        {"function StrRPad(SourceValue :string; Len :integer; PadValue :string='') :string", "Дополнить строку справа"},
        {"function StrInTemplateList(List: TStrings; const Str: string; CaseSensitive: boolean = false; Symb: char = '%'): boolean",
         "Строка подходит под один из шаблонов"},
        {"function StrInTemplate(const TempStr: string; pStr: string; CaseSensitive: boolean = false; Symb: char = '%'; "
         "Delimiter: char = #0): boolean",
         "Строка подходит под шаблон"},
        {"function EncodeXHTML(const ASource: String): String", "Кодировать XHTML"},
        {"function DecodeXHtml(const ASource: String): String", "Декодировать XHTML"},
        {"function URLString( Value :string) :string", "Кодировать URL"},
        {"function URLToIDNA(const URL: string): string", "Перевести строку в IDNA-формат (убрать кириллицы из имени хоста и домена)"},
        {"function EncryptString(const Text :string; const Password :string) :string", "Зашифровать строку"},
        {"function DecryptString(Const Text :string; const Password :string) :string", "Расшифровать строку"},
        {"function NextStr(const Value: string; FirstSymbol: integer; MaxLength: integer; DefaultLength: integer; "
         "LocParams:  LocalizeParams = lpAll): string",
         "Вернуть следующее значение для строковой переменной"},
        {"function BitesToStrGOST(Value :int64) :string", "Перевести байты в строку с указанием мебагайт и килобайт"},
        {"function LastPos( Substr :string; SourceString :string) :integer", "Последняя позиция подстроки"},
        {"function ReverseString(const AText: string): string;", "Строка в обратном порядке"},
    };
    // The descriptions hold Cyrillic text as UTF-8 bytes, hence the conversion. A function added
    // to the table also needs a branch in CallMethod or CallListsAndEncodings, or calling it gives
    // null.
    for (const auto& item : items)
        AScript->AddMethod(QString::fromUtf8(item.decl), call, StringsCategory, QString::fromUtf8(item.description));
    // Passes on the same event, so calls to these functions enter through CallMethod as well and
    // get the same checks first.
    AddListsAndEncodings(AScript, call);
}

// Entry point for script calls. Names are compared in upper case, whatever the spelling in the
// declarations. Positions follow Pascal: AnsiPos adds 1 to the index, so "b" in "abc" gives 2 and
// a miss gives 0. AnsiToUtf8 returns text whose characters stand for single UTF-8 bytes, and
// Utf8ToAnsi turns such text back. StringOfChar treats a negative count as zero and returns an
// empty string.
QVariant TcallmethodclassStringUtils::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                                 TfsMethodParams& Params)
{
    // Starting from null gives procedures such as StringToList a defined return value, since their
    // branches never assign one.
    QVariant result = VarNull();
    // The functions here are registered without a class, so a call that carries a class type is
    // answered with null before any name is compared.
    if (ClassType)
        return result;
    // Reading goes through the const alias and writing through Params; both are the same object.
    // Where a branch tests P.Count(), it separates an omitted argument, which gets the default,
    // from an empty string passed on purpose, which is kept.
    const TfsMethodParams& P = Params;
    const QString& M = MethodName;
    if (M == u"MONEYTEXT")
        result = MoneyText(Float(P, 0), Bool(P, 1, true), Bool(P, 2, true), Bool(P, 3), Bool(P, 4, true), Int(P, 5, 1), Str(P, 6));
    else if (M == u"KMFORMATDATETIME")
        result = kmFormatDateTime(Str(P, 0), Date(P, 1), Str(P, 2), Char(P, 3));
    else if (M == u"ISDIGIT") {
        const QChar c = Char(P, 0);
        // Besides 0 to 9, this accepts decimal digits of other scripts above U+00FF: U+0663, an
        // Arabic-Indic three, gives true. Letters and fractions such as U+00BD give false.
        result = (c >= u'0' && c <= u'9') || (c.unicode() > 255 && c.category() == QChar::Number_DecimalDigit);
    } else if (M == u"ISALPHADIGIT")
        result = IsAlphaDigit(Char(P, 0), Bool(P, 1), Bool(P, 2));
    else if (M == u"CONVERSIONSTRING")
        result = ConversionString(Str(P, 0), Int(P, 1));
    else if (M == u"ANSITOUTF8")
        result = AnsiToString(Str(P, 0).toUtf8());
    else if (M == u"UTF8TOANSI")
        result = QString::fromUtf8(StringToAnsi(Str(P, 0)));
    else if (M == u"UTF8TOSTRING")
        result = UTF8ToString(Str(P, 0));
    else if (M == u"STRINGTOUTF8")
        result = StringToUTF8(Str(P, 0));
    else if (M == u"STRINGOFCHAR")
        result = QString(std::max(0, Int(P, 1)), Char(P, 0));
    else if (M == u"GETWORD") {
        // The fallback of space, CR and tab repeats the default of SpaceChars in the declaration,
        // so the two must be kept alike.
        const PositionRecord word = GetWord(Str(P, 0), P.Count() > 2 ? Str(P, 2) : QStringLiteral(" \r\t"), Bool(P, 3, true));
        Params[1] = word.Position;
        result = word.Text;
    } else if (M == u"ANSIUPPERCASE")
        result = Str(P, 0).toUpper();
    else if (M == u"ANSIPOS")
        result = int(Str(P, 1).indexOf(Str(P, 0))) + 1;
    else if (M == u"ANSILOWERCASE")
        result = Str(P, 0).toLower();
    else if (M == u"INCLUDETRAILINGPATHDELIMITER") {
        const QString s = Str(P, 0);
        // Only a forward slash counts as the delimiter. "a/b" becomes "a/b/", "a/b/" stays as it
        // is, and an empty path becomes "/".
        result = s.endsWith(u'/') ? s : s + u'/';
    } else if (M == u"EXCLUDETRAILINGPATHDELIMITER") {
        const QString s = Str(P, 0);
        // At most one slash is removed: "a//" becomes "a/", and "/" becomes an empty string.
        result = s.endsWith(u'/') ? s.chopped(1) : s;
    } else if (M == u"TRANSTORUSCHARS")
        result = TransToRusChars(Str(P, 0), Bool(P, 1));
    else if (M == u"TRANSTOLATCHARS")
        result = TransToLatChars(Str(P, 0), Bool(P, 1));
    else if (M == u"COALESCE_STRING")
        result = Coalesce_String({Str(P, 0), Str(P, 1), Str(P, 2), Str(P, 3), Str(P, 4)});
    else if (M == u"QUOTEDSTR" || M == u"QUOTEDSTRING")
        result = quotedText(Str(P, 0));
    else if (M == u"STRTODATEPROTECTED")
        result = dateOnly(StrToDateProtected(Str(P, 0), QDate()));
    else if (M == u"STRTODATETIMEPROTECTED")
        result = DateResult(fs::dateTimeFromQt(StrToDateTimeProtected(Str(P, 0), QDateTime())));
    else if (M == u"STRTOTIMEPROTECTED") {
        // An invalid QTime is passed as the fallback, so text that cannot be read as a time can be
        // recognised by isValid below.
        const QTime t = StrToTimeProtected(Str(P, 0), QTime());
        // A script time is a fraction of a day, and a day has 86400000 milliseconds: 12:00 is
        // 43200000 of them and gives 0.5. Unreadable text gives 0.0, the same value as midnight.
        result = DateResult(t.isValid() ? t.msecsSinceStartOfDay() / 86400000.0 : 0.0);
    } else if (M == u"STRTOFLOATPROTECTED")
        result = StrToFloatProtected(Str(P, 0), 0);
    else if (M == u"STRTOINTPROTECTED") {
        bool ok = false;
        // The whole trimmed text must be a number that fits 32 bits. " 12 " gives 12, while "12a",
        // an empty string and "3000000000" all give 0.
        const int value = Str(P, 0).trimmed().toInt(&ok);
        result = ok ? value : 0;
    } else if (M == u"STRTOBOOLPROTECTED")
        result = StrToBoolProtected(Str(P, 0));
    else if (M == u"STRTOINT64PROTECTED") {
        bool ok = false;
        // Follows the same rules with a 64-bit range, so "3000000000" is accepted here. The 0LL
        // below keeps the result a 64-bit integer in the failure case too.
        const qlonglong value = Str(P, 0).trimmed().toLongLong(&ok);
        result = ok ? value : 0LL;
    } else if (M == u"STRCENTER")
        result = centred(Str(P, 0), Int(P, 1), P.Count() > 2 ? Char(P, 2) : QChar(u' '));
    else if (M == u"STRINGTOLIST")
        StringToList(Str(P, 0), stringListArg(P, 1, "List"), P.Count() > 2 ? Str(P, 2) : QStringLiteral(";"), Bool(P, 3), Bool(P, 4));
    else if (M == u"LISTTOSTRING")
        result = ListToString(stringListArg(P, 0, "List"), P.Count() > 1 ? Str(P, 1) : QStringLiteral(";"), Str(P, 2));
    else if (M == u"ARRAYTOSTRING") {
        // The type is looked at first because only real lists are joined. A single value gives an
        // empty string, not its own text.
        const int id = P.Value(0).metaType().id();
        result = id == QMetaType::QVariantList || id == QMetaType::QStringList
                     ? ArrayToString(P.Value(0).toList(), P.Count() > 1 ? Str(P, 1) : QStringLiteral(";"), Str(P, 2))
                     : QString();
    } else if (M == u"CHECKSTRINGVALUES")
        result = CheckStringValues(Str(P, 0), Str(P, 1), Str(P, 2), Str(P, 3), Bool(P, 4));
    else if (M == u"STRPADLEFT" || M == u"STRPADRIGHT") {
        const QString s = Str(P, 0);
        const int length = Int(P, 1);
        const QChar fill = P.Count() > 2 ? Char(P, 2) : QChar(u' ');
        // The justify names are the reverse of the padding side: rightJustified fills on the left.
        // "ab" to 5 with "0" gives "000ab" for StrPadLeft and "ab000" for StrPadRight. Longer text
        // is not cut, since truncation is off by default.
        result = M == u"STRPADLEFT" ? s.rightJustified(length, fill) : s.leftJustified(length, fill);
    } else if (M == u"STRINGREPLACE")
        result = replacedText(Str(P, 0), Str(P, 1), Str(P, 2), Bool(P, 3), Bool(P, 4));
    else if (M == u"GETORDASCII")
        result = int(GetOrdASCII(Char(P, 0)));
    else if (M == u"GETORD866")
        result = int(GetOrd866(Char(P, 0)));
    else if (M == u"GETORDKOI8")
        result = int(GetOrdKoi8(Char(P, 0)));
    else if (M == u"KMCURRTOSTRF") {
        // Supplies "?" for an omitted argument, as the declaration does, so kmCurrToStrF receives
        // the same marker either way. An empty string passed by the script is handed over as
        // empty.
        const auto text = [&](int i) { return P.Count() > i ? Str(P, i) : QStringLiteral("?"); };
        // The amount is converted from the raw argument by AsCurrency, not read with Float as in
        // the two branches below.
        result = kmCurrToStrF(AsCurrency(P.Value(0)), text(1), text(2), text(3), Int(P, 4, 2));
    } else if (M == u"KMFLOATTOSTR")
        result = kmFloatToStr(Float(P, 0));
    else if (M == u"KMFORMATFLOAT")
        result = kmFormatFloat(Str(P, 0), Float(P, 1));
    else if (M == u"DELETESPACES")
        result = DeleteSpaces(Str(P, 0));
    else if (M == u"STRPAD")
        result = StrPad(Str(P, 0), Int(P, 1), Str(P, 2), Bool(P, 3, true));
    else if (M == u"STRLPAD")
        result = StrPad(Str(P, 0), Int(P, 1), Str(P, 2), true);
    else if (M == u"STRRPAD")
        result = StrPad(Str(P, 0), Int(P, 1), Str(P, 2), false);
    else if (M == u"STRINTEMPLATELIST")
        result = StrInTemplateList(stringListArg(P, 0, "List"), Str(P, 1), Bool(P, 2), Char(P, 3));
    else if (M == u"STRINTEMPLATE")
        result = StrInTemplate(Str(P, 0), Str(P, 1), Bool(P, 2), Char(P, 3), Char(P, 4));
    else if (M == u"ENCODEXHTML")
        result = EncodeXHTML(Str(P, 0));
    else if (M == u"DECODEXHTML")
        result = DecodeXHtml(Str(P, 0));
    else if (M == u"URLSTRING")
        result = URLString(Str(P, 0));
    else if (M == u"URLTOIDNA")
        result = URLToIDNA(Str(P, 0));
    else if (M == u"ENCRYPTSTRING")
        result = AnsiToString(EncryptString(StringToAnsi(Str(P, 0)), StringToAnsi(Str(P, 1))));
    else if (M == u"DECRYPTSTRING")
        result = AnsiToString(DecryptString(StringToAnsi(Str(P, 0)), StringToAnsi(Str(P, 1))));
    else if (M == u"NEXTSTR")
        result = NextStr(Str(P, 0), Int(P, 1), Int(P, 2), Int(P, 3), LocalizeParams(std::clamp(Int(P, 4), 0, 3)));
    else if (M == u"BITESTOSTRGOST")
        result = BitesToStrGOST(Int64(P, 0));
    else if (M == u"LASTPOS")
        result = LastPos(Str(P, 0), Str(P, 1));
    else if (M == u"REVERSESTRING") {
        const QString s = Str(P, 0);
        QString reversed;
        // The final length is known, so the space is reserved once and the appending loop does not
        // have to grow the string.
        reversed.reserve(s.size());
        // Walks backwards over UTF-16 units and leaves s unchanged: "abc" gives "cba", and an
        // empty string skips the loop.
        for (auto it = s.crbegin(); it != s.crend(); ++it)
            reversed += *it;
        result = reversed;
    } else
        CallListsAndEncodings(M, Params, result);
    // A name that neither dispatcher knows also ends here, with the null set at the start, because
    // the bool returned by CallListsAndEncodings is not used.
    return result;
}
