// The fixture of the data module's script functions and the access-pack bindings: a data module
// connected to the suite's database (the workstation settings in memory through a registered
// host), scripts run through the script object with every registered module, and the suite's own
// connection for looking at what the scripts left behind.
#ifndef SCRIPTING_MODULES_TESTS_DBSCRIPTSTEST_H
#define SCRIPTING_MODULES_TESTS_DBSCRIPTSTEST_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/modules/tests/ScriptCorpus.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"
#include "testkit/Printers.h"
#include "testkit/DataModuleTest.h"

#include <QCoreApplication>
#include <memory>

class DBScriptsTest : public DataModuleTest
{
protected:
    void SetUp() override { connectDM(); }

    // Runs a script (PascalScript or JScript) and gives its variable Result in the corpus form, or
    // "error: <message>". The script object stays for a look at its variables until the next run.
    QString run(const QString& text, CorpusDialect dialect = CorpusDialect::Pascal)
    {
        script = std::make_unique<TMyFastScript>();
        script->SyntaxType = QString::fromLatin1(CorpusDialectName(dialect));
        script->Lines = text.split(u'\n');
        const QString failure = ScriptRunFailure(*script);
        if (!failure.isEmpty())
            return failure.startsWith(QStringLiteral("compile: ")) ? QStringLiteral("error: ") + failure.mid(9) : failure;
        return CorpusText(script->GetVariable(QStringLiteral("Result")));
    }
    // A script's object variable.
    template <class T> T* object(const QString& name) const
    {
        return qobject_cast<T*>(qvariant_cast<QObject*>(script->GetVariable(name)));
    }

    QStringList notices;
    const TScopedSetting<NoticeFunc> noticeHook{SetNoticeFunc, [this](const QString& text, const QString&, int, int) {
                                                    notices << text;
                                                }};
    std::unique_ptr<TMyFastScript> script;
};

#endif // SCRIPTING_MODULES_TESTS_DBSCRIPTSTEST_H
