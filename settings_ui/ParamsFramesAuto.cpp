/*
 * Builds six settings pages that share one pattern: a constructor creates the controls, ties them
 * to named settings with the PARAM_ macros and ends with LoadBindings, which puts the stored
 * values into them. Controls appear on screen in the order they are created, so the order of the
 * statements is also the layout. Saving goes back through the same bindings. Two pages extend it
 * by having the data module recheck its timers once the values are stored. The counters page also
 * has a button that acts at once, outside this load and save cycle.
 */
#include "settings_ui/ParamsFramesAuto.h"

#include "clients/r7RefElementContactTypesUnit.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmCursorUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The refresh periods of a document-number counter, by their stored numbers.
QStringList refreshItems()
{
    // The position in this list is the number that gets stored: daily is 0, monthly 1, quarterly
    // 2, yearly 3. Three drop-down lists use it, so moving or inserting an item would change the
    // meaning of values already saved for all of them.
    return {QStringLiteral("Каждый день"), QStringLiteral("Раз в месяц"), QStringLiteral("Ежеквартально"),
            QStringLiteral("Раз в год")};
}

// A label after its control in a row.
QLabel* captionAfter(QBoxLayout* Row, QWidget* Control, const QString& Text)
{
    auto* label = new QLabel(Text);
    // The buddy link is how ControlCaption and MarkSharedCaption find the label of a control that
    // has no caption text of its own. Without it the label would be mere text beside the control.
    label->setBuddy(Control);
    Row->addWidget(label);
    return label;
}

} // namespace

// ---- Автоматизация -------------------------------------------------------------------------------

TParamsFrameAUTO::TParamsFrameAUTO(QWidget* Parent) : TParamsPage(Parent)
{
    BeginRow();
    // A spin box clamps what it is given to its range, so a larger stored interval would show as
    // 99999.
    QSpinBox* reconnect = AddSpin(QStringLiteral("периодический сброс подключения к базе (в минутах)"), 0, 99999);
    EndRow();
    PARAM_LOCAL(reconnect, ReconnectInterval);
    QCheckBox* dvig = AddCheck(QStringLiteral("Форма \"движение товаров\": при открытии автоматически запрашивать "
                                              "данные. \nВ противном случае нужно будет нажимать \"Открыть/обновить\""));
    PARAM_LOCAL(dvig, AutoOpenDvig);
    AddStretch();
    // Comes after the last binding, because a control bound later would miss this load and keep
    // its initial state.
    LoadBindings();
}

void TParamsFrameAUTO::Save()
{
    SaveBindings();
    // No interval is passed here, so the bindings have to be saved first; in the other order the
    // timers would be checked against the previous value.
    DataModule().CheckTimerProperties();
}

// ---- Дефектура: ABC-анализ -----------------------------------------------------------------------

TParamsFrameAUTOABC::TParamsFrameAUTOABC(QWidget* Parent) : TParamsPage(Parent)
{
    // Puts one number edit in a row of its own and returns it, so that a call can stand directly
    // inside PARAM_SHARED. The order of the binding lines below is therefore also the order of the
    // rows.
    auto row = [this](const QString& Caption) {
        BeginRow();
        QLineEdit* edit = AddFloatEdit(Caption);
        EndRow();
        return edit;
    };
    // The next three edits are the weights that should total 1.0, for example 0.5, 0.3 and 0.2.
    // The constructor only tells the user this rule and leaves the sum to them.
    AddLabel(QStringLiteral("Коэффициенты для расчета долей\n(вклад каждого показателя в расчет, в сумме должно "
                            "получиться 1.0:"));
    PARAM_SHARED(row(QStringLiteral("Коэффициент по количеству")), CoeffABCAmount);
    PARAM_SHARED(row(QStringLiteral("Коэффициент по выручке")), CoeffABCSumm);
    PARAM_SHARED(row(QStringLiteral("Коэффициент по валовой прибыли")), CoeffABCMargin);
    AddLabel(QStringLiteral("Повышающий коэффициент для расчета групп:\n(если необходим расчет только группы А "
                            "целиком, то А2 и А3 оставить пустыми)"));
    PARAM_SHARED(row(QStringLiteral("А (А1) (<=)")), CoeffABC_A1);
    // Empty text is meaningful in this edit and the next: as the label above says, both stay blank
    // when group A is to be calculated whole. They must not be made to require a number.
    PARAM_SHARED(row(QStringLiteral("А2")), CoeffABC_A2);
    PARAM_SHARED(row(QStringLiteral("А3")), CoeffABC_A3);
    PARAM_SHARED(row(QStringLiteral("B")), CoeffABC_B);
    // The last group takes what is left up to 100.
    BeginRow();
    // No binding is made for this edit, so loading and saving pass it by and its text stays 100.
    auto* rest = new QLineEdit(QStringLiteral("100"));
    rest->setReadOnly(true);
    rest->setEnabled(false);
    rest->setMaximumWidth(120);
    AddControl(QStringLiteral("C"), rest);
    EndRow();
    AddStretch();
    LoadBindings();
}

