// Runs every script of tests/data (*.pas, *.js) and compares what it writes with the .out file
// beside it. A script that ends with an error writes "Ошибка: <message> (<line:col>)" last.
#include "fsTestModule.h"

#include "platform/script/fsScript.h"

#include "core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

QString readText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString runScript(const QString& path)
{
    fsTestOutput().clear();
    TfsScript script;
    script.AddRegisteredModules();
    script.SyntaxType = path.endsWith(QLatin1String(".js")) ? QStringLiteral("JScript") : QStringLiteral("PascalScript");
    script.IncludePath << QFileInfo(path).absolutePath();
    script.Lines = readText(path).split(u'\n');
    if (!script.Compile())
        return fsTestOutput() + QStringLiteral("Ошибка компиляции: %1 (%2) %3\n")
                                    .arg(script.ErrorMsg, script.ErrorPos, script.ErrorUnit);
    try {
        script.Execute();
    } catch (const std::exception& e) {
        fsTestOutput() += QStringLiteral("Ошибка: %1 (%2)\n").arg(ExceptionMessage(e), script.ErrorPos);
    }
    return fsTestOutput();
}

class ScriptCorpus : public ::testing::TestWithParam<std::string>
{
};

TEST_P(ScriptCorpus, OutputMatches)
{
    const QString path = QStringLiteral(OST_TEST_DATA_DIR "/") + QString::fromStdString(GetParam());
    QString expectedPath = path;
    expectedPath.replace(expectedPath.lastIndexOf(u'.'), expectedPath.size(), QStringLiteral(".out"));
    const QString expected = readText(expectedPath);
    ASSERT_FALSE(expected.isEmpty()) << "нет файла " << expectedPath.toStdString();
    const QString actual = runScript(path);
    if (actual != expected)
        ADD_FAILURE() << "\n--- expected\n" << expected.toStdString() << "--- actual\n" << actual.toStdString();
}

std::vector<std::string> corpus()
{
    std::vector<std::string> files;
    QDir dir(QStringLiteral(OST_TEST_DATA_DIR));
    for (const QString& f : dir.entryList({QStringLiteral("*.pas"), QStringLiteral("*.js")}, QDir::Files, QDir::Name))
        if (!f.startsWith(QLatin1String("unit_")))
            files.push_back(f.toStdString());
    return files;
}

std::string testName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Data, ScriptCorpus, ::testing::ValuesIn(corpus()), testName);

} // namespace
