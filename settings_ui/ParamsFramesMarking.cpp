/*
 * Builds the settings pages for marked goods, EGAIS and the price and defect registers. Each
 * constructor creates its controls, binds them to settings and ends with LoadBindings, which fills
 * them. Ini settings are mostly bound by PARAM_LOCAL and PARAM_SHARED, while values owned by other
 * modules go through bindAccessor, which turns a getter and a setter into a binding of the page.
 * Bindings are written in the order they are made, so some pages create the controls first and
 * bind them later in another order. The buttons that check or initialise a module offer to save
 * first, because their calls receive no values from the controls.
 */
#include "settings_ui/ParamsFramesMarking.h"

#include "cash/CashHooks.h"
#include "core/Application.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmMessageUnit.h"
#include "marking/GisMTCashUtilsUnit.h"
#include "marking/GisMTUtilsUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>

namespace cash = TGisMTCashUtils;

namespace markingFrame {
namespace {

// The section passed with the key for most of the GIS MT settings below; the values themselves are
// read and written by the accessors.
const QString altSection = QStringLiteral("HTTPAlt");

// A value kept by its owner's accessors: Get() and Set(value), in the control's form through Conv.
template <class Get, class Set>
TParamBinding& bindAccessor(TParamsPage& Page, QWidget* Control, TParamStore Store, const QString& Section,
                            const char* Key, Get G, Set S, const TParamConv& Conv = {})
{
    using T = std::decay_t<decltype(G())>;
    // T is the getter's result without const and reference, and both directions convert through
    // it, so the setter must accept that type. The accessors and Conv are captured by value
    // because the binding outlives this call.
    return Page.BindCustom(
        Control, Store, Section, QLatin1String(Key),
        [G, Conv] {
            // On loading, the value becomes a QVariant first and is then converted for the
            // control; on saving, the steps run backwards, with FromControl before the change to
            // T. A missing converter passes the value through.
            const QVariant v = ParamValue::To<T>(G());
            return Conv.ToControl ? Conv.ToControl(v) : v;
        },
        [S, Conv](const QVariant& V) { S(ParamValue::From<T>(Conv.FromControl ? Conv.FromControl(V) : V)); });
}

// Text written without the blanks at its ends.
TParamConv trimmed()
{
    // The first converter is left empty, so stored text is shown as it is and only saving trims
    // it: " a b " is written as "a b", with the inner blank kept.
    return {{}, [](const QVariant& V) -> QVariant { return V.toString().trimmed(); }};
}

// A box that shows the opposite of the stored flag.
TParamConv inverted()
{
    // Both directions must negate: a stored true shows a clear box, and a clear box is written
    // back as true. With only one of them, loading and saving an untouched page would flip the
    // setting.
    return {[](const QVariant& V) -> QVariant { return !ParamValue::ToBool(V); },
            [](const QVariant& V) -> QVariant { return !V.toBool(); }};
}

// Only the display is hidden; the edit's text, and so the value that is saved, stays the same.
void masked(QLineEdit* Edit) { Edit->setEchoMode(QLineEdit::Password); }

// The handler of a button: its failure goes to the application's handler.
template <class F>
void button(QAbstractButton* Button, QObject* Page, F Work)
{
    // Page is the context object of the connection, so the connection ends with the page and Work,
    // which may hold a pointer to it, is not called afterwards.
    QObject::connect(Button, &QAbstractButton::clicked, Page, [Page, Work] {
        try {
            Work();
        } catch (const std::exception& e) {
            // An exception must not leave a slot and pass through Qt's event loop, so it is handed
            // over here, with the page as its source.
            ApplicationHandleException(Page, e);
        }
    });
}

// Qt's filter format: ";;" separates the entries, and blanks separate the patterns inside the
// brackets. The patterns are given in both cases for systems where file names are case-sensitive.
const QString scriptFilter = QStringLiteral(
    "Pascal Script (*.pas *.PAS);;C++, C Script (*.c *.cpp *.C *.CPP);;Basic Script (*.bas *.b *.vb *.vbb *.BAS *.B "
    "*.VB *.VBB);;Java Script (*.j *.jv *.js *.J *.JV *.JS);;Все файлы (*)");

const QString groupsHint = QStringLiteral(
    "Кодовые группы через запятую или точку с запятой;\nгруппа с символом % или * задается шаблоном,\nчисловые коды "
    "указываются числом");

} // namespace
} // namespace markingFrame

