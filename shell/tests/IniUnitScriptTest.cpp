// The workstation settings read and written by PascalScript and JScript scripts.
#include "platform/script/fsScript.h"
#include "shell/IniUnitScript.h"
#include "shell/tests/AppIniFixture.h"

#include <gtest/gtest.h>

class IniUnitScriptTest : public AppIniTest
{
protected:
    // Runs the text in the dialect; the script stays for reading its variables.
    std::unique_ptr<TfsScript> run(const QString& Syntax, const QString& Text)
    {
        auto script = std::make_unique<TfsScript>();
        script->SyntaxType = Syntax;
        script->AddRegisteredModules();
        script->Lines = Text.split(u'\n');
        EXPECT_TRUE(script->Compile()) << script->ErrorMsg.toStdString() << " " << script->ErrorPos.toStdString();
        script->Execute();
        EXPECT_EQ("", script->ErrorMsg.toStdString());
        return script;
    }
};

TEST_F(IniUnitScriptTest, PascalScriptReadsTheLoadedSettingsAndWritesThroughAppIniFile)
{
    const QString folder = m_dir.path() + QStringLiteral("/scan");
    writeWindowsIni(QStringLiteral("[integration]\nstdscandir=%1\nstdscandirtoall=%1/all\nstdexportdir=%1/out\n"
                                   "stdscanAddressBook=7\nstdscanusetarvelserver=1\n"
                                   "[common]\nAdvStorages=3;4\nUseOnlyCurrentStorage=1\n[my]\nkey=старое\n")
                        .arg(folder));
    auto script = run(QStringLiteral("PascalScript"), QStringLiteral(
        "var Dir, ToAll, Export, Adv, Old: string; Book, Storage, Only: Variant; Tarvel, Same: boolean;\n"
        "begin\n"
        "  Dir := StdScanDir; ToAll := StdScanDirToAll; Export := StdExportDir;\n"
        "  Book := StdScanAddressBook; Tarvel := StdScanUseTarvelServer;\n"
        "  Storage := ID_Storage_Current; Adv := AdvStorages; Only := Only_Storage_Current;\n"
        "  Old := AppIniFile.ReadString('my', 'key', '');\n"
        "  AppIniFile.WriteString('my', 'key', 'новое');\n"
        "  AppIniFile.WriteInteger('my', 'n', 42);\n"
        "  Same := AppIniFile = AppIniFile;\n"
        "end."));
    EXPECT_EQ(folder + u'/', script->GetVariable(QStringLiteral("Dir")).toString()); // the load adds the delimiter
    EXPECT_EQ(0, script->GetVariable(QStringLiteral("ToAll")).toString().compare(folder + QStringLiteral("/all"), Qt::CaseInsensitive));
    EXPECT_EQ(folder + QStringLiteral("/out/"), script->GetVariable(QStringLiteral("Export")).toString());
    EXPECT_EQ(7, script->GetVariable(QStringLiteral("Book")).toLongLong());
    EXPECT_TRUE(script->GetVariable(QStringLiteral("Tarvel")).toBool());
    EXPECT_EQ(0, script->GetVariable(QStringLiteral("Storage")).toLongLong()); // no CurrentStorage
    EXPECT_EQ(QStringLiteral("3;4"), script->GetVariable(QStringLiteral("Adv")).toString());
    EXPECT_TRUE(script->GetVariable(QStringLiteral("Only")).toBool()); // true (as a Variant Boolean in int64: -1)
    EXPECT_EQ(QStringLiteral("старое"), script->GetVariable(QStringLiteral("Old")).toString());
    EXPECT_TRUE(script->GetVariable(QStringLiteral("Same")).toBool());
    EXPECT_EQ(QStringLiteral("новое"), AppIniFile().ReadString(QStringLiteral("MY"), QStringLiteral("KEY"), QString()));
    EXPECT_EQ(42, AppIniFile().ReadInteger(QStringLiteral("my"), QStringLiteral("n"), 0));
}

TEST_F(IniUnitScriptTest, JScriptSeesTheSameFunctions)
{
    writeWindowsIni(QStringLiteral("[common]\nCurrentStorage=12345678901\nUseOnlyCurrentStorage=0\n[my]\nflag=1\n"));
    auto script = run(QStringLiteral("JScript"), QStringLiteral(
        "var Storage = ID_Storage_Current();\n"
        "var Only = Only_Storage_Current();\n"
        "var ini = AppIniFile();\n"
        "var Flag = ini.ReadBool('my', 'flag', false);\n"
        "var Missing = ini.ValueExists('my', 'none');\n"
        "ini.WriteBool('my', 'js', true);\n"));
    EXPECT_EQ(12345678901LL, script->GetVariable(QStringLiteral("Storage")).toLongLong());
    EXPECT_FALSE(script->GetVariable(QStringLiteral("Only")).toBool());
    EXPECT_TRUE(script->GetVariable(QStringLiteral("Flag")).toBool());
    EXPECT_FALSE(script->GetVariable(QStringLiteral("Missing")).toBool());
    EXPECT_TRUE(AppIniFile().ReadBool(QStringLiteral("my"), QStringLiteral("js"), false));
}
