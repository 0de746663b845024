/*
 * Builds the settings pages for documents: limits on dates, inventory, visitors, contracts,
 * requests and the lists of import and export scripts. A constructor creates its controls, binds
 * them to the shared or the workstation settings and ends with LoadBindings. Where the stored
 * value and the shown one differ, a TParamConv made by a helper translates between them, as for
 * blank dates, blank numbers and bases stored by code. The inventory page also lets the user try
 * its sound: the button hands the current values of the controls to InventarSoundTest, which plays
 * a tone or the system beep.
 */
#include "settings_ui/ParamsFramesDocs.h"

#include "core/Application.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDB.h"
#include "gui/kmComboEdit.h"
#include "grid/kmDBGrid.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "services/LogFileUnit.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPushButton>
#include <QSpinBox>
#include <QtMath>

namespace docsFrame {
namespace {

// The four sound keys of the inventory page are all kept under this section.
const QString soundsSection = QStringLiteral("Sounds");

// A key of the workstation settings read and written as an integer.
TParamBinding& bindLocalInt(TParamsPage& Page, QWidget* Control, const QString& Section, const QString& Key,
                            int Default)
{
    // The lambdas hold copies of Section and Key because they are called after this function has
    // returned. Default is used in reading alone; writing stores whatever the control holds, even
    // when it equals the default.
    return Page.BindCustom(
        Control, TParamStore::Local, Section, Key,
        [Section, Key, Default] { return QVariant(TParamsPage::Local().ReadInteger(Section, Key, Default)); },
        [Section, Key](const QVariant& V) { TParamsPage::Local().WriteInteger(Section, Key, V.toInt()); });
}

// A date edit whose lowest date shows blank and stands for "no date".
QDateEdit* dateEdit()
{
    auto* edit = new QDateEdit;
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The lowest date is the marker for "no date", and noDate compares with it through
    // minimumDate(), so the two stay in step if it is changed here.
    edit->setMinimumDate(QDate(1899, 12, 30));
    // QDateEdit shows this text in place of its minimum. It is a space because an empty special
    // text would switch the feature off and show the date itself.
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setMaximumWidth(120);
    return edit;
}

// The first function goes from the setting to the edit, the second back. An invalid stored date
// becomes the edit's minimum and shows blank; the minimum is written back as an invalid date. Both
// keep the pointer, so Edit has to live as long as the binding uses them.
TParamConv noDate(QDateEdit* Edit)
{
    return {[Edit](const QVariant& V) -> QVariant {
                const QDate d = V.toDate();
                return d.isValid() ? d : Edit->minimumDate();
            },
            [Edit](const QVariant& V) -> QVariant {
                // The marker can't be told from a real date: 30.12.1899 typed by hand is stored as
                // "no date" as well.
                const QDate d = V.toDate();
                return d == Edit->minimumDate() ? QDate() : d;
            }};
}

// A number shown as an empty edit while it is "not set" (NotSet tells which values are), and an
// empty edit written as Empty.
TParamConv emptyAs(int Empty, bool (*NotSet)(qint64))
{
    // With Empty -1 and a test for negative numbers, a stored -5 shows blank and is written back
    // as -1, while 0 shows as "0". NotSet has to accept Empty itself, or a cleared edit would show
    // that number when it is loaded again.
    return {[NotSet](const QVariant& V) -> QVariant {
                const qint64 n = ParamValue::ToInt(V);
                return NotSet(n) ? QString() : QString::number(n);
            },
            [Empty](const QVariant& V) -> QVariant {
                // Trimmed before the test, so an edit holding only spaces counts as empty.
                const QString s = V.toString().trimmed();
                return s.isEmpty() ? Empty : ParamValue::ToInt(s);
            }};
}

// ---- The sound test ------------------------------------------------------------------------------

bool noSoundDevice(const QString& What)
{
    // The list of outputs is asked for on every call, so a device connected while the program runs
    // is found at the next test. True means there is nothing to play on and the caller has to
    // stop.
    if (!QMediaDevices::audioOutputs().isEmpty())
        return false;
    SaveToLog(QStringLiteral("sound"), QStringLiteral("Нет звукового устройства, не воспроизведено: ") + What);
    return true;
}

// A sine tone on the default output, freed when it has played.
void playTone(int Hz, int Ms)
{
    // Built before the checks, since both messages to the log name the tone that was not played.
    const QString what = QString::number(Hz) + QStringLiteral(" Гц, ") + QString::number(Ms) + QStringLiteral(" мс");
    if (noSoundDevice(QStringLiteral("тон ") + what))
        return;
    // Mono, 16 bits per sample, 22050 samples a second; the buffer size and the qint16 pointer
    // below rest on this format.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(22050);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // The samples are made in this one format and are not converted, so a device that can't take
    // it ends the attempt with a line in the log.
    if (!device.isFormatSupported(format)) {
        SaveToLog(QStringLiteral("sound"), QStringLiteral("Звуковое устройство не поддерживает тон: ") + what);
        return;
    }
    // 250 ms give 22050 * 250 / 1000 = 5512 samples, the half being cut off; a negative length
    // gives none. The product is an int and fits up to 97391 ms, and the page's own control stops
    // at 10000.
    const int samples = format.sampleRate() * qMax(Ms, 0) / 1000;
    // Two bytes for each sample. The array is left uninitialized because the loop below fills
    // every sample of it.
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    // The product starts with 2 * M_PI and is computed in double, so Hz * i can't overflow an int.
    // The peak of 12000 stays well inside the 32767 of a qint16.
    for (int i = 0; i < samples; ++i)
        out[i] = qint16(12000 * qSin(2 * M_PI * Hz * i / format.sampleRate()));
    // Owned by the application object and not by the page, so a tone goes on when the page is
    // closed before it ends.
    auto* sink = new QAudioSink(device, format, QCoreApplication::instance());
    // A child of the sink, so both go together and the data lasts as long as the playing.
    auto* buffer = new QBuffer(sink);
    // The buffer keeps its own hold on the bytes, so pcm may go out of scope. QBuffer takes new
    // data only while it is closed, hence the order of this line and the next.
    buffer->setData(pcm);
    buffer->open(QIODevice::ReadOnly);
    // Connected before start so that no change of state is missed. The sink turns idle when the
    // buffer has run out and stopped when playing ends or fails; it is freed by deleteLater
    // because it is still sending this signal.
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [sink](QAudio::State State) {
        if (State == QAudio::IdleState || State == QAudio::StoppedState)
            sink->deleteLater();
    });
    // The sink now reads from the buffer by itself and this call returns at once, so the window
    // isn't blocked while the tone sounds.
    sink->start(buffer);
}

// ---- Script lists and bases ---------------------------------------------------------------------

// The hint of a list whose variants make the extra menu of the button Button; Variables names what
// the scripts are given.
QString scriptsHint(const QString& Button, const QString& Variables)
{
    QString hint = QStringLiteral("Каждый вариант становится пунктом дополнительного меню кнопки \"") + Button
                   + QStringLiteral("\".\nИмена файлов общие для всех рабочих мест: указывайте их в виде, доступном с "
                                    "любого рабочего места;\n$(SHAREDDIR) обозначает общий каталог.");
    // The line about variables is left out for a list that names none.
    if (!Variables.isEmpty())
        hint += QStringLiteral("\nПеременные скрипта: ") + Variables;
    return hint;
}

// A picker of the document bases with the chooser's default filter.
TkmComboEdit* basisPicker(const QString& Filter, TkmRefElement*& Element)
{
    // Element hands the caller the reference element behind the edit, which basisByIdOrCode needs
    // to check an id and to look up a code.
    auto* edit = new TkmComboEdit;
    Element = InitComboEdit<tr7RefElementDocReasons>(edit, Filter);
    return edit;
}

// The stored basis as the picker's id: an id of the book as it is, else (an older setting) the id
// of the basis whose code it is; empty when there is none.
TParamConv basisByIdOrCode(TkmRefElement* Element)
{
    // Only the way from the setting to the picker is converted; the function for the way back is
    // left empty.
    return {[Element](const QVariant& V) -> QVariant {
                const QString text = V.toString().trimmed();
                qint64 id = 0;
                // The order matters: blank text is returned as it is, and IsValidID is asked only
                // about text that is a number. A number that is no id of the book, say a code
                // "125", goes on to the search by code. The parsed id serves the test alone.
                if (text.isEmpty() || (TryStrToInt64(text, id) && Element->IsValidID(text)))
                    return text;
                // Locate moves the element to the basis with this code, and the ID is read from
                // there, so the two calls belong together.
                Element->Locate(QStringLiteral("CODE"), text);
                return Element->ID();
            },
            {}};
}

} // namespace
} // namespace docsFrame

