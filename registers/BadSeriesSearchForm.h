// The window "Поиск в справочнике забракованных серий": one at most; it keeps the window that
// opened it (ProxyOwner) on the found row.
#ifndef REGISTERS_BADSERIESSEARCHFORM_H
#define REGISTERS_BADSERIESSEARCHFORM_H

#include "gui/Forms.h"
#include "registers/BadSeriesSearch.h"

#include <QPointer>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientDataSet;
class TkmComboEdit;
class TkmDBGrid;
class TkmRefElement;

class TSearchInBadSeriesForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSearchInBadSeriesForm(QWidget* Owner = nullptr);
    ~TSearchInBadSeriesForm() override;

    // The one window (made with ProxyOwner as owner when none exists); its ProxyOwner set.
    static TSearchInBadSeriesForm* GetSearchInBadSeriesForm(QWidget* ProxyOwner = nullptr);
    static TSearchInBadSeriesForm* Existing();

    // Overwrite: take the values also into boxes the user left empty; the search runs.
    Q_INVOKABLE void ShowSearchInBadSeries(bool ShowForm, bool Overwrite, const QString& Seria, qint64 IDGoods,
                                           qint64 IDProducer);

    qint64 ID_GoodsThis() const;
    void SetID_GoodsThis(qint64 Value);
    qint64 ProducerThis() const;
    void SetProducerThis(qint64 Value);
    QWidget* ProxyOwner() const { return FProxyOwner; }
    void SetProxyOwner(QWidget* Value) { FProxyOwner = Value; }

    TBadSeriesSearchCriteria Criteria() const;
    void ActionFindExecute();
    void ActionReturnExecute();
    void ActionEnterExecute();
    void SyncProxyOwner();

    QLineEdit* EditSeria = nullptr;
    QCheckBox* CheckSeriaEqual = nullptr;
    TkmComboEdit* EditTovar = nullptr;
    TkmComboEdit* EditProducer = nullptr;
    QLabel* LabCountryThis = nullptr;
    QLineEdit* EditPacker = nullptr;
    QLineEdit* EditParamName = nullptr;
    QDateEdit* EditMinbreakdate = nullptr;
    QDateEdit* EditMaxbreakDate = nullptr;
    TkmComboEdit* EditLabLetter = nullptr;
    TkmComboEdit* EditLabLetterRepeal = nullptr;
    TkmDBGrid* Grid = nullptr;
    QLabel* LabStatus = nullptr;
    TClientDataSet* Query = nullptr;
    QAction* ActionFind = nullptr;
    QAction* ActionReturn = nullptr;
    QAction* ActionReturn2 = nullptr;
    QAction* ActionEnter = nullptr;
    QAction* ActionCancel = nullptr;

private:
    void UpdateStatus();
    TkmRefElement* FGoods = nullptr;
    TkmRefElement* FProducer = nullptr;
    TkmRefElement* FLetter = nullptr;
    TkmRefElement* FLetterRepeal = nullptr;
    QPointer<QWidget> FProxyOwner;
};

// Opens the window when ShowForm is set and none exists; an existing window takes the values
// (see ShowSearchInBadSeries above) and searches.
void ShowSearchInBadSeries(bool ShowForm, bool Overwrite, const QString& Seria, qint64 IDGoods, qint64 IDProducer);

#endif // REGISTERS_BADSERIESSEARCHFORM_H
