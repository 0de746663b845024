/*
 * Sends a notice either to the list of a running close or straight to the screen.
 */
#include "cash/CashCloseResult.h"

#include "gui/kmShowHintUnit.h"

void CashTell(QList<TCashNotice>* Into, const QString& Text, const QString& Header, int Seconds, TMsgDlgType Type)
{
    if (Into)
        Into->append(TCashNotice{Text, Header, Seconds, Type});
    else
        CreateHint(Text, Header, Seconds, Type);
}
