// The main window's actions, menus, tool bar and the gates by the user's rights.
#include "shell/MainOstPriceUnit.h"
#include "shell/MainOstPriceUnit_p.h"

#include "core/Exception.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmFibMeta.h"
#include "gui/DMSharedUnit.h"
#include "gui/DisabledByDesign.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShellUnitForms.h"
#include "gui/kmShowHintUnit.h"
#include "services/ActiveProcessUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/CustomizeDlgUnit.h"
#include "shell/FBGetUserLocUnit.h"
#include "shell/IniUnit.h"
#include "shell/SystemInfoUnit.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QUrl>

namespace MainOstPrice {

// Drives the main window's commands from one static table, in which each row gives an action's
// name, caption, category, kind of effect, target and flags. buildActions turns the rows into
// QAction objects, and buildMenus and buildToolbar then place those same objects, so actions have
// to be built first. CheckAccess works out each action's enabled and visible state from the row,
// the registered forms and commands, and the user's rights, then tidies the separators. A click or
// a key ends in executeAction, which finds the row again by object name and runs an own handler,
// opens a window or calls a registered command. The name is the shared key throughout, so it must
// be spelled the same in the table, the gate lists, the handlers and the registrations.
const QList<TActionDef>& ActionDefs()
{
    // A new row is not placed in a menu by itself; buildMenus or buildToolbar must name it too.
    // Row order matters as well: Actions() follows it, so RunActionByKey tries earlier rows first.
    // The target is read by CheckAccess and executeAction only for efForm and efNewForm;
    // ActionDBFilesInterfaceDialog carries one as efOwn, but its handler uses its own literal.
    static const QList<TActionDef> defs = {
        // Отчеты
        {"ActionInvoiceList", "Список накладных", "Отчеты", efNoHandler, "", fNone},
        {"ActionRefusal", "Отказы", "Отчеты", efNothing, "", fNone},
        {"ActionExtDefectura", "Внутренняя дефектура (для заказа)", "Отчеты", efForm, "tR7RefExtDefecturaForm", fDisabled},
        {"ActionNotify", "Уведомления", "Отчеты", efForm, "Tr7RefNotifiesForm", fNone},
        // Прайс-листы
        {"ActionPReqOut", "Заявки поставщикам", "Прайс-листы", efForm, "Tr7RefPReqsForm", fNone},
        {"ActionMultiPrice", "Сводный прайс поставщиков", "Прайс-листы", efCommand, "", fNone},
        {"ActionSyncRefusalRTL", "Передача отказов по заявкам поставщикам", "Прайс-листы", efNothing, "", fNone},
        {"ActionSyncDefectRTL", "Загрузка дефектуры для поставщиков", "Прайс-листы", efNothing, "", fNone},
        {"ActionPricesCross", "Кросс-отчет по товарам в прайс-листах поставщиков", "Прайс-листы", efNewForm, "TPricesCrossForm", fNone},
        {"ActionPricesIN", "Прайс-листы поставщиков", "Прайс-листы", efForm, "TPricesForm", fNone},
        {"ActionPricesHeadersIN", "Прайс-листы поставщиков (шапки)", "Прайс-листы", efForm, "TPricesHeadersForm", fNone},
        {"ActionAutoRegisterPricesIN", "Автоматическая регистрация всех строк прайс-листов поставщиков", "Прайс-листы", efCommand, "", fNone},
        // Операции
        {"ActionSyncInvoiceRTL", "Передача накладных", "Операции", efNoHandler, "", fNone},
        {"ActionSyncExtDefect", "Загрузка дефектуры из торг. программы", "Операции", efNothing, "", fNone},
        {"ActionCommercialOffer", "Коммерческое предложение", "Операции", efForm, "TCommercialOfferForm", fNone},
        {"ActionCalc", "Калькулятор", "Операции", efOwn, "", fNone},
        {"ActionImportPacket", "Прием пакета синхронизации из файла", "Операции", efNothing, "", fDisabled},
        {"ActionExportPacket", "Создание пакетов синхронизации", "Операции", efNothing, "", fDisabled},
        {"ActionCreateQueryPackets", "Создать запросы на обновление", "Операции", efNothing, "", fDisabled},
        {"ActionSyncState", "Статус синхронизации", "Операции", efNothing, "", fDisabled},
        {"ActionSyncTradeOLD", "Синхронизация  с торговой программой", "Операции", efNothing, "", fNone},
        {"ActionExportPacketToAll", "Создать обновления для всех организаций", "Операции", efCommand, "", fDisabled},
        {"ActionSyncTrade1", "Синхронизация с торг. программой", "Операции", efCommand, "", fNone},
        // Документы: the documents, their registers and journals, the cash desk.
        {"ActionInInvoice", "Приходная накладная", "Документы", efCommand, "", fNone},
        {"ActionInInvoicesList", "Реестр приходных накладных", "Документы", efForm, "TInInvoicesListForm", fNone},
        {"ActionInJournalGoods", "Журнал приходов", "Документы", efForm, "TInJournalGoodsForm", fNone},
        {"ActionImportInvoicesJournal", "Реестр импортируемых накладных", "Документы", efForm, "TImportInvoicesJournalForm", fNone},
        {"ActionOutInvoice", "Расходная накладная", "Документы", efNewForm, "TOutInvoiceForm", fNone},
        {"ActionOutInvoicesList", "Реестр расходных накладных", "Документы", efForm, "TOutInvoicesListForm", fNone},
        {"ActionOutJournalGoods", "Журнал продаж", "Документы", efForm, "TOutJournalGoodsForm", fNone},
        {"ActionOutSummaryGoods", "Ведомость реализации товаров", "Документы", efForm, "TOutSummaryGoodsForm", fNone},
        {"ActionCash", "Чек розницы", "Документы", efForm, "TCashForm", fNone},
        {"ActionCardsList", "Картотека", "Документы", efForm, "TCardsForm", fNone},
        {"ActionPaySumm", "Входящие и исходящие выплаты", "Документы", efForm, "TPaySummForm", fNone},
        {"ActionMoneyOrgCard", "Карточка контрагента", "Документы", efForm, "TMoneyOrgCardForm", fNone},
        {"ActionContractsOut", "Договоры с покупателями", "Документы", efForm, "TContractsOutForm", fNone},
        {"ActionServiceJobJournal", "Услуги - журнал", "Документы", efForm, "TServiceJobJournalForm", fNone},
        {"ActionVisitJournal", "Журнал посещений", "Документы", efForm, "TVisitJournalForm", fNone},
        {"ActionContacts", "Контакты", "Документы", efForm, "TContactsForm", fNone},
        // Администратор
        {"ActionReadTableUnit", "Чтение данных из внешнего файла", "Администратор", efCommand, "", fNone},
        {"ActionChangeLog", "История обновлений", "Администратор", efOwn, "", fNone},
        {"ActionAnalizeGlossaries", "Анализ глоссариев", "Администратор", efForm, "TAnalizeGlossariesForm", fNone},
        {"ActionDBFilesInterfaceDialog", "Встроенный в базу каталог файлов", "Администратор", efOwn, "TkmDBFilesInterfaceDialogForm", fNone},
        {"ActionCheckIndexStatistics", "Обновить статистику индексов в базе данных", "Администратор", efOwn, "", fNone},
        {"ActionCheckOpenSSL", "Проверить OpenSSL на этом ПК", "Администратор", efForm, "TCheckOpenSSLForm", fNone},
        {"ActionEditScheduler", "Настройка периодических функций", "Администратор", efCommand, "", fNone},
        {"ActionTestEvent", "Тестовое событие для проверки доставки сообщений", "Администратор", efOwn, "", fNone},
        {"ActionCheck7zDLL", "Проверить доступность библиотеки 7z-dll", "Администратор", efForm, "TCheck7zDLLForm", fNone},
        {"ActionFreeAllConnections", "Удалить все подключения к этой базе данных", "Администратор", efOwn, "", fNone},
        {"ActionAdmin", "Установки", "Администратор", efForm, "Tr7ParamProgForm", fNone},
        {"ActionReserv", "Резервное копирование данных", "Администратор", efCommand, "", fNone},
        {"ActionUpdate", "Обновить программу", "Администратор", efCommand, "", fNone},
        {"ActionCheckDatabase", "Проверка структур таблиц", "Администратор", efNoHandler, "", fNone},
        {"ActionValidateFirebird", "Проверка базы данных Firebird", "Администратор", efNoHandler, "", fNone},
        {"ActionSeeTableFirebird", "Администратор таблиц Firebird", "Администратор", efForm, "TFBtaSeeForm", fNone},
        {"ActionDATAPUMP", "Импорт данных из таблиц других форматов", "Администратор", efForm, "TImportTableForm", fNone},
        {"ActionIBPump", "Перенос данных с помощью IBPump", "Администратор", efNothing, "", fNone},
        {"ActionSeeTableBDE", "Администратор таблиц BDE", "Администратор", efCommand, "", fNone},
        {"ActionEditScript", "Редактор скриптов", "Администратор", efForm, "TFastScriptEditorForm", fNone},
        {"ActionUsers", "Список пользователей", "Администратор", efForm, "Tr7RefUsersForm", fNone},
        {"ActionUsrMenu", "Редактор пользовательского меню", "Администратор", efCommand, "", fNone},
        {"ActionBDE", "Проверка библиотеки BDE", "Администратор", efCommand, "", fNone},
        {"ActionReconnect", "Подключиться к другой базе, сменить пользователя", "Администратор", efOwn, "", fNone},
        {"ActionSQLScripter", "SQL-скрипты", "Администратор", efCommand, "", fNone},
        // Справочники
        {"ActionCities", "Города", "Справочники", efForm, "tr7RefCitiesForm", fNone},
        {"ActionOrgCodes", "Справочник внешних кодов организации", "Справочники", efForm, "Tr7RefOrgCodesForm", fNone},
        {"ActionProducerBarcodesRef", "Справочник штрихкодов от производителей", "Справочники", efForm, "tr7RefProducerBarcodesForm", fNone},
        {"ActionGoodsGroupsCat", "Категории товарных групп", "Справочники", efForm, "tR7RefGoodsGroupsCatForm", fNone},
        {"ActionTovarMiss", "Справочник исключений", "Справочники", efNoHandler, "", fNone},
        {"ActionSpTovar", "Справочник товаров", "Справочники", efForm, "tR7RefGoodsForm", fNone},
        {"ActionAgents", "Организации", "Справочники", efForm, "tR7RefOrgsForm", fNone},
        {"ActionGroupOrg", "Группы организаций", "Справочники", efForm, "tR7RefOrgGroupsForm", fNone},
        {"ActionCountry", "Страны", "Справочники", efForm, "tr7RefCountriesForm", fNone},
        {"ActionProducer", "Производители", "Справочники", efForm, "tR7RefProducersForm", fNone},
        {"ActionSertif", "Сертифицирующие органы", "Справочники", efForm, "tR7RefSertifForm", fNone},
        {"ActionValute", "Справочник валют", "Справочники", efForm, "tR7RefValutesForm", fDisabled | fHidden},
        {"ActionKurs", "Курсы валют", "Справочники", efOwn, "", fNone},
        {"ActionEnums", "Множества", "Справочники", efForm, "TEnumsForm", fNone},
        {"ActionGoodsGroups", "Группы товаров", "Справочники", efForm, "tR7RefGoodsGroupsForm", fNone},
        // Реестры
        {"ActionCommercialOfferList", "Реестр коммерческих предложений", "Реестры", efForm, "TCommercialOfferListForm", fNone},
        {"ActionGRLSFindForm", "Поиск на сайте лек.средств", "Реестры", efForm, "TGRLSFindForm", fNone},
        {"ActionFindBadSeria", "Поиск забракованной серии", "Реестры", efForm, "TSearchInBadSeriesForm", fNone},
        {"ActionSpravLabLetter", "Письма", "Реестры", efForm, "tR7RefLabLettersForm", fNone},
        {"ActionReestr", "Реестр цен", "Реестры", efForm, "tR7RefProducerReestrForm", fNone},
        {"ActionBrak", "Справочник забракованных серий", "Реестры", efForm, "TbadseriesForm", fNone},
        // Интеграции
        {"ActionLoadRegistry", "Загрузка реестра цен", "Интеграции", efCommand, "", fNone},
        {"ActionLoadBadSeriesFromRZND", "Загрузка забракованных серий", "Интеграции", efCommand, "", fNone},
        {"ActionLoadBadSeriesFromRZND30Days", "Загрузка забракованных серий за 30 дней", "Интеграции", efCommand, "", fNone},
        // Настройка главного окна
        {"ActionPanelSetup", "Настройка панели", "Настройка главного окна", efOwn, "", fNone},
        {"ActionColor", "Цвет главного окна", "Настройка главного окна", efOwn, "", fNone},
        // Окна
        {"ActionCascade", "Каскадом", "Окна", efOwn, "", fNone},
        {"ActionTopBottom", "Сверху вниз", "Окна", efOwn, "", fNone},
        {"ActionCloseAll", "Закрыть все окна", "Окна", efOwn, "", fNone},
        // ?
        {"ActionMyWebBrowser", "Встроенный web-браузер", "?", efForm, "TMyWebBrowserForm", fNone},
        {"ActionAbout", "О программе ...", "?", efOwn, "", fNone},
        // The system-information program of another platform: none here.
        {"ActionSeeSys", "О системе...", "?", efOwn, "", fNone},
        {"ActionExit", "&Выход", "?", efOwn, "", fNone},
        {"ActionHomePage", "Перейти на сайт программы", "?", efOwn, "", fNone},
        {"ActionEmailUs", "Написать письмо...", "?", efOwn, "", fNone},
        {"ActionHelp", "Руководство пользователя", "?", efOwn, "", fNone},
        {"ActionInstantSupport", "Техподдержка - удаленный доступ", "?", efCommand, "", fNone},
        {"ActionExplorer", "Проводник", "?", efOwn, "", fNone},
        {"ActionShell", "Запустить процесс..", "?", efOwn, "", fNone},
        // No category
        {"ActionUserGroups", "Группы пользователей и правила доступа", "", efForm, "Tr7RefUserGroupsForm", fNone},
        {"ActionCards", "Анализ картотеки", "", efNoHandler, "", fHidden},
        {"ActionClearBase", "Очистить базу полностью", "", efNoHandler, "", fNone},
        {"ActionDefect", "Дефектура", "", efNoHandler, "", fNone},
    };
    // The list is built once, on the first call, and is never changed, so pointers to its rows
    // stay valid for as long as the program runs.
    return defs;
}

// Linear search by exact, case-sensitive name. It returns a pointer into the static table, which
// the caller must not delete, or null for a name without a row, so callers test the result.
const TActionDef* FindActionDef(const QString& Name)
{
    for (const TActionDef& d : ActionDefs())
        if (Name == QLatin1String(d.Name))
            return &d;
    return nullptr;
}

// CheckAccess leaves these to users whose level is 1 or lower. ActionAdmin is listed here too, but
// the level loop there skips it because its access key in AccessGatedActions decides instead.
const QList<const char*>& LevelGatedActions()
{
    static const QList<const char*> names = {
        "ActionUsers", "ActionUserGroups", "ActionAdmin", "ActionEditScheduler", "ActionTestEvent", "ActionUpdate",
        "ActionCheckDatabase", "ActionValidateFirebird", "ActionSeeTableFirebird", "ActionDATAPUMP", "ActionIBPump",
        "ActionSeeTableBDE", "ActionEditScript", "ActionUsrMenu",
        // Backup of the whole database.
        "ActionReserv",
    };
    return names;
}

// These depend on IsAdmin() alone; the numeric user level plays no part in them.
const QList<const char*>& AdminGatedActions()
{
    static const QList<const char*> names = {
        "ActionDBFilesInterfaceDialog", "ActionFreeAllConnections",
        // Statements on the whole database, another database or another user.
        "ActionSQLScripter", "ActionCheckIndexStatistics", "ActionReconnect",
    };
    return names;
}

// Pairs of action name and access key for GetAccess. A key may serve several actions: both imports
// of bad series share one. Each action appears once here, and its key is the full condition for it
// apart from the designed state.
const QList<std::pair<const char*, const char*>>& AccessGatedActions()
{
    // Some keys contain Cyrillic letters, so they have to be read as UTF-8, while the action names
    // are plain ASCII and are read as Latin-1.
    static const QList<std::pair<const char*, const char*>> gates = {
        {"ActionAdmin", "УСТАНОВКИ:PARAMSPROG"},
        {"ActionPReqOut", "REPORTS:PREQLIST"},
        {"ActionMultiPrice", "PRICESIN:MULTIPRICE"},
        {"ActionPricesIN", "PRICESIN:PRICESIN"},
        {"ActionPricesHeadersIN", "PRICESIN:"},
        {"ActionAutoRegisterPricesIN", "PRICESIN:AUTOREGISTERPRICESIN"},
        {"ActionReestr", "OTHERREG:PRODUCERREESTR"},
        {"ActionLoadBadSeriesFromRZND", "REF:BADSERIES:Импорт"},
        {"ActionLoadBadSeriesFromRZND30Days", "REF:BADSERIES:Импорт"},
        // The documents by the rights their windows register.
        {"ActionInInvoice", "OPER:IN_INVOICES"},
        {"ActionInInvoicesList", "REPORTS:ININVOICESLIST"},
        {"ActionInJournalGoods", "REPORTS:INJOURNALGOODS"},
        {"ActionImportInvoicesJournal", "IMPORTINVOICES"},
        {"ActionOutInvoice", "OPER:OUT_INVOICES"},
        {"ActionOutInvoicesList", "REPORTS:OUTINVOICESLIST"},
        {"ActionOutJournalGoods", "REPORTS:OUTJOURNALGOODS"},
        {"ActionOutSummaryGoods", "REPORTS:OUTSUMMARYGOODS"},
        {"ActionCash", "OPER:CASH_INVOICES"},
        {"ActionCardsList", "REPORTS:CARDS"},
        {"ActionPaySumm", "MONEYS:PAYSUMM"},
        {"ActionMoneyOrgCard", "MONEYS:CARD"},
        {"ActionContractsOut", "JOURNAL:CONTRACTSOUT"},
        {"ActionServiceJobJournal", "JOURNAL:SERVICEJOBJOURNAL"},
        {"ActionVisitJournal", "JOURNAL:VISITJOURNAL"},
        {"ActionContacts", "OPER:CONTACTS"},
    };
    return gates;
}

} // namespace MainOstPrice

