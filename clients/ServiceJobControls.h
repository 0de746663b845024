// Small controls of the service-job windows: date boxes that may hold no date, and the id chosen
// in a combo edit bound to a book.
#ifndef CLIENTS_SERVICEJOBCONTROLS_H
#define CLIENTS_SERVICEJOBCONTROLS_H

#include <QDate>

class QDateEdit;
class QWidget;
class TkmComboEdit;

QDateEdit* ServiceJobDateEdit(QWidget* Parent, const char* Name);
// Invalid for "no date".
QDate ServiceJobDate(const QDateEdit* Edit);
void SetServiceJobDate(QDateEdit* Edit, const QDate& Date);
qint64 ServiceJobComboID(TkmComboEdit* Edit);
void SetServiceJobComboID(TkmComboEdit* Edit, qint64 ID);

#endif // CLIENTS_SERVICEJOBCONTROLS_H
