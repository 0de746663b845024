/*
 * Searches the state register site for medicines, shows the rows found with their packages and
 * producers, and passes a chosen row to another open window. The search boxes become an address;
 * TMyThread fetches and parses its pages and leaves rows and messages in its fields, which the
 * form reads once the thread has finished. Details of one row are fetched separately, in the GUI
 * thread, by the row's ID. FThread marks a running search and blocks a second one, and FWait has
 * to live as long as the thread that uses it. Settings are read in the form's constructor and
 * saved in its destructor.
 */
#include "registers/StateRegisterForm.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "dbkit/SynapseAdvUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/IPricesReportVars.h"
#include "refbooks/r7RefUnit.h"
#include "registers/WebBrowserForm.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace StateRegister;

namespace stateRegisterForm {
namespace {

const QString kGrlsSettings = QStringLiteral("TGRLSFindForm");

// The log of the look-up, only with the flag file beside the executable.
std::unique_ptr<TLogFile> openLog(const QString& prefix)
{
    // A null result means that logging is off. Callers either test it or hand it to logAnswer,
    // which returns at once on null.
    if (!QFile::exists(AppExeFolder() + QStringLiteral("grlsfind.flag")))
        return nullptr;
    const QString dir = GetLogFilesDir() + QStringLiteral("grlsfind/");
    QDir().mkpath(dir);
    return std::make_unique<TLogFile>(dir + prefix + QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")) +
                                          QStringLiteral(".log"),
                                      false, 10000000);
}

void logAnswer(TLogFile* log, const QString& prefix, const QByteArray& answer)
{
    if (!log)
        return;
    // The page itself goes to a file of its own in the folder of the log, and the log line only
    // gives its path.
    const QString file = QFileInfo(log->Filename()).absolutePath() + u'/' + prefix
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd-hh.mm.ss")) + QStringLiteral(".html");
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(answer);
    log->AddStr(QStringLiteral("-получен результат: (см.файл: ") + file + u')');
}

// GET; false for a failure or a status other than 2xx.
bool httpGet(const QString& url, QByteArray& answer)
{
    // A reply such as 404 is still a completed exchange, so the status is tested besides the
    // return value. The caller's answer is written only on success.
    THTTPSend http;
    if (!http.HTTPMethod(QStringLiteral("GET"), url) || http.ResultCode < 200 || http.ResultCode > 299)
        return false;
    answer = http.Document.data();
    return true;
}

} // namespace
} // namespace stateRegisterForm