using namespace MainOstPrice;

namespace {

// The table sits inside a function so that it is constructed on first use. Registrations made from
// static initialisers of other units therefore find it ready, whatever order the units are
// initialised in.
QHash<QString, TMainCommand>& commands()
{
    static QHash<QString, TMainCommand> c;
    return c;
}

// Why a command the table gives no effect stays disabled.
QString withoutEffectReason(const TActionDef&)
{
    // The same text serves both efNothing and efNoHandler rows, so the row passed in is not
    // consulted.
    return QStringLiteral("Команда не выполняет действий в этой версии программы");
}

// Hands the address to the desktop, which picks the program by scheme: the browser for web
// addresses, the mail program for "mailto:".
void openUrl(const QString& url)
{
    QDesktopServices::openUrl(QUrl(url));
}

// Separators: none first, none after another, none last; a menu without visible items is hidden.
void showAllSeparators(QMenu* menu)
{
    // Brings back what an earlier tidying hid, so that the next one starts from the full set of
    // separators and submenus. Ordinary items are left alone, since their visibility is the
    // outcome of the gates in CheckAccess.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            a->setVisible(true);
        // A submenu that was hidden while its items were gated off has to reappear before its
        // contents are judged again; otherwise it would stay hidden after a user with more rights
        // logs in.
        if (QMenu* sub = a->menu()) {
            a->setVisible(true);
            showAllSeparators(sub);
        }
    }
}

} // namespace

