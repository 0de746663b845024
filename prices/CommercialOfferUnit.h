// "Коммерческое предложение": one commercial offer to a customer, its header and priced rows.
#ifndef PRICES_COMMERCIALOFFERUNIT_H
#define PRICES_COMMERCIALOFFERUNIT_H

#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "prices/IPricesReportVars.h"

// Declares the window that edits one commercial offer and the interfaces through which other
// windows reach it: opening by ID, and taking in rows from the two reference lists. The content
// lives in FDoc, the public controls only show it, and the private methods carry the header
// between the two. FLoading separates changes made by code from those made by the user.
class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QSpinBox;
class QToolBar;
class TCommercialOfferDoc;
class TkmComboEdit;
class TkmDBGrid;
class TSelectionRowsHelper;

class TCommercialOfferForm : public TForm,
                             public IInterfaceID,
                             public IInterfaceOpen,
                             public IInterfaceGRLSRowDestination,
                             public IInterfaceProducerReestrRowDestination
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceID IInterfaceOpen IInterfaceGRLSRowDestination IInterfaceProducerReestrRowDestination)
public:
    explicit TCommercialOfferForm(QWidget* Owner = nullptr);
    ~TCommercialOfferForm() override;

    // IInterfaceID
    void SetActiveID(qint64 ID) override;
    qint64 GetActiveID() override;
    // IInterfaceOpen and the row destinations
    void Open(qint64 ID1, qint64 ID2) override;
    bool IsOpened() override;
    // True only while Open() is running.
    bool IsOpening() override { return FOpening; }
    void AddRowFromGRLS(const QString& pName, const QString& pForm, bool NewRow, const QString& pNameProducer,
                        const QString& pNameCountry, const QString& pAddressProducer, const QString& pMNN,
                        const QString& pRegNumber) override;
    void SetRowFromProducerReestr(bool NewRow, const QString& pBarcode) override;

    // False when the document stays open ("Отменить", or a save that left changes).
    bool CloseDoc(bool WithoutSave = false);
    // True also when saving ended in deletion. False means the error has already been shown.
    bool SaveDoc();
    void ShowSummary();
    void NewDocument();
    void Print();
    void Revaluation();
    // The copy window; nullptr when a check refused.
    TCommercialOfferForm* Copy();

    // Valid for any caller, since the constructor creates the document before the controls. After
    // changing header fields through it, remember that the next edit or save in the window
    // overwrites them from the controls.
    TCommercialOfferDoc* Doc() const { return FDoc; }
    // The tool bars placed freely; their layout is kept between sessions.
    QWidget* ControlBar = nullptr;
    TkmDBGrid* Grid = nullptr;
    QCheckBox* CheckIsActive = nullptr;
    QDateEdit* EditDateDoc = nullptr;
    QDateEdit* EditDateEnd = nullptr;
    QSpinBox* EditDaysEnd = nullptr;
    TkmComboEdit* EditStorage = nullptr;
    TkmComboEdit* EditORG = nullptr;
    TkmComboEdit* EditManager = nullptr;
    QLabel* LabSummary = nullptr;
    // Its checked state is the only record of whether the mark filter is on.
    QAction* ActionFilter = nullptr;
    QAction* SearchByName = nullptr;
    QAction* SearchByMNN = nullptr;
    QAction* SearchByProducer = nullptr;
    QAction* SearchByRegNumber = nullptr;
    // The marked rows, which the filter and the revaluation both read.
    TSelectionRowsHelper* FSelection = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateControls();
    void HeaderToControls();
    void ControlsToHeader();
    void HeaderChanged();
    void ApplyMarkFilter();
    void ShowRegistryPrices();

    TCommercialOfferDoc* FDoc = nullptr;
    bool FOpening = false;
    // A counter and not a flag because the guarded sections nest: the inner one must not switch
    // the handlers on again for the outer one.
    int FLoading = 0;
};

#endif // PRICES_COMMERCIALOFFERUNIT_H
