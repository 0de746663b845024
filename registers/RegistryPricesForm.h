// The list window of the register of producers' maximum prices ("Реестр цен ЖНВЛС"): filters by
// barcode, INN, producer and registration number (exact or "Похожее"), only the latest prices,
// copying a barcode, handing a row to a document window (IInterfaceProducerReestrRowDestination),
// the import, the automatic registration thread and the state register look-up. Editing needs
// "REF:PRODUCERREESTR:Редактирование реестров цен", the import ":Импорт", registration
// ":Регистрация".
#ifndef REGISTERS_REGISTRYPRICESFORM_H
#define REGISTERS_REGISTRYPRICESFORM_H

#include "refbooks/r7RefUnit.h"

class QCheckBox;
class QLineEdit;
class QToolButton;
class IInterfaceProducerReestrRowDestination;

// The first visible window, in screen order, that takes register rows now; nullptr when none.
IInterfaceProducerReestrRowDestination* FindProducerReestrRowDestination();

class tR7RefProducerReestrForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tR7RefProducerReestrForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    ~tR7RefProducerReestrForm() override;
    void FormCreate();
    // Fills the list, then puts the columns in the register's order.
    void Open() override;

    // Five lines joined by CR LF: the search text, barcode, INN, producer, registration number.
    QString GetFilterString() override;
    void SetFilterString(const QString& Value) override;

    void ActionCopyBarcodeExecute();
    // Both destination actions; NewRow for ActionEnterDestinationRowAdd.
    void ActionEnterDestinationRowEditExecute(bool NewRow);
    // Both automatic-registration items; ReReg for NAutoReReg. The thread, when one started.
    QObject* NAutoReRegClick(bool ReReg);
    void ToolButton4Click();
    void ToolButton6Click();
    void UpdateDestinationActions();

    // Filter rows 1 and 2: side by side, or the second below the first in a narrow window.
    void FormResize();
    QWidget* PanelFilter1 = nullptr;
    QWidget* PanelFilter2 = nullptr;
    QLineEdit* EditBarCode = nullptr;
    QCheckBox* CheckBarcodeLike = nullptr;
    QLineEdit* EditMNN = nullptr;
    QCheckBox* CheckMNNLike = nullptr;
    QLineEdit* EditProducer = nullptr;
    QCheckBox* CheckProducerLike = nullptr;
    QLineEdit* EditREgNumber = nullptr;
    QCheckBox* CheckRegNumberLike = nullptr;
    QCheckBox* CheckOnlyLastBarcodes = nullptr;
    QWidget* PanelProducerREestrBtns = nullptr;
    QAction* ActionEnterDestinationRowAdd = nullptr;
    QAction* ActionEnterDestinationRowEdit = nullptr;
    QAction* ActionCopyBarcode = nullptr;
    QAction* ToolButton4 = nullptr;
    QToolButton* ToolButton5 = nullptr;
    QAction* ToolButton6 = nullptr;
    QAction* NAutoReg = nullptr;
    QAction* NAutoReReg = nullptr;

protected:
    TkmRefElementClass GetElementClass() override;
    bool UseDBFTable() override { return true; }
    void SetFilterMacros() override;
    void TableAfterOpen(TDataSet* DataSet) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void CreateRegistryControls();
    void PlaceRegistryControls();
    QList<QCheckBox*> SettingChecks() const;
};

#endif // REGISTERS_REGISTRYPRICESFORM_H
