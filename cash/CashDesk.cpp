/*
 * Combines two check switches with the ini's card script setting.
 */
#include "cash/CashDesk.h"

#include "cash/CashCheckInputs.h"
#include "shell/IniUnit.h"

bool CashCardsAutonomous(const TCashCheckInputs& Inputs)
{
    return Inputs.CardsOff || Inputs.KassaOff || AppIniFile().GetRTLCreditCardScript().isEmpty();
}
