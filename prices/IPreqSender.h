// Sending of written requests to suppliers through their export scripts. The requests subsystem
// registers the implementation (TRegistration<IPreqSender>); the multi-price window finds it with
// Registered<IPreqSender>() after "Оформить" when the user asks to send at once.
#ifndef PRICES_IPREQSENDER_H
#define PRICES_IPREQSENDER_H

#include <QString>

class IPreqSender
{
public:
    virtual ~IPreqSender() = default;
    // Exports one request (OUT_PREQ.ID); false with the reason in error when it was not sent.
    virtual bool ExportOnePreq(qint64 idPreq, QString& error) = 0;
};

#endif // PRICES_IPREQSENDER_H
