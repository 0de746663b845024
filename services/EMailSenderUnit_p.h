// A TEmailSender made by a user script, with the attachment list the script fills.
#ifndef SERVICES_EMAILSENDERUNIT_P_H
#define SERVICES_EMAILSENDERUNIT_P_H

#include "platform/script/fsStringList.h"
#include "services/EMailSenderUnit.h"

#include <QObject>

class TEmailSenderObject : public QObject
{
    Q_OBJECT
public:
    TEmailSenderObject() : Files(new TfsStringList(this)) {}

    TEmailSender Sender;
    // The script's AttachFileList; handed to the sender before each send.
    TfsStringList* Files;
};

#endif // SERVICES_EMAILSENDERUNIT_P_H
