// The list window of the banks, filtered by BIK and correspondent account besides the search
// text; its filter string is three lines: search text, BIK, correspondent account.
#ifndef REFBOOKS_R7REFBANKSUNIT_H
#define REFBOOKS_R7REFBANKSUNIT_H

#include "refbooks/r7RefUnit.h"

class QCheckBox;

class tR7RefBanksForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tR7RefBanksForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    ~tR7RefBanksForm() override;
    void FormCreate();

    QString GetFilterString() override;
    void SetFilterString(const QString& Value) override;

    QLineEdit* EditBIK = nullptr;
    QLineEdit* EditCorr = nullptr;
    QCheckBox* CheckBIKLike = nullptr;
    QCheckBox* CheckCorrLike = nullptr;

protected:
    TkmRefElementClass GetElementClass() override;
    void SetFilterMacros() override;
};

#endif // REFBOOKS_R7REFBANKSUNIT_H