// ---- Авторасчеты ---------------------------------------------------------------------------------

TParamsFrameAUTOCards::TParamsFrameAUTOCards(QWidget* Parent) : TParamsPage(Parent)
{
    // The setting holds the item's index: 0 links everything, 1 links only when sale prices match,
    // 2 does not link automatically, 3 links only for a downward deviation of up to 25%. New
    // choices belong at the end, so that stored numbers keep their meaning.
    PARAM_SHARED(AddList(QStringLiteral("Авторасчет несписанных продаж:"),
                         {QStringLiteral("Связывать все"), QStringLiteral("Связывать только при совпадении цен продажи"),
                          QStringLiteral("Не связывать потерянные продажи с карточками автоматически"),
                          QStringLiteral("Связывать только при отклонении цен вниз до 25%")}),
                 PeresParamKart);
    PARAM_SHARED(AddCheck(QStringLiteral("Пересчитать цены продажи во всех непроданных карточках по последнему приходу")),
                 PeresParamKartCheckCens);
    PARAM_SHARED(AddCheck(QStringLiteral("Запретить привязывать продажи к карточкам, \nпоступившим позже, при авторасчете.")),
                 PeresParamFutureKartDisable);
    BeginRow();
    // The edit is created inside the macro's argument, so the whole binding has to stand between
    // BeginRow and EndRow for the edit to land in this row.
    PARAM_SHARED(AddIntEdit(QStringLiteral("Период расчета средневзвешенной розничной цены в приходах (в днях)")),
                 AVGPricesDays);
    EndRow();
    AddStretch();
    LoadBindings();
}

// ---- Напоминания в контактах ---------------------------------------------------------------------

