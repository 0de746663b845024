// The dialog "Дробление накладной" of both invoice windows: the criterion of the rows that go into
// a new invoice, and (the outgoing window) the bases of the incoming batches with one new invoice
// per basis if asked. Its choices are kept in the workstation settings, section "TDivNaklDialog".
#ifndef INVOICES_IN_DIVNAKLDIALOGUNIT_H
#define INVOICES_IN_DIVNAKLDIALOGUNIT_H

#include <QDialog>
#include <QList>

class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;
class TTreeViewHelperDocReasons;
class TVirtualStringTree;

class TDivNaklDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TDivNaklDialog(QWidget* Parent = nullptr);
    ~TDivNaklDialog() override;

    // The chosen criterion (0..6, 5 for the bases); a number without a button chooses CheckOsnov.
    int ItemIndex() const;
    void SetItemIndex(int Value);
    // False: CheckSelect chosen, the bases panel hidden and the dialog shrunk; true shows it.
    void SetEnabledCheckOsnov(bool Value);
    // The bases that can be chosen, and the checked ones.
    void EnableBases(const QList<qint64>& IDs);
    QList<qint64> CheckedBases() const;

    QRadioButton* CheckSelect = nullptr;
    QRadioButton* CheckKolDiv = nullptr;
    QRadioButton* CheckLiveNeed = nullptr;
    QRadioButton* CheckIsMarking = nullptr;
    QRadioButton* CheckIsNarcoticorPrecursor = nullptr;
    QRadioButton* CheckOsnov = nullptr;
    QRadioButton* CheckGisMT = nullptr;
    QWidget* PanelOsnov = nullptr;
    TVirtualStringTree* ListDocReasons = nullptr;
    QCheckBox* CheckManyNakl = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    QButtonGroup* FGroup = nullptr;
    TTreeViewHelperDocReasons* FReasons = nullptr;
};

#endif // INVOICES_IN_DIVNAKLDIALOGUNIT_H
