// The stand-in register and terminal of cash/tests/data: the script functions they call
// (DeviceCall records an entry point with the variables of the running script; DeviceFails,
// DeviceSilent and DeviceTwoSteps answer what the test asked for), and the settings that name the
// scripts. One recorder per process; each test starts it empty and frees the kept scripts.
#ifndef CASH_TESTS_CASHDEVICEFIXTURE_H
#define CASH_TESTS_CASHDEVICEFIXTURE_H

#include "cash/CashDevice.h"
#include "cash/CashHooks.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"
#include "scripting/modules/FsFuncArgs.h"
#include "shell/IniUnit.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <functional>

struct TDeviceCall
{
    QString Entry;
    QMap<QString, QVariant> Vars;
    QString State; // what the test's probe saw at the call
};

struct TDeviceRecorder
{
    QList<TDeviceCall> Calls;
    QSet<QString> Fails, Silent;
    bool TwoSteps = false;
    // Variables copied at every call, when the running script has them.
    QStringList Watched;
    std::function<QString()> Probe;
    QString Entering; // the entry point being called, while Probe runs

    static TDeviceRecorder& Instance()
    {
        static TDeviceRecorder r;
        return r;
    }
    void Reset() { *this = TDeviceRecorder(); }
    QStringList Entries() const
    {
        QStringList list;
        for (const TDeviceCall& c : Calls)
            list << c.Entry;
        return list;
    }
    QList<TDeviceCall> CallsOf(const QString& Entry) const
    {
        QList<TDeviceCall> list;
        for (const TDeviceCall& c : Calls)
            if (c.Entry == Entry)
                list << c;
        return list;
    }
};

class TFunctions_DeviceStandIn : public TfsRTTIModule
{
public:
    explicit TFunctions_DeviceStandIn(TfsScript* AScript) : TfsRTTIModule(AScript)
    {
        const TfsCallMethodEvent call = Method(&TFunctions_DeviceStandIn::CallMethod);
        AScript->AddMethod(QStringLiteral("procedure DeviceCall(Entry: string)"), call);
        AScript->AddMethod(QStringLiteral("function DeviceFails(Entry: string): Boolean"), call);
        AScript->AddMethod(QStringLiteral("function DeviceSilent(Entry: string): Boolean"), call);
        AScript->AddMethod(QStringLiteral("function DeviceTwoSteps: Boolean"), call);
    }

private:
    QVariant CallMethod(QObject*, TfsClassVariable*, const QString& M, TfsMethodParams& P)
    {
        TDeviceRecorder& r = TDeviceRecorder::Instance();
        const QString entry = fsargs::Str(P, 0);
        if (M == u"DEVICEFAILS")
            return r.Fails.contains(entry);
        if (M == u"DEVICESILENT")
            return r.Silent.contains(entry);
        if (M == u"DEVICETWOSTEPS")
            return r.TwoSteps;
        r.Entering = entry;
        TDeviceCall c{entry, {}, r.Probe ? r.Probe() : QString()};
        if (TfsScript* s = TfsScript::Current())
            for (const QString& name : std::as_const(r.Watched))
                if (s->HasVariable(name))
                    c.Vars.insert(name, s->GetVariable(name));
        r.Calls << c;
        return QVariant();
    }
};

// Suites of other folders name the folder of these scripts in OST_CASH_TEST_DATA_DIR.
#ifndef OST_CASH_TEST_DATA_DIR
#define OST_CASH_TEST_DATA_DIR OST_TEST_DATA_DIR
#endif

inline QString DeviceScript(const char* Name)
{
    return QStringLiteral(OST_CASH_TEST_DATA_DIR "/") + QString::fromLatin1(Name);
}

// Names the scripts (empty: none) and frees the kept objects before and after.
class TDeviceScripts
{
public:
    TDeviceScripts(const char* Cash, const char* Card = "")
    {
        FreeMainCashScript();
        ResetRtlCreditCardScript();
        TDeviceRecorder::Instance().Reset();
        AppIniFile().SetCashScriptName(*Cash ? DeviceScript(Cash) : QString());
        AppIniFile().SetRTLCreditCardScript(*Card ? DeviceScript(Card) : QString());
    }
    ~TDeviceScripts()
    {
        FreeMainCashScript();
        ResetRtlCreditCardScript();
        TDeviceRecorder::Instance().Reset();
    }
    TDeviceScripts(const TDeviceScripts&) = delete;
    TDeviceScripts& operator=(const TDeviceScripts&) = delete;
    TDeviceRecorder& Recorder() const { return TDeviceRecorder::Instance(); }
};

#endif // CASH_TESTS_CASHDEVICEFIXTURE_H