// ---- МДЛП ------------------------------------------------------------------------------------------

TParamsFrameAUTOMarks::TParamsFrameAUTOMarks(QWidget* Parent) : TParamsPage(Parent)
{
    // On this page each control is bound in the same statement that creates it, so the order on
    // the screen is also the order of saving. Moving a control moves its write as well.
    PARAM_LOCAL(AddList(QStringLiteral("- метод доступа к ЧЗ"),
                        {QStringLiteral("WinHttp.WinHttpRequest.5.1 COM"), QStringLiteral("Synapse")}),
                CHZEngine);
    PARAM_LOCAL(AddIntEdit(QStringLiteral("- период ожидания тикета (сек)")), MDLPTicketTimeout);
    PARAM_LOCAL(AddIntEdit(QStringLiteral("- период ожидания данных (сек)")), MDLPTimeout);
    PARAM_SHARED(AddCheck(QStringLiteral("Запросы на внутреннее перемещение в МДЛП: \nпо-умолчанию - от прихода")),
                 MDLP431DefaultIn);
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "Приходы: Все запросы и подтверждения делают с указанием текущих даты  и времени")),
                 MDLPOperDTNowIn);
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "Расходы: Все запросы и подтверждения делают с указанием текущих даты  и времени")),
                 MDLPOperDTNowOut);
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "Импорт в приходную накладную из буфера:\nтолько для товаров, помеченных как маркированные")),
                 MDLPImportFromBufferOnlyIsMarking);
    PARAM_SHARED(AddCheck(QStringLiteral("Товар с марками в приходе считается маркируемым")), MDLPIsMarkingIfHasMarks);
    PARAM_SHARED(AddCheck(QStringLiteral("Расходная накладная: проверять наличие марки в приходе")),
                 MDLPNeedCheckMarksOutInvoices);
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "Запрет на на дробление марки (с 1.03.22 - и для ранее не  дробившихся товаров)")),
                 MDLPNoDivide);
    // The list of codes is bound as typed, without a converter; the page neither splits nor checks
    // it, and the tooltip is what tells the user the format.
    QLineEdit* excl = AddEdit(QStringLiteral("Исключить из запрета коды товаров (через ',' или ';')"));
    excl->setToolTip(QStringLiteral("Коды товаров через ',' или ';'; альтернативный код - тип:код, например 1:123, 7:222"));
    PARAM_SHARED(excl, MDLPNoDivideExcl);
    PARAM_SHARED(AddCheck(QStringLiteral("Чеки ТЗ (схемы 10511 (ККМ) и 10531 (РВ)) - автоматически забирать вместе с "
                                         "другими исходящими документами")),
                 MDLPLoadOutDocCashAuto);
    PARAM_SHARED(AddCheck(QStringLiteral("Розница: разрешать торговлю только марками с подвержденным статусом перехода "
                                         "на нашу организацию")),
                 MDLPCashOnlyOurMarks);
    // ZeroAsEmpty ties an empty field to zero, which the caption explains as no repeats; a number
    // such as 3 means three days.
    PARAM_SHARED(AddIntEdit(QStringLiteral("- количество в днях для повтора автоматической обработки прямых акцептов "
                                           "(601) в случае ошибок (пусто - не повторять):")),
                 MDLPAutoParse601Days, ZeroAsEmpty());
    // The same conversion as above with the opposite sense: here the caption gives an empty field
    // as no limit, not as switched off.
    PARAM_SHARED(AddIntEdit(QStringLiteral("- ограничение в днях для повтора автоматических запросов обратным акцептом "
                                           "(416) в случае ошибок  принадлежности марки другим контрагентам (пусто - "
                                           "без ограничений)")),
                 MDLPAuto416Days, ZeroAsEmpty());
    PARAM_SHARED(AddCheck(QStringLiteral("Запретить ввод  со сканера марок c \"чистым СГТИН\" (длиной 31 символ, "
                                         "содержит SGTIN  и не содержит крипто-хвоста (в чеках розницы и в приходной "
                                         "накладной)")),
                 BlockInputCleanSGTIN);
    // The choice is known by its place in the list, so a new item belongs at the end; put in
    // front, it would change the meaning of values already stored.
    PARAM_SHARED(AddList(QStringLiteral("- автоматические запросы обратной схемой 416:  пропускать марки, не "
                                        "принадлежащие поставщику"),
                         {QStringLiteral("Не указано"), QStringLiteral("Не принадлежащие поставщику не отправлять")}),
                 MDLP416CheckOwner);
    AddStretch();
    // Comes after the last binding, since it fills the controls from the bindings made so far.
    LoadBindings();
}

