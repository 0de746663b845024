// Module instances per script over the declarations every script shares: each script reaches its
// own instance, whichever script runs, on whichever thread, and what a module or a host adds as
// the script's own stays with that script.
#include "fsTestModule.h"

#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

#include "core/Exception.h"

#include <QAtomicInt>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Keeps a counter; checks that the running script is its own; runs a text in a script of its own.
// Its class is declared only when the name is free, as modules guard their declarations, and the
// class it keeps must be the one the script knows.
class TfsCounterModule : public TfsRTTIModule
{
public:
    explicit TfsCounterModule(TfsScript* script) : TfsRTTIModule(script)
    {
        const TfsCallMethodEvent call = Method(&TfsCounterModule::CallMethod);
        script->AddMethod(QStringLiteral("function CounterNext: Integer"), call);
        script->AddMethod(QStringLiteral("function CounterIsMine: Boolean"), call);
        script->AddMethod(QStringLiteral("function CounterRunOther(const Text: String): Integer"), call);
        script->AddMethod(QStringLiteral("function CounterThingKept: Boolean"), call);
        if (script->Find(QStringLiteral("TCounterThing")))
            return;
        m_thing = script->AddClass(QStringLiteral("TCounterThing"), QStringLiteral("TObject"));
        m_thing->AddMethod(QStringLiteral("function Ident: Integer"), call);
    }

    QVariant CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName, TfsMethodParams& Params)
    {
        if (MethodName == u"COUNTERNEXT")
            return ++m_count;
        if (MethodName == u"COUNTERISMINE")
            return Script() == TfsScript::Current();
        if (MethodName == u"COUNTERRUNOTHER") {
            TfsScript other;
            other.AddRegisteredModules();
            other.AddVariable(QStringLiteral("Result"), QStringLiteral("Variant"), 0);
            other.Lines = Params[0].toString().split(u'\n');
            if (!other.Compile())
                throw Exception(other.ErrorMsg);
            other.Execute();
            return other.GetVariable(QStringLiteral("Result"));
        }
        if (MethodName == u"COUNTERTHINGKEPT")
            return m_thing && m_thing == Script()->FindClass(QStringLiteral("TCounterThing"));
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    }

private:
    int m_count = 0;
    TfsClassVariable* m_thing = nullptr;
};

// Adds an object of its own to the script it belongs to.
class TfsHolderModule : public TfsRTTIModule
{
public:
    explicit TfsHolderModule(TfsScript* script) : TfsRTTIModule(script)
    {
        m_holder.setObjectName(QStringLiteral("holder"));
        script->AddObject(QStringLiteral("CounterHolder"), &m_holder);
        script->AddMethod(QStringLiteral("function HolderIsMine(Obj: TObject): Boolean"),
                          Method(&TfsHolderModule::CallMethod));
    }

    QVariant CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName, TfsMethodParams& Params)
    {
        if (MethodName == u"HOLDERISMINE")
            return qvariant_cast<QObject*>(Params[0]) == &m_holder && Script() == TfsScript::Current();
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    }

    QObject m_holder;
};

} // namespace

FS_REGISTER_RTTI_MODULE(TfsCounterModule)
FS_REGISTER_RTTI_MODULE(TfsHolderModule)

