/*
 * Builds four settings pages whose controls are tied to stored values by bindings. A constructor
 * adds its controls from top to bottom, binds them to reader and writer functions, and calls
 * LoadBindings once the bindings exist, which fills the controls in the order they were bound.
 * Saving walks the same bindings in the other direction; the HTTP page extends it by having the
 * local server checked and its fingerprint shown again. On the grid page, signal handlers keep
 * tick boxes and numbers in step, and they are connected before loading, so loading can set them
 * off too.
 */
#include "settings_ui/ParamsFramesVisual.h"

#include "cash/CashSounds.h"
#include "core/Application.h"
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHttpClient.h"
#include "datamodule/DBMainUnitHttpTls.h"
#include "grid/kmColumsEditorDialogs.h"
#include "grid/kmDBGridDraw.h"
#include "grid/kmdbGridSaver.h"
#include "gui/Forms.h"
#include "gui/GlobalExceptUnit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Section name given to the bindings of the grid page. Those bindings use the store Other, so the
// page base does not mark their captions as shared.
const QString GridsSection = QStringLiteral("GRIDS");

// A member of the process-wide grid style.
template <class T>
using TGridOption = T TGlobalGridOptions::*;

} // namespace

// QSpinBox calls this for its arrows and keys, but not for setValue or typed digits. Handlers of
// stepped may therefore call setValue without setting the signal off again.
void TParamsUpDown::stepBy(int Steps)
{
    // The base class moves the value first, so valueChanged handlers run before stepped is emitted
    // and the stepped handlers already see the new value. At the end of the range the value stays
    // as it is, but stepped is still emitted.
    QSpinBox::stepBy(Steps);
    emit stepped();
}

// ---- "Вид таблиц" ---------------------------------------------------------------------------------