// Reaction is the position of the choice in the page's radio group: 0 plays a tone of Hz and Ms, 1
// gives the system beep. Any other value, such as 2 for "forbid", makes no sound.
void InventarSoundTest(int Reaction, int Hz, int Ms, int WindowsN)
{
    switch (Reaction) {
    case 0:
        docsFrame::playTone(Hz, Ms);
        break;
    case 1: {
        const int type = SoundIndexToBeepType(WindowsN);
        // The tone makes this check inside playTone; the beep has to make it here.
        if (!docsFrame::noSoundDevice(QStringLiteral("сигнал ") + QString::number(type)))
            QApplication::beep();
        break;
    }
    default:
        break;
    }
}

// ---- Документы ---------------------------------------------------------------------------------------

TParamsFrameDocs::TParamsFrameDocs(QWidget* Parent) : TParamsPage(Parent)
{
    const QString limitsHint =
        QStringLiteral("Ограничения действуют только на пользователей тех групп, для которых такое ограничение задано");
    AddLabel(QStringLiteral("Ограничение на изменение документов за предыдущие периоды:"))->setToolTip(limitsHint);
    // Kept in a variable because the edit is needed twice, as the bound control and as the source
    // of the minimum that noDate compares with.
    QDateEdit* editDate = AddControl(QStringLiteral("- минимальная дата"), docsFrame::dateEdit());
    PARAM_SHARED(editDate, MinDateDocsEdit, docsFrame::noDate(editDate));
    PARAM_SHARED(AddIntEdit(QStringLiteral("- минимальный период в днях")), MinDaysDocsEdit);
    AddLabel(QStringLiteral("Ограничение на просмотр любых данных "))->setToolTip(limitsHint);
    QDateEdit* seeDate = AddControl(QStringLiteral("- минимальная дата "), docsFrame::dateEdit());
    PARAM_SHARED(seeDate, MinDateSeeDoc, docsFrame::noDate(seeDate));
    PARAM_SHARED(AddIntEdit(QStringLiteral("-минимальный период в днях")), MinDAysSeeDoc);
    AddStretch();
    LoadBindings();
}

