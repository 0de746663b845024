// Links the rows of the register of producers' maximum prices to goods, producers and countries
// (REGISTER_REGISTRY_PRICES), one id at a time, each under a savepoint of its own: an id whose registration
// fails keeps the links it had (a re-registration's deletion is undone), what the earlier ids registered
// stays and the error is raised. The background thread of the register window runs it on a connection of
// its own.
#ifndef REGISTERS_REGISTRYPRICESREGISTRATION_H
#define REGISTERS_REGISTRYPRICESREGISTRATION_H

#include "dbkit/DBThreadUnit.h"

#include <QList>
#include <functional>

class TFbTransaction;

namespace ProducerReestr {

// Called after each id with its number (from 1) and the links counted so far; false stops.
using TRegistrationStep = std::function<bool(int RowNo, qint64 Count, qint64 RowResult)>;

// Registers the ids in the started write transaction Tr (which it does not commit). ReReg: the
// row's links are deleted first and REGISTER_REGISTRY_PRICES is told not to look for equal ones.
// Returns the number of links inserted.
qint64 RegisterRegistryPriceIds(TFbTransaction& Tr, const QList<qint64>& IDs, bool ReReg,
                                const TRegistrationStep& Step = {});

// The registration thread of the register window: ReturnData holds the ids (field "ID"); the
// result text and count are shown as a plain notice "Автоматическая регистрации реестра".
class TMyRegistryThread : public TDBThread
{
    Q_OBJECT
public:
    TMyRegistryThread(QObject& DataModule, bool CreateSuspended, TDBEngineType pEngineType = enUIB,
                      QObject* parent = nullptr);

    bool ReReg = false;
    // The text of the final notice (also when stopped or failed), set when the run ends.
    QString ResultText() const { return FResultText; }
    qint64 Registered() const { return FCount; }

protected:
    void Execute() override;
    void AfterTerminate(QObject* Sender) override;

private:
    QString FResultText;
    qint64 FCount = 0;
};

} // namespace ProducerReestr

#endif // REGISTERS_REGISTRYPRICESREGISTRATION_H
