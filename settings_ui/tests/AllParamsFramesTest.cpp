// Every page of the settings window: the hundred pages registered with their numbers, classes and
// places in the tree; each opens on a fresh workstation and database; no section and key is
// written by two properties; a picture of each page for a look.
#include "settings_ui/ParamsFramesList.h"
#include "settings_ui/SettingsUiRegistration.h"
#include "settings_ui/r7ParamProgUnit.h"
#include "settings_ui/tests/ParamsPageFixture.h"

#include "gui/tests/NoticeTestSupport.h"

#include <QHash>
#include <QSet>
#include <QTreeWidget>

namespace {

// Holds the expected catalogue of settings pages and checks the registered ones against it. The
// first test compares the list from NumberedParamsFrames with the table below, by number. The
// second creates each registered page from its meta-object, follows the bindings of those built on
// TParamsPage and gathers the places they write, then takes pictures. The third fills the
// registration afresh, builds the whole window and looks up each caption in its tree. The last two
// walk the registration itself, so a new page reaches them without a change here, while the first
// also needs a new row in the table.
struct TFrameRow
{
    // The key by which a row finds its registered page; it has to be unique, since the test keeps
    // one page for each number.
    int Number;
    // The name exactly as className() returns it, compared as text, so renaming a page class means
    // changing its row too.
    const char* Class;
    // The levels of the tree from the root down, parted by colons and held as UTF-8: "Общие:
    // Цвета: Счета" stands for three levels.
    const char* Path;
};

// The length of this table is also the expected number of registered pages, so a page added to the
// registration without a row here fails the count. Numbers do not follow the tree: 71 sits under
// "Общие: Визуальные", far from 6, its parent. The paths are compared character by character,
// spaces included, which is why row 25 is written without a space after its colons, unlike its
// neighbours.
const TFrameRow frameTable[] = {
        {1, "TParamsFrameMain", "Общие"},
        {2, "TParamsFrameMainFormats", "Общие: Форматы"},
        {3, "TParamsFrameMainOrg", "Общие: Организация"},
        {4, "TParamsFrameMainTax", "Общие: Налоги"},
        {5, "TParamsFrameMainVArs", "Общие: Переменные"},
        {6, "TParamsFrameMainVisual", "Общие: Визуальные"},
        {7, "TParamsFrameAUTO", "Автоматизация"},
        {8, "TParamsFrameAUTOABC", "Автоматизация: Дефектура: ABC-анализ"},
        {9, "TParamsFrameAUTOBarcodes", "Автоматизация: Штрихкоды"},
        {10, "TParamsFrameAUTOBarcodesScaner", "Автоматизация: Штрихкоды: Оборудование"},
        {11, "TParamsFrameAUTOCards", "Автоматизация: Авторасчеты"},
        {12, "TParamsFrameAUTOContactDog", "Автоматизация: Напоминания в контактах для редактируемых договоров"},
        {13, "TParamsFrameAUTOEDO", "Автоматизация: ЭДО"},
        {14, "TParamsFrameAUTOEGAIS", "Автоматизация: Маркировка: ЕГАИС"},
        {15, "TParamsFrameAUTOExternalBases", "Автоматизация: Интеграция с программами: Внешние базы"},
        {16, "TParamsFrameAUTOGenerators", "Автоматизация: Генераторы"},
        {17, "TParamsFrameAUTOIntegration", "Автоматизация: Интеграция с программами"},
        {18, "TParamsFrameAUTOChannels", "Автоматизация: Каналы связи"},
        {19, "TParamsFrameSignData", "Автоматизация: Цифровые подписи"},
        {20, "TParamsFrameAUTOMarks", "Автоматизация: Маркировка: МДЛП"},
        {21, "TParamsFrameAUTOMarksGisMT", "Автоматизация: Маркировка: ГИС МТ"},
        {22, "TParamsFrameAUTOMarksGisMTOnline", "Автоматизация: Маркировка: ГИС МТ: Разрешительный режим"},
        {23, "TParamsFrameAUTOMarksGisMTESM", "Автоматизация: Маркировка: ГИС МТ: Разрешительный режим: Онлайн-сервера"},
        {24, "TParamsFrameAUTOMarksGismtOffline", "Автоматизация: Маркировка: ГИС МТ: Разрешительный режим: Оффлайн-режим"},
        {25, "TParamsFrameAUTOMDLPRR", "Автоматизация:Маркировка:МДЛП:Регистратор выбытия"},
        {26, "TParamsFrameAUTORegistry", "Автоматизация: Реестры цен и забраковка"},
        {27, "TParamsFrameAUTOReplications", "Автоматизация: Репликации"},
        {28, "TParamsFrameAUTOScanDir", "Автоматизация: Сканирование каталогов"},
        {29, "TParamsFrameAUTOWeightGoods", "Автоматизация: Весовые товары"},
        {30, "TParamsFrameDocsInventory", "Документы: Инвентаризация"},
        {31, "TParamsFrameDocCurrentVisitors", "Документы: Текущие посетители"},
        {32, "TParamsFrameDocGetNNKol", "Документы: Окно выбора карточки"},
        {33, "TParamsFrameDocs", "Документы"},
        {34, "TParamsFrameDocsContractsOut", "Документы: Договоры с покупателями"},
        {35, "TParamsFrameDocsDefect", "Документы: Дефектура, заявка на центральный склад"},
        {36, "TParamsFrameDocsDefecture", "Документы: Сводный прайс-лист: Внутренняя дефектура торговой программы"},
        {37, "TParamsFrameDocsExportPreq", "Документы: Заявки поставщикам"},
        {38, "TParamsFrameDocsImportPreq", "Документы: Форма импорта заявки от покупателя"},
        {39, "TParamsFrameDocsInternalPreqs", "Документы: Стандартные входящие заявки"},
        {40, "TParamsFrameDocsInventoryScripts", "Документы: Инвентаризация: Скрипты"},
        {41, "TParamsFrameDocsInvoices", "Документы: Накладные"},
        {42, "TParamsFrameDocsInvoicesCash", "Документы: Накладные: Чеки ТЗ"},
        {43, "TParamsFrameDocsInvoicesCashDiscounts", "Документы: Накладные: Чеки ТЗ: Скидки"},
        {44, "TParamsFrameDocsInvoicesCashDiscounts1", "Документы: Накладные: Чеки ТЗ: Скидки по типам операций"},
        {45, "TParamsFrameDocsInvoicesCashHardware", "Документы: Накладные: Чеки ТЗ: Периферия"},
        {46, "TParamsFrameDocsInvoicesCashHardwareCreditCards", "Документы: Накладные: Чеки ТЗ: Дополнительные скрипты"},
        {47, "TParamsFrameDocsInvoicesCashNotifies", "Документы: Накладные: Чеки ТЗ: Уведомления"},
        {48, "TParamsFrameDocsInvoicesCashAnalogue", "Документы: Накладные: Чеки ТЗ: Аналоги"},
        {49, "TParamsFrameDocInvoicesCashDivide", "Документы: Накладные: Чеки ТЗ: Деление чеков"},
        {50, "TParamsFrameDocsInvoicesCashAnalogueColors", "Документы: Накладные: Чеки ТЗ: Аналоги: Цвета"},
        {51, "TParamsFrameDocsInvoicesCashPrices", "Документы: Накладные: Чеки ТЗ: Цены"},
        {52, "TParamsFrameDocsInvoicesCashReasons", "Документы: Накладные: Чеки ТЗ: Основания для основных операций"},
        {53, "TParamsFrameDocsInvoicesCashReasonsReturn", "Документы: Накладные: Чеки ТЗ: Основания для основных операций в чеке возврата"},
        {54, "TParamsFrameDocsInvoicesCashButtons", "Документы: Накладные: Чеки ТЗ: Наименования кнопок модификаторов чека"},
        {55, "TParamsFrameDocsInvoicesIn", "Документы: Накладные: Приходные накладные"},
        {56, "TParamsFrameDocsInvoicesInImport", "Документы: Накладные: Приходные накладные: Импорт накладных"},
        {57, "TParamsFrameDocsInvoicesInPrices", "Документы: Накладные: Приходные накладные: Расценки"},
        {58, "TParamsFrameDocsInvoicesInPricesFirst", "Документы: Расценки: Цены производителей"},
        {59, "TParamsFrameDocsInvoicesInPricesFirstIsLveneed", "Документы: Расценки: Цены производителей: ЖНВЛС"},
        {60, "TParamsFrameDocsInvoicesInPricesGroups", "Документы: Накладные: Приходные накладные: Расценки: Товарные группы и фикс.цены"},
        {61, "TParamsFrameDocsInvoicesInPricesZ", "Документы: Накладные: Приходные накладные: Расценки: Цены закупки"},
        {62, "TParamsFrameDocsInvoicesOut", "Документы: Накладные: Расходные накладные"},
        {63, "TParamsFrameDocsInvoicesOutExport", "Документы: Накладные: Расходные накладные: Экспорт накладных"},
        {64, "TParamsFrameDocsInvoicesOutPrices", "Документы: Накладные: Расходные накладные: Цены"},
        {65, "TParamsFrameDocsInvoicesPerebros", "Документы: Накладные: Внутренние перемещения"},
        {66, "TParamsFrameDocsManualDefect", "Документы: Дефектура, набираемая вручную"},
        {67, "TParamsFrameDocsMultiple", "Документы: Сводный прайс-лист"},
        {68, "TParamsFrameDocsServiceJobs", "Документы: Услуги"},
        {69, "TParamsFrameDocsSTDPreqs", "Документы: Стандартные исходящие заявки"},
        {70, "TParamsFrameDocsWayBills", "Документы: Путевые листы"},
        {71, "TParamsFrameVisualGrids", "Общие: Визуальные: Вид таблиц"},
        {72, "TParamsFrameAccOper", "Документы: Операции со счетами"},
        {73, "TParamsFrameHTTP", "Общие: HTTP"},
        {74, "TParamsFrameSound", "Общие: Звуки"},
        {75, "TParamsFrameColorAccounts", "Общие: Цвета: Счета"},
        {76, "TParamsFrameColorsABC", "Общие: Цвета: ABC-анализ"},
        {77, "TParamsFrameColorsBadSeries", "Общие: Цвета: Забракованные серии"},
        {78, "TParamsFrameColorsBalances", "Общие: Цвета: Остатки"},
        {79, "TParamsFrameColorsCards", "Общие: Цвета: Атрибуты карточек"},
        {80, "TParamsFrameColorsGoods", "Общие: Цвета: Товары"},
        {81, "TParamsFrameColorsInvoices", "Общие: Цвета: Накладные"},
        {82, "TParamsFrameColorsMoneys", "Общие: Цвета: Взаиморасчеты"},
        {83, "TParamsFrameColorsPreq", "Общие: Цвета: Заявки"},
        {84, "TParamsFrameColorsPrices", "Общие: Цвета: Прайс-листы"},
        {85, "TParamsFrameColorsPrices1", "Общие: Цвета: Цены"},
        {86, "TParamsFrameColorsStandard", "Общие: Цвета"},
        {87, "TParamsFrameNotifications", "Общие: Уведомления"},
        {88, "TParamsFrameReferencesGoods", "Справочники: Товары"},
        {89, "TParamsFrameReferencesGoodsOutPlan", "Справочники: Планы продаж поштучно"},
        {90, "TParamsFrameReferencesOrgs", "Справочники: Организации"},
        {91, "TParamsFrameReportsCrossInStoragesReasons", "Отчеты: Кросс-отчеты: Склады и основания в приходных документах"},
        {92, "TParamsFrameReportsCrossOutStoragesReasons", "Отчеты: Кросс-отчеты: Склады и основания в расходных документах"},
        {93, "TParamsFrameReportsExportJournal", "Отчеты: Журнал отпуска товаров"},
        {94, "TParamsFrameReportsAccMovement", "Отчеты: Дв.учет - Движение по коду (карточка счета)"},
        {95, "TParamsFrameReportsExportPrihProd", "Отчеты: Ведомость реализации"},
        {96, "TParamsFrameReportsInInvoicesScripts", "Отчеты: Реестр приходных накладных"},
        {97, "TParamsFrameReportsJournalIn", "Отчеты: Журнал приходов"},
        {98, "TParamsFrameReportsOborot", "Отчеты: Оборотная ведомость"},
        {99, "TParamsFrameReportsOstat", "Отчеты: Номенклатурные остатки"},
        {100, "TParamsFrameReportsOutInvoices", "Отчеты: Реестр расходных накладных"},
};

} // namespace

