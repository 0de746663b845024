// The general module of the script function library: barcodes, date and time arithmetic with
// time-zone conversions, and the shell toolbox (programs and command lines, environment and
// processes, dynamic libraries, keys and windows, signing). Global functions only; the result is
// Null unless the function gives one, and an unknown name gives Null.
#ifndef SCRIPTING_MODULES_FSFUNCUNITGENERAL_H
#define SCRIPTING_MODULES_FSFUNCUNITGENERAL_H

#include "platform/script/fsRTTIModule.h"

namespace FsFuncUnit {

class Tcallmethodclass : public TfsRTTIModule
{
public:
    explicit Tcallmethodclass(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);

private:
    void AddShell(TfsScript* AScript, const TfsCallMethodEvent& Call);
    // The shell branches; false when the name is none of them.
    bool CallShell(const QString& MethodName, TfsMethodParams& Params, QVariant& Result);
};

} // namespace FsFuncUnit

// Whole calendar months between two dates, with the remaining days as quarters: 0 for 0 or 1
// day, 0.25 for 2 to 6, 0.5 for 7 to 14, 0.75 for 15 to 20, 1 for more. Order does not matter.
double MonthsBetween1(double Date1, double Date2);
// A date text of Internet mail headers ("Tue, 15 Jan 2024 10:30:00 +0300", zone names such as GMT
// or EST too) as a local date-time number; 0 when it cannot be read.
double GMTToLocalDateTime(const QString& S);

#endif // SCRIPTING_MODULES_FSFUNCUNITGENERAL_H
