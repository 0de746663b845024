// The edit form of a document reason: its kinds, settlement flags and invoice colours, the MDLP
// withdrawal and destruction codes and the GIS MT withdrawal action and document type. The code
// boxes keep each item's code as the item's data, so a code whose name another code shares is
// saved as itself, and a stored code missing from the lists stays as an item of its own.
#ifndef REFBOOKS_EDITDOCREASONSUNIT_H
#define REFBOOKS_EDITDOCREASONSUNIT_H

#include "services/CodeNameTable.h"

#include <QDialog>
#include <QVariant>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QTabWidget;
class TGridColorBox;

class TEditDocReasonsForm : public QDialog
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditDocReasonsForm(QWidget* AOwner = nullptr);

    // How a code box shows its items: "code: name" (MDLP, integer codes) or the name alone
    // (GIS MT, text codes).
    enum class TCodeBoxKind { MDLP, GisMT };
    // An empty first item, then one item per table row in table order.
    static void FillCodeBox(QComboBox* Box, TCodeNameTable Table, TCodeBoxKind Kind);
    // The empty item for Null, else the item of that code; a code that no item has gets an item of
    // its own at the end ("25: ?", "CODE ?").
    static void SelectCode(QComboBox* Box, TCodeBoxKind Kind, const QVariant& Code);
    // The chosen item's code; Null for the empty item (and for the MDLP code 0).
    static QVariant SelectedCode(const QComboBox* Box);

    void FormCreate();

    QTabWidget* PageControl = nullptr;
    QLineEdit* EditName = nullptr;
    QLineEdit* EditID = nullptr;
    QLineEdit* EditCODE = nullptr;
    QComboBox* EditInvoiceType = nullptr;
    QCheckBox* EditIsIn = nullptr;
    QCheckBox* EditIsOut = nullptr;
    QCheckBox* EditIsPay = nullptr;
    QCheckBox* EditIsAutoMoney = nullptr;
    QCheckBox* EditIsMoneyClient = nullptr;
    QCheckBox* EditIsMoneySupplier = nullptr;
    QCheckBox* EditIsInvoiceClientNeedAgent = nullptr;
    QCheckBox* EditIsCashReason = nullptr;
    TGridColorBox* EditInInvoicesColor = nullptr;
    TGridColorBox* EditInInvoicesColorFont = nullptr;
    QCheckBox* EditMDLPRR = nullptr;
    QComboBox* EditMDLPWithdrawalType = nullptr;
    QComboBox* EditMDLPWithdrawalReason = nullptr;
    QComboBox* EditMDLPDestructionType = nullptr;
    QComboBox* EditMDLPDestructionReason = nullptr;
    QCheckBox* CheckMDLPOutDisabled = nullptr;
    QCheckBox* CheckMDLPOutMixDisabled = nullptr;
    QCheckBox* EditMDLP_WITHDRAWAL_WO_KKT = nullptr;
    QComboBox* EditGISMT_OUT_Action = nullptr;
    QComboBox* EditGISMT_OUT_DOCUMENT_TYPE = nullptr;
    QLineEdit* EditGISMT_OUT_WITHDRAWAL_TYPE = nullptr;
    QCheckBox* EditIsEnabled = nullptr;
    QDialogButtonBox* Buttons = nullptr;
};

#endif // REFBOOKS_EDITDOCREASONSUNIT_H
