// The fields that the client and the supplier contract editors share, shown from and read into the
// contract's values in one place.
#ifndef SETTLEMENTS_CONTRACTEDITORFIELDS_H
#define SETTLEMENTS_CONTRACTEDITORFIELDS_H

#include "settlements/ClientContract.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TkmComboEdit;

struct TContractEditorFields
{
    QDateEdit* dateDoc = nullptr;
    TkmComboEdit* org = nullptr;
    QLineEdit* numberDoc = nullptr;
    QDateEdit* dateStart = nullptr;
    QDateEdit* dateEnd = nullptr;
    QLineEdit* daysEnd = nullptr;
    QLineEdit* summary = nullptr;
    QLineEdit* discount = nullptr;
    TkmComboEdit* storage = nullptr;
    QDateEdit* payDeadline = nullptr;
    QComboBox* mdlpContractType = nullptr;
    QComboBox* mdlpSourceType = nullptr;
    QLineEdit* idPublic = nullptr;
    QLineEdit* idPublic1 = nullptr;
    QPlainTextEdit* comments = nullptr;

    // Everything but the accounts; an unknown drug-tracking code is a warning and the rest goes on.
    void Show(const TContractValues& v) const;
    // Raises on a malformed amount.
    void Read(TContractValues& v) const;
};

// A drug-tracking list: an empty position 0, then the texts in code order.
QComboBox* ContractMdlpCombo(QWidget* Parent, const char* Name, const QStringList& Texts);

#endif // SETTLEMENTS_CONTRACTEDITORFIELDS_H
