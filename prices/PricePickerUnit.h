// "Выбор по прайс-листу:": the multi-price rows that match one needed item, with the same columns
// and colours, where the user types order quantities per branch; the needed item's ordered count
// (the "preq" field of the caller's demand row) follows every change.
#ifndef PRICES_PRICEPICKERUNIT_H
#define PRICES_PRICEPICKERUNIT_H

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTimer;
class TClientDataSet;
class TDataSet;
class TkmDBGrid;
class TMultiPriceUIForm;

class TPreqGetGoodsForm : public QDialog
{
    Q_OBJECT
public:
    // The modal result of "Остановить".
    static constexpr int mrStop = 3;

    explicit TPreqGetGoodsForm(QWidget* Owner = nullptr);
    ~TPreqGetGoodsForm() override;

    int NeedAmount = 0;
    QString NameGoods, NameProducer, NameCountry, PreqComment;
    qint64 CurrentIDGoods = 0;
    qint64 CurrentIDProducers = 0;
    qint64 CurrentStorage = 0;
    bool NoSaveParams = false;
    QString OldPREQField;
    int FCurrAmount = 0;
    // The caller's demand row (positioned), whose "preq" counts what was ordered; may be null.
    QPointer<TDataSet> DemandRow;
    // Enter takes the whole needed amount (the window's option).
    bool CheckEnterTakesAll = true;

    void SetCurrentNameGoods(const QString& Value);
    // 0 codes of goods, 1 codes of goods and producer, 2 first word, 3 any part.
    int SearchMode() const;
    void SetSearchMode(int Mode);
    // Lists the matching rows of the multi-price window.
    void OpenData();
    TClientDataSet* CDS() const { return FCDS; }

    // The quantity editor's OK for the current row and OldPREQField's branch.
    void TypeQuantity(qint64 Value);
    // Delete in an order column: the branch's quantity becomes 0.
    void DeleteQuantity();
    // Enter; true when the picker closed.
    bool EnterKey();

    QLineEdit* EditGoodsName = nullptr;
    QRadioButton* RBGoods = nullptr;
    QRadioButton* RBGoodsAndProducers = nullptr;
    QRadioButton* RBGoodsLeftName = nullptr;
    QRadioButton* RBGoodsContainingName = nullptr;
    QCheckBox* CheckNotRegGoods = nullptr;
    TkmDBGrid* GridMain3 = nullptr;
    QLabel* LabFetched = nullptr;
    QLabel* LabCount = nullptr;

private:
    TMultiPriceUIForm* Window() const;
    void BuildFields();
    void CalcRow(TDataSet* DataSet);
    void ChangeDemand(qint64 Delta);
    QString OrderField() const;

    TClientDataSet* FCDS = nullptr;
    QTimer* Timer1 = nullptr;
    bool FFieldsBuilt = false;
};

#endif // PRICES_PRICEPICKERUNIT_H