// ---- МДЛП: Регистратор выбытия ---------------------------------------------------------------------

TParamsFrameAUTOMDLPRR::TParamsFrameAUTOMDLPRR(QWidget* Parent) : TParamsPage(Parent)
{
    // The controls are created in screen order, with the flag at the top, and kept in variables
    // because they are bound in a different order below.
    QCheckBox* active = AddCheck(QStringLiteral("С данного рабочего места есть подключение к регистратору выбытия"));
    QLineEdit* address = AddEdit(QStringLiteral("-регистратор выбытия \n(адрес:порт)"));
    // Login and password share one field and one setting, split by a colon, so masking hides the
    // login too.
    QLineEdit* user = AddEdit(QStringLiteral("-регистратор выбытия \n(логин:пароль)"));
    markingFrame::masked(user);
    AddStretch();
    // Written in this order: the address, the user, the flag.
    PARAM_LOCAL(address, MDLPRRAddress);
    PARAM_LOCAL(user, MDLPRRUser);
    // The flag is bound last: by the time the connection is marked as active, the address and the
    // login have already been written.
    PARAM_LOCAL(active, MDLPRRActive);
    LoadBindings();
}

// ---- ГИС МТ ----------------------------------------------------------------------------------------

TParamsFrameAUTOMarksGisMT::TParamsFrameAUTOMarksGisMT(QWidget* Parent) : TParamsPage(Parent)
{
    // The items must stand in the order of the engine type's values, because the chosen place is
    // converted to the type that GetHTTPEngineType returns.
    QComboBox* engine = AddList(QStringLiteral("- тип движка для работы с ГИС МТ"),
                                {QStringLiteral("WinHTTPRequest"), QStringLiteral("Synapse"), QStringLiteral("Indy")});
    // This setting has its own section and is local to the workplace, unlike most of the GIS MT
    // settings on the next pages, which use altSection and the shared store.
    markingFrame::bindAccessor(*this, engine, TParamStore::Local, QStringLiteral("HTTP_GISMT"), "EngineType",
                               &TGisMTUtils::GetHTTPEngineType, &TGisMTUtils::SetHTTPEngineType);
    AddStretch();
    LoadBindings();
}

// ---- ГИС МТ: Разрешительный режим ------------------------------------------------------------------

