// The pictures of the main window's actions: the desktop icon theme's by freedesktop names where a
// standard one fits, else drawings of ours (gui/DMSharedUnit.h).
#include "shell/MainOstPriceUnit_p.h"

#include "gui/DMSharedUnit.h"

#include <QHash>

namespace MainOstPrice {

namespace {

// Action, theme name ("": ours only), our drawing ("": the theme name's).
struct TPictureRow
{
    // Points at a string literal, as do the names in Picture, so rows and copies of them stay
    // valid for the whole run and nobody frees them.
    const char* Action;
    // At least one of the two names is filled in each row below. The pair with both empty is kept
    // for actions that have no row.
    TActionPicture Picture;
};

// ActionPicture hashes these rows by action name, so their order and grouping serve the reader
// only. If a name were listed twice, the later row would replace the earlier one. The spelling has
// to match the action's name exactly, letter case included; an action whose name is not found gets
// an empty icon and no error. Several actions may share one drawing, as ActionValute and
// ActionKurs do with ost-currency.
const TPictureRow PictureRows[] = {
    // Отчеты
    {"ActionInvoiceList", {"", "ost-invoice-list"}},
    {"ActionRefusal", {"", "ost-refusal"}},
    {"ActionExtDefectura", {"", "ost-defectura"}},
    {"ActionNotify", {"", "ost-notify"}},
    // Прайс-листы
    {"ActionPReqOut", {"", "ost-requests"}},
    {"ActionMultiPrice", {"", "ost-multiprice"}},
    {"ActionSyncRefusalRTL", {"mail-forward", "mail-send"}},
    {"ActionSyncDefectRTL", {"document-send", ""}},
    {"ActionPricesCross", {"x-office-spreadsheet", ""}},
    {"ActionPricesIN", {"", "ost-pricelist"}},
    {"ActionPricesHeadersIN", {"document-properties", ""}},
    {"ActionAutoRegisterPricesIN", {"system-run", ""}},
    // Операции
    {"ActionSyncInvoiceRTL", {"document-send", ""}},
    {"ActionSyncExtDefect", {"", "ost-download"}},
    {"ActionCommercialOffer", {"", "ost-offer"}},
    {"ActionCalc", {"accessories-calculator", ""}},
    {"ActionImportPacket", {"document-open", ""}},
    {"ActionExportPacket", {"package-x-generic", ""}},
    {"ActionCreateQueryPackets", {"software-update-available", "system-software-update"}},
    {"ActionSyncState", {"network-transmit-receive", "ost-sync"}},
    {"ActionSyncTradeOLD", {"", "ost-sync"}},
    {"ActionInInvoice", {"", "ost-in-invoice"}},
    {"ActionInInvoicesList", {"", "ost-invoice-list"}},
    {"ActionInJournalGoods", {"", "ost-invoice-list"}},
    {"ActionImportInvoicesJournal", {"", "ost-download"}},
    {"ActionOutInvoice", {"x-office-document", ""}},
    {"ActionOutInvoicesList", {"", "ost-invoice-list"}},
    {"ActionOutJournalGoods", {"", "ost-invoice-list"}},
    {"ActionOutSummaryGoods", {"x-office-spreadsheet", ""}},
    {"ActionCash", {"document-print", ""}},
    {"ActionCardsList", {"", "ost-cards"}},
    {"ActionPaySumm", {"", "ost-currency"}},
    {"ActionMoneyOrgCard", {"", "ost-organisations"}},
    {"ActionContractsOut", {"x-office-document", ""}},
    {"ActionServiceJobJournal", {"appointment-new", ""}},
    {"ActionVisitJournal", {"appointment-new", ""}},
    {"ActionContacts", {"system-users", ""}},
    {"ActionExportPacketToAll", {"package-x-generic", ""}},
    {"ActionSyncTrade1", {"", "ost-sync"}},
    // Администратор
    {"ActionReadTableUnit", {"document-open", ""}},
    {"ActionChangeLog", {"document-open-recent", ""}},
    {"ActionAnalizeGlossaries", {"accessories-dictionary", ""}},
    {"ActionDBFilesInterfaceDialog", {"", "ost-folder-db"}},
    {"ActionCheckIndexStatistics", {"view-refresh", ""}},
    {"ActionCheckOpenSSL", {"security-high", ""}},
    {"ActionEditScheduler", {"appointment-new", ""}},
    {"ActionTestEvent", {"network-transmit", "mail-send"}},
    {"ActionCheck7zDLL", {"package-x-generic", ""}},
    {"ActionFreeAllConnections", {"network-offline", ""}},
    {"ActionAdmin", {"preferences-system", ""}},
    {"ActionReserv", {"", "ost-backup"}},
    {"ActionUpdate", {"system-software-update", ""}},
    {"ActionCheckDatabase", {"", "ost-db-check"}},
    {"ActionValidateFirebird", {"", "ost-db-check"}},
    {"ActionSeeTableFirebird", {"", "ost-database"}},
    {"ActionDATAPUMP", {"", "ost-db-import"}},
    {"ActionIBPump", {"", "ost-db-import"}},
    {"ActionSeeTableBDE", {"", "ost-database"}},
    {"ActionEditScript", {"accessories-text-editor", "text-x-script"}},
    {"ActionUsers", {"system-users", ""}},
    {"ActionUsrMenu", {"", "ost-menu-edit"}},
    {"ActionBDE", {"", "ost-db-check"}},
    {"ActionReconnect", {"system-switch-user", "system-users"}},
    {"ActionSQLScripter", {"text-x-script", ""}},
    // Справочники
    {"ActionCities", {"", "ost-city"}},
    {"ActionOrgCodes", {"", "ost-codes"}},
    {"ActionProducerBarcodesRef", {"", "ost-barcode"}},
    {"ActionGoodsGroupsCat", {"", "ost-categories"}},
    {"ActionTovarMiss", {"list-remove", ""}},
    {"ActionSpTovar", {"", "ost-goods"}},
    {"ActionAgents", {"", "ost-organisations"}},
    {"ActionGroupOrg", {"", "ost-org-groups"}},
    {"ActionCountry", {"", "ost-countries"}},
    {"ActionProducer", {"", "ost-producer"}},
    {"ActionSertif", {"", "ost-certificate"}},
    {"ActionValute", {"", "ost-currency"}},
    {"ActionKurs", {"", "ost-currency"}},
    {"ActionEnums", {"", "ost-sets"}},
    {"ActionGoodsGroups", {"", "ost-goods-groups"}},
    // Реестры
    {"ActionCommercialOfferList", {"", "ost-offer"}},
    {"ActionGRLSFindForm", {"system-search", "edit-find"}},
    {"ActionFindBadSeria", {"edit-find", ""}},
    {"ActionSpravLabLetter", {"mail-read", ""}},
    {"ActionReestr", {"", "ost-price-register"}},
    {"ActionBrak", {"", "ost-bad-series"}},
    // Интеграции
    {"ActionLoadRegistry", {"", "ost-download"}},
    {"ActionLoadBadSeriesFromRZND", {"", "ost-download"}},
    {"ActionLoadBadSeriesFromRZND30Days", {"", "ost-download"}},
    // Настройка главного окна
    {"ActionPanelSetup", {"preferences-desktop", ""}},
    {"ActionColor", {"preferences-desktop-theme", "ost-palette"}},
    // Окна
    {"ActionCascade", {"", "ost-window-cascade"}},
    {"ActionTopBottom", {"", "ost-window-tile"}},
    {"ActionCloseAll", {"window-close", ""}},
    // ?
    {"ActionMyWebBrowser", {"web-browser", ""}},
    {"ActionAbout", {"help-about", "dialog-information"}},
    {"ActionSeeSys", {"computer", ""}},
    {"ActionExit", {"application-exit", ""}},
    {"ActionHomePage", {"go-home", ""}},
    {"ActionEmailUs", {"mail-message-new", ""}},
    {"ActionHelp", {"help-contents", ""}},
    {"ActionInstantSupport", {"preferences-desktop-remote-desktop", ""}},
    {"ActionExplorer", {"system-file-manager", ""}},
    {"ActionShell", {"utilities-terminal", ""}},
    // No category
    {"ActionUserGroups", {"changes-prevent", ""}},
    {"ActionCards", {"", "ost-cards"}},
    {"ActionClearBase", {"edit-clear", ""}},
    {"ActionDefect", {"", "ost-defectura"}},
};

} // namespace

// Looks the name up in a hash built from PictureRows. Callers get a small pair of pointers by
// value, and may keep it, since the text behind it is static.
TActionPicture ActionPicture(const QString& ActionName)
{
    // Built once, at the first call, and only read afterwards. The language makes the
    // initialisation of a local static thread-safe, so two first callers can't build it twice.
    static const QHash<QString, TActionPicture> pictures = [] {
        QHash<QString, TActionPicture> h;
        // The names are read as Latin-1, which suits the plain ASCII of the table. A name with
        // Cyrillic letters would need another conversion to match its QString.
        for (const TPictureRow& row : PictureRows)
            h.insert(QLatin1String(row.Action), row.Picture);
        return h;
    }();
    // An unknown name gives two empty strings and not null pointers, so a caller can use both
    // fields without a test of its own.
    return pictures.value(ActionName, TActionPicture{"", ""});
}

// Chooses between the two sources of pictures by which names the row has. ActionNotify has only
// ost-notify and goes to OwnIcon. ActionSyncState has both, so ThemeIcon gets
// network-transmit-receive together with ost-sync. ActionCalc has only a theme name, so ThemeIcon
// gets accessories-calculator and an empty second name.
QIcon ActionIcon(const QString& ActionName)
{
    const TActionPicture p = ActionPicture(ActionName);
    const QString theme = QLatin1String(p.ThemeName);
    const QString own = QLatin1String(p.OwnName);
    // Without a theme name there is nothing to ask the icon theme for. If our own name is empty
    // too, the action has no picture and a null QIcon is returned, which a caller can detect with
    // isNull().
    if (theme.isEmpty())
        return own.isEmpty() ? QIcon() : OwnIcon(own);
    // Here the theme name is certain to be filled, but own may still be empty, as for ActionExit.
    // It is passed on as it is, so ThemeIcon has to accept an empty second name.
    return ThemeIcon(theme, own);
}

} // namespace MainOstPrice