// Registering a name again replaces its former command. An efCommand action is enabled only when
// CheckAccess runs, so a registration made after that shows no effect until the next CheckAccess.
// Commands are looked up at the moment of the click, so a replacement takes effect at once.
void RegisterMainCommand(const QString& ActionName, TMainCommand Command)
{
    commands().insert(ActionName, std::move(Command));
}

// Looks only for the name and does not call or test the command. CheckAccess uses this to decide
// whether an efCommand action may be enabled.
bool MainCommandRegistered(const QString& ActionName)
{
    return commands().contains(ActionName);
}

// Empties the table but does not touch the actions; those that were enabled stay so until
// CheckAccess runs, and clicking one in between does nothing.
void ClearMainCommands()
{
    commands().clear();
}

// Returns a copy, so later registrations do not alter it. Together with SetMainCommands it lets a
// caller save the table, change it and put it back.
QHash<QString, TMainCommand> MainCommands()
{
    return commands();
}

// Replaces the whole table instead of merging: names missing from the argument are no longer
// registered afterwards.
void SetMainCommands(const QHash<QString, TMainCommand>& Commands)
{
    commands() = Commands;
}

// These addresses are opened by the home page, manual, change log and mail handlers below. The
// mail address is kept bare, and its handler adds the "mailto:" scheme.
const char* const MakerSiteUrl = "https://ostprice.example/";
const char* const MakerUserGuideUrl = "https://ostprice.example/manual/";
const char* const MakerChangeLogUrl = "https://ostprice.example/history/";
const char* const MakerSupportEmail = "support@ostprice.example";

