// The workstation settings for user scripts: AppIniFile hands the settings object itself (class
// TCustomIniFile: its read and write operations), eight functions give single loaded settings of
// the scanning, export and storage options. Listed by the settings unit (IniUnit.cpp).
#ifndef SHELL_INIUNITSCRIPT_H
#define SHELL_INIUNITSCRIPT_H

#include "platform/script/fsRTTIModule.h"

#include <QObject>
#include <QPointer>

class TCustomIniFile;

// The script's view of a settings object it does not own.
class TScriptIniFileObject : public QObject
{
    Q_OBJECT
public:
    explicit TScriptIniFileObject(TCustomIniFile* Ini) : Ini(Ini) {}
    TCustomIniFile* const Ini;
};

class TInicallmethodclass : public TfsRTTIModule
{
public:
    explicit TInicallmethodclass(TfsScript* AScript);
    ~TInicallmethodclass() override;

private:
    QVariant CallAppIniFile(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                            TfsMethodParams& Params);
    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant CallIniMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                           TfsMethodParams& Params);

    // One object for every call of the script; freed with the module.
    TScriptIniFileObject* m_ini = nullptr;
};

#endif // SHELL_INIUNITSCRIPT_H
