// "Забракованные серии": the list of the rejected-series book with its filter page, counters of
// unregistered series, editing of single series, deletion of letters, our confirmation of repeal
// letters, printing, the import of outside lists and the registration runs.
#ifndef REGISTERS_BADSERIESUNIT_H
#define REGISTERS_BADSERIESUNIT_H

#include "gui/Forms.h"
#include "refbooks/kmRefControlInterfaceUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7GlossaryUtils.h"
#include "registers/BadSeriesQuery.h"

#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolButton;
class TClientDataSet;
class TDM;
class TDBThread;
class TKMCurrencyLabel;
class TkmComboEdit;
class TkmDBGrid;
class Tr7RefElementBadSeries;
class TMyRegistryThread;

// The right to change the book; its import has "REF:BADSERIES:Импорт".
inline const QString kBadSeriesRight = QStringLiteral("REF:BADSERIES");
inline const QString kBadSeriesImportRight = QStringLiteral("REF:BADSERIES:Импорт");

class TbadseriesForm : public TForm, public IkmRefControlInterface
{
    Q_OBJECT
    Q_INTERFACES(IkmRefControlInterface)
public:
    Q_INVOKABLE explicit TbadseriesForm(QWidget* Owner = nullptr);
    ~TbadseriesForm() override;

    static TkmRefElementClass GetElementClass();
    Tr7RefElementBadSeries* Element() const { return FElement; }
    TClientDataSet* Table() const { return FTable; }
    bool TableOpen() const;
    bool Loading() const { return FThread != nullptr; }
    // The filter page's values.
    TBadSeriesFilter Filter() const;
    TBadSeriesCounters Counters() const { return FCounters; }

    // IkmRefControlInterface
    QString GetID() override;
    void SetID(const QString& Value) override;
    qint64 GetIDInt() override;
    void SetIDInt(qint64 Value) override;
    void Open() override;
    QString GetElementClassName() override;
    qint64 GetMultiSelectIDCount() override { return 1; }
    QString GetMultiSelectID(qint64 Index) override { return Index == 0 ? GetID() : QString(); }
    QString GetFilterString() override { return QString(); }
    void SetFilterString(const QString&) override {}
    bool FindRec(const QString& ID) override;
    void CheckSetIDEvent() override {}
    void RefreshRecord(const QString&) override {}

    void StartBadSeriesImport();
    void RefreshCounters();
    void ActionEditExecute();
    void ActionAppendExecute();
    void ActiondelExecute();
    void ActionDelLetterExecute();
    void ActionCheckRepealExecute();
    void ActionPrintExecute();
    void ActionFindExecute();
    // "Автокоды по всему реестру" (ReReg false) and "... с перерегистрацией" (true).
    TMyRegistryThread* NAutoRegClick(bool ReReg);
    // Puts the codes the look-up finds (without a dialog) into id_goods or id_producers of the
    // listed series; rows with a code are skipped unless ClearID, which also clears codes no
    // longer found. Returns the rows updated (so far, when stopped).
    qint64 AutoRegister(TGlossaryTypes RegisterType, bool ClearID);
    // "Ручная регистрация товаров" / "... производителей": the automatic pass, then the rows still
    // without a code one by one in the search dialog, from the first row or the current one.
    void ManualRegister(TGlossaryTypes RegisterType, bool ClearID, bool FromCurrentRow);
    void NimportTovarClick();
    void NImportProducerClick();

    QTabWidget* PageControl = nullptr;
    QWidget* PageCommon = nullptr;
    QWidget* PageData = nullptr;
    QComboBox* EditSort = nullptr;
    QDateEdit* EditMinbreakdate = nullptr;
    QDateEdit* EditMaxbreakDate = nullptr;
    QDateEdit* EditMinInputDate = nullptr;
    QDateEdit* EditMaxInputDate = nullptr;
    TkmComboEdit* EditLabLetter = nullptr;
    TkmComboEdit* EditLabLetterRepeal = nullptr;
    TkmComboEdit* EditTovar = nullptr;
    TkmComboEdit* EditProducer = nullptr;
    QComboBox* EditStatusReg = nullptr;
    QLineEdit* EditSeria = nullptr;
    QCheckBox* CheckLikeSeria = nullptr;
    QLineEdit* EditBarcode = nullptr;
    QCheckBox* CheckLikeBarcode = nullptr;
    TkmDBGrid* Grid = nullptr;
    QLabel* LabRecNo = nullptr;
    QLabel* LabAll = nullptr;
    QLabel* LabNotReg = nullptr;
    QLabel* LabPercent = nullptr;
    QLabel* LabNoGoods = nullptr;
    QLabel* LabNoProducers = nullptr;

    QAction* ActionOpen = nullptr;
    QAction* ActionFind = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* ActionEdit = nullptr;
    QAction* ActionAppend = nullptr;
    QAction* Actiondel = nullptr;
    QAction* ActionDelLetter = nullptr;
    QAction* ActionCheckRepeal = nullptr;
    QAction* ActionImport = nullptr;
    QToolButton* BtnRegistration = nullptr;
    QToolButton* BtnLogs = nullptr;
    QToolButton* BtnGlossary = nullptr;
    QAction* NAutoReg = nullptr;
    QAction* NAutoReReg = nullptr;
    QAction* NimportTovar = nullptr;
    QAction* NImportProducer = nullptr;
    QAction* NGlossaryGoods = nullptr;
    QAction* NGlossaryProducers = nullptr;
    // Points the glossary window, while it exists, at the current row's goods or producer.
    void PointGlossary();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildFilterPage();
    void BuildDataPage();
    void BuildActions();
    void OpenThreadTerminate();
    void UpdateActions();
    void CloseTable();
    // Changes need "REF:BADSERIES": false, with a warning, without it.
    bool CheckChangeRight();
    qint64 CurrentRowID() const;

    // The program's data module, which the window reads and writes.
    TDM* FDm = nullptr;
    Tr7RefElementBadSeries* FElement = nullptr;
    TClientDataSet* FTable = nullptr;
    QPointer<TDBThread> FThread;
    TBadSeriesCounters FCounters;
};

#endif // REGISTERS_BADSERIESUNIT_H
