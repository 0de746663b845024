/*
 * Holds the catalogue of settings pages: which frame class belongs to which caption, and in what
 * order. A static table lists the pairs, and one function turns it into a list whose numbers come
 * from the position of each row. No page is created here; the list carries only class
 * descriptions, from which a caller can make a page when it needs one. The includes are needed
 * because each row takes the address of a static member of its class, for which a forward
 * declaration is not enough.
 */
#include "settings_ui/ParamsFramesList.h"

#include "settings_ui/ParamsFramesAuto.h"
#include "settings_ui/ParamsFramesBarcodes.h"
#include "settings_ui/ParamsFramesCash.h"
#include "settings_ui/ParamsFramesColors.h"
#include "settings_ui/ParamsFramesDocs.h"
#include "settings_ui/ParamsFramesIntegration.h"
#include "settings_ui/ParamsFramesInvoices.h"
#include "settings_ui/ParamsFramesInvoicesIn.h"
#include "settings_ui/ParamsFramesInvoicesInPrices.h"
#include "settings_ui/ParamsFramesInvoicesOut.h"
#include "settings_ui/ParamsFramesMain.h"
#include "settings_ui/ParamsFramesMarking.h"
#include "settings_ui/ParamsFramesOtherDocs.h"
#include "settings_ui/ParamsFramesReferences.h"
#include "settings_ui/ParamsFramesReports.h"
#include "settings_ui/ParamsFramesVisual.h"

