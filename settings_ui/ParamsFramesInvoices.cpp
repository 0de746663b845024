/*
 * Builds three settings pages: invoices, retail receipts and the discounts on those receipts. Each
 * constructor lays out its controls first, then binds them to shared or workstation settings, and
 * calls LoadBindings last. The binding order is separate from the screen order because it sets the
 * order of writing, so moving a control on the page is no reason to move its binding. Where the
 * plain binding is not enough, it is adapted: a converter for a rate that may be absent, wrappers
 * that report a failed time, and custom bindings for settings addressed by weekday number.
 */
#include "settings_ui/ParamsFramesInvoices.h"

#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>

namespace invoicesFrame {
namespace {

// A negative rate is "none": an empty edit.
TParamConv emptyAsNoRate()
{
    // The first function turns the stored value into the shown one, the second does the reverse.
    // Stored 20 shows "20" and stored 0 shows "0", so a zero rate stays distinct from no rate;
    // stored -1 shows an empty edit. Going back, " 20 " is trimmed and gives 20, and an empty or
    // blank edit gives -1. Any other negative value is not kept: -5 also shows as empty and is
    // written back as -1.
    return {[](const QVariant& V) -> QVariant {
                const qint64 rate = ParamValue::ToInt(V);
                return rate < 0 ? QString() : QString::number(rate);
            },
            [](const QVariant& V) -> QVariant {
                const QString text = V.toString().trimmed();
                return text.isEmpty() ? -1 : ParamValue::ToInt(text);
            }};
}

// A binding whose reading and writing each report their own failure and let the page go on.
void reportFailures(TParamBinding& B, const QString& LoadHeader, const QString& SaveHeader)
{
    // The captured copy of the old reader is made before the new one takes its place, so the
    // wrapper calls the original and not itself. The header is captured by value because the
    // binding outlives this call.
    B.Read = [read = B.Read, LoadHeader]() -> QVariant {
        try {
            return read();
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), LoadHeader);
            // After the hint an invalid QVariant is returned in place of a time, so the exception
            // does not stop the loading of the bindings that follow.
            return {};
        }
    };
    // A failed write ends here with a hint. The caller gets no sign of it and carries on with the
    // next value, so the other settings are still saved while this one is not.
    B.Write = [write = B.Write, SaveHeader](const QVariant& V) {
        try {
            write(V);
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), SaveHeader);
        }
    };
}

// Monday comes first, at index 0, and the settings number the days from 1, so day 3 is
// WeekDays[2], "Среда". The names are narrow strings read back with QString::fromUtf8, so the
// compiler must emit them as UTF-8.
const char* const WeekDays[] = {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"};

} // namespace
} // namespace invoicesFrame

// Filter for the script file edits, in Qt's format with ";;" between entries; the last entry
// admits any file. It stands outside the unnamed namespace, so other pages can call it too.
QString ParamsScriptFilter()
{
    return QStringLiteral("Pascal Script (*.pas *.PAS);;C++, C Script (*.C *.CPP *.c *.cpp);;"
                          "Basic Script (*.BAS *.B *.VB *.VBB *.bas *.b *.vb *.vbb);;"
                          "Java Script (*.J *.JV *.JS *.j *.jv *.js);;Все файлы (*)");
}

// ---- Документы: Накладные --------------------------------------------------------------------------

