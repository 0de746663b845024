// What the program registers with the layers below it, in one place (see ProgramWiring.h).
#include "app/ProgramWiring.h"

#include "cash/CashPayTypesFeature.h"
#include "clients/r7RefClubMansUnit.h"
#include "core/ScopedValue.h"
#include "marking/GisMTUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit.h"
#include "gui/DMSharedUnit.h"
#include "datamodule/DBMainUnitHttpClient.h"
#include "dbkit/DbkitRegistration.h"
#include "invoices_in/TaxSummaryFormUnit.h"
#include "journals/CardsQueryRun.h"
#include "journals/CashBatchPickers.h"
#include "cash/CashRowFillFeature.h"
#include "journals/EditGetNNKOlUnit.h"
#include "journals/SelectDiscountOrgUnit.h"
#include "marking/EditMarksListUnit.h"
#include "marking/EgaisOutClients.h"
#include "marking/EgaisImport.h"
#include "marking/GisMTCashInvoiceChecks.h"
#include "marking/GisMTCashSale.h"
#include "marking/GisMTMarkQuery.h"
#include "marking/EgaisCash.h"
#include "mdlp/InvoiceMdlpClient.h"
#include "mdlp/MDLPRRUtils.h"
#include "exchange/OutInvoiceExportsUnit.h"
#include "journals/OutInvoiceContractPicker.h"
#include "grid/GridRegistration.h"
#include "grid/GridSettingsLinks.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "import/ImportVariants.h"
#include "import/ReadTable.h"
#include "import/ReadTableReaders.h"
#include "refbooks/r7RefOrgsUnit.h"
#include "journals/JournalsLinks.h"
#include "journals/OutInvoiceBatchPickers.h"
#include "journals/GetJoinKartUnit.h"
#include "platform/report/PlatformReportRegistration.h"
#include "prices/IMultiPriceReports.h"
#include "prices/IPricesReportVars.h"
#include "cash/CashCommands.h"
#include "cash/CashPrint.h"
#include "cash/CashFromInvoiceForm.h"
#include "cash/CashScanner.h"
#include "cash/CashCloseFeature.h"
#include "cash/CashStore.h"
#include "prices/r7RefElementPReqUnit.h"
#include "refbooks/r7RefUserGroupsUnit.h"
#include "reports/FR3ManagerUnit.h"
#include "reports/PreqReportsUnit.h"
#include "reports/RefBooksReportsUnit.h"
#include "reports/RepoEditPreviewUnit.h"
#include "reports/RepoManagerUnit.h"
#include "reports/ScriptReportRunner.h"
#include "reports/XLSDMUnit.h"
#include "reports/designer/RepoEdit.h"
#include "reports/designer/RepoEditDesigner.h"
#include "scripting/FastScriptDMUnit.h"
#include "scripting/ScriptingRegistration.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/FastScriptUnitRunner.h"
#include "scripting/PreqScriptsUnit.h"
#include "scripting/editor/ScriptingEditorRegistration.h"
#include "scripting/forms/AutoScanDirUnit.h"
#include "scripting/forms/PeriodFuncUnit.h"
#include "scripting/forms/ScriptingFormsRegistration.h"
#include "scripting/forms/UsrMenuUnit.h"
#include "scripting/modules/ScriptingModulesRegistration.h"
#include "services/ServicesRegistration.h"
#include "shell/CheckDBVersionUnit.h"
#include "shell/DataModuleHostUnit.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/ShellRegistration.h"
#include "shell/StartExitUnit.h"
#include "shell/UpdateWorkFilesUnit.h"
#include "settlements/PaymentDocForm.h"
#include "settlements/SettlementsRegistration.h"
#include "refbooks/RefBooksRegistration.h"
#include "prices/PricesRegistration.h"
#include "reports/ReportsRegistration.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "invoices_out/InvoicesOutRegistration.h"
#include "cash/CashRegistration.h"
#include "journals/JournalsRegistration.h"
#include "import/ImportRegistration.h"
#include "marking/MarkingRegistration.h"
#include "mdlp/MdlpRegistration.h"
#include "registers/RegistersRegistration.h"
#include "exchange/ExchangeRegistration.h"
#include "clients/ClientsRegistration.h"
#include "settings_ui/SettingsUiRegistration.h"
#include "settlements/ContractSpecPrice.h"
#include "datamodule/DBMainUnit.h"
#include "invoices_out/OutInvoiceRows.h"
#include "shell/r7UserProgramUnit.h"
#include "registers/BadSeriesImportScripts.h"


