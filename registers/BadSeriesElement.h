// The book of rejected series (table BAD_SERIES) with its letter and repeal letter, and the
// letters element used when no letters book is registered.
#ifndef REGISTERS_BADSERIESELEMENT_H
#define REGISTERS_BADSERIESELEMENT_H

#include "refbooks/kmRefElementUnit.h"

class TDM;
class TkmComboEdit;

class Tr7RefElementBadSeries : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tr7RefElementBadSeries(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("bad_series"); }
    QString AliasName() override { return QStringLiteral("a"); }
    QString SQLText() override;
    TRefEditFormClass GetEditFormClass() override;
    // TEditBadSeriesForm.
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    // Raises "Не указан товар" or "Не указана серия" before anything is written.
    void OnSetValues(QDialog* Form, bool IsInserting) override;
};

// The letters of rejected series (BAD_S_LETTERS) as a plain book.
class TBadSeriesLettersRef : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TBadSeriesLettersRef(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("BAD_S_LETTERS"); }
};

// Binds a combo edit to the letters book: the registered "tr7RefElementLabLetters" when there is
// one, else TBadSeriesLettersRef.
TkmRefElement* InitLettersComboEdit(TkmComboEdit* Edit, const TRefNotifyEvent& OnSetID = {});

// Our confirmation of the repeal letter for the rejected series ID (BAD_SERIES_REPEAL_CHECK):
// set or cleared.
void SetBadSeriesRepealChecked(TDM& Dm, qint64 ID, bool Checked);
// The number of series rejected in the letter.
qint64 BadSeriesLetterSeriesCount(TDM& Dm, qint64 LetterID);
// The letter with every series rejected in it, in one transaction.
void DeleteBadSeriesLetter(TDM& Dm, qint64 LetterID);

#endif // REGISTERS_BADSERIESELEMENT_H