// Copies the table row by row into a new list, numbering from 1 without gaps. The caller owns the
// result and may sort or filter it without touching the table or the result of another call.
// Numbers are not written in the table, so the order of rows is the numbering: a row inserted or
// moved in the middle changes the number of the rows after it, while a row added at the end leaves
// the existing numbers alone. Nothing looks for duplicates, so a class listed twice would come out
// as two pages with different numbers.
QList<TNumberedParamsFrame> NumberedParamsFrames()
{
    // A row without a number, local to the function because the numbered form is the only one
    // handed out. The rows below fill it by position, so the class must stay the first member and
    // the caption the second.
    struct Page
    {
        // The address of the class's Qt meta-object. It describes the class without creating a
        // widget, and a constructor marked Q_INVOKABLE can be called through it. The class needs
        // Q_OBJECT of its own: without it the name staticMetaObject would resolve to the one
        // inherited from the base class, and the row would compile but describe the wrong class.
        TCustomFrameClass FrameClass;
        // UTF-8 text, kept as a plain literal so that the table holds only pointers; it becomes a
        // QString when the list is built. The colons divide it into levels, from the general
        // section down to the page.
        const char* Caption;
    };
    // Order and caption are independent. A section's own page may come after pages beneath it:
    // "Документы: Инвентаризация" stands before "Документы", and "Общие: Цвета" after "Общие:
    // Цвета: Счета". Some levels have no page at all: no row is captioned just "Отчеты",
    // "Справочники" or "Автоматизация: Маркировка". Code that builds a tree from the captions
    // therefore can't count on meeting a parent first, or on meeting it at all. To add a page,
    // include its header above and add one row; the count and the numbers follow by themselves.
    static const Page pages[] = {
        {&TParamsFrameMain::staticMetaObject, "Общие"},
        {&TParamsFrameMainFormats::staticMetaObject, "Общие: Форматы"},
        {&TParamsFrameMainOrg::staticMetaObject, "Общие: Организация"},
        {&TParamsFrameMainTax::staticMetaObject, "Общие: Налоги"},
        {&TParamsFrameMainVArs::staticMetaObject, "Общие: Переменные"},
        {&TParamsFrameMainVisual::staticMetaObject, "Общие: Визуальные"},
        {&TParamsFrameAUTO::staticMetaObject, "Автоматизация"},
        {&TParamsFrameAUTOABC::staticMetaObject, "Автоматизация: Дефектура: ABC-анализ"},
        {&TParamsFrameAUTOBarcodes::staticMetaObject, "Автоматизация: Штрихкоды"},
        {&TParamsFrameAUTOBarcodesScaner::staticMetaObject, "Автоматизация: Штрихкоды: Оборудование"},
        {&TParamsFrameAUTOCards::staticMetaObject, "Автоматизация: Авторасчеты"},
        {&TParamsFrameAUTOContactDog::staticMetaObject,
         "Автоматизация: Напоминания в контактах для редактируемых договоров"},
        {&TParamsFrameAUTOEDO::staticMetaObject, "Автоматизация: ЭДО"},
        {&TParamsFrameAUTOEGAIS::staticMetaObject, "Автоматизация: Маркировка: ЕГАИС"},
        {&TParamsFrameAUTOExternalBases::staticMetaObject, "Автоматизация: Интеграция с программами: Внешние базы"},
        {&TParamsFrameAUTOGenerators::staticMetaObject, "Автоматизация: Генераторы"},
        {&TParamsFrameAUTOIntegration::staticMetaObject, "Автоматизация: Интеграция с программами"},
        {&TParamsFrameAUTOChannels::staticMetaObject, "Автоматизация: Каналы связи"},
        {&TParamsFrameSignData::staticMetaObject, "Автоматизация: Цифровые подписи"},
        {&TParamsFrameAUTOMarks::staticMetaObject, "Автоматизация: Маркировка: МДЛП"},
        {&TParamsFrameAUTOMarksGisMT::staticMetaObject, "Автоматизация: Маркировка: ГИС МТ"},
        {&TParamsFrameAUTOMarksGisMTOnline::staticMetaObject,
         "Автоматизация: Маркировка: ГИС МТ: Разрешительный режим"},
        {&TParamsFrameAUTOMarksGisMTESM::staticMetaObject,
         "Автоматизация: Маркировка: ГИС МТ: Разрешительный режим: Онлайн-сервера"},
        {&TParamsFrameAUTOMarksGismtOffline::staticMetaObject,
         "Автоматизация: Маркировка: ГИС МТ: Разрешительный режим: Оффлайн-режим"},
        {&TParamsFrameAUTOMDLPRR::staticMetaObject, "Автоматизация:Маркировка:МДЛП:Регистратор выбытия"},
        {&TParamsFrameAUTORegistry::staticMetaObject, "Автоматизация: Реестры цен и забраковка"},
        {&TParamsFrameAUTOReplications::staticMetaObject, "Автоматизация: Репликации"},
        {&TParamsFrameAUTOScanDir::staticMetaObject, "Автоматизация: Сканирование каталогов"},
        {&TParamsFrameAUTOWeightGoods::staticMetaObject, "Автоматизация: Весовые товары"},
        {&TParamsFrameDocsInventory::staticMetaObject, "Документы: Инвентаризация"},
        {&TParamsFrameDocCurrentVisitors::staticMetaObject, "Документы: Текущие посетители"},
        {&TParamsFrameDocGetNNKol::staticMetaObject, "Документы: Окно выбора карточки"},
        {&TParamsFrameDocs::staticMetaObject, "Документы"},
        {&TParamsFrameDocsContractsOut::staticMetaObject, "Документы: Договоры с покупателями"},
        {&TParamsFrameDocsDefect::staticMetaObject, "Документы: Дефектура, заявка на центральный склад"},
        {&TParamsFrameDocsDefecture::staticMetaObject,
         "Документы: Сводный прайс-лист: Внутренняя дефектура торговой программы"},
        {&TParamsFrameDocsExportPreq::staticMetaObject, "Документы: Заявки поставщикам"},
        {&TParamsFrameDocsImportPreq::staticMetaObject, "Документы: Форма импорта заявки от покупателя"},
        {&TParamsFrameDocsInternalPreqs::staticMetaObject, "Документы: Стандартные входящие заявки"},
        {&TParamsFrameDocsInventoryScripts::staticMetaObject, "Документы: Инвентаризация: Скрипты"},
        {&TParamsFrameDocsInvoices::staticMetaObject, "Документы: Накладные"},
        {&TParamsFrameDocsInvoicesCash::staticMetaObject, "Документы: Накладные: Чеки ТЗ"},
        {&TParamsFrameDocsInvoicesCashDiscounts::staticMetaObject, "Документы: Накладные: Чеки ТЗ: Скидки"},
        {&TParamsFrameDocsInvoicesCashDiscounts1::staticMetaObject,
         "Документы: Накладные: Чеки ТЗ: Скидки по типам операций"},
        {&TParamsFrameDocsInvoicesCashHardware::staticMetaObject, "Документы: Накладные: Чеки ТЗ: Периферия"},
        {&TParamsFrameDocsInvoicesCashHardwareCreditCards::staticMetaObject,
         "Документы: Накладные: Чеки ТЗ: Дополнительные скрипты"},
        {&TParamsFrameDocsInvoicesCashNotifies::staticMetaObject, "Документы: Накладные: Чеки ТЗ: Уведомления"},
        {&TParamsFrameDocsInvoicesCashAnalogue::staticMetaObject, "Документы: Накладные: Чеки ТЗ: Аналоги"},
        {&TParamsFrameDocInvoicesCashDivide::staticMetaObject, "Документы: Накладные: Чеки ТЗ: Деление чеков"},
        {&TParamsFrameDocsInvoicesCashAnalogueColors::staticMetaObject,
         "Документы: Накладные: Чеки ТЗ: Аналоги: Цвета"},
        {&TParamsFrameDocsInvoicesCashPrices::staticMetaObject, "Документы: Накладные: Чеки ТЗ: Цены"},
        {&TParamsFrameDocsInvoicesCashReasons::staticMetaObject,
         "Документы: Накладные: Чеки ТЗ: Основания для основных операций"},
        {&TParamsFrameDocsInvoicesCashReasonsReturn::staticMetaObject,
         "Документы: Накладные: Чеки ТЗ: Основания для основных операций в чеке возврата"},
        {&TParamsFrameDocsInvoicesCashButtons::staticMetaObject,
         "Документы: Накладные: Чеки ТЗ: Наименования кнопок модификаторов чека"},
        {&TParamsFrameDocsInvoicesIn::staticMetaObject, "Документы: Накладные: Приходные накладные"},
        {&TParamsFrameDocsInvoicesInImport::staticMetaObject,
         "Документы: Накладные: Приходные накладные: Импорт накладных"},
        {&TParamsFrameDocsInvoicesInPrices::staticMetaObject, "Документы: Накладные: Приходные накладные: Расценки"},
        {&TParamsFrameDocsInvoicesInPricesFirst::staticMetaObject, "Документы: Расценки: Цены производителей"},
        {&TParamsFrameDocsInvoicesInPricesFirstIsLveneed::staticMetaObject,
         "Документы: Расценки: Цены производителей: ЖНВЛС"},
        {&TParamsFrameDocsInvoicesInPricesGroups::staticMetaObject,
         "Документы: Накладные: Приходные накладные: Расценки: Товарные группы и фикс.цены"},
        {&TParamsFrameDocsInvoicesInPricesZ::staticMetaObject,
         "Документы: Накладные: Приходные накладные: Расценки: Цены закупки"},
        {&TParamsFrameDocsInvoicesOut::staticMetaObject, "Документы: Накладные: Расходные накладные"},
        {&TParamsFrameDocsInvoicesOutExport::staticMetaObject,
         "Документы: Накладные: Расходные накладные: Экспорт накладных"},
        {&TParamsFrameDocsInvoicesOutPrices::staticMetaObject, "Документы: Накладные: Расходные накладные: Цены"},
        {&TParamsFrameDocsInvoicesPerebros::staticMetaObject, "Документы: Накладные: Внутренние перемещения"},
        {&TParamsFrameDocsManualDefect::staticMetaObject, "Документы: Дефектура, набираемая вручную"},
        {&TParamsFrameDocsMultiple::staticMetaObject, "Документы: Сводный прайс-лист"},
        {&TParamsFrameDocsServiceJobs::staticMetaObject, "Документы: Услуги"},
        {&TParamsFrameDocsSTDPreqs::staticMetaObject, "Документы: Стандартные исходящие заявки"},
        {&TParamsFrameDocsWayBills::staticMetaObject, "Документы: Путевые листы"},
        {&TParamsFrameVisualGrids::staticMetaObject, "Общие: Визуальные: Вид таблиц"},
        {&TParamsFrameAccOper::staticMetaObject, "Документы: Операции со счетами"},
        {&TParamsFrameHTTP::staticMetaObject, "Общие: HTTP"},
        {&TParamsFrameSound::staticMetaObject, "Общие: Звуки"},
        {&TParamsFrameColorAccounts::staticMetaObject, "Общие: Цвета: Счета"},
        {&TParamsFrameColorsABC::staticMetaObject, "Общие: Цвета: ABC-анализ"},
        {&TParamsFrameColorsBadSeries::staticMetaObject, "Общие: Цвета: Забракованные серии"},
        {&TParamsFrameColorsBalances::staticMetaObject, "Общие: Цвета: Остатки"},
        {&TParamsFrameColorsCards::staticMetaObject, "Общие: Цвета: Атрибуты карточек"},
        {&TParamsFrameColorsGoods::staticMetaObject, "Общие: Цвета: Товары"},
        {&TParamsFrameColorsInvoices::staticMetaObject, "Общие: Цвета: Накладные"},
        {&TParamsFrameColorsMoneys::staticMetaObject, "Общие: Цвета: Взаиморасчеты"},
        {&TParamsFrameColorsPreq::staticMetaObject, "Общие: Цвета: Заявки"},
        {&TParamsFrameColorsPrices::staticMetaObject, "Общие: Цвета: Прайс-листы"},
        {&TParamsFrameColorsPrices1::staticMetaObject, "Общие: Цвета: Цены"},
        {&TParamsFrameColorsStandard::staticMetaObject, "Общие: Цвета"},
        {&TParamsFrameNotifications::staticMetaObject, "Общие: Уведомления"},
        {&TParamsFrameReferencesGoods::staticMetaObject, "Справочники: Товары"},
        {&TParamsFrameReferencesGoodsOutPlan::staticMetaObject, "Справочники: Планы продаж поштучно"},
        {&TParamsFrameReferencesOrgs::staticMetaObject, "Справочники: Организации"},
        {&TParamsFrameReportsCrossInStoragesReasons::staticMetaObject,
         "Отчеты: Кросс-отчеты: Склады и основания в приходных документах"},
        {&TParamsFrameReportsCrossOutStoragesReasons::staticMetaObject,
         "Отчеты: Кросс-отчеты: Склады и основания в расходных документах"},
        {&TParamsFrameReportsExportJournal::staticMetaObject, "Отчеты: Журнал отпуска товаров"},
        {&TParamsFrameReportsAccMovement::staticMetaObject, "Отчеты: Дв.учет - Движение по коду (карточка счета)"},
        {&TParamsFrameReportsExportPrihProd::staticMetaObject, "Отчеты: Ведомость реализации"},
        {&TParamsFrameReportsInInvoicesScripts::staticMetaObject, "Отчеты: Реестр приходных накладных"},
        {&TParamsFrameReportsJournalIn::staticMetaObject, "Отчеты: Журнал приходов"},
        {&TParamsFrameReportsOborot::staticMetaObject, "Отчеты: Оборотная ведомость"},
        {&TParamsFrameReportsOstat::staticMetaObject, "Отчеты: Номенклатурные остатки"},
        {&TParamsFrameReportsOutInvoices::staticMetaObject, "Отчеты: Реестр расходных накладных"},
    };
    // Filled anew on each call, while the table is static and set up once.
    QList<TNumberedParamsFrame> frames;
    // The number of rows is known beforehand, so the list allocates its storage once instead of
    // growing while it is filled. The size is taken from the array itself and needs no upkeep when
    // rows are added.
    frames.reserve(int(std::size(pages)));
    for (const Page& p : pages)
        frames.append({int(frames.size()) + 1, p.FrameClass, QString::fromUtf8(p.Caption)});
    // The entries outlive the call: the captions are QStrings of their own, and the class pointers
    // lead to static objects that exist as long as the program runs.
    return frames;
}
