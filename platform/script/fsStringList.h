// The object a script sees as TStrings or TStringList: a QObject holding the program's string list.
// Modules take and return string lists as objects of this class.
#ifndef PLATFORM_SCRIPT_FSSTRINGLIST_H
#define PLATFORM_SCRIPT_FSSTRINGLIST_H

#include "core/TStringList.h"

#include <QObject>

class TfsStringList : public QObject
{
    Q_OBJECT
public:
    explicit TfsStringList(QObject* parent = nullptr) : QObject(parent) {}
    explicit TfsStringList(const TStringList& list, QObject* parent = nullptr) : QObject(parent), List(list) {}

    TStringList List;
};

#endif // PLATFORM_SCRIPT_FSSTRINGLIST_H
