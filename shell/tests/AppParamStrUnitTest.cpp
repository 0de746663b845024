/*
 * Checks how TAppParamStr turns a command line into keys and values, and how the process and its
 * scripts see the result. Most tests hand an argument list to parse() and compare the accessors
 * with expected values, often from a table of cases. The last two replace the process's own
 * command line through TScopedSetting, which puts the old one back when the test's scope ends.
 * Together they fix the rules for short names, the "=" form, quotes, repeated keys, numbered
 * scripts and the user file.
 */
#include "shell/AppParamStrUnit.h"

#include "core/ScopedValue.h"
#include "core/TStringList.h"
#include "platform/script/fsScript.h"
#include "services/kmFiles.h"
#include "testkit/Printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The first element stands for the program's path, as in a real command line; it isn't counted as
// a parameter, and AppPath is taken from it.
TAppParamStr parse(const QStringList& args) { return TAppParamStr(QStringList{QStringLiteral("/opt/ost/ostprice")} + args); }

// One command line and the single value expected from it, after quotes and outer blanks are gone.
struct KeyCase
{
    QStringList args;
    const char* key; // the long name read
    const char* value;
};

} // namespace

TEST(AppParamStr, EveryKeyAndItsShortNamesInBothForms)
{
    // Rows differ in the prefix ("/" or "-"), the letter case, the short name and the form: a
    // separate value or "=". Whichever is used, the value must be found under the long name.
    const KeyCase cases[] = {
        {{"/SERVER", "db.local"}, "SERVER", "db.local"},
        {{"-srv", "db.local"}, "SERVER", "db.local"},
        {{"/S", "db.local"}, "SERVER", "db.local"},
        {{"/SRV=db.local"}, "SERVER", "db.local"},
        {{"/user", "Иванов"}, "USER", "Иванов"},
        {{"-U", "Иванов"}, "USER", "Иванов"},
        {{"/USERNAME", "Иванов"}, "USER", "Иванов"},
        {{"/u=Иванов"}, "USER", "Иванов"},
        {{"/PASSWORD", "Secret"}, "PASSWORD", "Secret"},
        {{"/pass", "Secret"}, "PASSWORD", "Secret"},
        {{"-p", "'Secret'"}, "PASSWORD", "Secret"},
        {{"-p", "\"Sec ret\""}, "PASSWORD", "Sec ret"},
        {{"/DATABASE", "/data/Base.fdb"}, "DATABASE", "/data/Base.fdb"},
        {{"/DB", "/data/Base.fdb"}, "DATABASE", "/data/Base.fdb"},
        {{"-d", "/data/Base.fdb"}, "DATABASE", "/data/Base.fdb"},
        {{"-DB=/data/Base.fdb"}, "DATABASE", "/data/Base.fdb"},
        {{"/USERFILE", "u.txt"}, "USERFILE", "u.txt"},
        {{"/uf", "u.txt"}, "USERFILE", "u.txt"},
        {{"/SCRIPTLOG", "/var/log/Scripts.log"}, "SCRIPTLOG", "/var/log/Scripts.log"},
        {{"/INI", "Shop2"}, "INI", "Shop2"},
        {{"/ini=Shop2.cfg"}, "INI", "Shop2.cfg"},
        {{"/SLEEP", "5"}, "SLEEP", "5"},
        {{"/sc", "Main.pas"}, "SCRIPT", "Main.pas"},
        // A value argument of one quote character stays as it is.
        {{"-p", "'"}, "PASSWORD", "'"},
        // Blanks around a value are dropped by the readers.
        {{"/SERVER", "  db.local  "}, "SERVER", "db.local"},
    };
    for (const KeyCase& c : cases) {
        const TAppParamStr p = parse(c.args);
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        EXPECT_TRUE(p.Find(QString::fromLatin1(c.key)));
        // Values go through fromUtf8 because some are Cyrillic; the key names are plain Latin.
        EXPECT_EQ(QString::fromUtf8(c.value), p.GetValues(QString::fromLatin1(c.key)));
        // The lower-case name must find the same entry, so lookup ignores case.
        EXPECT_EQ(QString::fromUtf8(c.value), p.Values(QString::fromLatin1(c.key).toLower()));
    }
    const TAppParamStr p = parse({"/srv", "h", "/U", "u", "/P", "pw", "/DB", "d.fdb", "/INI", "x", "/SCRIPTLOG", "l"});
    EXPECT_EQ(QStringLiteral("h"), p.Server());
    EXPECT_EQ(QStringLiteral("u"), p.UserName());
    EXPECT_EQ(QStringLiteral("pw"), p.Password());
    EXPECT_EQ(QStringLiteral("d.fdb"), p.Database());
    EXPECT_EQ(QStringLiteral("x"), p.Ini());
    EXPECT_EQ(QStringLiteral("l"), p.MainScriptLog());
    // Twelve arguments pair up into six entries; a value isn't counted on its own.
    EXPECT_EQ(6, p.Count());
    // The folder of the first element, with its closing slash.
    EXPECT_EQ(QStringLiteral("/opt/ost/"), p.AppPath());
}