TParamsFrameAUTOMarksGisMTOnline::TParamsFrameAUTOMarksGisMTOnline(QWidget* Parent) : TParamsPage(Parent)
{
    // The first item is the switch for the whole mode, as the caption says, so it has to keep its
    // place at the head of the list.
    PARAM_SHARED(AddList(QStringLiteral("- метод обработки ошибок с марками для разрешительного режима\n(при выборе "
                                        "варианта \"Выключить\" разрешительный режим отключается)"),
                         {QStringLiteral("Выключить"), QStringLiteral("Предупреждения (хинты)"),
                          QStringLiteral("Запрос действий оператора"), QStringLiteral("Полный запрет")}),
                 GISMT_CHECK_METHOD);
    markingFrame::bindAccessor(*this, AddCheck(QStringLiteral("Проверять марки сразу после их выбора в чек")), TParamStore::Shared,
                               markingFrame::altSection, "CheckMarksAfterSelect", &cash::GetCheckMarksAfterSelect,
                               &cash::SetCheckMarksAfterSelect);
    // A separate flag: the page does not tie it to the box above, so either can be ticked without
    // the other.
    markingFrame::bindAccessor(*this, AddCheck(QStringLiteral("Удалять марку, если проверка не удалась")), TParamStore::Shared,
                               markingFrame::altSection, "CheckMarksAfterSelectDelOnError", &cash::GetCheckMarksAfterSelectDelOnError,
                               &cash::SetCheckMarksAfterSelectDelOnError);

    // The group and the row inside it are closed in reverse order, the row first. The controls
    // added after EndGroup apply to ESM too but stand outside the frame.
    BeginGroup(QStringLiteral("ESM (ТС ПИОТ)"));
    QLineEdit* address = AddEdit(QStringLiteral(
        "Адрес модуля ESM (ТС ПИОТ) на данном рабочем месте, с портом, например: http://127.0.0.1:<порт>\n"
        "Если адрес указан, то все проверки марок идут через ESM, а настройки онлайн-серверов и оффлайн-модуля "
        "не используются"));
    // The address is kept in the local store while the other settings of this page are shared,
    // because the caption ties the module to this workplace.
    markingFrame::bindAccessor(*this, address, TParamStore::Local, markingFrame::altSection, "ESMAddress", &cash::GetESMAddress,
                               &cash::SetESMAddress);
    ButtonESMInfo = new QPushButton(QStringLiteral("Проверка статуса"));
    ButtonESMInfo->setToolTip(QStringLiteral("Проверить доступ ESM (ТС ПИОТ)"));
    BeginRow();
    AddControl(QString(), ButtonESMInfo);
    EndRow();
    EndGroup();
    // Connected through button(), so a failed check is reported by the application's handler and
    // the page stays open.
    markingFrame::button(ButtonESMInfo, this, [this] { ButtonESMInfoClick(); });

    // The value is in seconds and is passed on as entered; the caption gives 0 the special meaning
    // of a single request without repeats.
    markingFrame::bindAccessor(*this,
                               AddIntEdit(QStringLiteral("- период (сек) ожидания повторных запросов к модулю ESM при ответе модуля, "
                                                         "содержащем коды ошибок подключения 514 (Если повторы не нужны ,и требуется "
                                                         "один запрос, то устанавливать 0)")),
                               TParamStore::Shared, markingFrame::altSection, "ESMErrorsTimeout", &cash::GetESMErrorsTimeout,
                               &cash::SetESMErrorsTimeout);
    // The key and the getter repeat ESM in their names while the setter does not; the three still
    // belong to one setting, which matters when searching for its uses.
    markingFrame::bindAccessor(*this,
                               AddCheck(QStringLiteral("Если при обращении к ESM возникли ошибки доступа, или ошибки типа 514, то "
                                                       "включить проверку онлайн и оффлайн")),
                               TParamStore::Shared, markingFrame::altSection, "ESMESMNotBlockOldMethods", &cash::GetESMESMNotBlockOldMethods,
                               &cash::SetESMNotBlockOldMethods);
    // The caption is a negative, yet no inverted() is needed: the setting itself is a block, so a
    // ticked box is stored as true.
    markingFrame::bindAccessor(*this,
                               AddCheck(QStringLiteral(
                                   "НЕ пытаться проводить проверку онлайн и оффлайн в случае  ошибки 203 (аварийный режим работы)")),
                               TParamStore::Shared, markingFrame::altSection, "ESMBlockOn203", &cash::GetESMBlockOn203,
                               &cash::SetESMBlockOn203);
    AddStretch();
    LoadBindings();
}