// ---- Документы: Инвентаризация -------------------------------------------------------------------------

TParamsFrameDocsInventory::TParamsFrameDocsInventory(QWidget* Parent) : TParamsPage(Parent)
{
    // The order of the choices is part of the setting: the position is stored under InventarIndex
    // and is what InventarSoundTest switches on. A new choice belongs at the end, or saved values
    // change their meaning.
    RadioReaction = AddRadioGroup(QStringLiteral("Реакция на остаток больше расчетного (излишки):"),
                                  {QStringLiteral("Системный динамик"), QStringLiteral("Звук Windows"),
                                   QStringLiteral("Запретить")});
    docsFrame::bindLocalInt(*this, RadioReaction, docsFrame::soundsSection, QStringLiteral("InventarIndex"), 0);
    BeginRow();
    EditHz = AddSpin(QStringLiteral("частота (гц)"), 37, 32767);
    docsFrame::bindLocalInt(*this, EditHz, docsFrame::soundsSection, QStringLiteral("InventarSpeakerHz"), 1000);
    // The range keeps the length of the tone between 1 ms and 10 s, so playTone builds at most
    // 220500 samples, 441000 bytes.
    EditMs = AddSpin(QStringLiteral("длительность (мс)"), 1, 10000);
    docsFrame::bindLocalInt(*this, EditMs, docsFrame::soundsSection, QStringLiteral("InventarSpeakerMs"), 250);
    EndRow();
    BeginRow();
    // The position in this list is passed on as WindowsN and turned into a signal type by
    // SoundIndexToBeepType, so the order of the entries has to match that function.
    ListWindowsSound = AddList(QString(), {QStringLiteral("Простой биип"), QStringLiteral("Ok"),
                                           QStringLiteral("Ошибка, предупреждение, стоп"), QStringLiteral("Вопрос"),
                                           QStringLiteral("Восклицание, предупреждение"), QStringLiteral("Информация")});
    docsFrame::bindLocalInt(*this, ListWindowsSound, docsFrame::soundsSection, QStringLiteral("InventarWindowsN"), 0);
    Button1 = AddControl(QString(), new QPushButton(QStringLiteral("тест звука")));
    EndRow();
    // Errors of the test are caught here and handed to the application's handler, since an
    // exception must not pass through Qt's signal delivery.
    connect(Button1, &QPushButton::clicked, this, [this] {
        try {
            Button1Click();
        } catch (const std::exception& e) {
            ApplicationHandleException(this, e);
        }
    });

    // From here on the settings are shared, while the sound settings above belong to the
    // workstation.
    PARAM_SHARED(AddCheck(QStringLiteral("Штрихкод: осуществлять поиск штрихкода в ведомости")), InventarFindInVedom);
    PARAM_SHARED(AddCheck(QStringLiteral("Штрихкод: если не найдено в ведомости, то произвести поиск в картотеке")),
                 InventarCanAddBarcode);
    PARAM_SHARED(AddList(QStringLiteral("Поиск в реестре штрихкодов и вставка в инвентарку, если не найдено в "
                                        "ведомости и в картотеке:"),
                         {QStringLiteral("Не искать"), QStringLiteral("Искать и предлагать вставить"),
                          QStringLiteral("Вставлять автоматом, если найдено")}),
                 InventarCanAddBarcodeFromRef);
    PARAM_SHARED(AddCheck(QStringLiteral("Прямая вставка товара в инвентарку: предлагать добавить производителя\nсразу "
                                         "после вставки кода товара")),
                 InventarAutoGetProducer);
    PARAM_SHARED(AddCheck(QStringLiteral("Генерация излишков - использовать в качестве приходной цены цену закупки")),
                 InventarZakupINPR);
    // Both are filled by basisPicker through its reference parameter. The picker has to be made
    // before basisByIdOrCode is called, because the converter copies the pointer and would
    // otherwise keep the null.
    TkmRefElement* inBasis = nullptr;
    TkmRefElement* outBasis = nullptr;
    EditPROsnov = AddControl(QStringLiteral("Основание для приходных накладных по результатам инвентаризации:"),
                             docsFrame::basisPicker(QStringLiteral("FilterIsInDocReason"), inBasis));
    PARAM_SHARED(EditPROsnov, InventarPROsnov, docsFrame::basisByIdOrCode(inBasis));
    // The book is the same as above with another filter, one for outgoing documents; each picker
    // has its own element, so a search in one doesn't move the other.
    EditRSOsnov = AddControl(QStringLiteral("Основание для расходных накладных по результатам инвентаризации:"),
                             docsFrame::basisPicker(QStringLiteral("FilterIsOutDocReason"), outBasis));
    PARAM_SHARED(EditRSOsnov, InventarrsOsnov, docsFrame::basisByIdOrCode(outBasis));
    AddStretch();
    LoadBindings();
}

