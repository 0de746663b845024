/*
 * Routes a notice by its kind to one of four hint functions, the plain one taking kinds not named
 * here, and a question to a dialog with or without an extra button.
 */
#include "invoices_in/InvoiceTalk.h"

#include "core/Questions.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "services/NoticeHook.h"

void TInvoiceTalk::Notice(int Kind, const QString& Text, const QString& Header)
{
    if (Kind == nkError)
        CreateHintE(Text, Header);
    else if (Kind == nkWarning)
        CreateHintW(Text, Header);
    else if (Kind == nkInformation)
        CreateHintI(Text, Header);
    else
        CreateHint(Text, Header);
}

int TInvoiceTalk::Ask(const QString& Text, const QString& Extra)
{
    if (Extra.isEmpty())
        return AskConfirm(Text);
    return GetConfirm(Text, Extra);
}