#include <QMenu>

namespace {

// "Ди1" of the cash window picks its client among the discount clients.
class TCashDiscountClientPicker final : public ICashDiscountClientPicker
{
public:
    qint64 SelectDiscountClient() override { return DM ? SelectDiscountOrgID(*DM) : 0; }
};

// The grid's settings links, with the script folders of the scripting library; the shared folder is
// also the user menus' folder.
class TAppIniLinksWithScripts final : public IAppIniLinks
{
public:
    explicit TAppIniLinksWithScripts(TGridSettingsLinks& Grid) : FGrid(Grid) {}
    void ApplySharedDir(const QString& SharedDir) override
    {
        FGrid.ApplySharedDir(SharedDir);
        SetUsrMenuFolder(SharedDir);
        SetReportsSharedDir(SharedDir);
    }
    void AddScriptFolder(const QString& Folder) override { ::AddScriptFolder(Folder); }
    void ApplyHourGlassCursor(const std::optional<QCursor>& Cursor) override { FGrid.ApplyHourGlassCursor(Cursor); }
    void ReadGlobalGridOptions(TAppIniFile& Ini) override { FGrid.ReadGlobalGridOptions(Ini); }

private:
    TGridSettingsLinks& FGrid;
};

// The shell's data-module host, with the auto-scan folders of the scripting windows.
class TAppDMHost final : public TShellDMHost
{
public:
    void CheckAutoScanDir() override { TAutoScanDirs::Instance().CheckAutoScanDir(); }
};

// What the shell takes from the subsystems above it. A step no subsystem takes yet does nothing.
// The settings' links are the grid's (TGridSettingsLinks).
class TAppLinks final : public IStartupLinks, public IMainOstPriceLinks, public IUserProgramLinks
{
public:
    // ---- Start-up
    // A main script is a command line of the file runner; its error text comes back.
    QString RunMainScript(const QString& CommandLine) override
    {
        DoCommandLine(CommandLine);
        return QString();
    }

    // ---- Main window
    void CheckDatabaseVersion(QObject* Sender) override { ClassHelper::CheckDatabaseVersion(Sender); }
    std::optional<bool> ExecuteColorDialog(TColor&) override { return std::nullopt; }
    void LoadUserMenus(TMainOstPriceForm* Form) override
    {
        ::LoadUserMenus(Form->MainMenu, Form->BarKM ? Form->BarKM->menuAction() : nullptr, true);
    }