// ---- building --------------------------------------------------------------------------------

QAction* TMainOstPriceForm::addAction(const QString& Name)
{
    // The action manager is the parent and so deletes the action; FActions only refers to it.
    auto* a = new QAction(ActionManager);
    // The object name is what executeAction uses to get back from a clicked action to its row, its
    // handler or its command. Renaming the object would cut that link.
    a->setObjectName(Name);
    FActions.insert(Name, a);
    return a;
}

void TMainOstPriceForm::buildActions()
{
    // Every efOwn row needs an entry here under the same name. executeAction skips a name it does
    // not find, so a missing entry would leave an enabled action that does nothing.
    FOwnHandlers = {
        {QStringLiteral("ActionCalc"), [this] { NCalcClick(); }},
        {QStringLiteral("ActionChangeLog"), [this] { ActionChangeLogExecute(); }},
        {QStringLiteral("ActionDBFilesInterfaceDialog"), [this] { ActionDBFilesInterfaceDialogExecute(); }},
        {QStringLiteral("ActionCheckIndexStatistics"), [this] { ActionCheckIndexStatisticsExecute(); }},
        {QStringLiteral("ActionTestEvent"), [this] { ActionTestEventExecute(); }},
        {QStringLiteral("ActionFreeAllConnections"), [this] { ActionFreeAllConnectionsExecute(); }},
        {QStringLiteral("ActionReconnect"), [this] { ActionReconnectExecute(); }},
        {QStringLiteral("ActionKurs"), [this] { ActionKursExecute(); }},
        {QStringLiteral("ActionPanelSetup"), [this] { ActionPanelSetupExecute(); }},
        {QStringLiteral("ActionColor"), [this] { ActionColorExecute(); }},
        {QStringLiteral("ActionCascade"), [this] { miCascadeWindowsClick(); }},
        {QStringLiteral("ActionTopBottom"), [this] { miTileWindowsClick(); }},
        {QStringLiteral("ActionCloseAll"), [this] { miCloseAllWindowsClick(); }},
        {QStringLiteral("ActionAbout"), [this] { MenuAboutClick(); }},
        {QStringLiteral("ActionExit"), [this] { ActionExitExecute(); }},
        {QStringLiteral("ActionHomePage"), [this] { ActionHomePageExecute(); }},
        {QStringLiteral("ActionEmailUs"), [this] { ActionEmailUsExecute(); }},
        {QStringLiteral("ActionHelp"), [this] { ActionHelpExecute(); }},
        {QStringLiteral("ActionExplorer"), [this] { ActionExplorerExecute(); }},
        {QStringLiteral("ActionSeeSys"), [this] { ActionSeeSysExecute(); }},
        {QStringLiteral("ActionShell"), [this] { ActionShellExecute(); }},
    };
    for (const TActionDef& d : ActionDefs()) {
        const QString name = QLatin1String(d.Name);
        QAction* a = addAction(name);
        a->setText(QString::fromUtf8(d.Caption));
        SetActionCategory(a, QString::fromUtf8(d.Category));
        a->setIcon(ActionIcon(name));
        // The ampersand marks the menu mnemonic and would show up literally in a tooltip: "&Выход"
        // becomes "Выход".
        a->setToolTip(QString(a->text()).remove(u'&'));
        // Rows without an effect get a reason for being disabled in place of a connection, so they
        // never reach executeAction by a click. All the others share one slot, which tells them
        // apart by the action it captured.
        if (d.Effect == efNothing || d.Effect == efNoHandler)
            SetDisabledByDesign(a, withoutEffectReason(d));
        else
            connect(a, &QAction::triggered, this, [this, a] { executeAction(a); });
    }
    // Both names have rows in the table, so the lookups cannot give null here. The shortcuts have
    // to be assigned after the loop above has created the actions.
    Action(QStringLiteral("ActionExit"))->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    Action(QStringLiteral("ActionHelp"))->setShortcut(QKeySequence(Qt::Key_F1));
    // The window the user works in comes first: its own keys (the cash desk's F1) run before these,
    // which run when the key press comes up to the main window unused (keyPressEvent).
    for (QAction* a : Actions())
        a->setShortcutContext(Qt::WidgetShortcut);
}