namespace StateRegister {

QString StateRegisterHost()
{
    // Read from the settings on each call, so a changed host applies to the next address built,
    // while the form's caption keeps the host it was created with. Spaces around the value are cut
    // here, not when it is written.
    return AppIniFile().ReadString(QStringLiteral("registers"), QStringLiteral("StateRegisterHost"),
                                   QStringLiteral("grls.rosminzdrav.ru")).trimmed();
}

void SetStateRegisterHost(const QString& Host)
{
    AppIniFile().WriteString(QStringLiteral("registers"), QStringLiteral("StateRegisterHost"), Host);
}

bool TMyThread::CheckStop()
{
    // Turns a stop in the wait window into an interruption request of the thread, so that this and
    // the request from the form's destructor end the same way. Once a request is there, the window
    // is not asked again. IsStopped keeps the outcome for the form.
    if (WF && !isInterruptionRequested() && WF->CheckStop())
        requestInterruption();
    IsStopped = isInterruptionRequested();
    return IsStopped;
}

// Fetches page after page until the site fails, the user stops, the parser reports the end or the
// announced number of rows has been read. With a total of 25 and pages of 10 rows, read goes 10,
// 20, 25 and the loop ends after the third page. Nothing is shown from here: the form reads
// ErrorResult, Rows and the other fields after the thread has finished.
void TMyThread::run()
{
    if (URL.isEmpty()) {
        ErrorResult = QStringLiteral("Не указан URL запроса");
        return;
    }
    std::unique_ptr<TLogFile> log = stateRegisterForm::openLog(QStringLiteral("log_"));
    int total = 0;
    int read = 0;
    for (int i = 1;; ++i) {
        QString address = URL;
        // Each round starts from a fresh copy of URL, because the replacement uses up the :P_NUM
        // mark that the next page needs.
        address.replace(QStringLiteral(":P_NUM"), QString::number(i));
        if (log)
            log->AddStr(QStringLiteral("Старт поиска: ") + address);
        QByteArray answer;
        // Rows of earlier pages stay in Rows when a later page fails, and the form shows them
        // together with the error.
        if (!stateRegisterForm::httpGet(address, answer)) {
            ErrorResult = QStringLiteral("Не могу получить данные с сайта!\r\nВозможно, нет доступа к интернету");
            return;
        }
        ++PagesFetched;
        // Kept as received, so that the form can offer the raw page for viewing when the parser
        // does not recognise it.
        LastAnswer = answer;
        // A stop at this point drops the page just fetched: it is neither logged nor parsed.
        if (CheckStop())
            return;
        stateRegisterForm::logAnswer(log.get(), QStringLiteral("result_"), answer);
        // The same Rows list goes into each call and collects the results, while the messages
        // below are overwritten, so the form sees those of the last parsed page.
        const TGrlsPage page = ParseSearchPage(QString::fromUtf8(answer), i == 1, OnlyEnabled, QDate::currentDate(), Rows);
        InfoResult = page.InfoResult;
        InfoResultHeader = page.InfoResultHeader;
        WarningResult = page.WarningResult;
        UnknownResult = page.UnknownResult;
        if (page.End)
            return;
        // The total is taken from the first page alone and serves both as the upper bound of the
        // progress bar and as the end condition of the loop.
        if (i == 1) {
            total = page.Total;
            if (WF)
                WF->SetProgressBounds(0, total);
        }
        read += page.RowsRead;
        if (WF)
            WF->SetProgressBarPosition(int(Rows.size()));
        if (CheckStop())
            return;
        // A page without rows would repeat for ever.
        if (read >= total || page.RowsRead == 0)
            return;
    }
}

// Each button closes the dialog with its own number, which SearchThreadTerminate evaluates: 100
// and 101 show the downloaded page, 200 and 201 open the address on the site, and the odd ones use
// the embedded browser. Any other result, such as 2 or the 0 of the Escape key, opens nothing.
TMyGRLSNavigateDialogForm::TMyGRLSNavigateDialogForm(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Подтверждение:"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Полученные с сайта данные не распознаны."), this));
    const std::pair<const char*, int> buttons[] = {
        {"Показать полученный результат во внешнем браузере", 100},
        {"Показать результат во встроенном браузере", 101},
        {"Открыть ссылку во внешнем браузере", 200},
        {"Открыть ссылку во встроенном браузере", 201},
        {"Закрыть", 2}};
    for (const auto& [caption, result] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        layout->addWidget(b);
        // A plain copy, since a lambda cannot capture a structured binding before C++20.
        const int r = result;
        connect(b, &QPushButton::clicked, this, [this, r] { done(r); });
    }
}

// Returns the first visible form, in the order of AllForms, that implements the interface and
// reports itself opened, or null if there is none. The pointer is not owned by the caller and
// should be looked up anew for each use, because the window may be closed in between.
IInterfaceGRLSRowDestination* FindGRLSRowDestination()
{
    for (TForm* form : AllForms()) {
        if (!form->isVisible())
            continue;
        if (auto* d = qobject_cast<IInterfaceGRLSRowDestination*>(form); d && d->IsOpened())
            return d;
    }
    return nullptr;
}

} // namespace StateRegister

TGRLSFindForm::TGRLSFindForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("GRLSFindForm"));
    SetFormStyle(fsMDIChild);
    // Closing the window deletes the form, and it is that deletion which saves the settings and
    // stops a running search.
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("Поиск информации на сайте ") + StateRegisterHost());
    CDS = new TClientDataSet(this);
    CDSDetailForm = new TClientDataSet(this);
    CDSDetailProducer = new TClientDataSet(this);
    // Has to come before the settings are applied, since it creates the controls they go to.
    // Restoring the check marks starts no search or detail request, because the handlers listen to
    // clicked and triggered, which setChecked does not emit.
    CreateControls();
    CheckOnlyEnabled->setChecked(
        AppIniFile().ReadBool(stateRegisterForm::kGrlsSettings, QStringLiteral("CheckOnlyEnabled"), false));
    // The key "splitterhorz" holds the height of the lower pane of SplitterVert, and
    // "splittervert" the width of the left pane of SplitterHorz; the destructor writes them the
    // same way round. The lower bounds bring a collapsed pane back: a saved height of 0 becomes
    // 30.
    SplitterVert->setSizes(
        {400,
         std::max(30,
                  AppIniFile().ReadInteger(stateRegisterForm::kGrlsSettings, QStringLiteral("splitterhorz"), 200))});
    SplitterHorz->setSizes(
        {std::max(100, AppIniFile().ReadInteger(stateRegisterForm::kGrlsSettings, QStringLiteral("splittervert"), 500)),
         500});
    NAutoOpenDetail->setChecked(AppIniFile().ReadBool(stateRegisterForm::kGrlsSettings, QStringLiteral("autoopendetail"), false));
    EditName->setFocus();
    UpdateDestinationActions();
    // After the change, not within it: focus moves while a window is being destroyed, and the
    // destinations are looked for among all windows.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateDestinationActions(); }, Qt::QueuedConnection);
}