TParamsFrameVisualGrids::TParamsFrameVisualGrids(QWidget* Parent) : TParamsPage(Parent)
{
    QCheckBox* isStyle = AddCheck(QStringLiteral("Задать стиль таблиц:"));
    QComboBox* style = AddList(QString(), {QStringLiteral("Классический"), QStringLiteral("Текущая тема"),
                                           QStringLiteral("Градиент")});
    // A caption over a row of colour boxes; the caption is the first box's.
    auto colorRow = [this](const QString& Caption, int Count) {
        // The label is added before the row is opened, which puts it above the boxes instead of
        // beside them. Count must be at least 1, because the first box becomes the label's buddy
        // and callers index the returned list without a check.
        QLabel* label = AddLabel(Caption);
        BeginRow();
        QList<TkmColorBox*> boxes;
        for (int i = 0; i < Count; ++i)
            boxes << AddColor(QString());
        EndRow();
        label->setBuddy(boxes.first());
        return boxes;
    };
    // Index 0 is the start colour of the gradient and index 1 its end colour; the bindings further
    // down rely on this order. The highlight pair follows the same order.
    const QList<TkmColorBox*> gradient =
        colorRow(QStringLiteral("Градиент-цвета для фиксированных \nколонок и заголовков (clNull - отсутствие определения, "
                                "\nclDefault - стандартный градиент):"),
                 2);
    const QList<TkmColorBox*> highlightGradient = colorRow(QStringLiteral("Градиент-цвета для выделенной ячейки:"), 2);
    EditLineColor = colorRow(QStringLiteral("Цвет разделит.линии \n(clNull - отмена, clDefault - стандартный цвет):"), 1)[0];
    TkmColorBox* fixedColor = colorRow(QStringLiteral("Цвет для колонок и фиксир. ячеек: "), 1)[0];
    TkmColorBox* highlightColor = colorRow(QStringLiteral("Цвет выделенной ячейки: "), 1)[0];
    TkmColorBox* highlightText = colorRow(
        QStringLiteral("Цвет шрифта выделенной ячейки (для всех стилей):\n(clNull - отмена, clDefault - стандартный цвет)"), 1)[0];
    QComboBox* hotTrack = AddList(QStringLiteral("Подсветка заголовка при наведении мыши и нажатии:"),
                                  {QStringLiteral("Не определено"), QStringLiteral("Не подсвечивается"),
                                   QStringLiteral("Подсвечивать")});
    QComboBox* showSelection = AddList(QStringLiteral("Всегда отображать выделенное \n(даже в неактивном окне):"),
                                       {QStringLiteral("Не определено"), QStringLiteral("Выключено"),
                                        QStringLiteral("Включено")});
    BeginRow();
    // Long captions are broken into lines: check boxes do not wrap.
    CheckStrippedLumi =
        AddCheck(QStringLiteral("Определить степень затемнения чересстрочного выделениия\n(0 - отключено)"));
    // AddControl hands back the type it was given, so the member keeps the TParamsUpDown type and
    // its stepped signal can be connected below.
    EditStrippedLumi = AddControl(QString(), new TParamsUpDown);
    EditStrippedLumi->setRange(0, 240);
    // From 0 the arrows go to 10, 20, 30 and so on, while any whole number from 0 to 240 can still
    // be typed.
    EditStrippedLumi->setSingleStep(10);
    EndRow();
    BeginRow();
    CheckStrippedRows = AddCheck(QStringLiteral("Определить интервал чересстрочного выделения\n(выделяются строки, кратные "
                                                "числу)\n(1-отключено везде,  >1 - использовать данную установку)"));
    EditStrippedRows = AddControl(QString(), new TParamsUpDown);
    EditStrippedRows->setRange(0, 1000);
    EndRow();
    BeginRow();
    QCheckBox* isFullRow = AddCheck(QStringLiteral("Определить цвет выделения всей строки (альтернативный)"));
    // This box offers no default entry but does offer "none". That is why it gets no concrete
    // default colour in the block below, unlike the other boxes.
    TkmColorBox* fullRow = AddColor(QString(), false, true);
    EndRow();
    AddStretch();
    for (QSpinBox* spin : {static_cast<QSpinBox*>(EditStrippedLumi), static_cast<QSpinBox*>(EditStrippedRows)})
        spin->setMaximumWidth(80);

    // What the default entry of each box stands for.
    gradient[0]->SetDefaultColorColor(clWhite);
    gradient[1]->SetDefaultColorColor(ColorAdjustLuma(0xF0F0F0, -25));
    // Both highlight defaults come from the system highlight colour, resolved to RGB before its
    // brightness is adjusted. They are computed once, when the page is built, so an open page
    // keeps the colours it started with.
    highlightGradient[0]->SetDefaultColorColor(ColorAdjustLuma(ColorToRGB(clHighlight), 75));
    highlightGradient[1]->SetDefaultColorColor(ColorAdjustLuma(ColorToRGB(clHighlight), 20));
    for (TkmColorBox* box : {EditLineColor, fixedColor, highlightColor})
        box->SetDefaultColorColor(clBtnFace);
    // Here the default entry means "no colour": choosing it stores clNone, not a system colour.
    highlightText->SetDefaultColorColor(clNone);

    // Shading: ticking asks for a degree, clearing drops it; the arrows tick the box by the degree.
    connect(CheckStrippedLumi, &QCheckBox::toggled, this, [this](bool On) {
        if (On && EditStrippedLumi->value() == 0)
            EditStrippedLumi->setValue(10);
        else if (!On && EditStrippedLumi->value() != 0)
            EditStrippedLumi->setValue(0);
    });
    // Stepping from 10 down to 0 clears the box, and the toggled handler then finds the degree
    // already 0 and stops. A typed degree does not pass through here, so the box keeps its state
    // until the next step.
    connect(EditStrippedLumi, &TParamsUpDown::stepped, this,
            [this] { CheckStrippedLumi->setChecked(EditStrippedLumi->value() > 0); });
    // Interval: the arrows keep 0 while the box is clear and at least 2 while it is ticked; a value
    // put into the edit ticks the box from 2 and clears it at 0.
    connect(EditStrippedRows, &TParamsUpDown::stepped, this, [this] {
        if (!CheckStrippedRows->isChecked())
            EditStrippedRows->setValue(0);
        else if (EditStrippedRows->value() <= 1)
            EditStrippedRows->setValue(2);
    });
    // This runs for typed, stepped and loaded values alike, and ahead of the stepped handler,
    // which thus tests a box that is already up to date. The value 1 is left out on purpose of
    // both branches: typing 1 leaves the box as it was.
    connect(EditStrippedRows, &QSpinBox::valueChanged, this, [this](int Value) {
        if (Value >= 2)
            CheckStrippedRows->setChecked(true);
        else if (Value == 0)
            CheckStrippedRows->setChecked(false);
    });

    // Binds a control to one member of the grid style through a pointer to member. The closures
    // hold only that pointer and ask for GlobalGridOptions() at each call, so loading and saving
    // work on the current style and not on a copy made when the page was built.
    auto bindValue = [this](QWidget* Control, const QString& Key, auto Member) {
        BindCustom(Control, TParamStore::Other, GridsSection, Key,
                   [Member]() -> QVariant { return GlobalGridOptions().*Member; },
                   [Member](const QVariant& V) {
                       using T = std::decay_t<decltype(GlobalGridOptions().*Member)>;
                       // The member access yields a reference type, so the type is decayed first;
                       // From then converts the control's variant to exactly the member's own
                       // type, be it a flag, a number or an enumeration.
                       GlobalGridOptions().*Member = ParamValue::From<T>(V);
                   });
    };
    // The default entry stands for the box's concrete colour.
    auto bindColor = [this](TkmColorBox* Box, const QString& Key, TGridOption<TColor> Member) {
        BindCustom(Box, TParamStore::Other, GridsSection, Key, [Member]() -> QVariant { return GlobalGridOptions().*Member; },
                   [Box, Member](const QVariant& V) {
                       const TColor color = TColor(V.toLongLong());
                       // clDefault itself is not stored for these members. Choosing the default
                       // entry of the line colour box stores clBtnFace, and the next load shows
                       // the box with that stored colour.
                       GlobalGridOptions().*Member = color == clDefault ? Box->DefaultColorColor() : color;
                   });
    };
    bindValue(isStyle, QStringLiteral("IsGlobalDrawingStyle"), &TGlobalGridOptions::IsGlobalDrawingStyle);
    bindValue(style, QStringLiteral("GlobalDrawingStyle"), &TGlobalGridOptions::GlobalDrawingStyle);
    bindColor(gradient[0], QStringLiteral("GlobalGradientStartColor"), &TGlobalGridOptions::GlobalGradientStartColor);
    bindColor(gradient[1], QStringLiteral("GlobalGradientEndColor"), &TGlobalGridOptions::GlobalGradientEndColor);
    bindColor(highlightGradient[0], QStringLiteral("GlobalGradientHighlightStartColor"),
              &TGlobalGridOptions::GlobalGradientHighlightStartColor);
    bindColor(highlightGradient[1], QStringLiteral("GlobalGradientHighlightEndColor"),
              &TGlobalGridOptions::GlobalGradientHighlightEndColor);
    bindColor(EditLineColor, QStringLiteral("GlobalLineColor"), &TGlobalGridOptions::GlobalLineColor);
    bindColor(fixedColor, QStringLiteral("GlobalFixedColor"), &TGlobalGridOptions::GlobalFixedColor);
    bindColor(highlightColor, QStringLiteral("GlobalHighlightColor"), &TGlobalGridOptions::GlobalHighlightColor);
    bindColor(highlightText, QStringLiteral("GlobalHighlightTextColor"), &TGlobalGridOptions::GlobalHighlightTextColor);
    bindValue(hotTrack, QStringLiteral("GlobalTitleHotTrack"), &TGlobalGridOptions::GlobalTitleHotTrack);
    bindValue(showSelection, QStringLiteral("GlobalAlwaysShowSelection"), &TGlobalGridOptions::GlobalAlwaysShowSelection);
    // The degree is kept whatever its box shows; the interval only while its box is ticked.
    bindValue(EditStrippedLumi, QStringLiteral("GlobalStrippedRowShadowLumi"),
              &TGlobalGridOptions::GlobalStrippedRowShadowLumi);
    // A local copy of the pointer lets the writer capture just the tick box. The writer looks at
    // the box while saving: 5 with the box ticked stores 5, and 5 with the box clear stores 0
    // although the edit still shows 5.
    QCheckBox* rowsOn = CheckStrippedRows;
    BindCustom(EditStrippedRows, TParamStore::Other, GridsSection, QStringLiteral("GlobalStrippedRows"),
               []() -> QVariant { return GlobalGridOptions().GlobalStrippedRows; },
               [rowsOn](const QVariant& V) { GlobalGridOptions().GlobalStrippedRows = rowsOn->isChecked() ? V.toInt() : 0; })
        .Sample = 3;
    bindValue(isFullRow, QStringLiteral("IsGlobalFullRowSelectionColor"), &TGlobalGridOptions::IsGlobalFullRowSelectionColor);
    bindColor(fullRow, QStringLiteral("GlobalFullRowSelectionColor"), &TGlobalGridOptions::GlobalFullRowSelectionColor);
    // This has to follow the bindings, the handlers and the default colours. Loading an interval
    // of 2 or more ticks its box through valueChanged, but loading a degree touches no box,
    // because only stepped is connected there.
    LoadBindings();
    // A box beside a number is ticked when the number is above 0.
    CheckStrippedLumi->setChecked(EditStrippedLumi->value() > 0);
    // Needed for a stored interval of 1, which the valueChanged handler passes over: 1 is above 0,
    // so the box is ticked here. For 0 or for 2 and more it only confirms what the handler or the
    // initial state gave.
    CheckStrippedRows->setChecked(EditStrippedRows->value() > 0);
}