TParamsFrameDocsInvoices::TParamsFrameDocsInvoices(QWidget* Parent) : TParamsPage(Parent)
{
    BeginRow();
    // The limits 0 and 100 leave no number for "no rate"; that state is the empty edit, which
    // emptyAsNoRate translates when the value is bound below.
    QLineEdit* ndsOut = AddIntEdit(QStringLiteral("- ставка НДС в ценах продажи"), 0, 100);
    EndRow();
    // The rules are bound as one plain text. Nothing on this page parses them, so the format lives
    // only in the tooltip and in the code that applies them.
    QLineEdit* fixNds = AddEdit(QStringLiteral("Правила переопределения НДС продажи:"));
    fixNds->setToolTip(QStringLiteral("Правила разделяются символом \";\", каждое правило записывается через \"=\",\n"
                                      "несколько ставок слева через \",\" подчиняются одному правилу (например 18,20=22)."));
    QCheckBox* inOrgAdv = AddCheck(QStringLiteral("Поставщик - вставить поле \"Договор\" в доп. строку"));
    QCheckBox* outOrgAdv = AddCheck(QStringLiteral("Покупатель - вставить поле \"Договор\" в доп.строку"));

    const QString scriptHint = QStringLiteral(
        "Скрипту передаются переменные: VArInvoiceType (0 - приходная, 1 - расходная), VarIsInInvoice, VarIsOutInvoice,\n"
        "VarPacketPrinting, VARID, VARID_STORAGE, VARForm, VarRepoManager, VarSender.\n"
        "Скрипт может вернуть VARDATE, VARTIME, VARNUMBER_DOC и VARAdvInfo_XX (принимаются при установленной "
        "VarNeedChangeParams)\nи VarNeedSave - сохранить накладную сразу после печати.");
    QLineEdit* inAfterSave = AddFileEdit(QStringLiteral("Скрипт, исполняемый после сохранения приходной накладной:"),
                                         ParamsScriptFilter());
    QLineEdit* outAfterSave = AddFileEdit(QStringLiteral("Скрипт, исполняемый после сохранения расходной накладной:"),
                                          ParamsScriptFilter());
    QLineEdit* afterPrint =
        AddFileEdit(QStringLiteral("Скрипт, исполняемый после печати накладной:"), ParamsScriptFilter());
    QLineEdit* afterPrintCash =
        AddFileEdit(QStringLiteral("Скрипт, исполняемый после печати чека в накладной:"), ParamsScriptFilter());
    // The four scripts get the same hint because they receive the same variables; a script edit
    // added to this page has to join this list to show it.
    for (QLineEdit* edit : {inAfterSave, outAfterSave, afterPrint, afterPrintCash})
        edit->setToolTip(scriptHint);
    QCheckBox* inNoReason = AddCheck(QStringLiteral("При создании приходной накладной основание по-умолчанию - пусто"));
    QCheckBox* outNoReason = AddCheck(QStringLiteral("При создании расходной накладной основание по-умолчанию - пусто"));
    AddStretch();

    // The order in which the values are written.
    PARAM_SHARED(inOrgAdv, CheckInOrgAdv);
    PARAM_SHARED(outOrgAdv, CheckOutOrgAdv);
    PARAM_SHARED(afterPrint, ScriptInvoiceAfterPrint);
    PARAM_SHARED(afterPrintCash, ScriptInvoiceAfterPrintCash);
    PARAM_SHARED(inAfterSave, ScriptInInvoiceAfterSave);
    PARAM_SHARED(outAfterSave, ScriptOutInvoiceAfterSave);
    PARAM_SHARED(inNoReason, InInvoicesNoDefaultDocReason);
    PARAM_SHARED(outNoReason, OutInvoicesNoDefaultDocReason);
    // The one binding of this page with a converter: the store holds -1 when the edit is empty.
    PARAM_SHARED(ndsOut, NDSValueOut, invoicesFrame::emptyAsNoRate());
    PARAM_SHARED(fixNds, FixNDSOut);
    LoadBindings();
}

// ---- Документы: Накладные: Чеки ТЗ -----------------------------------------------------------------

