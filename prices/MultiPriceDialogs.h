// Small windows of the multi-price window: the branch choices and the search over all price rows.
#ifndef PRICES_MULTIPRICEDIALOGS_H
#define PRICES_MULTIPRICEDIALOGS_H

#include "gui/Forms.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QButtonGroup;
class QComboBox;
class QLabel;
class QListWidget;
class QToolButton;
class TClientDataSet;
class TkmDBGrid;
class TMultiPriceUIForm;

// "Список филиалов:": the own storages with checks, "Не указывается" (0) first.
class TCheckBranchesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCheckBranchesForm(QWidget* Owner = nullptr);
    QListWidget* List = nullptr;
    void CheckList(const QList<qint64>& Branches);
    // The checked ids in list order.
    QList<qint64> Checked() const;
    // The menu's commands: all, none, inverted.
    void SetAll(int Mode);
};

// Shows the branch list with the list's ids checked; "Принять" replaces the list by the checked
// ones. False (list unchanged) otherwise.
bool SelectBranches(QList<qint64>& BranchesList, QWidget* Owner = nullptr);

// "Выбор из списка филиалов:": one branch for an auto-order.
class TGetBranchForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetBranchForm(QWidget* Owner = nullptr);
    QComboBox* EditBranch = nullptr;
    // One item per id in list order: "Не указано" for 0, else the organisation's name.
    void AddBranches(const QList<qint64>& BranchesList);
};

// The auto-order options the defectura view and "Настройки просмотра дефектуры и автозаявки:" edit.
struct TExtDefectOptions
{
    int DaysCount = 7;
    // 0 order regardless of stock, 3 order what there is, 1 skip, 2 ask.
    int PreqForDemandLessThanAmount = 0;
    int PreqForDemandLessThanMinQuantity = 0;
    int PreqForDemandShortShelfLife = 0;
    int PreqForDemandLessThanPlaceCap = 0;
    int PreqForDemandManyProducers = 0;
    bool PreqForDemandNeedProducer = false;
    bool PreqForDemandCheckEnter = true;
};

// "Настройки просмотра дефектуры и автозаявки:": filled from the options, stored back on "Принять".
class TExtDefectParamsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TExtDefectParamsForm(QWidget* Owner = nullptr);
    void SetOptions(const TExtDefectOptions& Options);
    TExtDefectOptions Options() const;

    class QSpinBox* EditDays = nullptr;
    QComboBox* EditForDemandLessThanAmount = nullptr;
    QComboBox* EditForDemandLessThanMinQuantity = nullptr;
    QComboBox* EditForDemandShortShelfLife = nullptr;
    QComboBox* EditForDemandLessThanPlaceCap = nullptr;
    QComboBox* EditForDemandManyProducers = nullptr;
    class QCheckBox* CheckForDemandNeedProducer = nullptr;
    class QRadioButton* BtnCheckEnter1 = nullptr;
    class QRadioButton* BtnCheckEnter2 = nullptr;
};

// "Поиск в мультипрайсе": all price rows by name; moving in the results moves the multi-price
// window to the row.
class TMultiPriceSearchForm : public TForm
{
    Q_OBJECT
public:
    explicit TMultiPriceSearchForm(QWidget* Owner = nullptr);
    ~TMultiPriceSearchForm() override;

    QComboBox* EditText = nullptr;
    QToolButton* BtnDoStarting = nullptr;
    QToolButton* BtnDoContaining = nullptr;
    TkmDBGrid* Grid = nullptr;
    QLabel* LabFetched = nullptr;
    QPointer<TMultiPriceUIForm> FMultiPriceForm;
    TClientDataSet* Results() const { return FResults; }

    // "Поиск": false when the text is empty.
    bool Find();
    // Locates the current result in the multi-price window.
    void GoToCurrent();
    // The remembered searches (at most 20).
    QStringList History() const;

private:
    TClientDataSet* FResults = nullptr;
};

// The one search window, created on first call with the multi-price window as owner.
TMultiPriceSearchForm* GetMultiPriceSearchForm(TMultiPriceUIForm* Owner);

#endif // PRICES_MULTIPRICEDIALOGS_H