    // ---- Current user
    void ApplyUserID(const QString& UserID) override { SetGridSaverUserID(UserID); }
};

// The multi-price window's reports through the report manager.
class TMultiPriceReports final : public IMultiPriceReports
{
public:
    void ExecuteReportGroup(QObject* Owner, const QString& GroupName, TDataSet* Data) override
    {
        TRepoManager manager(Owner);
        manager.GroupName = GroupName;
        manager.SetDataSet(Data);
        manager.Execute(0);
    }
};

// The offer windows' reports: variables and the report last chosen.
class TPricesReportVars final : public IPricesReportVars
{
public:
    bool ExecuteReportGroup(QObject* Owner, const QString& GroupName, TDataSet* Data,
                            const QList<QPair<QString, QVariant>>& Variables, QString& Report, int& ReportType) override
    {
        TRepoManager manager(Owner);
        manager.GroupName = GroupName;
        manager.SetDataSet(Data);
        for (const auto& [name, value] : Variables)
            manager.SetVariable(name, value);
        if (!Report.isEmpty())
            manager.CurrentReportName = Report;
        if (ReportType >= 0)
            manager.CurrentReportType = TReportTypes(ReportType);
        bool printed = false;
        manager.AfterPrint = [&printed](QObject*) { printed = true; };
        manager.Execute(0);
        Report = manager.CurrentReportName;
        ReportType = int(manager.CurrentReportType);
        return printed;
    }
};

// The clients list's "Оплата": the incoming-payment editor of the settlements.
class TInPaymentEditor final : public IInPaymentEditor
{
public:
    bool EditInPayment(qint64 ID, qint64 ID_ORG) override { return ::EditInPayment(*DM, ID_ORG, ID) != 0; }
};

// The outgoing invoice prices its rows by the customer's contract lines.
class TOutContractLinePrices final : public IOutContractLinePrices
{
public:
    std::pair<qint64, Currency> OutPriceByContract(TDM* DM, qint64 IdContract, qint64 IdGoods, qint64 IdProducers,
                                                   const QString& Barcode) override
    {
        const TSpecPriceAnswer a =
            GetPriceFromSpecByContract(DM->FibDB(), TContractSide::Out, IdContract, IdGoods, IdProducers, Barcode);
        return {a.id, a.price};
    }
    std::pair<qint64, Currency> OutPriceByOrg(TDM* DM, qint64 IdOrgs, qint64 IdGoods, qint64 IdProducers,
                                              const QString& Barcode) override
    {
        const TSpecPriceAnswer a = GetPriceFromSpecByOrg(DM->FibDB(), TContractSide::Out, IdOrgs, IdGoods, IdProducers,
                                                         Barcode, QDate::currentDate());
        return {a.id, a.price};
    }
};

// The GIS MT client journals its marks in the MDLP client's exchange journal.
class TGisMTMarksJournal final : public TGisMTUtils::IGisMTMarksJournal
{
public:
    void CheckMarksIO(bool IsOut, qint16 IO_TYPE, qint64 ID_MARK, const QString& DOC_ID, const QString& REQUEST_ID,
                      const QDateTime& DOC_DT, const QString& DOC_TYPE, const QDateTime& OPER_DT, const QString& OPER_TEXT,
                      qint16 OPER_RESULT, const QString& OPER_RESULT_TEXT) override
    {
        TMDLPUtils::CheckMarksIO(IsOut, IO_TYPE, ID_MARK, DOC_ID, REQUEST_ID, DOC_DT, DOC_TYPE, OPER_DT, OPER_TEXT,
                                 OPER_RESULT, OPER_RESULT_TEXT);
    }
};

} // namespace

// The registrations, in the order they are made; each ends with the object.
struct TProgramWiring::TRegistrations
{
    // What the data module takes from the layers above it.
    TAppDMHost dmHost;
    const TRegistration<IDMHost> dmHostRegistration{&dmHost};
    TDMFastScripts dmScripts;
    const TRegistration<IDMScripts> dmScriptsRegistration{&dmScripts};
    // Sending requests and internet-order statuses: the script engine and the report manager.
    TPreqScripts preqScripts;
    const TRegistration<IPreqScripts> preqScriptsRegistration{&preqScripts};
    TPreqReports preqReports;
    const TRegistration<IPreqReports> preqReportsRegistration{&preqReports};
    TJournalsLinks journalsLinks;
    const TRegistration<IOutJournalCodeSets> journalCodeSets{&journalsLinks};
    const TRegistration<IBadSeriesReportWriter> badSeriesReportWriter{&journalsLinks};
    const TRegistration<IBadSeriesReportParams> badSeriesReportParams{&journalsLinks};
    const TRegistration<ICardsBadSeriesReport> cardsBadSeriesReport{&journalsLinks};
    const TRegistration<IOutJournalQuantityDialog> outJournalQuantity{&journalsLinks};
    const TRegistration<IOutJournalContractPicker> outJournalContracts{&journalsLinks};
    const TRegistration<ICardsQuantityPicker> cardsQuantity{&journalsLinks};
    TCashBatchPickers cashBatchPickers;
    const TRegistration<ICashBatchPickers> cashBatchPickersRegistration{&cashBatchPickers};
    TPreqSender preqSender;
    const TRegistration<IPreqSender> preqSenderRegistration{&preqSender};
    TBadSeriesScripts badSeriesScripts;
    const TRegistration<IDBMainScriptsRegisters> badSeriesScriptsRegistration{&badSeriesScripts};
    THttpMarkStatusService markStatusService;
    const TRegistration<IMarkStatusService> markStatusRegistration{&markStatusService};
    TGisMTMarksJournal gisMTMarksJournal;
    const TRegistration<TGisMTUtils::IGisMTMarksJournal> gisMTMarksJournalRegistration{&gisMTMarksJournal};
    TEgaisImportRegister egaisImportRegister;
    const TRegistration<IImportRegisterEgais> egaisImportRegistration{&egaisImportRegister};