TParamsFrameDocsInvoicesCash::TParamsFrameDocsInvoicesCash(QWidget* Parent) : TParamsPage(Parent)
{
    QComboBox* journal = AddList(QString(), {QStringLiteral("Резервный журнал не ведется"),
                                             QStringLiteral("Резервный журнал - в момент сохранения состава чека"),
                                             QStringLiteral("Резервный журнал - до состава чека"),
                                             QStringLiteral("Резервный журнал - до чека"),
                                             QStringLiteral("Резервный журнал - сразу после печати чека"),
                                             QStringLiteral("Резервный журнал - перед печатью чека")});
    journal->setToolTip(QStringLiteral(
        "Не вести резервный журнал;\n"
        "в момент сохранения состава чека - самый полный, сопоставим с журналом продаж, но теряется при ошибке сохранения;\n"
        "до состава чека - сохраняется, даже если состав чека не записан, но без ссылок на строки;\n"
        "до чека - сохраняется, даже если чек не записан, но без накладной, номера и ссылок на строки."));
    QCheckBox* userLog = AddCheck(QStringLiteral("Вести лог изменений и удалений в чеке"));
    QCheckBox* f3 = AddCheck(QStringLiteral("Разрешить в качестве F3 кнопку *"));
    QCheckBox* enterAfterScaner =
        AddCheck(QStringLiteral("После поиска по сканеру - перевести курсор на след.новую строку"));
    QCheckBox* printAfterSave = AddCheck(QStringLiteral("Чек кассы пробить после сохранения документа"));
    QCheckBox* onlyInteger = AddCheck(QStringLiteral("Запретить дроби в количестве"));
    // The caption continues the check box above and makes sense only right below it. The two are
    // separate settings, and nothing here switches this one off when the other is cleared.
    QCheckBox* onlyIntegerDivNum = AddCheck(QStringLiteral("Только для нефасуемых  и не весовых товаров"));
    BeginRow();
    // The upper limit is passed explicitly because a QSpinBox left at its default range stops at
    // 99 and would cut a longer interval.
    QSpinBox* printDelay = AddSpin(QStringLiteral("- интервал между печатаемыми чеками не менее (сек.)"), 0, 10000000);
    EndRow();
    QCheckBox* priceRecount = AddCheck(QStringLiteral("Пересчет цены в списке товаров при сохранении чека"));
    QComboBox* badSrok = AddList(QStringLiteral("Ограничение продаж для товаров\nс исходящим сроком годности:"),
                                 {QStringLiteral("Нет ограничений"), QStringLiteral("Предупреждать об исходящем сроке годности"),
                                  QStringLiteral("Запрет просроченных, предупреждение об исходящих"),
                                  QStringLiteral("Запрет исходящих на след. день")});
    QLineEdit* advStorages =
        AddEdit(QStringLiteral("Дополнительные склады для чека розницы \n(номера складов через запятую):"));
    advStorages->setToolTip(QStringLiteral("Номера складов через \",\" или \";\""));
    BeginRow();
    QSpinBox* summaDelay = AddSpin(QStringLiteral("Задержка суммы на экране после сохранения чека (в сек.)"), 0, 10000000);
    EndRow();
    BeginRow();
    QLineEdit* advSumPerc = AddFloatEdit(QStringLiteral("Отобразить в чеке дополнительную сумму (+ %)"));
    EndRow();
    // These codes are a shared setting, so the ban holds for the whole database, while the
    // additional storages above are set for each workstation.
    QLineEdit* disabledOsnov = AddEdit(QStringLiteral("Приходные основания с запретом на продажу:"));
    disabledOsnov->setToolTip(QStringLiteral(
        "Символьные коды приходных оснований через \",\" или \";\": товар с такими основаниями\n"
        "нельзя отпускать в расходных накладных и продавать в чеках."));
    QLineEdit* nullCheckName =
        AddEdit(QStringLiteral("общее наименование для товаров, когда нет детализации в чеках"));
    QCheckBox* preqAfterLoad = AddCheck(QStringLiteral(
        "Чек розницы: при загрузке данных из приходной накладной\nавтоматически включать опцию \"Заказ\""));
    BeginRow();
    // The two payment lists below do not share an order. Here "Бн" is at index 0 and "БК" at 1; in
    // the default modifier cash is at 0, "БК" at 1 and "Бн" at 2. An index taken from one list
    // must not be used with the other.
    QComboBox* creditCardMode =
        AddList(QStringLiteral("- модификатор для карт оплаты"), {QStringLiteral("Бн (безнал)"), QStringLiteral("БК (карта)")});
    EndRow();
    BeginRow();
    QComboBox* defaultPayMode =
        AddList(QStringLiteral("- модификатор по-умолчанию"),
                {QStringLiteral("Наличный расчет"), QStringLiteral("БК (Карта)"), QStringLiteral("Бн (Безналичный)")});
    EndRow();
    BeginRow();
    // Bound without emptyAsNoRate, unlike the sale rate of the invoices page, so the -1 convention
    // does not apply to this setting.
    QLineEdit* addMoneyNds =
        AddIntEdit(QStringLiteral("- ставка НДС в выплатах /предварительных оплатах в чеках розницы"), 0, 100);
    EndRow();
    AddStretch();

    // The order in which the values are written.
    PARAM_LOCAL(nullCheckName, KKMNullCheckName);
    PARAM_LOCAL(advStorages, AdvStorages);
    PARAM_SHARED(disabledOsnov, DisabledPROsnov);
    // Workstation and shared bindings alternate from here on because the list follows the order of
    // writing. Changing the macro of a line moves the setting to the other store, and a value
    // saved earlier stays behind in the old one.
    PARAM_LOCAL(journal, CheckRosnJournal);
    PARAM_LOCAL(userLog, CheckRosnUserLog);
    PARAM_LOCAL(f3, F3Alternative);
    PARAM_LOCAL(enterAfterScaner, RosnEnterAfterScaner);
    PARAM_SHARED(printAfterSave, SaveInCashAfterSaveInBase);
    PARAM_SHARED(preqAfterLoad, CheckActionPreqAfterLoadCashDocFromInvoice);
    PARAM_SHARED(onlyInteger, RosnOnlyIntegerKOL);
    PARAM_SHARED(onlyIntegerDivNum, RosnOnlyIntegerDivNum);
    PARAM_LOCAL(printDelay, CashPrintDelay);
    PARAM_LOCAL(summaDelay, RosnSummaDelay);
    PARAM_SHARED(advSumPerc, RosnAdvSumPerc);
    PARAM_SHARED(badSrok, RosnBadSrok);
    PARAM_SHARED(priceRecount, CenaCheckAfterSaveDoc);
    PARAM_LOCAL(creditCardMode, RTLCreditCardMode);
    PARAM_LOCAL(defaultPayMode, RTLDefaultPayMode);
    PARAM_SHARED(addMoneyNds, CashAddMoneyNDS);
    LoadBindings();
}