// ---- "HTTP" ---------------------------------------------------------------------------------------

namespace {

// The service's answer to "test" as words: its result text, not its JSON.
QString HttpTestAnswerText(const QString& Answer)
{
    // Text that does not parse, or JSON that is not an object, such as a list, is handed back
    // unchanged so that the user still sees what the server sent.
    const QJsonDocument json = QJsonDocument::fromJson(Answer.toUtf8());
    if (!json.isObject())
        return Answer;
    const QJsonObject o = json.object();
    // A missing field, or one that is not a string, reads as an empty string. An answer without
    // RESULT therefore counts as an error further down.
    const QString result = o.value(QStringLiteral("RESULT")).toString();
    QString text = o.value(QStringLiteral("RESULT_TEXT")).toString();
    // RESULT_TEXT wins over ERROR when both are filled. An answer with RESULT "FAIL", no
    // RESULT_TEXT and ERROR "no base" is reported with the text "no base".
    if (text.isEmpty())
        text = o.value(QStringLiteral("ERROR")).toString();
    if (result.compare(QStringLiteral("SUCCESS"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Подключение к HTTP-серверу работает.\n") + text;
    // When neither text field says anything, the whole raw answer is shown so that the error
    // message is not left without a reason.
    return QStringLiteral("HTTP-сервер ответил ошибкой: ") + (text.isEmpty() ? Answer : text);
}

} // namespace

TParamsFrameHTTP::TParamsFrameHTTP(QWidget* Parent) : TParamsPage(Parent)
{
    BeginGroup(QStringLiteral("параметры для сервера"));
    QCheckBox* serverActive = AddCheck(QStringLiteral("Активизирован HTTP-сервер на данном рабочем месте"));
    // Inside a row the captions stand to the left of their edits and do not wrap, which keeps
    // address and port on one line.
    BeginRow();
    QLineEdit* serverAddress = AddEdit(QStringLiteral(":адрес"));
    QLineEdit* serverPort = AddEdit(QStringLiteral(":порт"));
    EndRow();
    AddressWarning = AddLabel(QStringLiteral("Сервер будет доступен другим компьютерам сети. Запросы принимаются только "
                                             "по HTTPS; укажите на клиентах отпечаток сертификата сервера."));
    AddressWarning->setWordWrap(true);
    AddressWarning->setStyleSheet(QStringLiteral("color: #b00000"));
    QCheckBox* serverHttps = AddCheck(QStringLiteral("HTTPS и для запросов с этого компьютера"));
    QLineEdit* certFile = AddFileEdit(QStringLiteral("файл сертификата (PEM):"),
                                      QStringLiteral("Сертификаты (*.pem *.crt);;Все файлы (*)"));
    QLineEdit* keyFile = AddFileEdit(QStringLiteral("файл ключа (PEM):"), QStringLiteral("Ключи (*.pem *.key);;Все файлы (*)"));
    Fingerprint = AddLabel(QString());
    Fingerprint->setWordWrap(true);
    // Selectable, so that the fingerprint can be copied and entered in the client settings of
    // another workstation.
    Fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    EndGroup();
    BeginGroup(QStringLiteral("параметры для клиента"));
    QCheckBox* clientActive = AddCheck(QStringLiteral("Активизирован HTTP-клиент на данном рабочем месте"));
    BeginRow();
    QLineEdit* clientHost = AddEdit(QStringLiteral(":хост для клиентских запросов"));
    QLineEdit* clientPort = AddEdit(QStringLiteral(":порт"));
    EndRow();
    QLineEdit* clientFingerprint = AddEdit(QStringLiteral("отпечаток сертификата сервера (для HTTPS):"));
    QCheckBox* direct = AddCheck(
        QStringLiteral("HTTP-клиент: разрешить пользоваться прямым доступом\nв случае отсутствия ответа от сервера"));
    BeginRow();
    QLineEdit* timeout = AddEdit(QStringLiteral(":период ожидания ответов от сервера (сек)"));
    EndRow();
    BtnTest = new QPushButton(QStringLiteral("Проверить подключение к серверу"));
    // The Maximum policy keeps the button at the width of its caption; otherwise the vertical
    // layout would stretch it across the group.
    BtnTest->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    Current()->addWidget(BtnTest);
    EndGroup();
    AddStretch();
    for (QLineEdit* edit : {serverPort, clientPort, timeout})
        edit->setMaximumWidth(80);
    clientHost->setMinimumWidth(200);
    serverAddress->setMinimumWidth(160);
    clientFingerprint->setMinimumWidth(420);
    serverAddress->setToolTip(QStringLiteral("127.0.0.1: только этот компьютер. Адрес сетевой карты или 0.0.0.0 (все адреса) "
                                             "открывает сервер другим рабочим местам; тогда он работает только по HTTPS."));
    const QString tlsHint = QStringLiteral("Пусто: сервер создаёт сертификат и ключ сам при первом запуске и хранит их "
                                           "рядом с настройками рабочего места.");
    certFile->setToolTip(tlsHint);
    keyFile->setToolTip(tlsHint);
    clientFingerprint->setToolTip(QStringLiteral("Отпечаток, который показывает страница HTTP сервера, или отпечаток "
                                                 "его файла сертификата, как его показывает openssl x509 -fingerprint "
                                                 "(SHA-1 или SHA-256). С ним клиент обращается к серверу по HTTPS и не "
                                                 "доверяет другому сертификату."));
    connect(serverAddress, &QLineEdit::textChanged, this, [this](const QString& Text) {
        AddressWarning->setVisible(!Text.trimmed().isEmpty() && !HttpService::IsLoopbackAddress(Text));
    });
    connect(BtnTest, &QPushButton::clicked, this, &TParamsFrameHTTP::BtnTestClick);

    const QString portHint = QStringLiteral("Рабочее место с HTTP-сервером отвечает на HTTP-запросы других рабочих мест "
                                            "на этом порту; клиенты должны использовать тот же порт.");
    serverActive->setToolTip(portHint);
    serverPort->setToolTip(portHint);
    clientActive->setToolTip(QStringLiteral("Клиентское рабочее место использует HTTP-запросы к серверу базы данных "
                                            "там, где они предусмотрены."));
    direct->setToolTip(QStringLiteral("Если разрешено, по истечении времени ожидания ответа HTTP-сервера программа "
                                      "обращается к базе данных напрямую; иначе прямой доступ закрыт."));
    timeout->setToolTip(QStringLiteral("Наибольшее время ожидания результата (некоторые запросы могут его изменять)."));

    PARAM_LOCAL(serverActive, HTTPServerActive);
    PARAM_LOCAL(serverPort, HTTPServerPort);
    PARAM_LOCAL(serverAddress, HTTPServerAddress);
    PARAM_LOCAL(serverHttps, HTTPServerHTTPS);
    PARAM_LOCAL(certFile, HTTPServerCertFile);
    PARAM_LOCAL(keyFile, HTTPServerKeyFile);
    PARAM_LOCAL(clientFingerprint, HTTPClientFingerprint);
    PARAM_LOCAL(clientActive, HTTPClientActive);
    PARAM_LOCAL(clientHost, HTTPClientHost);
    PARAM_LOCAL(clientPort, HTTPClientPort);
    PARAM_LOCAL(direct, HTTPClientCanUseDirectAccess);
    // Seconds as typed: a text that is not a whole number is 0.
    TParamConv seconds;
    // The timeout sits in a plain line edit, so the number is turned into text on loading and back
    // on saving. A stored null is shown as "0", " 45 " is saved as 45, and "4.5" is saved as 0.
    seconds.ToControl = [](const QVariant& V) -> QVariant { return QString::number(ParamValue::ToInt(V)); };
    seconds.FromControl = [](const QVariant& V) -> QVariant {
        bool ok = false;
        const int value = V.toString().trimmed().toInt(&ok);
        return ok ? value : 0;
    };
    // The macro yields the new binding by reference, and Sample is set at once because a later
    // binding may move the stored ones.
    PARAM_LOCAL(timeout, HTTPClientTimeout, seconds).Sample = QStringLiteral("45");
    LoadBindings();
    // Repeats the test of the textChanged handler. That signal stays silent when loading leaves
    // the text as it was, for example with an empty stored address, and the label would then
    // remain visible.
    AddressWarning->setVisible(!HttpService::IsLoopbackAddress(serverAddress->text()) && !serverAddress->text().trimmed().isEmpty());
    ShowFingerprint();
}

// The order matters: the bindings are written first, so that the server check works with the new
// settings, and the fingerprint is read last, since the check may have changed the server. Without
// a database connection DataModule throws after the bindings have been written, and the exception
// goes to the caller.
void TParamsFrameHTTP::Save()
{
    SaveBindings();
    DataModule().HttpServer().CheckHTTPServer();
    ShowFingerprint();
}

// Reads the DM pointer directly instead of calling DataModule, which throws without a connection
// and would keep the page from opening. An empty fingerprint hides the label, so no caption is
// left without a value.
void TParamsFrameHTTP::ShowFingerprint()
{
    // The page opens without a data module too (no database yet).
    TDM* dm = DM;
    const QString fingerprint = dm ? dm->HttpServer().Fingerprint() : QString();
    Fingerprint->setText(fingerprint.isEmpty() ? QString()
                                               : QStringLiteral("Отпечаток сертификата сервера (SHA-256): ") + fingerprint);
    Fingerprint->setVisible(!fingerprint.isEmpty());
}

void TParamsFrameHTTP::BtnTestClick()
{
    // Any answer other than mrOk ends the method with nothing saved and nothing asked of the
    // server.
    if (GetConfirm(QStringLiteral("Этот тест начнет работать только после того,\rкак данные параметры будут сохранены.\r\r "
                                  "Сохранить параметры и начать тест?"))
        != mrOk)
        return;
    // Save is inside the block as well, so a missing database connection is reported in the same
    // way as a failed request.
    try {
        QString answer;
        {
            // The inner scope ends the wait object before the result is shown, so it does not
            // outlast the request. An exception from Save or from the request destroys it too,
            // before the handler below runs.
            TMyWait wait(QStringLiteral("Идет тест подключения"));
            Save();
            answer = HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("test"), QString(), 10);
        }
        kmMessage(HttpTestAnswerText(answer), QStringLiteral("!"));
    } catch (const std::exception& e) {
        // Gives the class of the exception besides its message, since the message of a failed
        // connection alone may not tell where it came from.
        CreateHintE(ExceptionMessage(e) + u'\n' + QStringLiteral("Класс ошибки: ") + ExceptionClassName(e),
                    QStringLiteral("Ошибка теста HTTP-клиента"));
    }
}

// ---- "Звуки" --------------------------------------------------------------------------------------

TParamsFrameSound::TParamsFrameSound(QWidget* Parent) : TParamsPage(Parent)
{
    BeginGroup(QStringLiteral("Накладная:"));
    QList<QLineEdit*> edits;
    // Each pair joins a caption, read as UTF-8 because it is Cyrillic, with the plain ASCII key
    // under which the sound is stored. A new sound needs only another pair here.
    for (const auto& [caption, key] :
         {std::pair{"- марка успешно вставлена", "InvoiceMarkInserted"},
          std::pair{"- ошибка: марка уже есть в накладной", "InvoiceMarkDoubleError"},
          std::pair{"- ошибка: иная ошибка", "InvoiceMarkError"},
          std::pair{"- ошибка: требуется подтверждение", "InvoiceMarkConfirm"}}) {
        BeginRow();
        QLineEdit* edit = AddFileEdit(QString::fromUtf8(caption), QStringLiteral("Звуки (*.wav *.ogg *.oga *.mp3);;Все файлы (*)"));
        // The parent of the edit is the holder that also carries the "..." button, so the minimum
        // width covers both together.
        edit->parentWidget()->setMinimumWidth(320);
        EndRow();
        edits << edit;
        // The closures copy this string. They run when the page is loaded and saved, long after
        // the loop variable is gone.
        const QString index = QLatin1String(key);
        BindCustom(edit, TParamStore::Local, QStringLiteral("sound"), index,
                   [index]() -> QVariant { return Local().GetSound(index); },
                   [index](const QVariant& V) { Local().SetSound(index, V.toString()); });
    }
    EndGroup();
    // The edits in one column: their captions as wide as the widest.
    QList<QLabel*> captions;
    // Finds the captions by their buddies. This works because AddFileEdit points the caption at
    // the edit itself and not at its holder; labels that belong to other controls are passed over.
    for (QLabel* label : findChildren<QLabel*>())
        if (edits.contains(label->buddy()))
            captions << label;
    // Takes the widest caption and makes it the minimum of all of them: widths of 150, 260, 120
    // and 200 all become 260, so the edits start at the same place. Row captions do not wrap, so
    // the size hint is the width of the full text.
    int width = 0;
    for (QLabel* label : captions)
        width = qMax(width, label->sizeHint().width());
    for (QLabel* label : captions)
        label->setMinimumWidth(width);
    BeginGroup(QStringLiteral("Чек розницы:"));
    BtnSpeak = new QPushButton(QStringLiteral("Аудиоэффекты"));
    BtnSpeak->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    Current()->addWidget(BtnSpeak);
    EndGroup();
    AddStretch();
    connect(BtnSpeak, &QPushButton::clicked, this, &TParamsFrameSound::BtnSpeakClick);
    LoadBindings();
}

void TParamsFrameSound::BtnSpeakClick()
{
    // The editor lives on the stack and is gone when the method returns, so it has to be shown
    // modally. What it changes does not pass through this page's bindings.
    TSpeakForm form(this);
    ApplicationProcessMessages();
    ShowModal(&form);
}

// ---- "Уведомления" --------------------------------------------------------------------------------

TParamsFrameNotifications::TParamsFrameNotifications(QWidget* Parent) : TParamsPage(Parent)
{
    // The two boxes are bound independently: clearing the first neither disables nor resets the
    // second, so the choice of errors only is kept while notices are off.
    QCheckBox* show = AddCheck(QStringLiteral("Отображать уведомления системы для данного рабочего места"));
    show->setToolTip(QStringLiteral("Уведомления системы во всплывающих окнах; выключенные, они всегда видны в меню "
                                    "\"Уведомления\"."));
    QCheckBox* onlyErrors = AddCheck(QStringLiteral("Отображать только уведомления об ошибках или предупреждения"));
    onlyErrors->setToolTip(QStringLiteral("Показывать во всплывающих окнах только ошибки и предупреждения."));
    AddStretch();
    PARAM_LOCAL(show, ShowNotify);
    PARAM_LOCAL(onlyErrors, ShowNotifyOnlyErrors);
    LoadBindings();
}