// Takes the values from the controls and not from the settings, so a sound can be tried before it
// is saved.
void TParamsFrameDocsInventory::Button1Click()
{
    InventarSoundTest(ControlValue(RadioReaction).toInt(), EditHz->value(), EditMs->value(),
                      ListWindowsSound->currentIndex());
}

// ---- Документы: Инвентаризация: Скрипты ---------------------------------------------------------------

TParamsFrameDocsInventoryScripts::TParamsFrameDocsInventoryScripts(QWidget* Parent) : TParamsPage(Parent)
{
    // The two grids differ in their keys, which keep the import and the export scripts apart, and
    // in the variables named in their hints.
    AddParamsGrid(QStringLiteral("Скрипты импорта инвентаризаций"),
                  QStringLiteral("importinventarscripts"), ScriptFileColumns())
        ->setToolTip(docsFrame::scriptsHint(QStringLiteral("Импорт накладной"),
                                            QStringLiteral("Dataset, datedoc, numberdoc, datefactura, numberfactura, id_org")));
    AddParamsGrid(QStringLiteral("Скрипты экспорта инвентаризации"),
                  QStringLiteral("exportinventarscripts"), ScriptFileColumns())
        ->setToolTip(docsFrame::scriptsHint(QStringLiteral("Экспорт инвентаризации"), QStringLiteral("Dataset, id_org")));
    LoadBindings();
}

// ---- Документы: Текущие посетители -----------------------------------------------------------------------