// Does the work that Qt would do for window-wide shortcuts. Disabled actions are passed over, so a
// key obeys the same gates as the menu. The first match in table order wins.
bool TMainOstPriceForm::RunActionByKey(const QKeySequence& Key)
{
    for (QAction* a : Actions())
        if (a->isEnabled() && a->shortcuts().contains(Key)) {
            // trigger() emits the same signal as a click, so the key takes the path through
            // executeAction. True means that an action took the key, not that its command
            // succeeded.
            a->trigger();
            return true;
        }
    // No enabled action has this key, and the result lets the caller treat the key press as
    // unused.
    return false;
}

void TMainOstPriceForm::buildMenus()
{
    // Fills a menu from a list of names in which "-" stands for a separator. A name must have a
    // row in ActionDefs, because Action() returns null for any other. Leading, doubled or trailing
    // separators do no harm in these lists, since tidyMenus settles which of them are seen.
    auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (qstrcmp(n, "-") == 0)
                menu->addSeparator();
            else
                menu->addAction(Action(QLatin1String(n)));
        }
    };
    // Adds a menu to the menu bar. The hint is set on the menu's own action, which is what the
    // status bar reads while the pointer is over the title.
    auto top = [this](const QString& title, const QString& hint) {
        QMenu* m = MainMenu->addMenu(title);
        m->menuAction()->setStatusTip(hint);
        return m;
    };

    QMenu* operations = top(QStringLiteral("Операции"),
                            QStringLiteral("Операции над товаром (накладные, розница,инвентаризация, заявки)"));
    add(operations, {"ActionMultiPrice", "-", "ActionPReqOut", "ActionRefusal"});
    // This item has no row in ActionDefs and is created here directly. It is therefore not
    // returned by Action() or Actions(), and a click goes to N22Click instead of executeAction.
    N22 = operations->addAction(QStringLiteral("Передача заявок поставщикам"));
    N22->setObjectName(QStringLiteral("N22"));
    N22->setIcon(ThemeIcon(QStringLiteral("mail-send")));
    connect(N22, &QAction::triggered, this, &TMainOstPriceForm::N22Click);
    add(operations, {"ActionExtDefectura", "-", "ActionSyncTrade1", "-", "ActionCalc"});

    QMenu* documents = top(QStringLiteral("Документы"),
                           QStringLiteral("Накладные, розница, их реестры и журналы, взаиморасчеты"));
    documents->setObjectName(QStringLiteral("NDocuments"));
    add(documents, {"ActionInInvoice", "ActionInInvoicesList", "ActionInJournalGoods", "ActionImportInvoicesJournal",
                    "-", "ActionOutInvoice", "ActionOutInvoicesList", "ActionOutJournalGoods", "ActionOutSummaryGoods",
                    "-", "ActionCash", "-", "ActionCardsList", "-"});
    // A submenu takes its place at the point of the addMenu call, so the order of these calls and
    // of the add() calls around them is the order on screen.
    QMenu* money = documents->addMenu(QStringLiteral("Взаиморасчеты"));
    add(money, {"ActionPaySumm", "ActionMoneyOrgCard"});
    QMenu* clients = documents->addMenu(QStringLiteral("Клиенты"));
    add(clients, {"ActionContractsOut", "ActionServiceJobJournal", "ActionVisitJournal", "ActionContacts"});

    QMenu* prices = top(QStringLiteral("Прайс-листы"), QString());
    add(prices, {"ActionPricesIN", "ActionPricesHeadersIN", "-", "ActionAutoRegisterPricesIN", "ActionPricesCross",
                 "ActionAnalizeGlossaries"});

    QMenu* books = top(QStringLiteral("Справочники"), QString());
    add(books, {"ActionSpTovar", "ActionGoodsGroupsCat", "ActionGoodsGroups", "ActionCountry", "ActionProducer",
                "ActionSertif", "ActionAgents", "ActionGroupOrg", "ActionCities", "ActionOrgCodes",
                "ActionProducerBarcodesRef", "-", "ActionEnums"});

    QMenu* integrations = top(QStringLiteral("Интеграции"), QString());
    add(integrations, {"ActionReestr", "ActionLoadRegistry", "-", "ActionBrak", "ActionLoadBadSeriesFromRZND",
                       "ActionLoadBadSeriesFromRZND30Days", "ActionSpravLabLetter", "ActionFindBadSeria", "-"});
    QMenu* offers = integrations->addMenu(QStringLiteral("Комм.предложения"));
    add(offers, {"ActionCommercialOffer", "ActionCommercialOfferList", "ActionGRLSFindForm"});

    // Kept in a member because CheckAccess switches this whole menu by IsAdmin() and tidyMenus
    // asks for its state.
    BarKM = top(QStringLiteral("Администратор"), QStringLiteral("Специальные функции для администратора баз данных"));
    BarKM->setObjectName(QStringLiteral("BarKM"));
    // The two separators at the end have no item after them and are left to the tidying step.
    add(BarKM, {"ActionAdmin", "ActionReserv", "ActionReconnect", "-", "ActionUsers", "ActionUserGroups", "-",
                "ActionEditScript", "ActionUsrMenu", "ActionDBFilesInterfaceDialog", "ActionEditScheduler",
                "ActionSeeTableFirebird", "ActionSeeTableBDE", "ActionSQLScripter", "ActionReadTableUnit", "-",
                "ActionTestEvent", "ActionFreeAllConnections", "ActionCheckIndexStatistics", "ActionBDE",
                "ActionCheckOpenSSL", "-", "-"});

    // Kept in a member so that PopupMenuWindowsPopup can fill it with the windows that are open.
    NMDI = top(QStringLiteral("&Окна"), QStringLiteral("Работа с окнами, настройка панелей"));
    NMDI->setObjectName(QStringLiteral("NMDI"));
    add(NMDI, {"ActionCascade", "ActionTopBottom", "ActionCloseAll", "-"});
    QMenu* setup = NMDI->addMenu(QStringLiteral("Настройка"));
    setup->menuAction()->setStatusTip(QStringLiteral("Настройки..."));
    add(setup, {"ActionColor", "ActionPanelSetup"});
    add(NMDI, {"-", "ActionNotify"});
    // aboutToShow comes just before the menu is drawn, so the window list is refreshed at each
    // opening and need not be kept up to date as windows come and go.
    connect(NMDI, &QMenu::aboutToShow, this, &TMainOstPriceForm::PopupMenuWindowsPopup);

    QMenu* help = top(QStringLiteral("Помощь"), QStringLiteral("Помощь, о программе"));
    add(help, {"ActionAbout", "ActionHelp", "ActionHomePage", "ActionEmailUs", "ActionSeeSys", "ActionExplorer",
               "ActionShell", "ActionMyWebBrowser", "-", "ActionUpdate", "ActionChangeLog", "-",
               "ActionInstantSupport", "-", "ActionExit"});
}

