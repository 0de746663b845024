// The parameters of a run over the tickets of outgoing documents.
#ifndef MDLP_PARSEJOURNALTICKETSDIALOGUNIT_H
#define MDLP_PARSEJOURNALTICKETSDIALOGUNIT_H

#include "mdlp/ParseJournalDialogUnit.h"

class TParseJournalTicketsDialogForm : public TParseJournalDialogForm
{
    Q_OBJECT
public:
    explicit TParseJournalTicketsDialogForm(QWidget* Parent = nullptr);
};

#endif // MDLP_PARSEJOURNALTICKETSDIALOGUNIT_H
