// The fields that the client and the supplier contract editors share, shown from and read into the
// contract's values in one place.
#ifndef SETTLEMENTS_CONTRACTEDITORFIELDS_H
#define SETTLEMENTS_CONTRACTEDITORFIELDS_H

#include "settlements/ClientContract.h"

#include <functional>

class QComboBox;
class QFormLayout;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TDM;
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

// The rows both editors end with: the drug-tracking lists, the state contract's identifiers and the
// two default accounts, whose "..." buttons run Choose (Storage: our own account).
void AddContractTailRows(QWidget* Parent, QFormLayout* Form, TContractEditorFields& Fields, QLineEdit*& Account,
                         QLineEdit*& AccountStorage, const std::function<void(bool Storage)>& Choose);
// The account chooser over the accounts of Org's organisation (a warning without one); Set gets the
// answer.
void ChooseContractAccountOf(TDM& Dm, QWidget* Owner, TkmComboEdit* Org, bool Storage, qint64 Current,
                             const std::function<void(qint64)>& Set);

#endif // SETTLEMENTS_CONTRACTEDITORFIELDS_H