// Saves the settings while the controls still exist, then ends a running search and removes the
// temporary page. FDestroying is set first, so that UpdateDestinationActions does nothing from
// here on.
TGRLSFindForm::~TGRLSFindForm()
{
    FDestroying = true;
    AppIniFile().WriteBool(stateRegisterForm::kGrlsSettings, QStringLiteral("CheckOnlyEnabled"), CheckOnlyEnabled->isChecked());
    AppIniFile().WriteBool(stateRegisterForm::kGrlsSettings, QStringLiteral("autoopendetail"), NAutoOpenDetail->isChecked());
    AppIniFile().WriteInteger(stateRegisterForm::kGrlsSettings, QStringLiteral("splitterhorz"), SplitterVert->sizes().value(1));
    AppIniFile().WriteInteger(stateRegisterForm::kGrlsSettings, QStringLiteral("splittervert"), SplitterHorz->sizes().value(0));
    // The thread holds a raw pointer to the wait window owned by this form, so it must have ended
    // before the members go. It notices the request only between its steps, so closing may last as
    // long as the current web request.
    if (FThread) {
        FThread->requestInterruption();
        FThread->wait();
    }
    if (!FTempAnswerFile.isEmpty())
        QFile::remove(FTempAnswerFile);
}

QList<QLineEdit*> TGRLSFindForm::Boxes() const
{
    // The order is a contract: SetURL passes the texts to SearchUrl as a bare list, where only the
    // position tells which box a value came from. A new box has to be added in step with
    // SearchUrl.
    return {EditReg, EditMNN, EditName, EditForm, EditFirmName, EditProducer, EditCountry};
}

