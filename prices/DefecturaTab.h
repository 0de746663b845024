// The defectura panel below the multi-price window's grid: the defectura's grid, totals and tool
// bar (open, imports, registration, filters, exclusion list, clearing, print, settings, the
// auto-order). The data and its rules are TExtDefectura's (DefecturaStore.h), the auto-order's
// TAutoPreq's (AutoPreqUnit.h).
#ifndef PRICES_DEFECTURATAB_H
#define PRICES_DEFECTURATAB_H

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QToolBar;
class TExtDefectura;
class TkmDBGrid;
class TMultiPriceUIForm;
class TPreqGetGoodsForm;

class TExtDefectPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TExtDefectPanel(TMultiPriceUIForm* Window);
    ~TExtDefectPanel() override;

    TExtDefectura* Defect() const { return FDefect; }

    void ActionRefreshExtDefecturaExecute();
    // Family file (0), outside table (1), script (2).
    void NImportOstrelClick(int Kind);
    void ImportOstrelFolderDefectura(bool Ask);
    // 0 goods, 1 producers, 2 pairs.
    void NRegOnlyGoodsClick(int Kind);
    void N31Click();
    // Pair: goods with producer and country.
    void NRegPricesClick(bool Pair);
    void NCheckNoAutoPreqClick();
    void ActionFilterExtDefectGoodsGroupsExecute();
    void ApplyExtDefectFilter();
    void ActionClearDefectExecute();
    void ActionClearPreqFieldExecute();
    void ActionPrintExtDefecturaExecute();
    void ToolButton7Click();
    void ActionSendToDefectExecute();
    void ActionAutoPReqExecute();
    // The picker for the current row; its modal result.
    int ShowPriceListPicker(const QString& Comment, TPreqGetGoodsForm* Form = nullptr, bool SimilarMode = false);
    // The main grid goes to the offer of the current defectura row (CDSExtDefectAfterScroll).
    void CDSExtDefectAfterScroll();
    // True when the file was imported.
    bool ImportDefecturaFromOstrelFile(const QString& FileName);

    TkmDBGrid* GridExtDefectura1 = nullptr;
    QToolBar* ToolBar = nullptr;
    QLabel *LabCNT = nullptr, *LabSummaNeed = nullptr, *LabCNTWithoutPreq = nullptr, *LabSummaWithoutPreq = nullptr,
           *LabSummaPreq = nullptr, *LabRecNo = nullptr;
    QAction* ActionRefreshExtDefectura = nullptr;
    QAction* ActionSendToDefect = nullptr;
    QAction* ActionNoAutoPreqFilter = nullptr;
    QAction* ActionFilterExtDefectGoodsGroups = nullptr;
    QAction* ActionClearDefect = nullptr;
    QAction* ActionClearPreqField = nullptr;
    QAction* ActionPrintExtDefectura = nullptr;
    QString FFilterExtDefectGoodsGroups;

private:
    void CreateColumns();
    void ShowTotals();
    void SetControlsEnabled(bool Value);

    TMultiPriceUIForm* FWindow;
    TExtDefectura* FDefect = nullptr;
};

#endif // PRICES_DEFECTURATAB_H