TEST(AppParamStr, SwitchesAndTheirValues)
{
    // The arguments and the state expected of the four switches; a switch that isn't named has to
    // stay off.
    struct SwitchCase
    {
        QStringList args;
        bool autoMode, exitMode, noSave, noTray;
    };
    const SwitchCase cases[] = {
        {{}, false, false, false, false},
        {{"/AUTO", "/EXIT"}, true, true, false, false},
        {{"-auto", "-terminate"}, true, true, false, false},
        {{"/NOSAVE", "/NOSYSTRAY"}, false, false, true, true},
        // A plain argument after a switch is its value; the switch stays on.
        {{"/AUTO", "plain"}, true, false, false, false},
        // A switch followed by an empty quoted value is taken back.
        {{"/AUTO", "''"}, false, false, false, false},
        {{"/AUTO", "\"\""}, false, false, false, false},
        // Empty arguments, a lone "-" and plain words without a key are skipped.
        {{"", "-", "/", "word", "/EXIT"}, false, true, false, false},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const TAppParamStr p = parse(c.args);
        EXPECT_EQ(c.autoMode, p.Auto());
        // "/EXIT" and "-terminate" mean the same, so one expected value serves the three
        // accessors.
        EXPECT_EQ(c.exitMode, p.HasExit());
        EXPECT_EQ(c.exitMode, p.Terminate());
        EXPECT_EQ(c.exitMode, p.HasTerminate());
        EXPECT_EQ(c.noSave, p.NoSave());
        EXPECT_EQ(c.noTray, p.NoSysTray());
    }
    // The table shows that the word leaves the switch on; here the word itself is read back as the
    // value.
    EXPECT_EQ(QStringLiteral("plain"), parse({"/AUTO", "plain"}).GetValues(QStringLiteral("AUTO")));
    // Present without a value: found, empty.
    EXPECT_EQ(QString(), parse({"/AUTO"}).GetValues(QStringLiteral("AUTO")));
}

TEST(AppParamStr, ValuesKeepTheirLettersInTheEqualsForm)
{
    // The key is folded to upper case while the value keeps its letters. The slash that begins the
    // value must not be taken for the start of another key.
    const TAppParamStr p = parse({"/Database=/Data/Shop.FDB", "/SCRIPT2=b.pas"});
    EXPECT_EQ(QStringLiteral("/Data/Shop.FDB"), p.Database());
    EXPECT_EQ(QStringLiteral("b.pas"), p.MainScriptByNUMBER(2));
    // Entries come in command-line order, and each, the last included, ends with CR LF.
    EXPECT_EQ(QStringLiteral("DATABASE=/Data/Shop.FDB\r\nSCRIPT2=b.pas\r\n"), p.GetAllParams());
}

TEST(AppParamStr, RepeatedKeys)
{
    // Without "=" one entry keeps the last value; with "=" the first entry is the one read.
    const TAppParamStr separate = parse({"/SERVER", "a", "/SERVER", "b"});
    // The second "/SERVER" overwrites the value of the first, so a single entry remains.
    EXPECT_EQ(1, separate.Count());
    EXPECT_EQ(QStringLiteral("b"), separate.Server());
    const TAppParamStr equals = parse({"/SERVER=a", "/SERVER=b"});
    // The "=" form adds an entry each time, and reading stops at the first match.
    EXPECT_EQ(2, equals.Count());
    EXPECT_EQ(QStringLiteral("a"), equals.Server());
    // Check again adds the arguments a second time.
    TAppParamStr again = parse({"/SERVER=a"});
    // The constructor has already parsed once, so this call brings the count from 1 to 2.
    again.Check();
    EXPECT_EQ(2, again.Count());
}

TEST(AppParamStr, MainScriptsInCommandLineOrder)
{
    // MainScript counts positions on the command line, while MainScriptByNUMBER looks at the
    // number in the key. "/SCRIPT1" stands third among the scripts, so c.pas is position 2 but
    // number 1. "/SCRIPTLOG" lies between them and takes no position.
    const TAppParamStr p = parse({"/SC", "a.pas", "/SCRIPT2=b.pas", "/SCRIPTLOG", "s.log", "/SCRIPT1", "c.pas", "/SC7", "d.pas"});
    EXPECT_EQ(QStringLiteral("a.pas"), p.MainScript(0));
    EXPECT_EQ(QStringLiteral("b.pas"), p.MainScript(1));
    EXPECT_EQ(QStringLiteral("c.pas"), p.MainScript(2));
    EXPECT_EQ(QStringLiteral("d.pas"), p.MainScript(3));
    // One past the last script gives an empty string, which lets a caller loop until nothing comes
    // back.
    EXPECT_EQ(QString(), p.MainScript(4));
    EXPECT_EQ(QStringLiteral("c.pas"), p.MainScriptByNUMBER(1));
    // A key without digits answers to number 0.
    EXPECT_EQ(QStringLiteral("a.pas"), p.MainScriptByNUMBER(0));
    // No key carries the number 3, although position 3 is filled by "/SC7".
    EXPECT_EQ(QString(), p.MainScriptByNUMBER(3));
    EXPECT_EQ(QStringLiteral("s.log"), p.MainScriptLog());
    EXPECT_EQ(QStringLiteral("z.pas"), parse({"/SCRIPT0", "z.pas"}).MainScriptByNUMBER(0));

    // A script key is SCRIPT or SC, alone or followed by digits.
    for (const char* name : {"SCRIPT", "SCRIPT0", "SCRIPT12", "SC", "SC3"})
        EXPECT_TRUE(IsMainScriptName(QString::fromLatin1(name))) << name;
    // Near misses: letters after the prefix, and "S", which is the short name of SERVER.
    for (const char* name : {"SCRIPTLOG", "SCX", "SERVER", "S"})
        EXPECT_FALSE(IsMainScriptName(QString::fromLatin1(name))) << name;
}