TParamsFrameDocCurrentVisitors::TParamsFrameDocCurrentVisitors(QWidget* Parent) : TParamsPage(Parent)
{
    // The upper bound of 86400 seconds is one day. This interval belongs to the workstation, while
    // the warnings below are shared.
    PARAM_LOCAL(AddSpin(QStringLiteral("Интервал (сек) автоматического обновления списка текущих посетителей (0 - "
                                       "отключить). Требуется лишь, если не срабатывают уведомления сервера об "
                                       "изменениях."),
                        0, 86400),
                CurrentVisitorsAutoRefreshInterval);
    // Each of the three conditions (no active contracts, debt, overdue debt) has two separate
    // switches, one for a popup and one for a dialog, so both can be on at once.
    PARAM_SHARED(AddCheck(QStringLiteral("При отсутствии активных договоров общего плана (без спецификаций) вывести "
                                         "всплывающее окно с предупреждением")),
                 CurrentVisiterNoContractsHint);
    PARAM_SHARED(AddCheck(QStringLiteral("При отсутствии активных договоров общего плана (без спецификаций) вывести "
                                         "диалоговое окно")),
                 CurrentVisiterNoContractsDialog);
    PARAM_SHARED(AddCheck(QStringLiteral("При наличии задолженности вывести всплывающее окно с предупреждением")),
                 CurrentVisiterBalanceHint);
    PARAM_SHARED(AddCheck(QStringLiteral("При наличии задолженности вывести диалоговое окно")),
                 CurrentVisiterBalanceDialog);
    PARAM_SHARED(AddCheck(QStringLiteral("При наличии ПРОСРОЧЕННОЙ задолженности вывести всплывающее окно с "
                                         "предупреждением")),
                 CurrentVisiterPayDeadlineHint);
    PARAM_SHARED(AddCheck(QStringLiteral("При наличии ПРОСРОЧЕННОЙ задолженности  вывести диалоговое окно")),
                 CurrentVisiterPayDeadlineDialog);
    AddStretch();
    LoadBindings();
}

// ---- Документы: Окно выбора карточки -----------------------------------------------------------------------

TParamsFrameDocGetNNKol::TParamsFrameDocGetNNKol(QWidget* Parent) : TParamsPage(Parent)
{
    PARAM_SHARED(AddList(QStringLiteral("Горячая клавиша подтверждения выбора:"),
                         {QStringLiteral("Нажатие клавиши ENTER"), QStringLiteral("Нажатие клавиши \"Пробел\"")}),
                 ChooseCardShortCut);
    PARAM_SHARED(AddList(QStringLiteral("Автовыбор одной единицы:"),
                         {QStringLiteral("Разрешено не указывать количество (по-умолчанию =1)"),
                          QStringLiteral("Обязательно должно быть указано количество")}),
                 ChooseCardOne);
    AddStretch();
    LoadBindings();
}

// ---- Документы: Договоры с покупателями ---------------------------------------------------------------------

TParamsFrameDocsContractsOut::TParamsFrameDocsContractsOut(QWidget* Parent) : TParamsPage(Parent)
{
    AddParamsGrid(QStringLiteral("Скрипты экспорта реестра договоров с покупателями:"),
                  QStringLiteral("export_contractsout_scripts"), ScriptFileColumns())
        ->setToolTip(docsFrame::scriptsHint(QStringLiteral("Экспорт"), QString()));
    // The three tests capture nothing, which lets them convert to the plain function pointer that
    // emptyAs takes. They differ in what counts as "not set".
    auto negative = [](qint64 N) { return N < 0; };
    auto notPositive = [](qint64 N) { return N <= 0; };
    auto minusOne = [](qint64 N) { return N == -1; };
    // Here 0 is a value of its own and shows as "0"; only negative numbers show blank, and a
    // cleared edit stores -1. The two maximums below follow the same rule.
    PARAM_SHARED(AddIntEdit(QStringLiteral("количество дней заморозки по-умолчанию")), OutOrgsContractsDefaultDaysSleep,
                 docsFrame::emptyAs(-1, negative));
    PARAM_SHARED(AddIntEdit(QStringLiteral("максимальное количество заморозок на один документ")),
                 OutOrgsContractsMaxCountSleep, docsFrame::emptyAs(-1, negative));
    PARAM_SHARED(AddIntEdit(QStringLiteral("максимальное количество дней заморозки на один документ")),
                 OutOrgsContractsMaxDaysSleep, docsFrame::emptyAs(-1, negative));
    // For the minimum, 0 means the same as no limit: 0 and less show blank and a cleared edit
    // stores 0, so a typed 0 comes back as an empty edit.
    PARAM_SHARED(AddIntEdit(QStringLiteral("минимальное количество дней заморозки на один документ")),
                 OutOrgsContractsMinDaysSleep, docsFrame::emptyAs(0, notPositive));
    // Only -1 stands for "not set" here; another negative number, say -3, is shown as it is.
    PARAM_SHARED(AddIntEdit(QStringLiteral("срок оплаты  договора по-умолчанию")), OutOrgsContractsDefaultDaysPayDeadline,
                 docsFrame::emptyAs(-1, minusOne));
    AddStretch();
    LoadBindings();
}