namespace {

std::unique_ptr<TfsScript> scriptWithModules()
{
    auto s = std::make_unique<TfsScript>();
    s->AddRegisteredModules();
    return s;
}

TEST(TfsModuleInstances, EachScriptReachesItsOwnInstanceWhileOthersLive)
{
    auto a = scriptWithModules();
    EXPECT_EQ(a->Evaluate(QStringLiteral("CounterNext")).toInt(), 1);
    EXPECT_EQ(a->Evaluate(QStringLiteral("CounterNext")).toInt(), 2);
    // A script made after the first, with the first alive: its own counter from 1.
    auto b = scriptWithModules();
    EXPECT_EQ(b->Evaluate(QStringLiteral("CounterNext")).toInt(), 1);
    EXPECT_TRUE(b->Evaluate(QStringLiteral("CounterIsMine")).toBool());
    EXPECT_EQ(a->Evaluate(QStringLiteral("CounterNext")).toInt(), 3);
    EXPECT_TRUE(a->Evaluate(QStringLiteral("CounterIsMine")).toBool());
    // One made after the first has gone starts again too.
    a.reset();
    auto c = scriptWithModules();
    EXPECT_EQ(c->Evaluate(QStringLiteral("CounterNext")).toInt(), 1);
    EXPECT_EQ(b->Evaluate(QStringLiteral("CounterNext")).toInt(), 2);
    // Compiled code, a called routine and a host's direct call reach the same instance.
    c->Lines = QStringLiteral("function Twice: Integer;\nbegin\n  Result := CounterNext;\nend;\n"
                              "begin\n  CounterNext;\nend.")
                   .split(u'\n');
    ASSERT_TRUE(c->Compile()) << c->ErrorMsg.toStdString();
    c->Execute();
    EXPECT_EQ(c->CallFunction(QStringLiteral("Twice"), {}).toInt(), 3);
    auto* next = static_cast<TfsMethodItem*>(c->Find(QStringLiteral("CounterNext")));
    TfsMethodParams none;
    EXPECT_EQ(next->OnCall(nullptr, nullptr, next->UpperName, none).toInt(), 4);
    // Every script sees the same declaration.
    EXPECT_EQ(b->Find(QStringLiteral("CounterNext")), next);
}

// An event the host raises outside any run reaches the instance of the script that handles it,
// not that of the script made last.
TEST(TfsModuleInstances, AnEventHandlerReachesItsScriptsInstance)
{
    auto a = scriptWithModules();
    a->Lines = QStringLiteral("var Obj: TTestObject; Got: Integer;\n"
                              "procedure Changed(Sender: TObject);\nbegin\n  Got := CounterNext;\nend;\n"
                              "begin\n  Obj := TTestObject.Create(nil);\n  Obj.OnChange := Changed;\n  CounterNext;\nend.")
                   .split(u'\n');
    ASSERT_TRUE(a->Compile()) << a->ErrorMsg.toStdString();
    a->Execute();
    auto b = scriptWithModules();
    auto* obj = qobject_cast<TTestObject*>(a->GetVariable(QStringLiteral("Obj")).value<QObject*>());
    ASSERT_TRUE(obj);
    obj->FireChange();
    EXPECT_EQ(a->GetVariable(QStringLiteral("Got")).toInt(), 2);
    EXPECT_EQ(b->Evaluate(QStringLiteral("CounterNext")).toInt(), 1);
}

TEST(TfsModuleInstances, ACallbackRunningAnotherScriptComesBackToTheFirstInstance)
{
    for (const char* syntax : {"PascalScript", "JScript"}) {
        auto s = scriptWithModules();
        s->SyntaxType = QString::fromLatin1(syntax);
        s->AddVariable(QStringLiteral("Got"), QStringLiteral("String"), QString());
        s->Lines = QString::fromLatin1(
                       s->SyntaxType == u"JScript"
                           ? "CounterNext();\nvar inner = CounterRunOther('begin CounterNext; Result := CounterNext; end.');\n"
                             "Got = '' + inner + ',' + CounterNext() + (CounterIsMine() ? ',mine' : '');\n"
                           : "var inner: Integer;\nbegin\n"
                             "  CounterNext;\n  inner := CounterRunOther('begin CounterNext; Result := CounterNext; end.');\n"
                             "  Got := IntToStr(inner) + ',' + IntToStr(CounterNext);\n"
                             "  if CounterIsMine then Got := Got + ',mine';\nend.")
                       .split(u'\n');
        ASSERT_TRUE(s->Compile()) << syntax << ": " << s->ErrorMsg.toStdString();
        s->Execute();
        // The other script counted 1, 2 on its own instance; this one went on from 1 to 2.
        EXPECT_EQ(s->GetVariable(QStringLiteral("Got")).toString().toStdString(), "2,2,mine") << syntax;
    }
}

TEST(TfsModuleInstances, WhatAScriptOwnsStaysWithIt)
{
    auto a = scriptWithModules();
    auto b = scriptWithModules();
    // The object a module adds is its instance's, one per script.
    auto* holderA = static_cast<TfsObjectItem*>(a->Find(QStringLiteral("CounterHolder")));
    auto* holderB = static_cast<TfsObjectItem*>(b->Find(QStringLiteral("CounterHolder")));
    ASSERT_TRUE(holderA && holderB);
    EXPECT_NE(holderA->Object.data(), holderB->Object.data());
    EXPECT_TRUE(a->Evaluate(QStringLiteral("HolderIsMine(CounterHolder)")).toBool());
    EXPECT_TRUE(b->Evaluate(QStringLiteral("HolderIsMine(CounterHolder)")).toBool());
    // A module that guards its declarations keeps the class the script knows.
    EXPECT_TRUE(a->Evaluate(QStringLiteral("CounterThingKept")).toBool());

    // A host's variables and objects are the script's own.
    QObject thing;
    a->AddVariable(QStringLiteral("OnlyInA"), QStringLiteral("Integer"), 5);
    a->AddObject(QStringLiteral("ThingOfA"), &thing);
    EXPECT_EQ(a->Evaluate(QStringLiteral("OnlyInA + 1")).toInt(), 6);
    EXPECT_TRUE(a->Find(QStringLiteral("ThingOfA")));
    EXPECT_EQ(b->Find(QStringLiteral("OnlyInA")), nullptr);
    EXPECT_EQ(b->Find(QStringLiteral("ThingOfA")), nullptr);
    b->Evaluate(QStringLiteral("OnlyInA"));
    EXPECT_TRUE(b->EvaluteRiseError);
    EXPECT_EQ(a->Count(), b->Count() + 2);
    // A shared name keeps its first declaration: the host's is refused.
    EXPECT_EQ(a->AddVariable(QStringLiteral("CounterNext"), QStringLiteral("Integer"), 1), nullptr);
    // A shared class takes no members from a host: that would reach every script.
    TfsClassVariable* shared = a->FindClass(QStringLiteral("TCounterThing"));
    ASSERT_TRUE(shared);
    EXPECT_THROW(shared->AddMethod(QStringLiteral("procedure Extra"), {}), Exception);
    EXPECT_EQ(b->FindClass(QStringLiteral("TCounterThing"))->FindMember(QStringLiteral("EXTRA")), nullptr);
}

TEST(TfsModuleInstances, ScriptsOnTwoThreadsReachTheirOwnInstances)
{
    constexpr int Runs = 200;
    QAtomicInt failures;
    auto work = [&failures] {
        auto s = scriptWithModules();
        s->Lines = QStringLiteral("begin\n  if not CounterIsMine then Result := -1 else Result := CounterNext;\nend.")
                       .split(u'\n');
        s->AddVariable(QStringLiteral("Result"), QStringLiteral("Integer"), 0);
        if (!s->Compile()) {
            failures.fetchAndAddRelaxed(1000);
            return;
        }
        for (int k = 1; k <= Runs; ++k) {
            s->Execute();
            if (s->GetVariable(QStringLiteral("Result")).toInt() != k)
                failures.fetchAndAddRelaxed(1);
        }
    };
    std::unique_ptr<QThread> threads[] = {std::unique_ptr<QThread>(QThread::create(work)),
                                          std::unique_ptr<QThread>(QThread::create(work))};
    for (auto& t : threads)
        t->start();
    for (auto& t : threads)
        ASSERT_TRUE(t->wait(60000));
    EXPECT_EQ(failures.loadRelaxed(), 0);
}

} // namespace