TEST(AppParamStr, UserFileGivesWhatTheCommandLineLacks)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("user.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first line is the user, the second the password. Outer blanks are dropped and the inner
    // one stays: "  pass 1  " is read as "pass 1".
    f.write("kassir\r\n  pass 1  \r\n");
    // Closed before parsing, so that the buffered text is in the file when the parser opens it.
    f.close();

    const TAppParamStr both = parse({"/UF", file});
    EXPECT_EQ(QStringLiteral("kassir"), both.UserName());
    EXPECT_EQ(QStringLiteral("pass 1"), both.Password());
    // The file fills gaps value by value: the user comes from the command line, the password still
    // from the file.
    const TAppParamStr withUser = parse({"/USER", "admin", "/USERFILE", file});
    EXPECT_EQ(QStringLiteral("admin"), withUser.UserName());
    EXPECT_EQ(QStringLiteral("pass 1"), withUser.Password());
    // A missing file leaves both empty.
    const TAppParamStr missing = parse({"/USERFILE", dir.filePath(QStringLiteral("none.txt"))});
    EXPECT_EQ(QString(), missing.UserName());
    EXPECT_EQ(QString(), missing.Password());
}

TEST(AppParamStr, ProcessCommandLineCanBeSet)
{
    {
        // The inner block limits the replacement; the check after it runs with the earlier command
        // line back in place.
        const TScopedSetting<QStringList> commandLine(
            SetAppCommandLine, {QStringLiteral("/x/ostprice"), QStringLiteral("/INI"), QStringLiteral("other")});
        // Built without arguments, the parser takes the process's command line.
        EXPECT_EQ(QStringLiteral("other"), TAppParamStr().Ini());
    }
    EXPECT_FALSE(AppCommandLine().isEmpty());
}

TEST(AppParamStr, ScriptsSeeTheCommandLine)
{
    const TScopedSetting<QStringList> commandLine(
        SetAppCommandLine, {QStringLiteral("/opt/ost/ostprice"), QStringLiteral("/USER"), QStringLiteral("kassir"),
                            QStringLiteral("/EXIT"), QStringLiteral("/SC"), QStringLiteral("a.pas")});
    TfsScript s;
    s.AddRegisteredModules();
    EXPECT_EQ(QStringLiteral("/USER"), s.Evaluate(QStringLiteral("ParamStr(1)")).toString());
    EXPECT_EQ(QStringLiteral("/opt/ost/ostprice"), s.Evaluate(QStringLiteral("ParamStr(0)")).toString());
    EXPECT_EQ(QString(), s.Evaluate(QStringLiteral("ParamStr(9)")).toString());
    // Six elements were set; the program's path is number 0 and isn't counted, which leaves 5.
    EXPECT_EQ(5, s.Evaluate(QStringLiteral("ParamCount")).toInt());
    const auto* paramStr = static_cast<TfsMethodItem*>(s.Find(QStringLiteral("ParamStr")));
    ASSERT_NE(nullptr, paramStr);
    EXPECT_EQ(QStringLiteral("Shell /Kimbra"), paramStr->Category);

    // The script goes through the class as a real one would: create, read properties and a default
    // index, free.
    s.Lines = QStringLiteral("var p: TAppParamStr; r: string;\n"
                             "begin\n"
                             "  p := TAppParamStr.Create;\n"
                             "  r := p.UserName + '|' + p.Values('script') + '|' + p.MainScript + '|' + IntToStr(p.Count);\n"
                             "  if p.Terminate and p.Find('EXIT') and not p.NoSave then r := r + '|exit';\n"
                             "  p.Free;\n"
                             "end.")
                  .split(u'\n');
    ASSERT_TRUE(s.Compile()) << s.ErrorMsg.toStdString() << " " << s.ErrorPos.toStdString();
    s.Execute();
    // The count is 3: USER with its value, EXIT, and SC with its value. EXIT gets no value because
    // another key follows it. The "|exit" at the end shows that Terminate and Find agree and
    // NoSave is off.
    EXPECT_EQ(QStringLiteral("kassir|a.pas|a.pas|3|exit"), s.GetVariable(QStringLiteral("r")).toString());
}
