// The strings module of the script function library: amounts in words, tolerant conversions,
// code pages and transliteration, filling to a length, templates, counters, delimited strings and
// lists, e-mail addresses, Base64, hexadecimal and hashes, and the counts of notice and wait
// windows. Global functions only; the result is Null unless the function gives one.
#ifndef SCRIPTING_MODULES_FSFUNCUNITSTRINGS_H
#define SCRIPTING_MODULES_FSFUNCUNITSTRINGS_H

#include "platform/script/fsRTTIModule.h"

class TcallmethodclassStringUtils : public TfsRTTIModule
{
public:
    explicit TcallmethodclassStringUtils(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);

private:
    // The registrations that build strings and lists, e-mail addresses and encodings.
    void AddListsAndEncodings(TfsScript* AScript, const TfsCallMethodEvent& Call);
    // Their branches; false when the name is none of them.
    bool CallListsAndEncodings(const QString& MethodName, TfsMethodParams& Params, QVariant& Result);
};

#endif // SCRIPTING_MODULES_FSFUNCUNITSTRINGS_H