TParamsFrameAUTOContactDog::TParamsFrameAUTOContactDog(QWidget* Parent) : TParamsPage(Parent)
{
    AddLabel(QStringLiteral("При создании/редактировании автоматически прописать в контактах для  менеджера события:"));

    // Each event: its check box (or its number) and the text of the event under the common heading.
    auto* table = new QWidget;
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    Current()->addWidget(table);
    // The next free grid row, shared by reference between both lambdas below, so their calls must
    // follow the order on screen. The text heading takes row 0, the birthday heading 1, its events
    // 2 and 3, the contract heading 4 and its events 5 to 8.
    int line = 0;
    auto heading = [&](const QString& Text) {
        auto* label = new QLabel(Text);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        grid->addWidget(label, line++, 0, 1, 2);
    };
    // Places an event and its new text edit side by side. Only the second addWidget advances the
    // row; advancing it in the first would put the edit one row below its event.
    auto text = [&](QWidget* Event) {
        auto* edit = new QLineEdit;
        edit->setMinimumWidth(120);
        grid->addWidget(Event, line, 0);
        grid->addWidget(edit, line++, 1);
        return edit;
    };
    auto* textHeading = new QLabel(QStringLiteral("Стандартное сообщение (%s - вставка параметра):"));
    textHeading->setWordWrap(true);
    // Placed in column 1 alone, so that it stands above the text edits and not above the events.
    grid->addWidget(textHeading, line++, 1);

    heading(QStringLiteral("День рождения клиента:"));
    QCheckBox* birthday = new QCheckBox(QStringLiteral("В день рождения"));
    QLineEdit* birthdayText = text(birthday);
    QCheckBox* birthday3 = new QCheckBox(QStringLiteral("За 3 дня до дня рождения"));
    QLineEdit* birthday3Text = text(birthday3);

    heading(QStringLiteral("Уведомления о сроках договора:"));
    QCheckBox* day5 = new QCheckBox(QStringLiteral("Через 5 дней после даты начала действия договора"));
    QLineEdit* day5Text = text(day5);
    QCheckBox* day15 = new QCheckBox(QStringLiteral("Через 15 дней после даты начала действия договора"));
    QLineEdit* day15Text = text(day15);
    QCheckBox* everyMonth = new QCheckBox(QStringLiteral("Каждый месяц вплоть до окончания"));
    QLineEdit* everyMonthText = text(everyMonth);
    // This event is chosen by a number of days instead of a check box. A grid cell takes one
    // widget here, so the edit and its label share a container, whose zero margins keep it in line
    // with the check boxes above.
    auto* dayEndBox = new QWidget;
    auto* dayEndRow = new QHBoxLayout(dayEndBox);
    dayEndRow->setContentsMargins(0, 0, 0, 0);
    auto* dayEnd = new QLineEdit;
    // Limits typing to 0 to 99999. The validator is a child of the edit and is destroyed with it.
    // It treats an empty field as an unfinished entry, not a forbidden one, so the number can be
    // cleared.
    dayEnd->setValidator(new QIntValidator(0, 99999, dayEnd));
    dayEnd->setMaximumWidth(60);
    dayEndRow->addWidget(dayEnd);
    captionAfter(dayEndRow, dayEnd, QStringLiteral("дней до окончания договора"));
    dayEndRow->addStretch(1);
    QLineEdit* dayEndText = text(dayEndBox);

    BeginRow();
    auto* contactType = new TkmComboEdit;
    contactType->setMinimumWidth(260);
    // Has to precede the binding and the load: a combo edit is read and set by its record's ID
    // only once it is bound to a book.
    InitComboEdit<tr7RefElementContactTypes>(contactType);
    Current()->addWidget(contactType);
    captionAfter(Current(), contactType, QStringLiteral("использовать тип контакта"));
    EndRow();

    // An event and its text are separate settings, so clearing a check box does not lose the
    // message written for it.
    PARAM_SHARED(birthday, AddContactBirthday);
    PARAM_SHARED(birthdayText, AddContactBirthdayText);
    PARAM_SHARED(birthday3, AddContactBirthDay3);
    PARAM_SHARED(birthday3Text, AddContactBirthDay3Text);
    PARAM_SHARED(day5, AddContactDogDay5);
    PARAM_SHARED(day5Text, AddContactDogDay5Text);
    PARAM_SHARED(day15, AddContactDogDay15);
    PARAM_SHARED(day15Text, AddContactDogDay15Text);
    PARAM_SHARED(everyMonth, AddContactDogEveryMonth);
    PARAM_SHARED(everyMonthText, AddContactDogEveryMonthText);
    PARAM_SHARED(dayEnd, AddContactDogDayEnd);
    PARAM_SHARED(dayEndText, AddContactDogDayEndText);
    // The picker holds the contact type's id as text.
    PARAM_SHARED(contactType, AddContactType);
    AddStretch();
    LoadBindings();
}

// ---- Генераторы ----------------------------------------------------------------------------------