void TGRLSFindForm::CreateControls()
{
    auto* root = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    root->addWidget(toolbar);
    // Creates an action and stores it in the member passed by reference. Adding it to the form
    // itself ties the shortcut to the window and not just to a toolbar button; Qt::Key_unknown
    // stands for no shortcut.
    const auto action = [&](QAction*& a, const char* caption, const char* hint, Qt::Key key) {
        a = new QAction(QString::fromUtf8(caption), this);
        a->setToolTip(QString::fromUtf8(hint));
        if (key != Qt::Key_unknown)
            a->setShortcut(key);
        addAction(a);
    };
    action(ActionOpen, "Открыть", "Произвести поиск на сайте с указанными параметрами", Qt::Key_F3);
    action(ActionOpenDetail, "Откр.дет.", "Открыть детализацию по выбранной позиции", Qt::Key_F4);
    action(ActionWebBrowser, "Внутр.браузер", "Открыть во внутреннем браузере", Qt::Key_F5);
    action(ActionOpenExtBrowser, "Внешн.браузер", "Открыть во внешнем браузере", Qt::Key_F6);
    action(ActionWebBrowserDetail, "Дет.(внутр.)", "Страница детализации во внутреннем браузере", Qt::Key_F7);
    action(ActionOpenExtBrowserDetail, "Дет.(внешн.)", "Страница детализации во внешнем браузере", Qt::Key_F8);
    action(ActionGRLSEnter, "Выбрать", "Выбрать товар в документ", Qt::Key_unknown);
    action(ActionGRLSEnter1, "Выбор в тек.строку", "Выбрать товар в текущую строку документа", Qt::Key_unknown);
    BtnOpen = new QToolButton(this);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    BtnOpen->setDefaultAction(ActionOpen);
    toolbar->addWidget(BtnOpen);
    auto* detail = new QToolButton(this);
    detail->setDefaultAction(ActionOpenDetail);
    auto* menu = new QMenu(detail);
    NAutoOpenDetail = menu->addAction(QStringLiteral("Автоматически открывать детализацию"));
    NAutoOpenDetail->setCheckable(true);
    detail->setMenu(menu);
    // Splits the button in two: a click on it opens the details, and the arrow beside it opens the
    // menu with the automatic mode.
    detail->setPopupMode(QToolButton::MenuButtonPopup);
    toolbar->addWidget(detail);
    for (QAction* a : {ActionWebBrowser, ActionOpenExtBrowser, ActionWebBrowserDetail, ActionOpenExtBrowserDetail,
                       ActionGRLSEnter, ActionGRLSEnter1})
        toolbar->addAction(a);
    QAction* prices = toolbar->addAction(QStringLiteral("Реестр цен"));
    prices->setToolTip(QStringLiteral("Открыть реестр цен ЖНВЛС и отфильтровать по выбранному №РУ (рег.номеру)"));

    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    auto* grid = new QGridLayout(PanelTop);
    grid->setContentsMargins(0, 0, 0, 0);
    // Holds the addresses of the member pointers, so that the loop below can create each box and
    // store it in its member in one go.
    const std::tuple<QLineEdit**, const char*, const char*> boxes[] = {
        {&EditReg, "EditReg", "-номер регистрационного удостоверения /реестровой записи"},
        {&EditMNN, "EditMNN", "- МНН/ группировочное (химическое наименование)"},
        {&EditName, "EditName", "- торговое наименование"},
        {&EditForm, "EditForm", "- лекарственная форма"},
        {&EditFirmName, "EditFirmName", "- наименование держателя\n/владельца  регистрационного удостоверения"},
        {&EditProducer, "EditProducer", "- производитель"},
        {&EditCountry, "EditCountry", "- страна"}};
    int row = 0;
    for (const auto& [edit, name, label] : boxes) {
        *edit = new QLineEdit(PanelTop);
        (*edit)->setObjectName(QString::fromLatin1(name));
        connect(*edit, &QLineEdit::returnPressed, this, [this] { ActionOpenExecute(); });
        grid->addWidget(*edit, row / 2, (row % 2) * 2);
        grid->addWidget(new QLabel(QString::fromUtf8(label), PanelTop), row / 2, (row % 2) * 2 + 1);
        ++row;
    }
    CheckOnlyEnabled = new QCheckBox(QStringLiteral("Выбрать только действующие на тек. момент РУ"), PanelTop);
    CheckOnlyEnabled->setObjectName(QStringLiteral("CheckOnlyEnabled"));
    grid->addWidget(CheckOnlyEnabled, row / 2, (row % 2) * 2, 1, 2);
    root->addWidget(PanelTop);

    // The outer splitter has the result grid above and the inner splitter below, which in turn
    // holds packages on the left and producers on the right. The constructor and destructor
    // address the panes by these positions, so the order of creation matters for the saved sizes.
    SplitterVert = new QSplitter(Qt::Vertical, this);
    Grid = new TkmDBGrid(SplitterVert);
    Grid->setObjectName(QStringLiteral("Grid"));
    SplitterHorz = new QSplitter(Qt::Horizontal, SplitterVert);
    GridForms = new TkmDBGrid(SplitterHorz);
    GridProducers = new TkmDBGrid(SplitterHorz);
    SplitterVert->setStretchFactor(0, 3);
    root->addWidget(SplitterVert, 1);

    connect(ActionOpen, &QAction::triggered, this, [this] { ActionOpenExecute(); });
    connect(ActionOpenDetail, &QAction::triggered, this, [this] { ActionOpenDetailExecute(); });
    connect(ActionWebBrowser, &QAction::triggered, this, [this] { OpenAddress(SetURL(1), true); });
    connect(ActionOpenExtBrowser, &QAction::triggered, this, [this] { OpenAddress(SetURL(1), false); });
    connect(ActionWebBrowserDetail, &QAction::triggered, this, [this] { OpenDetailAddress(true); });
    connect(ActionOpenExtBrowserDetail, &QAction::triggered, this, [this] { OpenDetailAddress(false); });
    connect(ActionGRLSEnter, &QAction::triggered, this, [this] { ActionGRLSEnterExecute(true); });
    connect(ActionGRLSEnter1, &QAction::triggered, this, [this] { ActionGRLSEnterExecute(false); });
    connect(prices, &QAction::triggered, this, [this] { ToolButton9Click(); });
    // The condition is applied while the pages are parsed, not to the finished table, so a change
    // needs a new search. Before the first search there is nothing to repeat.
    connect(CheckOnlyEnabled, &QCheckBox::clicked, this, [this] {
        if (CDS->Active())
            ActionOpenExecute();
    });
    // Switching the mode on fetches the details of the current row at once instead of waiting for
    // the next move in the grid.
    connect(NAutoOpenDetail, &QAction::triggered, this, [this] {
        if (NAutoOpenDetail->isChecked() && CDS->Active())
            ActionOpenDetailExecute();
    });
    for (TkmDBGrid* g : {Grid, GridForms, GridProducers})
        connect(g, &QAbstractItemView::doubleClicked, this, [this] {
            // The action is enabled only while some window can take a row, so a double click does
            // nothing otherwise.
            if (ActionGRLSEnter->isEnabled())
                ActionGRLSEnterExecute(true);
        });
}

