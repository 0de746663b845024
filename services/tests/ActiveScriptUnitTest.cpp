#include "services/ActiveScriptUnit.h"
#include "services/ActiveScriptVariablesUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmStringUtilsCodePage.h"
#include "testkit/TempAppFolder.h"

using namespace ActiveScripting;

namespace {

class ActiveScript : public TempAppFolder
{
protected:
    // A script file in the system's ANSI code page, as the host reads it.
    QString script(const QString& name, const QString& text)
    {
        const QString file = path(name);
        writeFile(file, StringToAnsi(text));
        return file;
    }
};

} // namespace

TEST_F(ActiveScript, ScriptAndHostExchangeValuesThroughTarvelVars)
{
    const QString file = script(QStringLiteral("exchange.js"), QStringLiteral(
        "var n = TARVEL_VARS.GETVAR(\"Count\");\n"
        "TARVEL_VARS.SETVAR(\"Result\", n * 2);\n"
        "TARVEL_VARS.SetVar(\"greeting\", TARVEL_VARS.getvar(\"NAME\") + \"!\");\n"
        "TARVEL_VARS.SETVAR(\"Текст\", \"строка\");\n"
        "TARVEL_VARS.SETVAR(\"Missing\", TARVEL_VARS.GETVAR(\"never set\") === undefined);\n"));
    TActiveScript host;
    host.SetVariable(QStringLiteral("count"), 21);
    host.SetVariable(QStringLiteral("Name"), QStringLiteral("Мир"));
    host.ExecScript(file);
    EXPECT_EQ(host.ErrorMsg(), QString());
    EXPECT_EQ(host.ErrorPos(), QString());
    EXPECT_EQ(host.GetVariable(QStringLiteral("RESULT")), QVariant(42));
    EXPECT_EQ(host.GetVariable(QStringLiteral("Greeting")), QVariant(QStringLiteral("Мир!")));
    EXPECT_EQ(host.GetVariable(QStringLiteral("текст")), QVariant(QStringLiteral("строка")));
    EXPECT_EQ(host.GetVariable(QStringLiteral("missing")), QVariant(true));
    EXPECT_TRUE(VarIsEmpty(host.GetVariable(QStringLiteral("nothing"))));
}