void TMainOstPriceForm::buildToolbar()
{
    // A null entry marks a break between groups. The other entries are the same action objects as
    // in the menus, so a change of state made by CheckAccess shows in both places.
    const QList<QAction*> items = {
        Action(QStringLiteral("ActionMultiPrice")), nullptr, Action(QStringLiteral("ActionPReqOut")),
        Action(QStringLiteral("ActionPricesIN")), Action(QStringLiteral("ActionInvoiceList")),
        Action(QStringLiteral("ActionRefusal")), nullptr, Action(QStringLiteral("ActionNotify")), nullptr,
        Action(QStringLiteral("ActionSpTovar")), Action(QStringLiteral("ActionProducer")),
        Action(QStringLiteral("ActionCountry")), Action(QStringLiteral("ActionAgents")), nullptr,
        Action(QStringLiteral("ActionReserv")), nullptr, Action(QStringLiteral("ActionCalc")), nullptr,
        Action(QStringLiteral("ActionExit")),
    };
    AddActionsToActionToolBar(BtnToolbar, items);
}

// Returns null for a name without an action, including every name before buildActions has run.
QAction* TMainOstPriceForm::Action(const QString& Name) const
{
    return FActions.value(Name);
}

QList<QAction*> TMainOstPriceForm::Actions() const
{
    // Goes by the table so that the order is fixed by the rows and does not depend on how FActions
    // stores its entries. Callers use the pointers unchecked, so this is meant for use after
    // buildActions.
    QList<QAction*> out;
    for (const TActionDef& d : ActionDefs())
        out.append(FActions.value(QLatin1String(d.Name)));
    return out;
}

// ---- gates ----------------------------------------------------------------------------------