// Asks the module for its status and, if the method is refused, offers other versions of the
// request one at a time. Whatever came last is shown, be it a status or a refusal.
void TParamsFrameAUTOMarksGisMTOnline::ButtonESMInfoClick()
{
    // ESMInfo receives only a version number, so an address typed but not saved is not handed to
    // it. Another answer than 1 does not cancel the check; it goes on without saving.
    if (GetConfirm(QStringLiteral("Сохранить все настройки перед процедурой проверки?")) == 1)
        Save();
    // The refusal is recognised by its text in whatever letter case, so "405 Method Not Allowed"
    // counts as one.
    auto notAllowed = [](const QString& Answer) {
        return Answer.contains(QStringLiteral("method not allowed"), Qt::CaseInsensitive);
    };
    QString answer = cash::ESMInfo(0);
    // The first request uses 0, then 2 and 1 are offered in turn. If 0 is refused and the user
    // agrees, 2 is sent; if that is refused as well, 1 is offered. Declining 2 keeps the old
    // answer, so 1 is still offered. An answer without a refusal ends the questions.
    for (const int version : {2, 1}) {
        if (notAllowed(answer)
            && GetConfirm(answer + QStringLiteral("\n\nПроверить версией ") + QString::number(version) + u'?') == 1)
            answer = cash::ESMInfo(version);
    }
    kmMessage(QStringLiteral("Ответ: ") + answer, QStringLiteral("Проверка ПИОТ"));
}

// ---- ГИС МТ: Онлайн-сервера ------------------------------------------------------------------------

TParamsFrameAUTOMarksGisMTESM::TParamsFrameAUTOMarksGisMTESM(QWidget* Parent) : TParamsPage(Parent)
{
    // Despite ESM in the class name, this page holds the settings of the online servers; those of
    // the ESM module are bound in TParamsFrameAUTOMarksGisMTOnline.
    markingFrame::bindAccessor(*this,
                               AddCheck(QStringLiteral("Обновлять список серверов ГИС МТ для разрешительного режима при открытии "
                                                       "окна розницы в программе")),
                               TParamStore::Shared, markingFrame::altSection, "CheckHostsOnStart", &cash::GetCheckHostsOnStart,
                               &cash::SetCheckHostsOnStart);
    // The key ends in 2 although the accessors' names do not, so a search by accessor name alone
    // misses it. The value is in hours.
    markingFrame::bindAccessor(*this, AddIntEdit(QStringLiteral("- период обновления серверов (часы)")), TParamStore::Shared,
                               markingFrame::altSection, "RefreshServersInterval2", &cash::GetRefreshServersInterval,
                               &cash::SetRefreshServersInterval);
    // The three periods on this page have different units: hours above, seconds here and minutes
    // below. Each number is passed to its setter as entered, so conversion is not done on the
    // page.
    markingFrame::bindAccessor(*this, AddIntEdit(QStringLiteral("- период ожидания ответов серверов (сек)")), TParamStore::Shared,
                               markingFrame::altSection, "ServerTimeout", &cash::GetServerTimeout, &cash::SetServerTimeout);
    markingFrame::bindAccessor(*this, AddIntEdit(QStringLiteral("- период блокировки сервера  в случае ошибок (мин)")),
                               TParamStore::Shared, markingFrame::altSection, "AutobanIntervalName", &cash::GetAutobanInterval,
                               &cash::SetAutobanInterval);
    AddStretch();
    LoadBindings();
}

// ---- ГИС МТ: Оффлайн-режим -------------------------------------------------------------------------