// ---- Документы: Накладные: Чеки ТЗ: Скидки ---------------------------------------------------------

TParamsFrameDocsInvoicesCashDiscounts::TParamsFrameDocsInvoicesCashDiscounts(QWidget* Parent) : TParamsPage(Parent)
{
    QCheckBox* skidki = AddCheck(QStringLiteral("Активизировать временные скидки "));
    QCheckBox* partial = AddCheck(QStringLiteral("Скидки выборочные (по умолч)"));
    partial->setToolTip(QStringLiteral("Скидки действуют только на товары, отмеченные в справочнике товаров как участвующие в скидках"));
    QCheckBox* pensionAdd = AddCheck(QStringLiteral("Пенсионеры - скидки прибавлять"));
    QCheckBox* diskontAdd = AddCheck(QStringLiteral("Ди - скидки прибавлять"));
    diskontAdd->setToolTip(QStringLiteral("Временная скидка прибавляется к скидке модификатора дисконтной карты, а не заменяет её"));
    QCheckBox* notBnOrBk = AddCheck(QStringLiteral("Не распространяется на БК или БН"));
    notBnOrBk->setToolTip(QStringLiteral("Временная скидка не действует в безналичных чеках и чеках по карте"));

    // One period of temporary discounts: its two times, the ordinary percentage and the separate
    // one for goods marked ЖНВЛС. The fields are unset until window() fills them.
    struct TWindow
    {
        QTimeEdit* From;
        QTimeEdit* To;
        QSpinBox* Percent;
        QSpinBox* PercentIsLiveneed;
    };
    // Lays out one period as a single row. It is called twice, and the rows differ only in the
    // settings they are bound to later: the first uses the plain names, the second those with a 1,
    // such as SkidkiMinTime and SkidkiMinTime1.
    auto window = [this] {
        TWindow w;
        BeginRow();
        w.From = AddTime(QStringLiteral("С:"));
        w.To = AddTime(QStringLiteral("ПО:"));
        // Both percentages stop at 90, so a discount that takes off the full price cannot be
        // entered.
        w.Percent = AddSpin(QStringLiteral("Скидки:"), 0, 90);
        w.PercentIsLiveneed = AddSpin(QStringLiteral("для ЖНВЛС:"), 0, 90);
        EndRow();
        return w;
    };
    const TWindow first = window();
    const TWindow second = window();

    // Returns the seven boxes in the order of WeekDays, Monday first. bindDays relies on that
    // order, since it finds the box of a day by its position in the list.
    auto days = [this] {
        QList<QCheckBox*> boxes;
        BeginRow();
        for (const char* day : invoicesFrame::WeekDays)
            boxes.append(AddCheck(QString::fromUtf8(day)));
        EndRow();
        return boxes;
    };
    const QList<QCheckBox*> skidkiDays = days();
    QCheckBox* fixed = AddCheck(
        QStringLiteral("Активизировать фиксированные скидки по списку \"фиксированные надбавки/скидки\""));
    // A second set of boxes with the same captions: the fixed discounts have weekdays of their
    // own, independent of those of the temporary discounts.
    const QList<QCheckBox*> fixedDays = days();
    BeginRow();
    QLineEdit* minSumma = AddFloatEdit(QStringLiteral("минимальная сумма чека при которой разрешены модификаторы и скидки:"));
    EndRow();
    AddStretch();

    // The order in which the values are written.
    PARAM_SHARED(skidki, CheckSkidki);
    PARAM_SHARED(partial, CheckPartialDiscount);
    PARAM_SHARED(pensionAdd, CheckSkidkiPensionAdd);
    PARAM_SHARED(diskontAdd, CheckSkidkiDiskontAdd);
    PARAM_SHARED(notBnOrBk, CheckSkidkiNotBNOrBK);
    // PARAM_SHARED yields the binding itself, which reportFailures changes in place. This has to
    // happen before LoadBindings, or the first reading would go through the unguarded reader. Each
    // of the four times has its own headers, so the hint names the period and the end of it that
    // failed.
    invoicesFrame::reportFailures(PARAM_SHARED(first.From, SkidkiMinTime),
                   QStringLiteral("Временные скидки: Неправильно указано время с.."),
                   QStringLiteral("Временные скидки: неправильно указано время с.."));
    invoicesFrame::reportFailures(PARAM_SHARED(second.From, SkidkiMinTime1),
                   QStringLiteral("Временные скидки (1): Неправильно указано время с.."),
                   QStringLiteral("Временные скидки (1): неправильно указано время с.."));
    invoicesFrame::reportFailures(PARAM_SHARED(first.To, SkidkiMaxTime),
                   QStringLiteral("Временные скидки: Неправильно указано время по.."),
                   QStringLiteral("Временные скидки: неправильно указано время.."));
    invoicesFrame::reportFailures(PARAM_SHARED(second.To, SkidkiMaxTime1),
                   QStringLiteral("Временные скидки (1): Неправильно указано время по.."),
                   QStringLiteral("Временные скидки (1): неправильно указано время.."));
    // The percentages are bound without reportFailures, so an exception in reading or writing them
    // is not caught on this page.
    PARAM_SHARED(first.Percent, SkidkiProcent);
    PARAM_SHARED(first.PercentIsLiveneed, SkidkiProcentIsLiveneed);
    PARAM_SHARED(second.Percent, SkidkiProcent1);
    PARAM_SHARED(second.PercentIsLiveneed, SkidkiProcent1IsLiveneed);
    PARAM_SHARED(fixed, CheckFixedDiscounts);
    // The weekday flags are reached through a getter and a setter that take the day number, which
    // a binding by setting name cannot express. The pair is passed as member function pointers, so
    // one lambda serves both sets of days.
    auto bindDays = [this](const QList<QCheckBox*>& Boxes, const QString& Section, bool (TMyDBIniFile::*Get)(int),
                           void (TMyDBIniFile::*Set)(int, bool)) {
        // Days run from 1 to 7 while the list starts at 0. Day 1 takes Boxes[0], key "1" and, for
        // the first set, the name "SkidkiDays1"; day 7 takes Boxes[6] and "SkidkiDays7". The inner
        // lambdas copy day, Get and Set, because they are called after the loop and bindDays
        // itself have ended.
        for (int day = 1; day <= 7; ++day)
            BindCustom(
                Boxes[day - 1], TParamStore::Shared, Section, QString::number(day),
                [this, Get, day]() -> QVariant { return (Shared().*Get)(day); },
                [this, Set, day](const QVariant& V) { (Shared().*Set)(day, V.toBool()); }, Section + QString::number(day));
    };
    bindDays(skidkiDays, QStringLiteral("SkidkiDays"), &TMyDBIniFile::GetSkidkiDays, &TMyDBIniFile::SetSkidkiDays);
    // Section, getter and setter have to belong to the same set. The signatures are equal, so a
    // mixed pair would compile and read one set of days while writing the other.
    bindDays(fixedDays, QStringLiteral("FixedDiscountsDays"), &TMyDBIniFile::GetFixedDiscountsDays,
             &TMyDBIniFile::SetFixedDiscountsDays);
    PARAM_SHARED(minSumma, MinRosnSummaryForDiscount);
    // Runs after the weekday bindings as well, so that the fourteen boxes are loaded together with
    // the rest of the page.
    LoadBindings();
}