    // The subsystems above the shell.
    TGridSettingsLinks gridLinks;
    TAppIniLinksWithScripts appIniLinksWithScripts{gridLinks};
    const TRegistration<IAppIniLinks> appIniLinks{&appIniLinksWithScripts};
    const TRegistration<IMyDBIniLinks> myDBIniLinks{&gridLinks};
    TTaxSummaryWindows taxSummaryWindows;
    const TRegistration<ITaxSummaryWindow> taxSummaryWindowsRegistration{&taxSummaryWindows};
    TAppLinks links;
    const TRegistration<IStartupLinks> startupLinks{&links};
    const TRegistration<IMainOstPriceLinks> mainOstPriceLinks{&links};
    const TRegistration<IUserProgramLinks> userProgramLinks{&links};
    TUserGroupChooser userGroupChooser;
    const TRegistration<IUserGroupChooser> userGroupChooserRegistration{&userGroupChooser};
    TOrgChooser orgChooser;
    const TRegistration<IDMOrgChooser> orgChooserRegistration{&orgChooser};
    TMultiPriceReports multiPriceReports;
    const TRegistration<IMultiPriceReports> multiPriceReportsRegistration{&multiPriceReports};
    TPricesReportVars pricesReportVars;
    const TRegistration<IPricesReportVars> pricesReportVarsRegistration{&pricesReportVars};
    // The barcode window, the price-tag buffer and the organisations' questionnaire print.
    TRefBooksReports refBooksReports;
    const TRegistration<IRefBooksReports> refBooksReportsRegistration{&refBooksReports};
    TInPaymentEditor inPaymentEditor;
    const TRegistration<IInPaymentEditor> inPaymentEditorRegistration{&inPaymentEditor};
    // The local service's /GETCARDSQUERY answers with the batch list.
    TCardsQueryService cardsQuery;
    const TRegistration<ICardsQuery> cardsQueryRegistration{&cardsQuery};
    // The local service's /SAVECASHDOC stores retail checks.
    TCashDocWriter cashDocWriter;
    const TRegistration<ICashDocWriter> cashDocWriterRegistration{&cashDocWriter};
    // The manual defectura request asks its quantity, comment and storage.
    TEditGetNNKolDialog editGetNNKolDialog;
    const TRegistration<IEditGetNNKolDialog> editGetNNKolDialogRegistration{&editGetNNKolDialog};
    // The outgoing invoice's batch picker and card file, and its contract-line prices.
    TOutInvoiceBatchPickers outBatchPickers;
    const TRegistration<IOutBatchPickers> outBatchPickersRegistration{&outBatchPickers};
    // "Перераспределение карточек" picks the card in "Карточки товара:".
    TGetJoinKartPicker joinKartPicker;
    const TRegistration<IOutInvoiceJoinPicker> joinKartPickerRegistration{&joinKartPicker};
    TOutContractLinePrices outContractLines;
    const TRegistration<IOutContractLinePrices> outContractLinesRegistration{&outContractLines};
    // FastReport variants run on their templates.
    const TFR3RunnerRegistration fastReportRunner;
    // Report previews open in the program's preview window; QuickReport variants run on their forms.
    const TReportPreviewRegistration reportPreview;
    // Report commands of scripts, user menus and the scheduler.
    TScriptReportRunner scriptReportRunner;
    const TRegistration<IScriptReportRunner> scriptReportRunnerRegistration{&scriptReportRunner};
    const TRepoEditRunnerRegistration quickReportRunner;
    const TXLSRunnerRegistration excelReportRunner;
    // The invoice windows' GIS MT check asks the permissive-mode client.
    const TGisMTCashChecksRegistration gisMTCashChecks;
    TCashDiscountClientPicker cashDiscountClients;
    const TRegistration<ICashDiscountClientPicker> cashDiscountClientsRegistration{&cashDiscountClients};
    // QuickReport variants and FR3 templates are designed on the report itself.
    const TRepoEditDesignerRegistration reportDesigner;
    // The invoice window's "Марки" opens the marks editor.
    const TEditMarksListRegistration marksEditor;
    // The price loader, the defectura and the scripts read table files through the import's reader.
    TImportTableReaders tableReaders;
    // The table import tool reads outside files through the table-file window.
    TReadTableToTemp readTableToTemp;
    const TRegistration<IReadTableToTemp> readTableToTempRegistration{&readTableToTemp};
    const TRegistration<IPriceTableReaders> tableReadersRegistration{&tableReaders};
    // ImportInvoice reads the suppliers set to a column-mapping variant.
    TImportVariantReader importVariantReader;
    const TRegistration<IImportInvoiceVariantReader> importVariantReaderRegistration{&importVariantReader};
    // The outgoing invoice window's MDLP exchange, exports and customer contracts.
    const TInvoiceMdlpClientRegistration invoiceMdlpClient;
    const TMDLPRRClientRegistration registrarClient;
    const TOutInvoiceExportsRegistration outInvoiceExports;
    const TOutInvoiceContractPickerRegistration outInvoiceContracts;
    // The invoice windows' EGAIS documents and the import register's answer to a waybill.
    const TEgaisOutRegistration egaisOut;
    // The cash window's permissive-mode check, its mark query window and its EGAIS cheques.
    const TGisMTCashSaleRegistration gisMTCashSale;
    const TGisMTQueryMarkRegistration gisMTQueryMark;
    const TEgaisCashRegistration egaisCash;

