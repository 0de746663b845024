// Rights shared by the windows of the clients and their books.
#ifndef CLIENTS_CLIENTSRIGHTS_H
#define CLIENTS_CLIENTSRIGHTS_H

#include <QString>

class Tr7RefForm;

// "Добавить" only with the book's edit right, "Изменить" and "Удалить" following it, "Объединить"
// only when it was enabled and "Добавить" is; each of them visible exactly when enabled.
void ApplyBookEditRight(Tr7RefForm& Form, const QString& EditKey);

#endif // CLIENTS_CLIENTSRIGHTS_H