// The position reads the engine's line counted from 0 plus 1, and its character as it is.
TEST_F(ActiveScript, ErrorsGiveSourceDescriptionAndPosition)
{
    struct Case
    {
        const char* text;
        const char* message; // empty: only the source is checked
        const char* source;
        const char* pos;
    };
    const Case cases[] = {
        {"var a = 1;\nvar b = 2;\nvar c) = 3;\n", "", "Ошибка компиляции JScript", "Line: 3 Pos: 5"},
        {"var a = 1;\nnoSuchThing();\n", "noSuchThing is not defined", "Ошибка выполнения JScript", "Line: 2 Pos: 0"},
        {"TARVEL_VARS.Missing(1);\n", "Объект не поддерживает это свойство или метод: MISSING",
         "Ошибка выполнения JScript", "Line: 1 Pos: 0"},
        {"\nTARVEL_VARS.SETVAR('a');\n", "Ошибка вызова SETVAR: код 0x8002000e", "Ошибка выполнения JScript",
         "Line: 2 Pos: 0"},
        {"throw new Error('отказ');\n", "отказ", "Ошибка выполнения JScript", "Line: 1 Pos: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TActiveScript host;
        host.ExecScript(script(QStringLiteral("error.js"), QString::fromUtf8(c.text)));
        const QString head = QStringLiteral("Source: ") + QString::fromUtf8(c.source) + QStringLiteral(". Description: ");
        EXPECT_TRUE(host.ErrorMsg().startsWith(head)) << host.ErrorMsg().toStdString();
        EXPECT_TRUE(host.ErrorMsg().endsWith(u'.')) << host.ErrorMsg().toStdString();
        if (*c.message) {
            EXPECT_EQ(host.ErrorMsg(), head + QString::fromUtf8(c.message) + u'.');
        }
        EXPECT_EQ(host.ErrorPos(), QString::fromUtf8(c.pos));
    }
}

TEST_F(ActiveScript, VBScriptFilesAreRefusedNamingTheFile)
{
    struct Case
    {
        const char* name;
        bool runs;
    };
    const Case cases[] = {{"a.vbs", false}, {"B.VBS", false}, {"noext", false}, {"c.js", true}, {"d.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = script(QString::fromLatin1(c.name), QStringLiteral("TARVEL_VARS.SETVAR('ran', 1);\n"));
        TActiveScript host;
        if (c.runs) {
            host.ExecScript(file);
            EXPECT_EQ(host.GetVariable(QStringLiteral("ran")), QVariant(1));
            EXPECT_FALSE(host.StatisticsText().isEmpty());
            continue;
        }
        try {
            host.ExecScript(file);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Скрипты VBScript не поддерживаются: ") + file);
        }
        EXPECT_TRUE(VarIsEmpty(host.GetVariable(QStringLiteral("ran"))));
        EXPECT_EQ(host.StatisticsText(), QString());
    }
}

TEST_F(ActiveScript, MissingFileRaisesTheLoadersError)
{
    TActiveScript host;
    EXPECT_THROW(host.ExecScript(path("absent.js")), Exception);
}

// Regression: a second SETVAR of a name left the first value for GETVAR, so a second run read the
// parameters of the first.
TEST_F(ActiveScript, SecondRunSeesItsOwnParameters)
{
    const QString file = script(QStringLiteral("param.js"), QStringLiteral(
        "TARVEL_VARS.SETVAR('Out', TARVEL_VARS.GETVAR('P') + 100);\n"
        "TARVEL_VARS.SETVAR('twice', 1);\nTARVEL_VARS.SETVAR('TWICE', 2);\n"
        "TARVEL_VARS.SETVAR('seen', TARVEL_VARS.GETVAR('Twice'));\n"));
    TActiveScript host;
    host.SetVariable(QStringLiteral("P"), 1);
    host.ExecScript(file);
    EXPECT_EQ(host.GetVariable(QStringLiteral("OUT")), QVariant(101));
    EXPECT_EQ(host.GetVariable(QStringLiteral("seen")), QVariant(2));
    host.SetVariable(QStringLiteral("p"), 2);
    host.ExecScript(file);
    EXPECT_EQ(host.GetVariable(QStringLiteral("OUT")), QVariant(102));
}

// Regression: the error of a failed run outlived it, so a clean run after it read as failed.
TEST_F(ActiveScript, CleanRunAfterAFailedOneHasNoError)
{
    TActiveScript host;
    host.ExecScript(script(QStringLiteral("bad.js"), QStringLiteral("x = ;\n")));
    EXPECT_FALSE(host.ErrorMsg().isEmpty());
    EXPECT_EQ(host.ErrorPos(), QStringLiteral("Line: 1 Pos: 4"));
    host.ExecScript(script(QStringLiteral("good.js"), QStringLiteral("var x = 1;\n")));
    EXPECT_EQ(host.ErrorMsg(), QString());
    EXPECT_EQ(host.ErrorPos(), QString());
}

TEST_F(ActiveScript, StatisticsOnlyWithAnEngine)
{
    TActiveScript host;
    EXPECT_EQ(host.StatisticsText(), QString());
    host.ShowStatistics(); // without an engine: nothing
    host.ExecScript(script(QStringLiteral("s.js"), QStringLiteral("var s = 0;\nfor (var i = 0; i < 10; i++) s += i;\n")));
    const QStringList lines = host.StatisticsText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    const char* const names[] = {"SCRIPTSTAT_STATEMENT_COUNT = ", "SCRIPTSTAT_INSTRUCTION_COUNT = ",
                                 "SCRIPTSTAT_INTSTRUCTION_TIME = ", "SCRIPTSTAT_TOTAL_TIME = "};
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(lines[k].startsWith(QLatin1String(names[k]))) << lines[k].toStdString();
        bool number = false;
        lines[k].mid(int(qstrlen(names[k]))).toULongLong(&number);
        EXPECT_TRUE(number) << lines[k].toStdString();
    }
}

TEST(TASVariables, NamesToIdsAsTheDispatchInterfaceAnswers)
{
    struct Case
    {
        QStringList names;
        HRESULT result;
        QList<DISPID> ids;
    };
    const Case cases[] = {
        {{}, E_INVALIDARG, {}},
        {{QStringLiteral("SETVAR"), QStringLiteral("GETVAR")}, DISP_E_UNKNOWNNAME, {-1, -1}},
        {{QStringLiteral("setvar")}, S_OK, {1}},
        {{QStringLiteral("GetVar")}, S_OK, {2}},
        {{QStringLiteral("SETVARS")}, DISP_E_UNKNOWNNAME, {-1}},
    };
    TASVariables vars;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(u',').toStdString());
        QList<DISPID> ids{7, 7, 7};
        EXPECT_EQ(vars.GetIDsOfNames(c.names, ids), c.result);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(TASVariables, InvokeTakesEachMethodOnlyInItsOwnCallForm)
{
    struct Case
    {
        DISPID id;
        quint16 flags;
        HRESULT result;
    };
    const Case cases[] = {
        {1, DISPATCH_METHOD, S_OK},
        {1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, DISP_E_MEMBERNOTFOUND},
        {1, DISPATCH_PROPERTYGET, DISP_E_MEMBERNOTFOUND},
        {2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, S_OK},
        {2, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND},
        {3, DISPATCH_METHOD, DISP_E_MEMBERNOTFOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.flags);
        TASVariables vars;
        vars.SETVAR(QStringLiteral("K"), QStringLiteral("old"));
        QVariant result;
        const QVariantList args = c.id == 1 ? QVariantList{QStringLiteral("k"), QStringLiteral("new")}
                                            : QVariantList{QStringLiteral("k")};
        EXPECT_EQ(vars.Invoke(c.id, c.flags, args, result), c.result);
        QVariant value;
        vars.GETVAR(QStringLiteral("K"), value);
        EXPECT_EQ(value, QVariant(c.result == S_OK && c.id == 1 ? QStringLiteral("new") : QStringLiteral("old")));
        EXPECT_EQ(result, c.result == S_OK && c.id == 2 ? QVariant(QStringLiteral("old")) : QVariant());
    }
}

TEST(TASVariables, NamesAreTextBooleansByName)
{
    TASVariables vars;
    EXPECT_EQ(vars.SETVAR(true, 1), S_OK);
    QVariant value;
    EXPECT_EQ(vars.GETVAR(QStringLiteral("true"), value), S_OK);
    EXPECT_EQ(value, QVariant(1));
    EXPECT_EQ(vars.SETVAR(VarNull(), 2), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(vars.GETVAR(QVariant(QVariantList{1, 2}), value), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(VarIsEmpty(value));
}