// ---- Документы: Дефектура, заявка на центральный склад ---------------------------------------------------------

TParamsFrameDocsDefect::TParamsFrameDocsDefect(QWidget* Parent) : TParamsPage(Parent)
{
    AddParamsGrid(QStringLiteral("Скрипты импорта внутренних заявок со складов:"),
                  QStringLiteral("import_preq_scripts"), ScriptFileColumns())
        ->setToolTip(docsFrame::scriptsHint(QStringLiteral("Импорт заявки"), QStringLiteral("Dataset")));
    LoadBindings();
}

// ---- Документы: Сводный прайс-лист: Внутренняя дефектура торговой программы ---------------------------------------

TParamsFrameDocsDefecture::TParamsFrameDocsDefecture(QWidget* Parent) : TParamsPage(Parent)
{
    PARAM_SHARED(AddEdit(QStringLiteral("Командная строка, скрипт")), IntegrationExtDefectScript);
    AddStretch();
    LoadBindings();
}

// ---- Документы: Заявки поставщикам ----------------------------------------------------------------------------

TParamsFrameDocsExportPreq::TParamsFrameDocsExportPreq(QWidget* Parent) : TParamsPage(Parent)
{
    // The three controls are created in the order in which they appear, with the flag in the
    // middle, and bound further down in another order; the variables keep the two orders apart.
    QLineEdit* standard = AddFileEdit(QStringLiteral("Стандартнй скрипт экспорта заявок поставщикам \n(для "
                                                     "контрагентов, где не указан свой вариант):"));
    QCheckBox* original = AddCheck(QStringLiteral("Передавать оригинальную цену в заявке"));
    original->setToolTip(QStringLiteral("Переменная скрипта VARExportOutPreqOriginalPrices: выключено - цена заявки, "
                                        "включено - цена из прайс-листа"));
    QLineEdit* additional = AddFileEdit(QStringLiteral("Дополнительный скрипт экспорта заявок поставщикам\n"
                                                       "(выполняется после частного или стандартного):"));
    AddStretch();
    // Written in this order: the standard script, the additional one, the flag.
    PARAM_SHARED(standard, ExportOutPreqFilename);
    PARAM_SHARED(additional, ExportOutPreqAdvFilename);
    PARAM_SHARED(original, ExportOutPreqOriginalPrices);
    LoadBindings();
}

// ---- Документы: Форма импорта заявки от покупателя ---------------------------------------------------------------

TParamsFrameDocsImportPreq::TParamsFrameDocsImportPreq(QWidget* Parent) : TParamsPage(Parent)
{
    AddParamsGrid(QStringLiteral("Скрипты импорта заявок от покупателей"),
                  QStringLiteral("preqscripts"), ScriptFileColumns())
        ->setToolTip(docsFrame::scriptsHint(QStringLiteral("Импорт заявки"),
                                            QStringLiteral("Dataset, datedoc, numberdoc, id_org, info")));
    // The refusals have a key and a set of variables of their own; id_org1 is given to these
    // scripts and not to the import ones above.
    AddParamsGrid(QStringLiteral("Скрипты экспорта отказов"),
                  QStringLiteral("refusalscripts"), ScriptFileColumns())
        ->setToolTip(docsFrame::scriptsHint(QStringLiteral("Экспорт дефектуры"),
                                            QStringLiteral("Dataset, datedoc, numberdoc, id_org, id_org1, info")));
    PARAM_SHARED(AddCheck(QStringLiteral(
                     "Импорт заявки от покупателя:\nпри генерации накладной использовать цену в заявке")),
                 ImportPreqGetPreqPrice);
    LoadBindings();
}

// ---- Документы: Стандартные входящие заявки -------------------------------------------------------------------

TParamsFrameDocsInternalPreqs::TParamsFrameDocsInternalPreqs(QWidget* Parent) : TParamsPage(Parent)
{
    // Held for the workstation, so each one can be limited to its own current storage.
    PARAM_LOCAL(AddCheck(QStringLiteral("Заявки разрешены только от текущего склада")), PreqUseDefaultStorage);
    AddStretch();
    LoadBindings();
}