// Builds the address from the current texts of the boxes. An empty result has already been
// explained to the user here, so callers simply give up, and OpenAddress ignores an empty address
// by itself.
QString TGRLSFindForm::SetURL(int PageNum)
{
    QStringList values;
    for (QLineEdit* e : Boxes())
        values << e->text();
    const QString url = SearchUrl(StateRegisterHost(), values, PageNum);
    if (url.isEmpty())
        CreateHintW(QStringLiteral("Необходимо указать один из параметров поиска\r\nПродолжение невозможно."));
    return url;
}

void TGRLSFindForm::ActionOpenExecute()
{
    // FThread stays set until SearchThreadTerminate has run, which makes F3, Enter in a box and
    // the check box harmless during a search.
    if (FThread)
        return;
    // Asked for before the table is closed, so that empty search boxes leave the previous results
    // on screen.
    const QString url = SetURL(0);
    if (url.isEmpty())
        return;
    CDS->Close();
    Grid->SetDataSet(nullptr);
    FWait = std::make_unique<TMyWait>(QStringLiteral("Идет поиск данных на сайте"), nullptr, this, true, true);
    auto* thread = new TMyThread(this);
    thread->URL = url;
    thread->OnlyEnabled = CheckOnlyEnabled->isChecked();
    // Only a borrowed pointer: FWait is released in SearchThreadTerminate, after the thread has
    // finished.
    thread->WF = FWait.get();
    FThread = thread;
    // With the form as context the handler runs in the GUI thread, where it may touch grids and
    // datasets. Connecting before the start makes sure that even a very short run is noticed.
    connect(thread, &QThread::finished, this, [this] { SearchThreadTerminate(); });
    thread->start();
}

