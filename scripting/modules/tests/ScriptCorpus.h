// A corpus of small scripts with their expected output, each run in PascalScript and again in
// JScript through TMyFastScript with every registered module, and a check that a module's every
// declaration is reached by some row.
//
// A row is a name, a Pascal text, a JScript text and the expected output. With no JScript text the
// Pascal text is one expression valid in both dialects, and the row runs it as "Result := <expr>"
// and "var Result = <expr>". A full text sets the global variable Result. The output is Result in
// the corpus form (CorpusText); "error: <part>" expects the compile or the run to fail with a
// message containing <part>.
#ifndef SCRIPTING_MODULES_TESTS_SCRIPTCORPUS_H
#define SCRIPTING_MODULES_TESTS_SCRIPTCORPUS_H

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/Variants.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "scripting/FastScriptUnit.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

struct CorpusRow
{
    const char* Name;
    const char* Pascal;
    const char* JScript; // nullptr: Pascal is one expression valid in both dialects
    const char* Expected;
};

enum class CorpusDialect { Pascal, JScript };

inline const char* CorpusDialectName(CorpusDialect d) { return d == CorpusDialect::Pascal ? "PascalScript" : "JScript"; }

// Null, Empty, True/False, numbers in the shortest exact form ("2", "2.5"), dates as
// "yyyy-MM-dd[ hh:mm:ss[.zzz]]", lists as "[a, b]", objects as "Object", texts as they are.
inline QString CorpusText(const QVariant& v)
{
    if (VarIsEmpty(v))
        return QStringLiteral("Empty");
    if (VarIsNull(v))
        return QStringLiteral("Null");
    const int id = v.metaType().id();
    if (id == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::ULongLong
        || id == QMetaType::Short || id == QMetaType::UShort || id == QMetaType::UChar || id == QMetaType::Char)
        return v.toString();
    if (id == QMetaType::Double || id == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.metaType() == QMetaType::fromType<Currency>())
        return QString::number(v.value<Currency>().toDouble(), 'g', 15);
    if (id == QMetaType::QDateTime || id == QMetaType::QDate) {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return QStringLiteral("NoDate");
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    if (id == QMetaType::QVariantList || id == QMetaType::QStringList) {
        QStringList items;
        for (const QVariant& item : v.toList())
            items << CorpusText(item);
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    if (id == QMetaType::QObjectStar)
        return QStringLiteral("Object");
    return v.toString();
}

// The script text of a row in a dialect.
inline QString CorpusScriptText(const CorpusRow& row, CorpusDialect d)
{
    const QString pascal = QString::fromUtf8(row.Pascal);
    if (row.JScript)
        return d == CorpusDialect::Pascal ? pascal : QString::fromUtf8(row.JScript);
    return d == CorpusDialect::Pascal ? QStringLiteral("var Result: Variant;\nbegin\n  Result := ") + pascal + QStringLiteral(";\nend.")
                                      : QStringLiteral("var Result = ") + pascal + QStringLiteral(";\n");
}

// Compiles and runs a prepared script: "compile: <error>" or "error: <message>", empty when it ran.
inline QString ScriptRunFailure(TMyFastScript& script)
{
    if (!script.Compile())
        return QStringLiteral("compile: ") + script.GetErrorString();
    try {
        script.Execute();
    } catch (const std::exception&) {
        // the message is the script's error, read below
    }
    return script.ErrorMsg.isEmpty() ? QString() : QStringLiteral("error: ") + script.ErrorMsg;
}

// Runs a row in a dialect; the output in the corpus form or "error: <message>".
inline QString RunCorpusRow(const CorpusRow& row, CorpusDialect d)
{
    TMyFastScript script;
    script.SyntaxType = QString::fromLatin1(CorpusDialectName(d));
    script.Lines = CorpusScriptText(row, d).split(u'\n');
    if (!script.Compile())
        return QStringLiteral("error: ") + script.ErrorMsg + QStringLiteral(" (") + script.ErrorPos + u')';
    try {
        script.Execute();
    } catch (const std::exception& e) {
        return QStringLiteral("error: ") + ExceptionMessage(e);
    }
    if (!script.ErrorMsg.isEmpty())
        return QStringLiteral("error: ") + script.ErrorMsg;
    return CorpusText(script.GetVariable(QStringLiteral("Result")));
}

inline bool CorpusMatches(const QString& expected, const QString& actual)
{
    if (expected.startsWith(QStringLiteral("error: ")))
        return actual.startsWith(QStringLiteral("error: ")) && actual.contains(expected.mid(7));
    return expected == actual;
}

// Runs every row in both dialects and reports each mismatch with the row's name and dialect.
template <size_t N>
void CheckCorpus(const CorpusRow (&rows)[N])
{
    for (const CorpusRow& row : rows)
        for (CorpusDialect d : {CorpusDialect::Pascal, CorpusDialect::JScript}) {
            const QString expected = QString::fromUtf8(row.Expected);
            const QString actual = RunCorpusRow(row, d);
            EXPECT_TRUE(CorpusMatches(expected, actual))
                << row.Name << " in " << CorpusDialectName(d) << ":\n  expected: " << expected.toStdString()
                << "\n  actual:   " << actual.toStdString();
        }
}

// What the listed module classes of that name declare in a script that adds every listed module
// in order: global functions and procedures, classes as "TClass" and the members they add to any
// class as "TClass.Member". A name an earlier module declared first is not the module's.
inline QStringList CorpusDeclaredNames(const QString& ModuleClassName)
{
    TfsScript script;
    QStringList names;
    std::vector<std::unique_ptr<TfsRTTIModule>> modules;
    for (const TfsRTTIModuleEntry& entry : fsRTTIModules()) {
        const size_t before = script.Items().size();
        QHash<TfsClassVariable*, int> memberCounts;
        for (const auto& item : script.Items())
            if (item->Kind == TfsItemKind::Class) {
                auto* cls = static_cast<TfsClassVariable*>(item.get());
                memberCounts.insert(cls, int(cls->Members().size()));
            }
        modules.emplace_back(entry.Create(&script));
        if (entry.ClassName != ModuleClassName)
            continue;
        for (auto it = memberCounts.cbegin(); it != memberCounts.cend(); ++it) {
            const QList<TfsCustomItem*> members = it.key()->Members();
            for (int k = it.value(); k < members.size(); ++k)
                names << it.key()->Name + u'.' + members[k]->Name;
        }
        for (size_t k = before; k < script.Items().size(); ++k) {
            const TfsCustomItem* item = script.Items()[k].get();
            if (item->Kind == TfsItemKind::Method)
                names << item->Name;
            else if (item->Kind == TfsItemKind::Class) {
                const auto* cls = static_cast<const TfsClassVariable*>(item);
                names << cls->Name;
                for (const TfsCustomItem* member : cls->Members())
                    names << cls->Name + u'.' + member->Name;
            }
        }
    }
    names.removeDuplicates();
    return names;
}

// The declared names (as CorpusDeclaredNames gives them) that no row's text names as a word: for a
// member, its own name.
template <size_t N>
QStringList CorpusUnreached(const QStringList& Declared, const CorpusRow (&rows)[N])
{
    QString all;
    for (const CorpusRow& row : rows)
        all += CorpusScriptText(row, CorpusDialect::Pascal) + u'\n' + CorpusScriptText(row, CorpusDialect::JScript) + u'\n';
    QStringList missing;
    for (const QString& name : Declared) {
        const QString word = name.section(u'.', -1);
        const QRegularExpression re(QStringLiteral("\\b") + QRegularExpression::escape(word) + QStringLiteral("\\b"),
                                    QRegularExpression::CaseInsensitiveOption);
        if (!all.contains(re))
            missing << name;
    }
    return missing;
}

#endif // SCRIPTING_MODULES_TESTS_SCRIPTCORPUS_H