void TMainOstPriceForm::CheckAccess()
{
    // The designed state first, so that nothing of a former user's rights stays.
    for (const TActionDef& d : ActionDefs()) {
        QAction* a = Action(QLatin1String(d.Name));
        // The flag sets an upper limit: ActionExtDefectura has fDisabled and stays disabled even
        // when its form class is registered, whereas ActionAgents has no flag and is enabled as
        // soon as tR7RefOrgsForm is known.
        bool enabled = !(d.Flags & fDisabled);
        switch (d.Effect) {
        case efNothing:
        case efNoHandler:
            enabled = false;
            break;
        case efForm:
        case efNewForm:
            // An action whose window class is not registered would have nothing to open, so it is
            // greyed out. The same holds for commands in the next case.
            enabled = enabled && FindFormClass(QLatin1String(d.Target)) != nullptr;
            break;
        case efCommand:
            enabled = enabled && MainCommandRegistered(QLatin1String(d.Name));
            break;
        // efOwn rows end up here. Their handlers belong to this class and need no registration, so
        // only the flag counts.
        default:
            break;
        }
        a->setEnabled(enabled);
        a->setVisible(!(d.Flags & fHidden));
    }
    // Has to follow the loop, which has just set the visibility of this action from its flags. The
    // item is shown only while updates are not generated automatically; its fDisabled flag keeps
    // it disabled in either case.
    QAction* toAll = Action(QStringLiteral("ActionExportPacketToAll"));
    toAll->setVisible(!AppIniFile().GetAutoGenerateUpdates());
    // Undoes what an earlier user without administrator rights may have left; the gate below can
    // then switch the menu off again.
    BarKM->menuAction()->setEnabled(true);
    BarKM->menuAction()->setVisible(true);

    IInterfaceUserProgram* user = nullptr;
    // The gates below only narrow the state set above. They run after the loop because they read
    // the enabled state it has left.
    if (FindUserProgramInterface(nullptr, user) && user) {
        // An action that is not allowed is disabled and hidden; an allowed one keeps its state.
        auto gate = [this](const char* name, bool allowed) {
            QAction* a = Action(QLatin1String(name));
            const TActionDef* d = FindActionDef(QLatin1String(name));
            const bool designed = d && (d->Flags & fHidden);
            // At this point isEnabled() still holds the designed state, so a right can keep an
            // action enabled but cannot enable one whose form or command is missing. Example: with
            // access to PRICESIN:MULTIPRICE but no command registered, ActionMultiPrice stays
            // visible and greyed out.
            a->setEnabled(allowed && a->isEnabled());
            // fHidden outranks the user's rights: an action hidden by design is not revealed by
            // being allowed.
            a->setVisible(allowed && !designed);
        };
        const bool admin = user->IsAdmin();
        // Covers the menu title only. The items inside also have gates of their own, since a key
        // can trigger an action without the menu being opened.
        BarKM->menuAction()->setEnabled(admin);
        BarKM->menuAction()->setVisible(admin);
        const int level = user->GetUserLevel();
        // Smaller numbers mean more rights: level 1 passes and level 2 loses these actions.
        // ActionAdmin is left out so that the level does not override its access key, which is
        // checked in the last loop.
        for (const char* name : LevelGatedActions())
            if (qstrcmp(name, "ActionAdmin") != 0)
                gate(name, level <= 1);
        for (const char* name : AdminGatedActions())
            gate(name, admin);
        for (const auto& [name, key] : AccessGatedActions())
            gate(name, user->GetAccess(QString::fromUtf8(key)));
    }
    // Both steps read the visibility of the items, so they have to come after the last gate.
    tidyMenus();
    tidyToolbar();
    // An open customizing dialog shows the state from before this call, so it is refreshed; a
    // closed one is left alone.
    if (CustomizeDlg && CustomizeDlg->isVisible())
        CustomizeDlg->Refresh();
}

// Runs through the menu bar after each change of rights. Everything is first made visible and then
// reduced, so the result depends only on the present state of the items and not on earlier passes.
void TMainOstPriceForm::tidyMenus()
{
    for (QAction* top : MainMenu->actions()) {
        QMenu* menu = top->menu();
        if (!menu)
            continue;
        // Only the administrator menu can be switched off as a whole. Without this test the line
        // that shows the title again would undo the decision made in CheckAccess.
        const bool gatedOff = menu == BarKM && !BarKM->menuAction()->isEnabled();
        showAllSeparators(menu);
        top->setVisible(!gatedOff);
        if (!gatedOff)
            HideRedundantSeparators(menu);
    }
}

// One pass from left to right decides which separators are seen. A separator is shown only after a
// visible item and only if no other separator has been shown since that item. Separators are
// judged afresh each time, so ones hidden earlier can return.
void TMainOstPriceForm::tidyToolbar()
{
    bool seenItem = false;
    bool openSeparator = false;
    QAction* lastVisible = nullptr;
    for (QAction* a : BtnToolbar->actions()) {
        if (a->isSeparator()) {
            // Example: with ActionReserv hidden, the separator before it is shown and sets
            // openSeparator. The one after it then meets seenItem true and openSeparator true and
            // is hidden, so one line remains between ActionAgents and ActionCalc.
            a->setVisible(seenItem && !openSeparator);
            if (a->isVisible()) {
                openSeparator = true;
                lastVisible = a;
            }
        } else if (a->isVisible()) {
            // Hidden items fall through both branches and change nothing, which is why a group
            // with no visible items does not earn a second separator.
            seenItem = true;
            openSeparator = false;
            lastVisible = a;
        }
    }
    // When the pass reaches a separator it cannot know whether a visible item follows. One
    // correction at the end is enough, because two shown separators never stand next to each
    // other.
    if (lastVisible && lastVisible->isSeparator())
        lastVisible->setVisible(false);
}

// ---- execution ------------------------------------------------------------------------------

void TMainOstPriceForm::executeAction(QAction* Action)
{
    // The state is tested again here, so a call that does not come from a click obeys the gates as
    // well.
    if (!Action || !Action->isEnabled())
        return;
    const TActionDef* d = FindActionDef(Action->objectName());
    if (!d)
        return;
    // Handlers, form constructors and commands may throw, and an exception must not travel back
    // through Qt's signal delivery. Whatever is thrown is reported in one place, and the main
    // window goes on running.
    try {
        switch (d->Effect) {
        case efOwn:
            // value() gives a copy, or an empty handler when the name is missing, which the
            // condition filters out.
            if (const auto h = FOwnHandlers.value(Action->objectName()))
                h();
            break;
        case efForm:
        case efNewForm: {
            const QString cls = QLatin1String(d->Target);
            // efForm keeps to one window for its class and brings an open one forward. efNewForm
            // skips the search, so each click on ActionPricesCross or ActionOutInvoice opens
            // another window.
            TForm* open = d->Effect == efForm ? FindFormByClassName(cls) : nullptr;
            if (open) {
                BringFormToFront(open);
            } else {
                // The wait cursor lasts until the end of this block, so it covers both creating
                // and showing the window and is also restored if the constructor throws.
                TWaitCursor wait;
                // A null result means that no window was made, and the click then ends without
                // effect.
                if (TForm* f = CreateRegisteredForm(cls)) {
                    AdjustMDIChildStyle(f);
                    f->show();
                }
            }
            break;
        }
        case efCommand:
            // The command is copied out of the table before it runs, so it may register, replace
            // or clear commands without destroying the function being executed. It receives the
            // main window as its argument.
            if (const TMainCommand c = commands().value(Action->objectName()))
                c(this);
            break;
        case efNothing:
        case efNoHandler:
            break;
        }
    } catch (...) {
        ApplicationHandleCurrentException(this);
    }
}

