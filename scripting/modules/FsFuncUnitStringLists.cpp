// The strings module's registrations and branches for building strings and lists, e-mail
// addresses, Base64, hexadecimal and hashes, and the counts of notice and wait windows.
#include "scripting/modules/FsFuncUnitStrings.h"

#include "core/Exception.h"
#include "core/kmMath.h"
#include "core/kmStringUtils.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"
#include "scripting/modules/FsFuncArgs.h"
#include "services/ActiveProcessUnit.h"

#include <QIODevice>

namespace {

using namespace fsargs;

// Fetches script argument i as a stream that the call cannot do without. A null from paramOptional
// turns into an Exception whose text ends with the parameter's name, so the branches can use the
// returned reference without testing it. Nothing here rewinds, closes or deletes the stream.
QIODevice& streamArg(const TfsMethodParams& p, int i, const char* name)
{
    QIODevice* stream = fs::paramOptional<QIODevice>(p, i);
    if (!stream)
        throw Exception(QStringLiteral("Не указан поток ") + QString::fromLatin1(name));
    return *stream;
}

// Unwraps a script list object to the TStringList inside it. The result points into the script's
// own object, so lines added by a callee are seen by the script, and the pointer must not be
// deleted. Null means that no list came, which EMailAddressesDecode passes on, since its
// declaration lets Names, Users and Domains be nil.
TStringList* optionalList(const TfsMethodParams& p, int i)
{
    auto* list = fs::paramOptional<TfsStringList>(p, i);
    // The wrapper is tested before the address of its List is taken, because a member of a null
    // object has no valid address.
    return list ? &list->List : nullptr;
}

// Strict form of optionalList for calls that make no sense without a list. It turns the null into
// an Exception naming the parameter, and so can return a reference.
TStringList& requiredList(const TfsMethodParams& p, int i, const char* name)
{
    TStringList* list = optionalList(p, i);
    if (!list)
        throw Exception(QStringLiteral("Не указан список ") + QString::fromLatin1(name));
    return *list;
}

// Turns a script array into doubles, keeping order and duplicates. A value that is not a list
// gives an empty result, not a list of one: [1, 2.5] becomes {1.0, 2.5}, while a plain 5 becomes
// {}.
QList<double> floatItems(const QVariant& v)
{
    QList<double> items;
    const int id = v.metaType().id();
    // Both list types pass because QVariant::toList() also converts a QStringList, after which
    // AsFloat turns the items into numbers one by one.
    if (id == QMetaType::QVariantList || id == QMetaType::QStringList)
        for (const QVariant& item : v.toList())
            items << AsFloat(item);
    return items;
}

// The delimiter of an appending name without its "F": "" for the plain ones (taken from the
// argument), else CR LF, "," or ";".
bool appendingDelimiter(QStringView name, QString& delimiter, bool& byArgument)
{
    // No name can start with both prefixes, so the first match settles the answer and the loop
    // need not go on after it.
    for (QStringView prefix : {QStringView(u"ADDSTRING"), QStringView(u"INCSTR")}) {
        if (!name.startsWith(prefix))
            continue;
        // What follows the prefix picks the delimiter: ADDSTRINGCR leaves CR, and INCSTR leaves
        // nothing. An unknown remainder gives false, so the dispatcher goes on to its other
        // branches.
        const QStringView rest = name.mid(prefix.size());
        // Set before the early return below, because for a plain name delimiter is left unwritten
        // and the caller must know to take the third script argument instead.
        byArgument = rest.isEmpty();
        if (rest.isEmpty())
            return true;
        if (rest == u"CR")
            delimiter = QStringLiteral("\r\n");
        else if (rest == u"COMMA")
            delimiter = QStringLiteral(",");
        else if (rest == u"SEMICOLON")
            delimiter = QStringLiteral(";");
        else
            return false;
        return true;
    }
    return false;
}

} // namespace