TParamsFrameAUTOMarksGismtOffline::TParamsFrameAUTOMarksGismtOffline(QWidget* Parent) : TParamsPage(Parent)
{
    QLineEdit* address = AddEdit(QStringLiteral("- адрес оффлайн-модуля Честного Знака"));
    // The placeholder is only a grey sample and not a value: a field left empty is saved as empty
    // text, not as this address.
    address->setPlaceholderText(QStringLiteral("http://127.0.0.1:5995"));
    // Blanks at the ends, which easily come along with a pasted address, are cut off when saving;
    // loading shows the stored text unchanged.
    markingFrame::bindAccessor(*this, address, TParamStore::Shared, markingFrame::altSection, "OfflineAddress", &cash::GetOfflineAddress,
                               &cash::SetOfflineAddress, markingFrame::trimmed());
    QLineEdit* user = AddEdit(QStringLiteral("- логин:пароль"));
    user->setPlaceholderText(QStringLiteral("логин:пароль"));
    markingFrame::masked(user);
    // Login and password are one string, trimmed as a whole: "user:pass " is written as
    // "user:pass", so a password cannot end with a blank.
    markingFrame::bindAccessor(*this, user, TParamStore::Shared, markingFrame::altSection, "OfflineLoginAndPassword",
                               &cash::GetOfflineLoginAndPassword, &cash::SetOfflineLoginAndPassword, markingFrame::trimmed());
    markingFrame::bindAccessor(*this,
                               AddIntEdit(QStringLiteral("- максимальное количество серверов для опроса перед тем, \n  как "
                                                         "запрашивать оффлайн-модуль")),
                               TParamStore::Shared, markingFrame::altSection, "OfflineMaxServers", &cash::GetOfflineMaxServers,
                               &cash::SetOfflineMaxServers);
    // Both buttons go into one row. AddControl gets an empty caption because the buttons carry
    // their own text.
    BeginRow();
    Button13 = new QPushButton(QStringLiteral("Инициализация модуля"));
    Button13->setToolTip(QStringLiteral("Инициировать оффлайн-модуль (если уже инициирован, то базы будут обнулены)"));
    AddControl(QString(), Button13);
    Button1 = new QPushButton(QStringLiteral("Проверка статуса"));
    Button1->setToolTip(QStringLiteral("Проверить статус оффлайн-модуля"));
    AddControl(QString(), Button1);
    EndRow();
    markingFrame::button(Button13, this, [this] { Button13Click(); });
    markingFrame::button(Button1, this, [this] { Button1Click(); });
    AddStretch();
    LoadBindings();
}

// Asks two separate questions, about saving and about the reset itself. The settings saved after
// the first stay saved even if the second is declined.
void TParamsFrameAUTOMarksGismtOffline::Button13Click()
{
    if (GetConfirm(QStringLiteral("Сохранить все настройки перед процедурой инициализации?")) == 1)
        Save();
    // Initialisation empties the module's databases, as the message warns, so it starts only on an
    // explicit yes, which GetConfirm reports as 1.
    if (GetConfirm(QStringLiteral("Инициализация модуля приведет к обнулению всех баз, на обновление которых "
                                  "потребуется время.\n\nВЫ уверены?"))
        == 1)
        cash::OfflineInitDialog();
}

void TParamsFrameAUTOMarksGismtOffline::Button1Click()
{
    // As with initialisation, the question decides only whether to save; the status is requested
    // in either case, and no second question is asked.
    if (GetConfirm(QStringLiteral("Сохранить все настройки перед процедурой проверки?")) == 1)
        Save();
    cash::OfflineCheckStatusShow();
}

// ---- ЕГАИС -----------------------------------------------------------------------------------------