// ---- handlers -------------------------------------------------------------------------------

void TMainOstPriceForm::N22Click()
{
    // Looks in the same command table under the item's own name; without a registration the click
    // does nothing.
    if (const TMainCommand c = commands().value(QStringLiteral("N22")))
        c(this);
}

void TMainOstPriceForm::NCalcClick()
{
    RunCalculator(AppIniFile());
}

void TMainOstPriceForm::ActionKursExecute()
{
    throw Exception(QStringLiteral("Пока не реализовано!"));
}

void TMainOstPriceForm::ActionTestEventExecute()
{
    // POST_EVENT exists only inside procedural code, so the statement is wrapped in an execute
    // block. Firebird delivers the event to its listeners when the transaction commits. Without a
    // data module nothing is sent.
    if (IDMInterface* dm = FindDMInterface())
        dm->ExecSQL(QStringLiteral("execute block as begin post_event 'TEST_EVENT'; end"), QVariantList());
}

void TMainOstPriceForm::ActionFreeAllConnectionsExecute()
{
    // Only the answer 1 goes ahead; every other result, such as closing the question, cancels. The
    // question comes first because the step cuts off other people's work.
    if (GetConfirm(QStringLiteral("Вы хотите отключить всех пользователей, подключенных к этой базе данных?")) != 1)
        return;
    IDMFibInterface* dm = FindDMFibInterface();
    if (!dm)
        return;
    FibFreeConnections(dm->GetFibDB(), true);
    // Reached only after FibFreeConnections has returned; if that throws, the message is not shown
    // and executeAction reports the error instead.
    CreateHintI(QStringLiteral("Все пользователи отключены от нашей базы данных"));
}

void TMainOstPriceForm::ActionCheckIndexStatisticsExecute()
{
    if (GetConfirm(QStringLiteral("Обновить статистику индексов в базе данных?")) != 1)
        return;
    CheckIndexStatisticsOfDM();
}

void TMainOstPriceForm::ActionDBFilesInterfaceDialogExecute()
{
    // The dialog works on the file catalogue in the database, so without that interface a hint is
    // shown and no window is opened.
    if (!GetDBFilesInterface()) {
        CreateHintW(QStringLiteral("В приложении не найден интерфейс для работы с базой!"), QStringLiteral(" "));
        return;
    }
    const QString cls = QStringLiteral("TkmDBFilesInterfaceDialogForm");
    // Shows the existing window again if there is one, so that there are not two of this class.
    // CheckAccess does not test the class of an efOwn row, so the result of creating the form is
    // tested here.
    if (TForm* open = FindFormByClassName(cls))
        open->show();
    else if (TForm* f = CreateRegisteredForm(cls)) {
        AdjustMDIChildStyle(f);
        f->show();
    }
}

void TMainOstPriceForm::ActionReconnectExecute()
{
    const bool logged = LoginUserProgram(false, false, QString(), QString(), QString(), QString(), false);
    // Runs before the result is looked at, so the actions match the user now in force even when
    // the login was not completed.
    CheckAccess();
    if (!logged)
        return;
    // Comes only after a successful login; on failure the existing connection is left as it is.
    if (IDMInterface* dm = FindDMInterface())
        dm->Connect(true);
    CheckControls();
    IDMFibInterface* fib = FindDMFibInterface();
    // The version check is queued only if the database is connected and there is a service to
    // carry it out.
    if (fib && fib->GetFibDB() && fib->GetFibDB()->connected() && Registered<IMainOstPriceLinks>()) {
        // The interface need not derive from QObject, so this is a cross cast to the object behind
        // it; the pointer is null if that object is not a QObject.
        QObject* sender = dynamic_cast<QObject*>(fib);
        // The callback looks the service up again instead of keeping the pointer tested above,
        // because it may run later, when the service may already be unregistered. In that case the
        // check is skipped.
        AddToProcessStack(sender, 0, TNotifyEvent{QByteArrayLiteral("CheckDatabaseVersion"), [](QObject* Sender) {
                                                      if (IMainOstPriceLinks* links = Registered<IMainOstPriceLinks>())
                                                          links->CheckDatabaseVersion(Sender);
                                                  }});
    }
}

void TMainOstPriceForm::miCascadeWindowsClick()
{
    CascadeForms();
}

void TMainOstPriceForm::miTileWindowsClick()
{
    TileForms();
}

void TMainOstPriceForm::miCloseAllWindowsClick()
{
    CloseAllForms();
}

void TMainOstPriceForm::MenuAboutClick()
{
    ShowAboutWindow();
}

void TMainOstPriceForm::ActionExitExecute()
{
    // close() sends a close event, so the window's own closing checks can still refuse the exit,
    // which quitting the application directly would not allow.
    close();
}

void TMainOstPriceForm::ActionHelpExecute()
{
    openUrl(QLatin1String(MakerUserGuideUrl));
}

void TMainOstPriceForm::ActionHomePageExecute()
{
    openUrl(QLatin1String(MakerSiteUrl));
}

void TMainOstPriceForm::ActionChangeLogExecute()
{
    openUrl(QLatin1String(MakerChangeLogUrl));
}

void TMainOstPriceForm::ActionEmailUsExecute()
{
    openUrl(QStringLiteral("mailto:") + QLatin1String(MakerSupportEmail));
}

void TMainOstPriceForm::ActionExplorerExecute()
{
    // fromLocalFile builds a proper file address from the path, including drive letters and
    // spaces, and the desktop then opens the home folder in its file manager.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::homePath()));
}

void TMainOstPriceForm::ActionSeeSysExecute()
{
    // The dialog lives on the stack and is destroyed when the handler ends, so it has to be shown
    // modally; show() would return at once and the window would vanish.
    TSystemInfoForm info(this);
    ShowModal(&info);
}

void TMainOstPriceForm::ActionShellExecute()
{
    (new TkmShellForm)->show();
}

void TMainOstPriceForm::PopupMenuWindowsPopup()
{
    // Called through aboutToShow, so the menu is filled before it appears on screen.
    FillWindowListMenu(NMDI);
}
