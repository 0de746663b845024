// The book of the control bodies' letters (table BAD_S_LETTERS, its series in BAD_SERIES) and the
// names of the issuing bodies.
#ifndef REGISTERS_BADSERIESLETTERS_H
#define REGISTERS_BADSERIESLETTERS_H

#include "refbooks/kmRefElementUnit.h"
#include "registers/BadSeriesOrganTypes.h"

class tr7RefElementLabLetters : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementLabLetters(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("BAD_S_LETTERS"); }
    QString TableNameDetail() override { return QStringLiteral("BAD_SERIES"); }
    QString SQLText() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
};

#endif // REGISTERS_BADSERIESLETTERS_H