void TGRLSFindForm::FillResults(const QList<TGrlsRow>& Rows)
{
    // The table is built anew for each search. The old definitions have to be cleared first, or
    // the same field names would be added a second time.
    CDS->Close();
    CDS->FieldDefs().Clear();
    CDS->FieldDefs().Add(QStringLiteral("recn"), ftInteger);
    for (const char* name : {"ID"})
        CDS->FieldDefs().Add(QString::fromLatin1(name), ftString, 100);
    for (const char* name : {"NAME", "MNN", "FORM", "NAME_OWNER", "NAME_COUNTRY"})
        CDS->FieldDefs().Add(QString::fromLatin1(name), ftString, 300);
    CDS->FieldDefs().Add(QStringLiteral("REG_NUMBER"), ftString, 100);
    for (const char* name : {"DATE_REGISTRY", "DATE_END", "DATE_NEW"})
        CDS->FieldDefs().Add(QString::fromLatin1(name), ftDate);
    CDS->CreateDataSet();
    // An invalid QDate marks a date missing on the page; it is stored as null and not as some
    // default day.
    const auto date = [](const QDate& d) { return d.isValid() ? QVariant(d) : QVariant::fromValue(nullptr); };
    for (const TGrlsRow& r : Rows) {
        CDS->Append();
        const std::pair<const char*, QVariant> values[] = {
            {"ID", r.ID}, {"NAME", r.NAME}, {"MNN", r.MNN}, {"FORM", r.FORM}, {"NAME_OWNER", r.NAME_OWNER},
            {"NAME_COUNTRY", r.NAME_COUNTRY}, {"REG_NUMBER", r.REG_NUMBER}, {"DATE_REGISTRY", date(r.DATE_REGISTRY)},
            {"DATE_END", date(r.DATE_END)}, {"DATE_NEW", date(r.DATE_NEW)}};
        for (const auto& [name, value] : values)
            CDS->FieldByName(QString::fromLatin1(name))->SetAsVariant(value);
        CDS->Post();
    }
    const std::pair<const char*, const char*> titles[] = {
        {"recn", "№"}, {"NAME", "Наименование"}, {"MNN", "МНН"}, {"FORM", "Форма выпуска /Лек.форма"},
        {"NAME_OWNER", "Наименование держателя или владельца рег.удостоверения лек.препарата"},
        {"NAME_COUNTRY", "Страна"}, {"REG_NUMBER", "Рег.номер"}, {"DATE_REGISTRY", "Дата регистрации"},
        {"DATE_END", "Дата окончания действия рег.уд."}, {"DATE_NEW", "Дата переоформления РУ"}};
    for (const auto& [name, title] : titles)
        CDS->FieldByName(QString::fromLatin1(name))->SetDisplayLabel(QString::fromUtf8(title));
    // Hidden from the user but needed: the detail requests take the ID of the current row from
    // this field.
    CDS->FieldByName(QStringLiteral("ID"))->SetVisible(false);
    for (const char* name : {"NAME", "MNN", "FORM", "NAME_OWNER", "NAME_COUNTRY", "REG_NUMBER"})
        CDS->FieldByName(QString::fromLatin1(name))->SetDisplayWidth(22);
    CDS->FieldByName(QStringLiteral("recn"))->SetDisplayWidth(4);
    CDS->First();
}

void TGRLSFindForm::SearchThreadTerminate()
{
    TMyThread* thread = FThread;
    // Cleared before anything else, because filling the table can lead through CDSAfterScroll to
    // ActionOpenDetailExecute, which refuses to work while FThread is set.
    FThread = nullptr;
    if (!thread)
        return;
    // The object goes only when control returns to the event loop that called this handler. The
    // nested loop of the modal dialog below does not trigger it, so the results stay readable to
    // the end.
    thread->deleteLater();
    try {
        FillResults(thread->Rows);
        Grid->SetDataSet(CDS);
        CDS->AfterScroll = [this](TDataSet*) { CDSAfterScroll(); };
        if (!thread->ErrorResult.isEmpty())
            CreateHintE(thread->ErrorResult);
        if (!thread->WarningResult.isEmpty())
            CreateHintW(thread->WarningResult);
        if (!thread->InfoResult.isEmpty())
            CreateHintI(thread->InfoResult, thread->InfoResultHeader);
        if (thread->IsStopped)
            CreateHintW(QStringLiteral("Процесс остановлен пользователем"));
        // The wait window has to go before the question about an unrecognised page is asked.
        FWait.reset();
        Grid->setFocus();
        if (!thread->IsStopped && thread->UnknownResult && !FDestroying) {
            TMyGRLSNavigateDialogForm dialog(this);
            const int answer = ShowModal(&dialog);
            if (answer == 100 || answer == 101) {
                if (FTempAnswerFile.isEmpty()) {
                    FTempAnswerFile = GetUniqueFileName(GetLocalTempDir(), QStringLiteral("temp.html"));
                    QFile f(FTempAnswerFile);
                    if (f.open(QIODevice::WriteOnly))
                        f.write(thread->LastAnswer);
                }
                // The local path is turned into a file URL, so the saved page takes the same route
                // as a web address; 101 picks the embedded browser.
                OpenAddress(QUrl::fromLocalFile(FTempAnswerFile).toString(), answer == 101);
            } else if (answer == 200 || answer == 201) {
                OpenAddress(SetURL(1), answer == 201);
            }
        }
    } catch (const std::exception& e) {
        // Reached when filling the table or showing a message throws; without this reset the wait
        // window would stay open after the search.
        FWait.reset();
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при завершении запроса с сайта"));
    }
}

void TGRLSFindForm::CDSAfterScroll()
{
    if (!CDS->Active())
        return;
    if (NAutoOpenDetail->isChecked())
        ActionOpenDetailExecute();
    else {
        // Details of the previous row must not remain open: ActionGRLSEnterExecute prefers them to
        // the main table and would join the new medicine with another one's package and producer.
        CDSDetailForm->Close();
        CDSDetailProducer->Close();
    }
}