// Registers the declarations with the event passed in, so the handler chosen by the constructor
// receives these calls too. A name added here also needs a branch in CallListsAndEncodings, spelt
// in upper case; only the appending names are parsed by appendingDelimiter instead. Several
// default values in the declarations are repeated as fallbacks in the branches, such as CR LF for
// GetSubstring, so change both together.
void TcallmethodclassStringUtils::AddListsAndEncodings(TfsScript* AScript, const TfsCallMethodEvent& Call)
{
    const QString strings = QStringLiteral("Strings /Kimbra");
    const QString dialogs = QStringLiteral("Dialogs /Kimbra");
    const QString math = QStringLiteral("Mathematical /Kimbra");
    // A row holds its category by reference, so the three QString locals above must live as long
    // as the array. The declaration and description are plain pointers to string literals.
    const struct { const char* decl; const QString& category; const char* description; } items[] = {
        {"procedure AddString(Var Value :string; AddValue :String; Delimiter :string = '')", strings, "Добавить строку (аналог IncStr)"},
        {"function  AddStringF(const Value :string; AddValue :string; Delimiter :string = '') :string", strings,
         "Добавить строку, исполнение в виде функции"},
        {"procedure IncStr(Var Value :string; AddValue :String; Delimiter :string = '')", strings,
         "Добавить строку, вернуть значение в параметре Value"},
        {"function  IncStrF(const Value :string; AddValue :string; Delimiter :string = '') :string", strings,
         "Добавить строку, исполнение в виде функции"},
        {"procedure AddStringCR(Var Value :string; AddValue :string)", strings, "Добавить строку через перевод строки"},
        {"function  AddStringCRF(const Value :string; AddValue :string) :string", strings, "Добавить строку через перевод строки"},
        {"procedure IncStrCR(Var Value :string; AddValue :string)", strings, "Добавить строку через перевод строки"},
        {"function  IncStrCRF(const Value :string; AddValue :string) :string", strings, "Добавить строку через перевод строки"},
        {"procedure AddStringCOMMA(Var Value :string; AddValue :string)", strings, "Добавить строку через запятую"},
        {"function  AddStringCOMMAF(const Value :string; AddValue :string) :string", strings, "Добавить строку через запятую"},
        {"procedure IncStrCOMMA(Var Value :string; AddValue :string)", strings, "Добавить строку через запятую"},
        {"function  IncStrCOMMAF(const Value :string; AddValue :string) :string", strings, "Добавить строку через запятую"},
        {"procedure AddStringSEMICOLON(Var Value :string; AddValue :string)", strings, "Добавить строку через точку с запятой"},
        {"function  AddStringSEMICOLONF(const Value :string; AddValue :string) :string", strings, "Добавить строку через точку с запятой"},
        {"procedure IncStrSEMICOLON(Var Value :string; AddValue :string)", strings, "Добавить строку через точку с запятой"},
        {"function  IncStrSEMICOLONF(const Value :string; AddValue :string) :string", strings, "Добавить строку через точку с запятой"},
        {"function GetSubstring(const Value :string; Index :integer; const Delimiter :string = #13#10) :string", strings,
         "Получить подстроку под указанным номером"},
        {"procedure SetSubstring(var StrValue :string; Index :integer; const SubstrValue :string; const Delimiter :string =#13#10)",
         strings,
         "Создать подстроку под указанноым номером 1.. в наборе с указанным разделителем. Если нет разделителей, то добавить"},
        {"function  SetSubstring1(const StrValue :string; Index :integer; const SubstrValue :string; const Delimiter :string =#13#10) :string",
         strings, "Создать подстроку под указанным номером, исполнение в виде функции"},
        {"function GetStringCount(const Value :string; Delimiter :string) :integer", strings, "Количество подстрок"},
        {"function ProcessStackCount", dialogs, "Получить количество активных процессов, в том числе вызванных окнами-хинтами"},
        {"Procedure CloseHints", dialogs, "Закрыть все сообщения"},
        {"function GetHintsCount:integer", dialogs, "Количество сообщений"},
        {"function HintsCount:integer", dialogs, "Cиноним GetHintsCount"},
        {"function GetWaitFormCount:integer", dialogs, "Количество окон ожидания"},
        {"function WaitFormCount:integer", dialogs, "Cиноним GetWaitFormCount"},
        {"function CreateGUIDString(WithBrackets :boolean = true) :string", strings, "Создать GUID"},
        {"procedure EMailAddressDecode(const Text :string; var Name,Address :string; RecNumber :integer = 0)", strings,
         "Разобрать почтовый адрес"},
        {"procedure EMailAddressDecode1(const Text :string; var Name,Address,User,Domain :string; RecNumber :integer = 0)", strings,
         "Разобрать почтовый адрес"},
        {"procedure EMailAddressesDecode(const Text :string; Addresses :TSTrings; Names : TStrings = nil; Users :TStrings = nil; "
         "Domains :TStrings = nil)",
         strings, "Разобрать список почтовых адресов"},
        {"function EMailAddressGetName(const Text :string; RecNumber :integer = 0) :string", strings, "Имя из почтового адреса"},
        {"function EMailAddressGetAddress(const Text :string; RecNumber :integer = 0) :string", strings, "Адрес из почтового адреса"},
        {"function EMailAddressGetDomain(const Text :string; RecNumber :integer = 0) :string", strings, "Домен из почтового адреса"},
        {"function EMailAddressGetUser(const Text :string; RecNumber :integer = 0) :string", strings, "Пользователь из почтового адреса"},
        {"function EMailAddressEncode(const Name :string; Address :string) :string", strings, "Собрать почтовый адрес"},
        {"function EMailAddressEncode1(const Name :string; Domain :string; User :string ) :string", strings, "Собрать почтовый адрес"},
        {"procedure EMailAddressesSplit(const Text :string; AddressList :TStrings)", strings, "Разбить список почтовых адресов"},
        {"function EMailAddressesMerge(AddressList :TStrings) :string", strings, "Объединить почтовые адреса"},
        {"function StringInList(const Value :string; const ListValue :string; const Separators :string; TrimStrings :boolean = true; "
         "IgnoreCase :boolean = false) :boolean",
         strings, "Строка есть в списке"},
        {"function StringInList1(const Value :string; const ListValue :string; const Separators :array of string; "
         "TrimStrings :boolean = true; IgnoreCase :boolean = false) :boolean",
         strings, "Строка есть в списке"},
        {"procedure EncodeStream(Input, Output: TStream)", strings, "Поток - в Base64"},
        {"procedure DecodeStream(Input, Output: TStream)", strings, "Base64 - в поток"},
        {"function  EncodeString(const Value: string; DeleteEOL :boolean = true): string", strings, "Строку - в Base64"},
        {"function  DecodeString(const ValueBase64: string): string", strings, "Base64 - в строку"},
        {"procedure DecodeStringToStream(const ValueBase64: string; OutStream: TStream)", strings, "Base64 - в поток"},
        {"function StringToHex(const Value :string; const InsertDelimiter :boolean = false) :string", strings, "Строку - в Hex"},
        {"function HexToString(const Value :string) :string", strings, "Hex - в строку"},
        {"function ByteToHex(const Value :byte) :string", strings, "Байт - в Hex"},
        {"function HexToByte(Value :string) :byte", strings, "Перевести Hex-строку (только первый символ) в байт"},
        {"function IntToHex(Value: Int64; Digits: Integer): string", strings, "Число в формат бинарный формат"},
        {"function GetHashSHA256(Stream :tStream; Size :int64 = 0; UseHexEncoding: Boolean = True) :string", strings,
         "Получить хэш SHA256 потока"},
        {"function GetHashKM(Value :string; SectionsCount :byte =3) :Int64", math, "Получить хэш-сумму строки по собственному алгоритму"},
        {"function MinMoreThan(ValArray :array of Double; MinVal: Double): Double", math, "Наименьшее значение больше MinVal"},
        {"function FirstMoreThan(ValArray :array of Double; MinVal: Double): Double", math, "Первое значение больше MinVal"},
        {"function StreamToString(Stream :TStream) :string", math, "Поток - в строку (с автоматическим переводом кодовой страницы)"},
    };
    // The descriptions contain Cyrillic text, so the bytes are read as UTF-8; reading them as
    // Latin-1 would garble what AddMethod receives.
    for (const auto& item : items)
        AScript->AddMethod(QString::fromUtf8(item.decl), Call, item.category, QString::fromUtf8(item.description));
}