TParamsFrameAUTOEGAIS::TParamsFrameAUTOEGAIS(QWidget* Parent) : TParamsPage(Parent)
{
    PARAM_LOCAL(AddEdit(QStringLiteral("URL для доступа к ЕГАИС:")), EgaisUrl);
    QLineEdit* script = AddFileEdit(QStringLiteral("Скрипт печати QR-кода чека ЕГАИС:"), markingFrame::scriptFilter);
    script->setToolTip(QStringLiteral("Скрипт выполняется сразу после печати чека с товарами ЕГАИС и печатает "
                                      "QR-код чека, полученный из ЕГАИС"));
    // The button has no parent until it joins the layout of the script field; adding it there
    // places it beside the edit and gives it an owner.
    Button7 = new QToolButton;
    Button7->setText(QStringLiteral("#"));
    Button7->setToolTip(QStringLiteral("Выгрузить скрипт из памяти сейчас, если загружен"));
    script->parentWidget()->layout()->addWidget(Button7);
    markingFrame::button(Button7, this, [this] { Button7Click(); });
    PARAM_LOCAL(script, EgaisQRPrintScript);
    // The caption says not to delete while the setting says to delete after reading, hence
    // inverted(): a ticked box is stored as false, and a stored true shows a clear box.
    PARAM_SHARED(AddCheck(QStringLiteral("НЕ удалять автоматически документы из списка в транспортном модуле, "
                                         "удаление вручную (используется при тестировании системы, рекомендуется "
                                         "отключать в рабочем режиме)")),
                 EgaisDeleteDocsFromSiteAfterRead, markingFrame::inverted());
    PARAM_SHARED(AddCheck(QStringLiteral("Импорт накладных из ЕГАИС: включить объем в наименование товара")),
                 EgaisVolumeAddToName);
    PARAM_SHARED(AddCheck(QStringLiteral("Активизировать продажу товаров через ЕГАИС в чеке розницы")), EgaisRTL);
    PARAM_SHARED(AddCheck(QStringLiteral("Вести логи XML-файлов в локальных каталогах \n(для тестирования)")),
                 EgaisRTLLogs);
    // The two group filters take the same format and share one tooltip. They are bound as plain
    // text, so the page does not check what is typed.
    QLineEdit* groups = AddEdit(QStringLiteral(
        "Фильтр кодовых групп, на которых требуется фиксация в ЕГАИС (через запятую или точку с запятой):"));
    groups->setToolTip(markingFrame::groupsHint);
    PARAM_SHARED(groups, FilterNNEgais);
    QLineEdit* beer = AddEdit(QStringLiteral("Пивные кодовые группы :"));
    beer->setToolTip(markingFrame::groupsHint);
    PARAM_SHARED(beer, FilterNNEgaisBeer);
    PARAM_SHARED(AddEdit(QStringLiteral("Пивные группы в ЕГАИС:")), EgaisFilterProductCodeBeer);
    BeginRow();
    QLineEdit* fsrar = AddEdit(QStringLiteral("FSRAR на данной точке:"));
    fsrar->setMinimumWidth(160);
    // Wrapping is off so that the label breaks only at the line feeds written in its text and
    // keeps its shape beside the field.
    AddLabel(QStringLiteral("- пункт главного меню \"ЕГАИС\" в программе \nстанет доступен после указания FSRAR \nи "
                            "перезагрузки программы"))
        ->setWordWrap(false);
    EndRow();
    // The edit is bound after its row is closed; binding needs only the control and does not
    // depend on the layout that is open.
    PARAM_SHARED(fsrar, EgaisFSRAR_ID);
    // The start and the end of the period share a row but are two settings, each bound to its own
    // time field.
    BeginRow();
    PARAM_SHARED(AddTime(QStringLiteral("время действия: с")), EgaisMinTime);
    PARAM_SHARED(AddTime(QStringLiteral("по")), EgaisMaxTime);
    EndRow();
    AddStretch();
    LoadBindings();
}

// Acts at once and outside the bindings: the path in the edit and its stored setting stay as they
// are.
void TParamsFrameAUTOEGAIS::Button7Click() { ResetEgaisQRPrintScript(); }

// ---- Реестры цен и забраковка ----------------------------------------------------------------------