TParamsFrameAUTOGenerators::TParamsFrameAUTOGenerators(QWidget* Parent) : TParamsPage(Parent)
{
    BeginGroup(QString());
    QComboBox* naklad = AddList(QStringLiteral("Обновление номеров накладных:"), refreshItems());
    QCheckBox* nakladSklad = AddCheck(QStringLiteral("Сквозной номер через склады в накладных"));
    QCheckBox* nakladOsnov = AddCheck(QStringLiteral("Сквозной номер через основания в накладных"));
    EndGroup();
    BeginGroup(QString());
    QComboBox* factura = AddList(QStringLiteral("Обновление номеров счет-фактур"), refreshItems());
    QCheckBox* facturaSkvoz = AddCheck(QStringLiteral("Сквозной номер в счет-фактурах"));
    QCheckBox* parallel = AddCheck(QStringLiteral("Номерация счет-фактур = № накладных"));
    QCheckBox* autoGen = AddCheck(QStringLiteral("Автоматически генерировать номер счет-фактуры в накладной"));
    EndGroup();
    BeginGroup(QString());
    QComboBox* prih = AddList(QStringLiteral("Обновление номеров приходных ордеров:"), refreshItems());
    QCheckBox* prihSkvoz = AddCheck(QStringLiteral("Сквозной номер в прих. ордерах"));
    QCheckBox* prihNotNum = AddCheck(QStringLiteral("НЕ генерировать номера приходников"));
    EndGroup();
    QCheckBox* disable = AddCheck(QStringLiteral("отключить счетчики номеров документов,\nпроверять по текущим "
                                                 "документам\n(медленно, и есть опасность дублирования \nих номеров)"));
    BeginRow();
    Button2 = new QPushButton(QStringLiteral("Обнулить счетчики номеров"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setToolTip(QStringLiteral("После обнуления счетчиков программа проверит их текущие значения\n"
                                       "при следующих запросах номеров документов"));
    Current()->addWidget(Button2);
    // The button is bound to no setting: its click takes effect immediately and does not wait for
    // the page to be saved.
    connect(Button2, &QPushButton::clicked, this, &TParamsFrameAUTOGenerators::Button2Click);
    EndRow();

    BeginGroup(QStringLiteral("Сезонные акции:"));
    // Makes one row with two edits and hands both back through references to the caller's
    // pointers. The month has an empty caption because the day's caption names the whole row; the
    // tooltips tell the two apart.
    auto season = [this](const QString& Caption, QLineEdit*& Day, QLineEdit*& Month) {
        BeginRow();
        Day = AddIntEdit(Caption, 0, 31);
        Month = AddIntEdit(QString(), 0, 12);
        Day->setMaximumWidth(50);
        Month->setMaximumWidth(50);
        Day->setToolTip(QStringLiteral("День"));
        Month->setToolTip(QStringLiteral("Месяц"));
        EndRow();
    };
    QLineEdit* summerDay = nullptr;
    QLineEdit* summerMonth = nullptr;
    QLineEdit* winterDay = nullptr;
    QLineEdit* winterMonth = nullptr;
    // These calls fill the four pointers declared above, which are null until then, so they must
    // stay ahead of the season bindings.
    season(QStringLiteral("Начало летнего сезона"), summerDay, summerMonth);
    season(QStringLiteral("Начало зимнего сезона"), winterDay, winterMonth);
    EndGroup();

    // All controls exist by now and are bound by name, so the order of these lines has no effect
    // on the layout, unlike on pages that create a control inside the macro.
    PARAM_SHARED(naklad, RefrNakladNomer);
    PARAM_SHARED(prih, RefrPrihOrdNomer);
    PARAM_SHARED(factura, RefrfacturaNomer);
    PARAM_SHARED(nakladSklad, SkvozNakladNomerSklad);
    PARAM_SHARED(nakladOsnov, SkvozNakladNomerOsnov);
    PARAM_SHARED(facturaSkvoz, SkvozfacturaNomer);
    PARAM_SHARED(parallel, ParallelFactura);
    PARAM_SHARED(autoGen, AutoGenFactura);
    PARAM_SHARED(prihSkvoz, SkvozPrihOrdNomer);
    PARAM_SHARED(prihNotNum, PrihOrdNotNum);
    PARAM_SHARED(disable, DisableGensInDocs);
    PARAM_SHARED(summerDay, SummerBeginDay);
    PARAM_SHARED(summerMonth, SummerBeginMonth);
    PARAM_SHARED(winterDay, WinterBeginDay);
    PARAM_SHARED(winterMonth, WinterBeginMonth);
    AddStretch();
    LoadBindings();
}

void TParamsFrameAUTOGenerators::Button2Click()
{
    // Only the answer 1 goes on; any other result leaves the counters untouched.
    if (GetConfirm(QStringLiteral("Переинициализировать счетчики номеров?")) != 1)
        return;
    // Created after the question, so the dialog does not appear under a wait cursor. Being a named
    // object, it lives until the method ends, also when ClearGens throws.
    const TWaitCursor cursor;
    // The data module refuses users who are not administrators and reports the end itself, so
    // that a refusal is never followed by a notice of success.
    DataModule().ClearGens();
}

// ---- Репликации ----------------------------------------------------------------------------------

TParamsFrameAUTOReplications::TParamsFrameAUTOReplications(QWidget* Parent) : TParamsPage(Parent)
{
    BeginRow();
    // The range starts at -1, so a stored -1 survives loading and saving; with a minimum of 0 the
    // spin box would turn it into 0.
    QSpinBox* packages = AddSpin(QStringLiteral("Частота генерации обновлений (в минутах)"), -1, 99999);
    EndRow();
    BeginRow();
    // Counted in days, while the interval above is in minutes. Values outside the range are
    // clamped: 0 would show as 1 and 45 as 30.
    QSpinBox* missed = AddSpin(QStringLiteral("Частота автоматической отправки запросов\nна обновления в случае "
                                              "получения пакетов с \nпропущенным интервалом (в днях)"),
                               1, 30);
    EndRow();
    PARAM_LOCAL(packages, AutoPackageInterval);
    PARAM_SHARED(missed, MailMissInterval);
    AddStretch();
    LoadBindings();
}

void TParamsFrameAUTOReplications::Save()
{
    // Stores both intervals before the timers are checked, since the check below is given no
    // values of its own.
    SaveBindings();
    DataModule().CheckTimerProperties();
}