// Fetches and shows packages and producers of the current row. The request runs in the GUI thread,
// so the window does not react until the answer or the failure is there; in the automatic mode
// this happens on each move to another row.
void TGRLSFindForm::ActionOpenDetailExecute()
{
    if (FThread || !CDS->Active())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Its destructor puts the cursor back on each way out, the early returns and exceptions
    // included.
    struct TRestore
    {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    for (TClientDataSet* ds : {CDSDetailForm, CDSDetailProducer}) {
        ds->Close();
        ds->FieldDefs().Clear();
    }
    for (const char* n : {"LekForm", "Doze", "Upak"})
        CDSDetailForm->FieldDefs().Add(QString::fromLatin1(n), ftString, 300);
    for (const char* n : {"ProducerType", "Name", "Address", "Country"})
        CDSDetailProducer->FieldDefs().Add(QString::fromLatin1(n), ftString, 300);
    // Both tables are created empty before the request, so a missing ID or a failed download
    // leaves empty grids and not the details of another row.
    CDSDetailForm->CreateDataSet();
    CDSDetailProducer->CreateDataSet();
    GridForms->SetDataSet(CDSDetailForm);
    GridProducers->SetDataSet(CDSDetailProducer);
    const QString id = CDS->IsEmpty() ? QString() : CDS->FieldByName(QStringLiteral("ID"))->AsString();
    if (id.isEmpty())
        return;
    QByteArray answer;
    if (!stateRegisterForm::httpGet(DetailUrl(StateRegisterHost(), id), answer)) {
        CreateHintW(QStringLiteral("Не могу получить данные детализации с сайта!\r\nВозможно, нет доступа к интернету"));
        return;
    }
    std::unique_ptr<TLogFile> log = stateRegisterForm::openLog(QStringLiteral("log_detail_"));
    stateRegisterForm::logAnswer(log.get(), QStringLiteral("result_detail_"), answer);
    QList<TGrlsPackage> packages;
    QList<TGrlsProducer> producers;
    // A code other than 0 does not discard the result: whatever the parser delivered is shown
    // first, and the hint with the code comes last.
    const int code = ParseDetailPage(QString::fromUtf8(answer), packages, producers);
    for (const TGrlsPackage& p : packages) {
        CDSDetailForm->Append();
        CDSDetailForm->FieldByName(QStringLiteral("LekForm"))->SetAsString(p.LekForm);
        CDSDetailForm->FieldByName(QStringLiteral("Doze"))->SetAsString(p.Doze);
        CDSDetailForm->FieldByName(QStringLiteral("Upak"))->SetAsString(p.Upak);
        CDSDetailForm->Post();
    }
    for (const TGrlsProducer& p : producers) {
        CDSDetailProducer->Append();
        CDSDetailProducer->FieldByName(QStringLiteral("ProducerType"))->SetAsString(p.ProducerType);
        CDSDetailProducer->FieldByName(QStringLiteral("Name"))->SetAsString(p.Name);
        CDSDetailProducer->FieldByName(QStringLiteral("Address"))->SetAsString(p.Address);
        CDSDetailProducer->FieldByName(QStringLiteral("Country"))->SetAsString(p.Country);
        CDSDetailProducer->Post();
    }
    const std::pair<const char*, const char*> titles[] = {{"LekForm", "Лек.форма"}, {"Doze", "Дозировка"},
                                                          {"Upak", "Упаковка"}};
    for (const auto& [n, t] : titles)
        CDSDetailForm->FieldByName(QString::fromLatin1(n))->SetDisplayLabel(QString::fromUtf8(t));
    const std::pair<const char*, const char*> ptitles[] = {
        {"ProducerType", "Стадии производства"}, {"Name", "Производитель"}, {"Address", "Адрес"}, {"Country", "Страна"}};
    for (const auto& [n, t] : ptitles)
        CDSDetailProducer->FieldByName(QString::fromLatin1(n))->SetDisplayLabel(QString::fromUtf8(t));
    for (TClientDataSet* ds : {CDSDetailForm, CDSDetailProducer})
        for (int i = 0; i < ds->FieldCount(); ++i)
            ds->Fields(i)->SetDisplayWidth(20);
    CDSDetailForm->First();
    CDSDetailProducer->First();
    if (code != 0)
        CreateHintW(QStringLiteral("Получен нераспозанный результат(") + QString::number(code) + u')',
                    QStringLiteral("Парсинг строки детализации"));
}

void TGRLSFindForm::OpenAddress(const QString& Address, bool Embedded)
{
    if (Address.isEmpty())
        return;
    if (!Embedded) {
        QDesktopServices::openUrl(QUrl(Address));
        return;
    }
    auto* browser = new TMyWebBrowserForm(nullptr);
    browser->show();
    browser->Navigate(Address);
}

// Gives a reason for each refusal. The table must be active and non-empty before the ID of the
// current row is read, so the checks keep this order.
void TGRLSFindForm::OpenDetailAddress(bool Embedded)
{
    if (!CDS->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    if (CDS->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    const QString id = CDS->FieldByName(QStringLiteral("ID"))->AsString();
    if (id.isEmpty()) {
        CreateHintW(QStringLiteral("Не указан ID для строки, поиск не возможен"));
        return;
    }
    OpenAddress(DetailUrl(StateRegisterHost(), id), Embedded);
}

void TGRLSFindForm::UpdateDestinationActions()
{
    if (FDestroying)
        return;
    // Both actions are hidden as well as disabled while no window can take a row. The state is
    // computed at creation and after each change of focus, which is when another window may have
    // been opened or closed.
    const bool can = FindGRLSRowDestination() != nullptr;
    for (QAction* a : {ActionGRLSEnter, ActionGRLSEnter1}) {
        a->setEnabled(can);
        a->setVisible(can);
    }
}

void TGRLSFindForm::ActionGRLSEnterExecute(bool NewRow)
{
    if (!CDS->Active() || CDS->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица в справочнике ЛС не открыта или пуста"));
        return;
    }
    // Looked up again instead of relying on the button's state, which dates from the last change
    // of focus; the window may have gone since.
    IInterfaceGRLSRowDestination* d = FindGRLSRowDestination();
    if (!d)
        return;
    const auto f = [](TClientDataSet* ds, const char* n) { return ds->FieldByName(QString::fromLatin1(n))->AsString(); };
    // An opened package gives a more exact form than the search result: "таблетки", "10 мг" and
    // "№20" become "таблетки 10 мг №20". Without packages the FORM text of the main row is used.
    const bool packages = CDSDetailForm->Active() && !CDSDetailForm->IsEmpty();
    const QString form = packages ? f(CDSDetailForm, "LekForm") + u' ' + f(CDSDetailForm, "Doze") + u' ' + f(CDSDetailForm, "Upak")
                                  : f(CDS, "FORM");
    // Name, country and address are all taken from the same source. Without producer details the
    // holder of the registration stands in for the producer, and the address stays empty.
    const bool producers = CDSDetailProducer->Active() && !CDSDetailProducer->IsEmpty();
    d->AddRowFromGRLS(f(CDS, "NAME"), form, NewRow, producers ? f(CDSDetailProducer, "Name") : f(CDS, "NAME_OWNER"),
                      producers ? f(CDSDetailProducer, "Country") : f(CDS, "NAME_COUNTRY"),
                      producers ? f(CDSDetailProducer, "Address") : QString(), f(CDS, "MNN"), f(CDS, "REG_NUMBER"));
}

void TGRLSFindForm::ToolButton9Click()
{
    // An already open price register is reused; otherwise one is created by its registered class
    // name, and nothing happens if that yields no form.
    TForm* form = FindFormByClassName(QStringLiteral("tR7RefProducerReestrForm"));
    if (!form)
        form = CreateRegisteredForm(QStringLiteral("tR7RefProducerReestrForm"));
    if (!form)
        return;
    form->show();
    // Lets the events of showing the form run before the filter is set. Other handlers may run
    // here too, so the table is examined only afterwards.
    QCoreApplication::processEvents();
    if (CDS->Active() && !CDS->IsEmpty()) {
        const QString reg = CDS->FieldByName(QStringLiteral("REG_NUMBER"))->AsString();
        // Without a registration number the register still opens, just without a filter from here.
        if (!reg.isEmpty())
            if (auto* ref = qobject_cast<Tr7RefForm*>(form))
                ref->SetFilterStringNum(5, reg);
    }
}