TParamsFrameAUTORegistry::TParamsFrameAUTORegistry(QWidget* Parent) : TParamsPage(Parent)
{
    // The controls are laid out first and bound below in another order, so a control added here
    // needs its own binding further down, before LoadBindings.
    QCheckBox* scan = AddCheck(QStringLiteral("Автоматическое сканирование прихода на наличие брака"));
    QCheckBox* confirm = AddCheck(QStringLiteral("Предупреждать о забракованных товарах при сохранении накладной"));
    QCheckBox* scanRosn = AddCheck(QStringLiteral("Автоматическое сканирование чека розницы на наличие брака"));
    QCheckBox* showRosn = AddCheck(QStringLiteral("Автоматическое отображение информации о браке в чеке розницы"));
    QCheckBox* repeal = AddCheck(QStringLiteral("Для активации письма отмены брака требуется наше подтверждение"));
    // The field is limited to 0 to 100 because it is a percentage; the caption gives 0 the meaning
    // of switching back to comparing the first word.
    QLineEdit* percent = AddIntEdit(QStringLiteral("- минимальный процент совпадения слов в сравниваемых наименованиях "
                                                   "\n(0 - выключено, работает старый механизм сверки по совпадению "
                                                   "первого слова)"),
                                    0, 100);
    // The number in each caption is the item's place and the value handed to
    // SetRegistryPricesAlgorithm: "3) (1), потом (2)" is passed as 3. Reordering the items would
    // break that match.
    QComboBox* algorithm = AddList(QStringLiteral("Алгоритм поиска цен реестра:"),
                                   {QStringLiteral("0) Не искать цену реестра"), QStringLiteral("1) Согласованные коды"),
                                    QStringLiteral("2) Штрихкоды"), QStringLiteral("3) (1), потом (2)"),
                                    QStringLiteral("4) (2), потом (1)")});
    QCheckBox* liveneed = AddCheck(QStringLiteral("Поиск в реестре - только для жизненно-важных препаратов"));
    QCheckBox* manually = AddCheck(QStringLiteral("Разрешить редактирование реестра цен вручную"));
    AddStretch();

    // Written in this order.
    PARAM_SHARED(confirm, ConfirmBadSeriaInInvoice);
    // The bindings from here on mix three stores: shared settings, database variables and one
    // local flag. The accessors of the database variables belong to objects of the data module, so
    // they are wrapped in lambdas that call DataModule() at each read and write and keep no
    // reference to it.
    PARAM_SHARED(manually, AllowChangeReestrManually);
    markingFrame::bindAccessor(*this, algorithm, TParamStore::DBVar, QString(), "registrypricesalgorithm",
                               [] { return DataModule().Prices().RegistryPricesAlgorithm(); },
                               [](int V) { DataModule().Prices().SetRegistryPricesAlgorithm(V); });
    PARAM_SHARED(scan, AutoScanBadSeries);
    PARAM_SHARED(scanRosn, AutoScanBadSeriesRosn);
    // Bound straight to the database variable by name, without accessors, unlike the other
    // database variables on this page.
    BindDBVar(repeal, QStringLiteral("BS_REPEAL_NEED_CONFIRM"));
    // The register's look-up reads the database variable, so the box edits it.
    markingFrame::bindAccessor(*this, liveneed, TParamStore::DBVar, QString(), "checkreestronlyforliveneed",
                               [] { return DataModule().Prices().CheckReestrOnlyForLiveneed(); },
                               [](bool V) { DataModule().Prices().SetCheckReestrOnlyForLiveneed(V); });
    // Showing defect information in the receipt is a local choice, while the scanning itself,
    // bound above, is shared.
    PARAM_LOCAL(showRosn, AutoShowBadSeriesRosn);
    markingFrame::bindAccessor(*this, percent, TParamStore::DBVar, QString(), "BS_FIND_PERCENT",
                               [] { return DataModule().Helpers().BadSeriesFindPercent(); },
                               [](int V) { DataModule().Helpers().SetBadSeriesFindPercent(V); });
    LoadBindings();
}