// Runs the branch for M, which must come in upper case because the comparisons are case-sensitive.
// Functions set result, while procedures leave it as it was and may write var parameters back into
// Params. True means that a branch ran, false that no name matched; a missing stream or required
// list leaves by exception. IntToHex goes through quint64, so -1 gives sixteen F digits, and
// Digits is a minimum width: 255 with 4 gives 00FF, with 1 it gives FF.
bool TcallmethodclassStringUtils::CallListsAndEncodings(const QString& M, TfsMethodParams& Params, QVariant& result)
{
    // P is a read-only view of the same object, not a copy, so a value written to Params is also
    // what P would return afterwards.
    const TfsMethodParams& P = Params;
    QString delimiter;
    bool byArgument = false;
    // A final F marks the form that returns its value: ADDSTRINGCOMMAF and ADDSTRINGCOMMA share
    // one branch. For other names ending in F the flag has no effect, since the prefix test fails.
    const bool functionForm = M.endsWith(u'F');
    // The F is cut off through a view, without copying M. INCSTRCRF is thus looked up as INCSTRCR
    // and yields CR LF, while INCSTRF is looked up as INCSTR and takes its delimiter from the
    // arguments.
    if (appendingDelimiter(functionForm ? QStringView(M).chopped(1) : QStringView(M), delimiter, byArgument)) {
        // IncStr changes its first argument in place, so it works on a local copy. That lets the
        // function form leave the script's own variable untouched.
        QString value = Str(P, 0);
        // The third argument is read for the plain names only; those with a built-in delimiter are
        // declared with two parameters.
        IncStr(value, Str(P, 1), byArgument ? Str(P, 2) : delimiter);
        // The procedure form has no return value, so its text goes to slot 0, the Var parameter
        // Value.
        if (functionForm)
            result = value;
        else
            Params[0] = value;
    } else if (M == u"GETSUBSTRING")
        result = GetSubstring(Str(P, 0), Int(P, 1), P.Count() > 2 ? Str(P, 2) : QStringLiteral("\r\n"));
    else if (M == u"SETSUBSTRING") {
        // SetSubstring edits the string it is given, hence the local copy. SetSubstring1 needs
        // none, because it returns the new text.
        QString value = Str(P, 0);
        SetSubstring(value, Int(P, 1), Str(P, 2), P.Count() > 3 ? Str(P, 3) : QStringLiteral("\r\n"));
        // Without this store the edit would stay in the local copy and the script's StrValue would
        // keep its old text.
        Params[0] = value;
    } else if (M == u"SETSUBSTRING1")
        result = SetSubstring1(Str(P, 0), Int(P, 1), Str(P, 2), P.Count() > 3 ? Str(P, 3) : QStringLiteral("\r\n"));
    else if (M == u"GETSTRINGCOUNT") {
        const QString value = Str(P, 0);
        const QString d = Str(P, 1);
        // Blank text counts as no substrings, otherwise there is one more than there are
        // delimiters: "a;b;c" with ";" gives 3, and "a;" gives 2. The empty delimiter is handled
        // apart because QString::count finds an empty string at every position; here it gives 1.
        result = value.trimmed().isEmpty() ? 0 : 1 + (d.isEmpty() ? 0 : int(value.count(d)));
    } else if (M == u"PROCESSSTACKCOUNT")
        result = ProcessStackCount();
    else if (M == u"CLOSEHINTS")
        CloseHints();
    else if (M == u"GETHINTSCOUNT" || M == u"HINTSCOUNT")
        result = GetHintsCount();
    else if (M == u"GETWAITFORMCOUNT" || M == u"WAITFORMCOUNT")
        result = GetWaitFormCount();
    else if (M == u"CREATEGUIDSTRING")
        result = CreateGUIDString(Bool(P, 0, true));
    else if (M == u"EMAILADDRESSDECODE") {
        QString name, address;
        // RecNumber is read from index 3, after the two output parameters, which are filled from
        // the locals once the call has returned.
        EMailAddressDecode(Str(P, 0), name, address, Int(P, 3));
        Params[1] = name;
        Params[2] = address;
    } else if (M == u"EMAILADDRESSDECODE1") {
        QString name, address, user, domain;
        // Two more outputs come before RecNumber here, which moves it to index 5. Slots 1 to 4
        // must be filled in the declared order: Name, Address, User, Domain.
        EMailAddressDecode1(Str(P, 0), name, address, user, domain, Int(P, 5));
        Params[1] = name;
        Params[2] = address;
        Params[3] = user;
        Params[4] = domain;
    } else if (M == u"EMAILADDRESSESDECODE")
        DecodeEMailAddresses(Str(P, 0), optionalList(P, 1), optionalList(P, 2), optionalList(P, 3), optionalList(P, 4));
    else if (M == u"EMAILADDRESSGETNAME")
        result = EMailAddressGetName(Str(P, 0), Int(P, 1));
    else if (M == u"EMAILADDRESSGETADDRESS")
        result = EMailAddressGetAddress(Str(P, 0), Int(P, 1));
    else if (M == u"EMAILADDRESSGETDOMAIN")
        result = EMailAddressGetDomain(Str(P, 0), Int(P, 1));
    else if (M == u"EMAILADDRESSGETUSER")
        result = EMailAddressGetUser(Str(P, 0), Int(P, 1));
    else if (M == u"EMAILADDRESSENCODE")
        result = EMailAddressEncode(Str(P, 0), Str(P, 1));
    else if (M == u"EMAILADDRESSENCODE1")
        result = EMailAddressEncode1(Str(P, 0), Str(P, 1), Str(P, 2));
    else if (M == u"EMAILADDRESSESSPLIT")
        EMailAddressesSplit(Str(P, 0), requiredList(P, 1, "AddressList"));
    else if (M == u"EMAILADDRESSESMERGE")
        result = EMailAddressesMerge(requiredList(P, 0, "AddressList"));
    else if (M == u"STRINGINLIST")
        result = StringInList(Str(P, 0), Str(P, 1), Str(P, 2), Bool(P, 3, true), Bool(P, 4));
    else if (M == u"STRINGINLIST1") {
        QStringList separators;
        // An array item is kept whole as one separator, so one of several characters is possible:
        // ['; ', ','] gives two separators. A value that is not a list gives none.
        for (const QVariant& item : P.Value(2).toList())
            separators << AsString(item);
        result = StringInList1(Str(P, 0), Str(P, 1), separators, Bool(P, 3, true), Bool(P, 4));
    } else if (M == u"ENCODESTREAM") {
        // Reading starts at the stream's current position and takes all that remains into memory,
        // so a script that has just filled the stream must rewind it first.
        QIODevice& input = streamArg(P, 0, "Input");
        const QString text = BytesToBase64(input.readAll(), false);
        // Base64 text is pure ASCII, so toLatin1 loses nothing. QIODevice::write reports failure
        // by a negative count, which is raised here so that the script learns of it.
        if (streamArg(P, 1, "Output").write(text.toLatin1()) < 0)
            throw Exception(QStringLiteral("Ошибка записи в поток"));
    } else if (M == u"DECODESTREAM") {
        QIODevice& input = streamArg(P, 0, "Input");
        // Latin-1 maps every byte to exactly one character, so the input reaches the decoder
        // without any loss.
        DecodeStringToStream(QString::fromLatin1(input.readAll()), streamArg(P, 1, "Output"));
    } else if (M == u"ENCODESTRING")
        result = EncodeString(AsString(P.Value(0)), Bool(P, 1, true));
    else if (M == u"DECODESTRING")
        result = DecodeString(AsString(P.Value(0)));
    else if (M == u"DECODESTRINGTOSTREAM")
        DecodeStringToStream(Str(P, 0), streamArg(P, 1, "OutStream"));
    else if (M == u"STRINGTOHEX")
        result = StringToHex(Str(P, 0), Bool(P, 1));
    else if (M == u"HEXTOSTRING")
        result = HexToString(Str(P, 0));
    else if (M == u"BYTETOHEX")
        result = ByteToHex(uchar(Int(P, 0)));
    else if (M == u"HEXTOBYTE")
        result = int(HexToByte(Str(P, 0)));
    else if (M == u"INTTOHEX")
        result = QString::number(quint64(Int64(P, 0)), 16).toUpper().rightJustified(Int(P, 1), u'0');
    else if (M == u"GETHASHSHA256")
        result = GetHashSHA256(streamArg(P, 0, "Stream"), Int64(P, 1), Bool(P, 2, true));
    else if (M == u"GETHASHKM") {
        const int sections = Int(P, 1);
        // Checked before hashing, so 0 or 8 sections raise an error and no result is set. The
        // limits 1 and 7 stand in both the test and the message and must be changed together.
        if (sections < 1 || sections > 7)
            throw Exception(QStringLiteral("Параметр SectionsCount в функции GetHashKM должен быть из диапазона ") + u'1'
                            + QStringLiteral("..") + u'7');
        // The cast fixes the QVariant's type as a 64-bit integer, matching the Int64 in the
        // declaration.
        result = qlonglong(GetHashKM(Str(P, 0), sections));
    } else if (M == u"MINMORETHAN")
        result = MinMoreThan(floatItems(P.Value(0)), Float(P, 1));
    else if (M == u"FIRSTMORETHAN")
        result = FirstMoreThan(floatItems(P.Value(0)), Float(P, 1));
    else if (M == u"STREAMTOSTRING")
        result = StreamToString(streamArg(P, 0, "Stream"));
    else
        return false;
    // Reached after procedures too, whose result is still what the caller passed in, so success
    // must be judged by this value and not by result.
    return true;
}
