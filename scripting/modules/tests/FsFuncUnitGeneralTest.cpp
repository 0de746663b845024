// The general module in both dialects: barcodes, date arithmetic, time zones in a zone with
// daylight saving, and the shell functions that need no display (processes, libraries,
// environment, programs, WMI).
#include "scripting/modules/FsFuncUnitGeneral.h"
#include "scripting/modules/tests/ScriptCorpus.h"

#include "core/TStringList.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsScript.h"
#include "services/kmCertificateEngineUnit.h"
#include "testkit/TestPeer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <ctime>
#include <unistd.h>

namespace {

// The process's time zone for the lifetime of the object.
class TimeZoneScope
{
public:
    // Both values are read in the initialiser list, before the body overwrites TZ. A separate flag
    // is needed because qgetenv returns an empty array both for an unset variable and for one set
    // to nothing.
    explicit TimeZoneScope(const char* zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Changing the environment does not by itself update the C library's zone data; tzset
        // makes it read TZ again. The destructor repeats the call for the same reason.
        tzset();
    }
    ~TimeZoneScope()
    {
        // An unset TZ means the system's own zone, while an empty one is read as UTC, so a
        // variable that was not there has to be removed rather than set to an empty text.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// A string literal rather than a value: the compiler joins it with the literals around it, so the
// expression becomes part of the script text. It stands for 15 March 2024, 13:45:30.250, which is
// 825 whole minutes, 49530 seconds or 49530250 milliseconds after midnight, the numbers expected
// in the "between" row.
#define MOMENT "IncTime(EncodeDate(2024, 3, 15), 13, 45, 30, 250)"

// Each row holds a name, the Pascal text, the JScript text and the expected result. Where the
// third field is null, the second is a bare expression instead of a whole script. Some rows sit on
// an edge: 31 January plus one month is cut to 29 February; 29 February 2024 plus a year and a day
// gives 1 March 2025; Sunday is day 7 and Monday day 1; 4294967298 is 2^32 + 2, and its message is
// that of error 2. Results that depend on the machine, such as tick counts or handles, are reduced
// to True or False inside the script.
const CorpusRow GeneralRows[] = {
    {"barcodes", "GZCodeEAN13_A('460123456789') + ' ' + GZCodeEAN13_A('46012345678x') + '|' + BarcodeAdd13('460123456789') + ' '"
     " + CorrectBarCode(' 04601234567893 ', True, True, False, False) + ' ' + CorrectBarCode('00123', False, False, False, True)",
     nullptr, "4GKBCNO*fghijd+ |4601234567893 4601234567893 123"},
    {"parts of the time", "IntToStr(HourOf(" MOMENT ")) + ' ' + IntToStr(MinuteOf(" MOMENT ")) + ' ' + IntToStr(SecondOf(" MOMENT "))"
     " + ' ' + IntToStr(MillisecondOf(" MOMENT "))", nullptr, "13 45 30 250"},
    {"IncTime", "DateTimeToStr(IncTime(EncodeDate(2024, 3, 15), 25, 0, 0, 0)) + ' ' + TimeToStr(IncTime(0, -1, 0, 0, 0))"
     " + ' ' + DateTimeToStr(IncTime(EncodeDate(2024, 3, 15), 0, -30, 0, 0))", nullptr, "16.03.2024 1:00:00 23:00:00 14.03.2024 23:30:00"},
    {"IncDate", "DateToStr(IncDate(EncodeDate(2024, 1, 31), 0, 1, 0)) + ' ' + DateToStr(IncDate(EncodeDate(2024, 2, 29), 1, 0, 1))"
     " + ' ' + DateTimeToStr(IncDate(" MOMENT ", -15, 0, 0))", nullptr, "29.02.2024 01.03.2025 29.02.2024 13:45:30"},
    {"between",
     "IntToStr(YearsBetween(EncodeDate(2020, 1, 1), EncodeDate(2024, 1, 1))) + ' ' + IntToStr(MonthsBetween(EncodeDate(2024, 1, 15), EncodeDate(2024, 3, 16)))"
     " + ' ' + IntToStr(WeeksBetween(EncodeDate(2024, 3, 16), EncodeDate(2024, 3, 1))) + ' ' + IntToStr(DaysBetween(EncodeDate(2024, 3, 16), EncodeDate(2024, 1, 15)))"
     " + ' ' + IntToStr(HoursBetween(EncodeDate(2024, 1, 1), EncodeDate(2124, 1, 1))) + ' ' + IntToStr(MinutesBetween(EncodeDate(2024, 3, 15), " MOMENT "))"
     " + ' ' + IntToStr(SecondsBetween(" MOMENT ", EncodeDate(2024, 3, 15))) + ' ' + FloatToStr(MillisecondsBetween(" MOMENT ", EncodeDate(2024, 3, 15)))",
     nullptr, "4 2 2 61 876576 825 49530 49530250"},
    {"MonthsBetween1",
     "FloatToStr(MonthsBetween1(EncodeDate(2024, 1, 15), EncodeDate(2024, 3, 16))) + ' ' + FloatToStr(MonthsBetween1(EncodeDate(2024, 1, 15), EncodeDate(2024, 3, 22)))"
     " + ' ' + FloatToStr(MonthsBetween1(EncodeDate(2024, 3, 22), EncodeDate(2024, 1, 15))) + ' ' + FloatToStr(MonthsBetween1(EncodeDate(2024, 1, 15), EncodeDate(2024, 1, 17)))"
     " + ' ' + FloatToStr(MonthsBetween1(EncodeDate(2024, 1, 15), EncodeDate(2024, 2, 5))) + ' ' + FloatToStr(MonthsBetween1(EncodeDate(2023, 1, 31), EncodeDate(2024, 2, 29)))"
     " + ' ' + FloatToStr(MonthsBetween1(EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31)))",
     nullptr, "2 2,5 2,5 0,25 1 13 1"},
    {"DayOfTheWeek", "IntToStr(DayOfTheWeek(EncodeDate(2024, 3, 17))) + IntToStr(DayOfTheWeek(EncodeDate(2024, 3, 18)))", nullptr, "71"},
    {"case", "FirstUpperCase('иван') + ' ' + ReverseCase('AbВг')", nullptr, "Иван aBвГ"},
    {"DateOf and TimeOf", "DateTimeToStr(DateOf(" MOMENT ")) + ' ' + TimeToStr(TimeOf(" MOMENT "))", nullptr, "15.03.2024 13:45:30"},
    {"UTC date texts", "DateToUTCString(" MOMENT ") + ' ' + UTCDateToStr(" MOMENT ", False) + ' ' + UTCDateToStr(" MOMENT ")", nullptr,
     "2024-03-15 2024-03-15 2024-03-15"},
    {"GetTickCount", "var Result: Variant; T: Int64;\nbegin\n  T := GetTickCount;\n  Result := (T >= 0) and (T <= 4294967295);\nend.",
     "var T = GetTickCount();\nvar Result = T >= 0 && T <= 4294967295;\n", "True"},
    {"environment", "GetEnvironmentVariable('OST_CORPUS_VALUE') + '|' + GetEnvironmentVariable('OST_CORPUS_NOT_SET') + '|'", nullptr, "значение||"},
    {"computer and user", "var Result: string;\nbegin\n  Result := VarToStr(GetLocalComputerName <> '') + VarToStr(GetLocalUserName <> '');\nend.",
     "var Result = '' + (GetLocalComputerName() != '') + (GetLocalUserName() != '');\nResult = Result.replace(/true/g, 'True');\n", "TrueTrue"},
    {"libraries",
     "var Result: string; H: Integer;\nbegin\n  H := LoadLibrary('libm.so.6');\n  Result := VarToStr(H > 0) + VarToStr(GetProcAddress(H, 'cos') <> 0)\n"
     "    + IntToStr(GetProcAddress(H, 'no_such_routine')) + VarToStr(FreeLibrary(H)) + VarToStr(FreeLibrary(H))\n"
     "    + IntToStr(LoadLibrary('libno-such-library.so'));\nend.",
     "var H = LoadLibrary('libm.so.6');\nvar Result = '' + (H > 0) + (GetProcAddress(H, 'cos') != 0) + GetProcAddress(H, 'no_such_routine')\n"
     "  + FreeLibrary(H) + FreeLibrary(H) + LoadLibrary('libno-such-library.so');\n"
     "Result = Result.replace(/true/g, 'True').replace(/false/g, 'False');\n",
     "TrueTrue0TrueFalse0"},
    {"processes",
     "var Result: string; L: TStringList;\nbegin\n  L := TStringList.Create;\n  Result := VarToStr(RunningProcessesList(L, False));\n"
     "  Result := Result + VarToStr(L.IndexOf('scripting_modules_tests') >= 0);\n  L.Clear;\n"
     "  Result := Result + VarToStr(LoadedModulesList(L, StrToInt(GetEnvironmentVariable('OST_CORPUS_PID')), False)) + VarToStr(L.Count > 1);\n  L.Free;\nend.",
     "var L = new TStringList();\nvar Result = '' + RunningProcessesList(L, false) + (L.IndexOf('scripting_modules_tests') >= 0);\n"
     "L.Clear();\nResult = Result + LoadedModulesList(L, StrToInt(GetEnvironmentVariable('OST_CORPUS_PID')), false) + (L.Count > 1);\nL.Free();\n"
     "Result = Result.replace(/true/g, 'True').replace(/false/g, 'False');\n",
     "TrueTrueTrueTrue"},
    {"modules of no process",
     "var Result: Variant; L: TStringList;\nbegin\n  L := TStringList.Create;\n  Result := LoadedModulesList(L, 999999999, True);\n  L.Free;\nend.",
     "var L = new TStringList();\nvar Result = LoadedModulesList(L, 999999999, true);\nL.Free();\n", "False"},
    {"programs",
     "IntToStr(FileExecuteWait('/bin/sh -c \"exit 3\"', esHidden)) + ' ' + VarToStr(ShellExecAndWait('/bin/true', '', '', 0, '/tmp')) + ' '"
     " + VarToStr(ShellExecAndWait('/no/such/program')) + ' ' + VarToStr(ShellExecEx('/no/such/program')) + ' ' + IntToStr(FileExecute('/no/such/program', esNormal))",
     nullptr, "3 True False False 2"},
    {"system errors", "SysErrorMessage(2) + '|' + GetSysErrorMessage(4294967298)", nullptr, "No such file or directory|No such file or directory"},
    {"GetLastError after a failed load",
     "var Result: Variant;\nbegin\n  LoadLibrary('');\n  Result := GetLastError >= 0;\nend.", "LoadLibrary('');\nvar Result = GetLastError() >= 0;\n", "True"},
    {"WMI",
     "var Result: string; R, E: string;\nbegin\n  R := 'x'; E := 'x';\n  Result := IntToStr(MagWmiGetOneQ('select * from Win32_BIOS', 'SerialNumber', R)) + '[' + R + ']' + E;\n"
     "  Result := Result + ' ' + IntToStr(ICSWmiGetOneQ('select * from Win32_BIOS', 'SerialNumber', R, E)) + '[' + R + '] ' + E;\nend.",
     "var R = { value: 'x' }, E = { value: 'x' };\nvar Result = MagWmiGetOneQ('select * from Win32_BIOS', 'SerialNumber', R) + '[' + R.value + ']' + E.value;\n"
     "Result = Result + ' ' + ICSWmiGetOneQ('select * from Win32_BIOS', 'SerialNumber', R, E) + '[' + R.value + '] ' + E.value;\n",
     "-1[]x -1[] Запросы WMI в этой системе не поддерживаются"},
    {"local users", "var Result: Variant; L: TStringList;\nbegin\n  L := TStringList.Create;\n  GetLocalUserList(L);\n  Result := L.Count >= 0;\n  L.Free;\nend.",
     "var L = new TStringList();\nGetLocalUserList(L);\nvar Result = L.Count >= 0;\nL.Free();\n", "True"},
    {"DoCommandLine", "DoCommandLine('/bin/true', 1)", nullptr, "33"},
    {"certificate of no thumbprint", "GetCertificate('00', True, True)", nullptr, "error: Не найден искомый сертификат"},
    {"signing with no thumbprint", "CertificateEncryptString('text', '00')", nullptr, "error: Не найден искомый сертификат"},
    {"signing Base64 with no thumbprint", "CertificateEncryptStringBase64('dGV4dA==', '00')", nullptr, "error: Не найден искомый сертификат"},
    {"decrypting with no thumbprint", "CertificateDecryptData('dGV4dA==', '00')", nullptr, "error: Не найден сертификат с отпечатком 00"},
    {"signing no stream", "var Result: string;\nbegin\n  Result := CertificateEncryptStream(nil, '00');\nend.",
     "var Result = CertificateEncryptStream(null, '00');\n",
     "error: Не указан поток Stream"},
    {"signing a stream with no thumbprint", "CertificateEncryptStream(TStringStream.Create('x'), '00')", nullptr, "error: Не найден искомый сертификат"},
};

// One expected text serves both dialects. JScript writes booleans as "true" and "false", so rows
// that join them into a string replace these with the Pascal spelling before the comparison.
TEST(Tcallmethodclass, CorpusRunsInBothDialects)
{
    // Must be set before the rows run, because the "environment" row reads it back. The Cyrillic
    // value also checks that text outside ASCII survives the way from the environment to the
    // script.
    qputenv("OST_CORPUS_VALUE", "значение");
    // Scripts get the test's own process id through the environment, since the rows are constant
    // text fixed at compile time. The "processes" row turns it back into a number and expects more
    // than one loaded module.
    qputenv("OST_CORPUS_PID", QByteArray::number(qint64(getpid())));
    CheckCorpus(GeneralRows);
}

// Kept apart from the general rows because these results hold only in the Berlin zone, two hours
// ahead of UTC in summer and one in winter. On 31 March 2024 the clocks jump at 1:00 UTC, so 0:59
// UTC becomes 1:59 local time and 1:00 UTC becomes 3:00. For the mail dates, 06:00 EST is 11:00
// UTC and so 12:00 in Berlin, 10:00 +0300 is 07:00 UTC and so 8:00, and a text that is no date
// gives 0.
const CorpusRow ZoneRows[] = {
        {"to UTC in summer and winter",
         "DateTimeToStr(LocalDateTimeToUTC(IncTime(EncodeDate(2024, 7, 1), 12, 0, 0, 0))) + ' '"
         " + DateTimeToStr(LocalDateTimeToUTC(IncTime(EncodeDate(2024, 1, 15), 12, 0, 0, 0)))",
         nullptr, "01.07.2024 10:00:00 15.01.2024 11:00:00"},
        {"from UTC", "DateTimeToStr(UTCToLocalDateTime(IncTime(EncodeDate(2024, 3, 31), 0, 59, 0, 0))) + ' '"
         " + DateTimeToStr(UTCToLocalDateTime(IncTime(EncodeDate(2024, 3, 31), 1, 0, 0, 0)))",
         nullptr, "31.03.2024 1:59:00 31.03.2024 3:00:00"},
        {"ISO texts", "DateTimeToUTCString(IncTime(EncodeDate(2024, 7, 1), 12, 0, 0, 0)) + ' '"
         " + DateTimeToUTCString(IncTime(EncodeDate(2024, 7, 1), 12, 0, 0, 0), False)",
         nullptr, "2024-07-01T12:00:00+02:00 2024-07-01T10:00:00Z"},
        {"mail header dates", "DateTimeToStr(GMTToLocalDateTime('Mon, 01 Jul 2024 10:00:00 GMT')) + ' '"
         " + DateTimeToStr(GMTToLocalDateTime('15 Jan 24 06:00 EST')) + ' ' + DateTimeToStr(GMTToLocalDateTime('Tue, 2 Jan 2024 10:00:00 +0300'))"
         " + ' ' + FloatToStr(GMTToLocalDateTime('вчера'))",
         nullptr, "01.07.2024 12:00:00 15.01.2024 12:00:00 02.01.2024 8:00:00 0"},
};

TEST(Tcallmethodclass, TimesFollowTheLocalZoneWithDaylightSaving)
{
    // It needs a name: a temporary would be destroyed at the end of this statement and put the old
    // zone back before any row ran. The destructor restores the zone however the test ends.
    const TimeZoneScope zone("Europe/Berlin");
    CheckCorpus(ZoneRows);
    // The offset now, in hours as a number.
    const int offset = QDateTime::currentDateTime().offsetFromUtc() / 3600;
    // Built at run time because the answer depends on the season in which the test runs: 7200
    // seconds divided by 3600 gives 2 in summer, and winter gives 1. Pascal calls the function
    // without brackets while JScript needs them, hence two texts.
    const CorpusRow now[] = {{"offset now", "var Result: string;\nbegin\n  Result := FloatToStr(LocalDateTimeOffset);\nend.",
                              "var Result = FloatToStr(LocalDateTimeOffset());\n", offset == 2 ? "2" : "1"}};
    CheckCorpus(now);
}

// Calls the C++ function directly, without a script, to pin both ends of every range of leftover
// days.
TEST(Tcallmethodclass, MonthsBetween1CountsQuartersOfTheRemainingDays)
{
    // The steps are 0 to 1 day for nothing, 2 to 6 for a quarter, 7 to 14 for a half, 15 to 20 for
    // three quarters, and a whole month at 21.
    const struct { int days; double quarter; } cases[] = {{0, 0}, {1, 0}, {2, 0.25}, {6, 0.25}, {7, 0.5}, {14, 0.5}, {15, 0.75}, {20, 0.75}, {21, 1}};
    // From 1 November 2023 to 1 February 2024 is exactly three months across a year's end, which
    // is the 3 added to each expected value.
    const double from = fs::dateTimeFromQt(QDateTime(QDate(2023, 11, 1), QTime(0, 0)));
    // The latest date is 1 + 21, 22 February, so the leftover days never run into the next month.
    // Exact comparison of doubles works here because quarters have an exact binary form.
    for (const auto& c : cases)
        EXPECT_EQ(3 + c.quarter, MonthsBetween1(from, fs::dateTimeFromQt(QDateTime(QDate(2024, 2, 1 + c.days), QTime(0, 0))))) << c.days;
}

TEST(Tcallmethodclass, AModuleBeforeItKeepsItsHourOfAndEveryOtherDeclarationIsReached)
{
    // Every declaration is reached by a row, the key functions by the key tests.
    TMyFastScript script;
    // Collects only names that the script resolves to a method in this module's category. A name
    // that resolves to something else, or to nothing, is left out of the coverage check.
    QStringList declared;
    for (const QString& name : CorpusDeclaredNames(QStringLiteral("Tcallmethodclass"))) {
        const TfsCustomItem* item = script.Find(name);
        // The kind is tested before the static_cast, which checks nothing itself. A null item or
        // one of another kind gives null, and the condition below then skips it.
        const auto* method = item && item->Kind == TfsItemKind::Method ? static_cast<const TfsMethodItem*>(item) : nullptr;
        if (method && method->Category.endsWith(QStringLiteral(" /Kimbra")) && !method->Category.startsWith(QStringLiteral("Dialogs")))
            declared << name;
    }
    // Guards the filter: if it matched nothing, the list would be empty and the coverage check
    // below would pass without testing anything.
    EXPECT_TRUE(declared.contains(QStringLiteral("MonthsBetween1")));
    QStringList unreached = CorpusUnreached(declared, GeneralRows);
    const QStringList unreachedByZones = CorpusUnreached(declared, ZoneRows);
    // Keeps a name only if both tables miss it, by dropping those absent from the second list.
    // LocalDateTimeOffset is dropped by hand, as its row is built inside the zone test and belongs
    // to neither table.
    unreached.removeIf([&](const QString& name) { return !unreachedByZones.contains(name) || name == u"LocalDateTimeOffset"; });
    // These four are called in the key tests, which need an X server. A new function that cannot
    // be run from a row here has to be added to this list.
    for (const char* name : {"SendKeys", "SendKey", "AppActivate", "GetTasksList"})
        unreached.removeOne(QString::fromLatin1(name));
    // Comparing joined text instead of a count makes a failure print the missing names.
    EXPECT_EQ("", unreached.join(u' ').toStdString());

    // A script that knows HourOf before the module: the module adds no second one.
    TfsScript own;
    int calls = 0;
    // Has to be registered before the module is constructed on this script, as the order is what
    // is being tested. It returns 99, which no real hour can be, so the result shows which HourOf
    // ran.
    own.AddMethod(QStringLiteral("function HourOf(const AValue: TDateTime): Word"),
                  [&calls](QObject*, TfsClassVariable*, const QString&, TfsMethodParams&) { ++calls; return QVariant(99); });
    // Declared after the script it is attached to, so it is destroyed first. It stays alive
    // through Execute and for the direct call at the end.
    const auto module = std::make_unique<FsFuncUnit::Tcallmethodclass>(&own);
    own.Lines = QStringLiteral("var Result: Variant;\nbegin\n  Result := IntToStr(HourOf(Now)) + IntToStr(MinuteOf(EncodeTime(1, 2, 0, 0)));\nend.").split(u'\n');
    ASSERT_TRUE(own.Compile()) << own.ErrorMsg.toStdString();
    own.Execute();
    // "99" comes from the script's own HourOf and "2" from the module's MinuteOf for 1:02, so the
    // module still added its other functions.
    EXPECT_EQ("992", own.GetVariable(QStringLiteral("Result")).toString().toStdString());
    EXPECT_EQ(1, calls);

    // An unknown name handed to the dispatcher gives Null.
    TfsMethodParams none;
    EXPECT_TRUE(VarIsNull(module->CallMethod(nullptr, nullptr, QStringLiteral("NO_SUCH_FUNCTION"), none)));
}

} // namespace

namespace {

// Gives true only if openssl started, finished within the wait and returned 0. If the program is
// not installed, waitForFinished fails and the result is false. The exit status is tested before
// the code because the code means nothing after a crash.
bool runOpenssl(const QStringList& Arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("openssl"), Arguments);
    return process.waitForFinished(TestPeerWaitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST(Tcallmethodclass, CertificatesOfTheLocalMachineStoreOnlyWhenAllowed)
{
    // An RSA key with its self-signed certificate in one PEM file of the local machine's store.
    QTemporaryDir store;
    const QString key = store.filePath(QStringLiteral("key.pem"));
    const QString cert = store.filePath(QStringLiteral("cert.pem"));
    const QString der = store.filePath(QStringLiteral("cert.der"));
    // The three commands depend on each other: the certificate is signed with the key just made,
    // and the DER form is converted from that certificate.
    ASSERT_TRUE(runOpenssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", key}));
    ASSERT_TRUE(runOpenssl({"req", "-new", "-x509", "-key", key, "-subj", "/CN=script", "-days", "30", "-out", cert}));
    ASSERT_TRUE(runOpenssl({"x509", "-in", cert, "-outform", "DER", "-out", der}));
    QFile derFile(der), certFile(cert), keyFile(key), both(store.filePath(QStringLiteral("both.pem")));
    // All three are opened before their names are deleted below. On Unix an open file stays
    // readable after that, which is why the DER bytes can still be read later.
    ASSERT_TRUE(derFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(both.open(QIODevice::WriteOnly));
    both.write(certFile.readAll() + keyFile.readAll());
    // Closing flushes the buffered bytes, so that the whole file is on disk before the store is
    // searched.
    both.close();
    // Leaves both.pem as the only file in the store directory, so the certificate can be found
    // only together with its key.
    for (const QString& name : {cert, key, der})
        QFile::remove(name);
    const QByteArray derBytes = derFile.readAll();
    // The thumbprint is the SHA-1 hash of the certificate's DER bytes, written as 40 upper-case
    // hex digits.
    const QString thumb = QString::fromLatin1(QCryptographicHash::hash(derBytes, QCryptographicHash::Sha1).toHex().toUpper());
    // The setting outlives the test, so the previous path is kept and put back at the end. The
    // switch comes after the ASSERT lines, which may return early and would otherwise leave a
    // deleted directory set as the store.
    const QString before = SetLocalMachineCertificateStore(store.path());

    const QString getAllowed = QStringLiteral("GetCertificate('%1', True, True)").arg(thumb);
    const QString getRefused = QStringLiteral("GetCertificate('%1', True, False)").arg(thumb);
    // Only the length of the signed text is compared, since the test has no fixed signature to
    // expect.
    const QString sign = QStringLiteral("Length(CertificateEncryptString('текст', '%1', True, False, True)) > 100").arg(thumb);
    // The rows hold plain char pointers, so these arrays and the Base64 string must be named
    // variables that live until the rows have run.
    const QByteArray allowed = getAllowed.toUtf8(), refused = getRefused.toUtf8(), signing = sign.toUtf8();
    const std::string base64 = derBytes.toBase64().toStdString();
    // The first two rows differ only in the last argument, so the refusal in the second can come
    // only from the machine's store not being allowed.
    const CorpusRow rows[] = {
        {"the certificate with the machine's store allowed", allowed.constData(), nullptr, base64.c_str()},
        {"not without it", refused.constData(), nullptr, "error: Не найден искомый сертификат"},
        {"signing with it", signing.constData(), nullptr, "True"},
    };
    CheckCorpus(rows);
    SetLocalMachineCertificateStore(before);
}

} // namespace
