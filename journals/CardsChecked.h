// The mark "обработано" of a batch card (table cards_checked), set and cleared by the card file.
#ifndef JOURNALS_CARDSCHECKED_H
#define JOURNALS_CARDSCHECKED_H

#include <QtGlobal>

class TDM;

// Marks Card as processed, or takes the mark away when Checked is false.
void SetCardChecked(TDM& Dm, qint64 Card, bool Checked);

#endif // JOURNALS_CARDSCHECKED_H
