// The file utilities module of the script function library: existence tests, copying and moving,
// unique names, file lists, low-level handles (file descriptors) and the file-name helpers.
// Global functions only; the result is Null unless the function gives one.
#ifndef SCRIPTING_MODULES_FSFUNCUNITFILES_H
#define SCRIPTING_MODULES_FSFUNCUNITFILES_H

#include "platform/script/fsRTTIModule.h"

#include <QDateTime>
#include <QString>

class TcallmethodclassFileUtils : public TfsRTTIModule
{
public:
    explicit TcallmethodclassFileUtils(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

// The packed DOS date-time of a local time: seconds / 2, minutes, hours in the low word; day,
// month, year - 1980 in the high word. -1 for a time outside 1980..2107.
int DateTimeToFileDate(const QDateTime& LocalTime);
// The local time of a packed DOS date-time; throws for one that names no date.
QDateTime FileDateToDateTime(int FileDate);
// "/x", "\x" and drive-letter names ("C:...") are full paths; everything else is relative.
bool IsScriptFullPath(const QString& PathName);
// The platform's file-mask match: "*", "?" and character sets ("[a-c]", "[!x]"), ignoring case.
bool MatchesMask(const QString& FileName, const QString& Mask);

#endif // SCRIPTING_MODULES_FSFUNCUNITFILES_H