    // A clicked notice runs its command line through the file runner.
    const TScopedSetting<TDoCommandLineFunc> noticeCommands{SetDoCommandLineFunc, [](const QString& CommandLine,
                                                                                     int CommandType, bool FreeOnTerminate) {
        return DoCommandLine(CommandLine, CommandType, FreeOnTerminate);
    }};
};

void RegisterProgramLibraries()
{
    // In the order of the layers, the lower libraries ahead of what the libraries above them list.
    static const bool registered = [] {
        RegisterPlatformReport();
        RegisterServices();
        RegisterDbkit();
        RegisterShell();
        RegisterGrid();
        RegisterRefBooks();
        RegisterPrices();
        RegisterScripting();
        RegisterScriptingModules();
        RegisterScriptingForms();
        RegisterScriptingEditor();
        RegisterReports();
        RegisterInvoicesIn();
        RegisterInvoicesOut();
        RegisterCash();
        RegisterJournals();
        RegisterImport();
        RegisterMarking();
        RegisterMdlp();
        RegisterRegisters();
        RegisterExchange();
        RegisterClients();
        return true;
    }();
    Q_UNUSED(registered);
}

TProgramWiring::TProgramWiring()
{
    // Before the registrations that add windows of their own.
    RegisterProgramLibraries();
    // The scheduled commands run while the program is open.
    static const bool scheduler = [] {
        StartScheduler();
        return true;
    }();
    Q_UNUSED(scheduler);
    FRegistrations = std::make_unique<TRegistrations>();
    // Registrations that last as long as the process, made once.
    static const bool processWide = [] {
        RegisterCashRowFillFeature();
        // Cash windows take their commands and key map.
        RegisterCashCommandsFeature();
        // Cash windows print through the register and card scripts, which the outgoing invoice shares.
        RegisterCashPrintFeature();
        // "ЧЕК" closes the open check: printed, stored, a new one opened.
        RegisterCashCloseFeature();
        // The settlements' script modules, windows and rights.
        RegisterSettlements();
        // The settings window and its pages, in the order of their tree.
        RegisterSettingsUi();
        // The cash window's pay types, client modes and pricing.
        RegisterCashPayTypesFeature();
        // Scans and typed codes of the cash window; a check from an incoming invoice.
        RegisterCashScannerFeature();
        RegisterLoadCashDocFromInInvoiceForm();
        SetScriptTableReader(ImportScriptTableReader());
        return true;
    }();
    Q_UNUSED(processWide);
}

TProgramWiring::~TProgramWiring() = default;
