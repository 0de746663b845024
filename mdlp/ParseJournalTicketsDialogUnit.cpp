/*
 * Reuses the journal documents dialog with wording for tickets; the object name is replaced after
 * the base constructor has set its own.
 */
#include "mdlp/ParseJournalTicketsDialogUnit.h"

TParseJournalTicketsDialogForm::TParseJournalTicketsDialogForm(QWidget* Parent)
    : TParseJournalDialogForm(QStringLiteral("Запрос параметров обработки тикетов исходящих документов:"),
                              QStringLiteral("Обработать только новые тикеты"), QStringLiteral("Заново проверить все тикеты в базе"),
                              Parent)
{
    setObjectName(QStringLiteral("ParseJournalTicketsDialogForm"));
}
