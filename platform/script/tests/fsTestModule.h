// What the script tests register for their scripts: output lines, a registered function with a
// var parameter, an object class with a property, a method and an event, and an object for
// late-bound classes.
#ifndef PLATFORM_SCRIPT_TESTS_FSTESTMODULE_H
#define PLATFORM_SCRIPT_TESTS_FSTESTMODULE_H

#include <QObject>
#include <QString>

// Everything the scripts write with Write/WriteLn.
QString& fsTestOutput();

class TTestObject : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    int Value = 0;
    void FireChange() { emit OnChange(this); }

signals:
    void OnChange(QObject* Sender);
};

// An object whose class the tests declare late-bound.
class TLateObject : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

#endif // PLATFORM_SCRIPT_TESTS_FSTESTMODULE_H