// Indexes the registered pages by number and then walks the table, so a page is matched by its
// number and not by its position in the list. The walk finds rows without a page; the count at the
// end finds pages without a row.
TEST_F(ParamsPageTest, TheHundredPagesAreRegisteredInTheirOrder)
{
    const QList<TNumberedParamsFrame> frames = NumberedParamsFrames();
    // Absent pages are gathered and reported in one message, so a single run names every gap
    // instead of stopping at the first.
    QStringList missing;
    QHash<int, TNumberedParamsFrame> byNumber;
    for (const TNumberedParamsFrame& f : frames) {
        // The check has to come before the insert: QHash::insert replaces the entry of an equal
        // key, and the repeated number would leave no trace.
        EXPECT_FALSE(byNumber.contains(f.Number)) << "number " << f.Number << " registered twice";
        byNumber.insert(f.Number, f);
    }
    for (const TFrameRow& row : frameTable) {
        // An absent number must not get as far as the subscript below, because operator[] of a
        // non-const QHash would quietly add a default entry for it instead of reporting the gap.
        if (!byNumber.contains(row.Number)) {
            // Gives an entry such as "100 TParamsFrameReportsOutInvoices".
            missing << QString::number(row.Number) + u' ' + QLatin1String(row.Class);
            continue;
        }
        const TNumberedParamsFrame& f = byNumber[row.Number];
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses and
        // could fail for equal names.
        EXPECT_STREQ(f.FrameClass->className(), row.Class) << row.Number;
        // The path is decoded from UTF-8 because it holds Cyrillic; read as Latin-1 it would match
        // no caption.
        EXPECT_EQ(f.Caption, QString::fromUtf8(row.Path)) << row.Number;
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
    // With 100 rows, a page numbered 101 passes the loop above unseen and is caught here as 101
    // against 100. Both sizes are cast to int because one is signed and the other is not.
    EXPECT_EQ(int(frames.size()), int(std::size(frameTable)));
}

// Builds the pages one after another, each without a parent and destroyed at the end of its own
// round. The places written are collected across all rounds and judged after the loop, since two
// properties that clash may belong to different pages.
TEST_F(ParamsPageTest, EveryPageOpensAndNoKeyHasTwoProperties)
{
    // (store, section, key) -> the properties and pages that write there.
    QHash<QString, QSet<QString>> writers;
    for (const TNumberedParamsFrame& f : NumberedParamsFrames()) {
        // Notices left by the page before are closed first, so that the check for an empty notice
        // list below speaks of this page alone.
        CloseHints();
        QObject* made = nullptr;
        try {
            // The meta-object can call only a constructor marked Q_INVOKABLE that takes a
            // QWidget*; where the class has none, the result is null. The null parent leaves the
            // ownership with the test.
            made = f.FrameClass->newInstance(Q_ARG(QWidget*, nullptr));
        } catch (const Exception& e) {
            // An exception from a constructor becomes a failure carrying the class name, and the
            // loop goes on to the next page, so one broken page does not hide the others.
            ADD_FAILURE() << f.FrameClass->className() << ": " << e.message().toStdString();
            continue;
        }
        // Takes the page over before any check can leave the round, so it is destroyed on a
        // continue and on a failed assertion as well.
        std::unique_ptr<QObject> page(made);
        // A null page ends the whole test here, because the calls below need an object; the
        // comparison of the writers is then not reached.
        ASSERT_TRUE(made) << f.FrameClass->className();
        EXPECT_TRUE(notices().isEmpty()) << f.FrameClass->className() << ": " << notices().join(u';').toStdString();
        // For an interface, qobject_cast succeeds only if the class lists it in Q_INTERFACES; a
        // page that merely inherits it would fail here.
        EXPECT_TRUE(qobject_cast<IInterfaceParamsSave*>(made)) << f.FrameClass->className();
        auto* params = qobject_cast<TParamsPage*>(made);
        // A page not built on TParamsPage has no bindings to examine, and its round ends here,
        // before the picture.
        if (!params)
            continue;
        for (const TParamBinding& b : params->Bindings()) {
            // Such bindings give no full place of store, section and key that could be compared
            // with others.
            if (b.Store == TParamStore::Other || b.Key.isEmpty())
                continue;
            // The store is part of the place, so the same section and key in the local and the
            // shared store do not clash. Upper case makes spellings one: "common" with
            // "AutoOpenDvig" and "Common" with "autoopendvig" both end in "|COMMON|AUTOOPENDVIG".
            const QString place = QString::number(int(b.Store)) + u'|' + b.Section.toUpper() + u'|' + b.Key.toUpper();
            // The set counts different property names, so one property bound twice, even on two
            // pages, remains a single writer. Bindings without a property share the name "(key)":
            // two of them on one place count as one, but one beside a named property makes two and
            // fails.
            writers[place].insert(b.Property.isEmpty() ? QStringLiteral("(key)") : b.Property);
        }
        if (auto* widget = qobject_cast<QWidget*>(made)) {
            // One fixed size for all the pages keeps their pictures comparable from run to run.
            widget->resize(700, 560);
            widget->show();
            // Showing a widget only queues its layout and painting; the events are handled here so
            // that the picture is of a finished page.
            QCoreApplication::processEvents();
            // The number is padded to three digits so that the files sort in page order: page 7
            // gives "007_TParamsFrameAUTO.png". The byte array behind constData() lives until the
            // end of this full expression, that is, through the call.
            saveShot(widget, (QString::number(f.Number).rightJustified(3, u'0') + u'_' +
                              QLatin1String(f.FrameClass->className()) + QStringLiteral(".png"))
                                 .toLatin1()
                                 .constData());
        }
    }
    // A failure names the place and the properties that met there, enough to find the two
    // bindings.
    for (auto it = writers.cbegin(); it != writers.cend(); ++it)
        EXPECT_EQ(it->size(), 1) << it.key().toStdString() << ": " << QStringList(it->values()).join(u',').toStdString();
}

// Goes through the real registration and the real window: each caption must lead to a node, and
// the first root must come from the first page in the list.
TEST_F(ParamsPageTest, TheWindowShowsTheRegisteredTree)
{
    // The comparison at the end takes first() of the list, which must not be called on an empty
    // one.
    if (NumberedParamsFrames().isEmpty())
        GTEST_SKIP() << "no page registered";
    // The list is cleared and filled again before the form is made, so the tree checked below
    // comes from RegisterSettingsUi and not from what an earlier test left.
    ClearParamsFrames();
    RegisterSettingsUi();
    auto* form = new Tr7ParamProgForm;
    form->resize(934, 561);
    form->show();
    QCoreApplication::processEvents();
    // The full caption is the search key, the same text that the table above compares, and each
    // caption without a node is reported by itself.
    for (const TNumberedParamsFrame& f : NumberedParamsFrames())
        EXPECT_TRUE(form->FindNode(f.Caption)) << f.Caption.toStdString();
    // Stops before topLevelItem(0), which returns null for an empty tree and would be dereferenced
    // in the next check.
    ASSERT_GT(form->TreeView->topLevelItemCount(), 0);
    // The first root is the first level of the lowest number's page ("Общие").
    EXPECT_EQ(form->TreeView->topLevelItem(0)->text(0),
              NumberedParamsFrames().first().Caption.section(u':', 0, 0).trimmed());
    // The prefix 000 puts the window's picture ahead of the pages, whose numbers start from 001.
    saveShot(form, "000_Tr7ParamProgForm.png");
    delete form;
}
