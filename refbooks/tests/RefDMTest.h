// Book tests on the shared database with a data module connected to it.
#ifndef REFBOOKS_TESTS_REFDMTEST_H
#define REFBOOKS_TESTS_REFDMTEST_H

#include "core/Exception.h"
#include "testkit/DataModuleTest.h"

#include <QObject>
#include <functional>

class RefDMTest : public DataModuleTest
{
protected:
    // Empties the tables in the order given, then connects a new data module to the database.
    void ConnectDM(const QStringList& EmptiedTables = {})
    {
        clear(EmptiedTables);
        connectDM();
    }

    // The message of what body raises, "(no error)" when it raises nothing.
    static QString message(const std::function<void()>& body)
    {
        try {
            body();
        } catch (const Exception& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }

    QObject owner;
};

#endif // REFBOOKS_TESTS_REFDMTEST_H
