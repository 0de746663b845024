// The glossary analysis ("Анализ глоссариев"): for one book at a time every record with its
// normalised name, the number of price rows matched to it and of glossary entries leading to it;
// below, the current record's glossary entries and price rows. From it the glossary window opens
// and the check of the normalised names runs in the background.
#ifndef PRICES_ANALIZEGLOSSARIESUNIT_H
#define PRICES_ANALIZEGLOSSARIESUNIT_H

#include "gui/Forms.h"
#include "refbooks/r7GlossaryUtils.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;
class TDBThread;
class TFbDataSet;
class TFbTransaction;
class TkmDBGrid;

class TAnalizeGlossariesForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAnalizeGlossariesForm(QWidget* Owner = nullptr);
    ~TAnalizeGlossariesForm() override;

    // The kind of the book choice (goods, producers, certifiers, organisations, countries).
    TGlossaryTypes ChosenKind() const;
    // "Открыть": lists the records of goods, producers or countries; other books are refused.
    void SpButtonRefreshClick();
    // The current record's glossary entries and price rows.
    void DSSpravAfterScroll();
    // The glossary window on the current glossary entry's record.
    void BtnGlossaryClick();
    // Starts the check of the normalised names in the background; the window does not wait.
    TDBThread* BtnCheckNormNamesClick();

    // The statements, their macros filled for a kind and sort choice.
    static QString RecordsSQL(TGlossaryTypes Kind, int Sort);
    static QString GlossarySQL(TGlossaryTypes Kind);
    static QString PricesSQL(TGlossaryTypes Kind);

    QComboBox* EditR7SpravType = nullptr;
    QComboBox* EditSort = nullptr;
    QPushButton* SpButtonRefresh = nullptr;
    QPushButton* BtnGlossary = nullptr;
    QPushButton* BtnCheckNormNames = nullptr;
    TkmDBGrid* GridSprav = nullptr;
    TkmDBGrid* GridGlossary = nullptr;
    TkmDBGrid* GridPrices = nullptr;
    QLabel* LabGlossaryCount = nullptr;
    QSplitter* Splitter = nullptr;
    QTabWidget* Pages = nullptr;
    TFbTransaction* ReadTransaction = nullptr;
    TFbDataSet* DSSprav = nullptr;
    TFbDataSet* DSGlossary = nullptr;
    TFbDataSet* DSPrices = nullptr;

private:
    void CreateControls();
    void CloseAll();
};

#endif // PRICES_ANALIZEGLOSSARIESUNIT_H
