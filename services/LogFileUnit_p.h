// A TLogFile made by a user script.
#ifndef SERVICES_LOGFILEUNIT_P_H
#define SERVICES_LOGFILEUNIT_P_H

#include "services/LogFileUnit.h"

#include <QObject>

class TLogFileObject : public QObject
{
    Q_OBJECT
public:
    TLogFileObject(const QString& FileName, bool CreateNew, qint64 MaxFileSize)
        : Log(FileName, CreateNew, MaxFileSize) {}

    TLogFile Log;
};

#endif // SERVICES_LOGFILEUNIT_P_H
