/*
 * Runs the embedded browser window around a QWebEngineView: an address line and buttons above, a
 * log and a status bar below. Addresses, typed or passed to Navigate, go through
 * ActionExecAddressExecute; after that the view's signals drive the window. A URL change leads to
 * NavigateComplete and the end of a load to DocumentComplete, and both refresh the history buttons
 * and the zone shown in the status bar. The zone is worked out from the URL alone, by free
 * functions that need no window.
 */
#include "registers/WebBrowserForm.h"

#include "core/Exception.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QApplication>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace webBrowserForm {
namespace {

const QString kBrowserSettings = QStringLiteral("TMyWebBrowserForm");

// No name is looked up: a host with a dot that is not a numeric address counts as outside, even if
// it would resolve to a local machine.
bool isPrivateHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || !host.contains(u'.'))
        return true;
    QHostAddress a;
    if (!a.setAddress(host))
        return false;
    if (a.isLoopback() || a.isLinkLocal() || a.isUniqueLocalUnicast())
        return true;
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v = a.toIPv4Address();
        return (v >> 24) == 10 || (v >> 20) == (172u << 4 | 1u) || (v >> 16) == (192u << 8 | 168u);
    }
    return false;
}

// Runs an event handler; an exception becomes a warning notice with the handler's name.
template <class F>
void guarded(const char* header, F f)
{
    // Qt does not support exceptions leaving a slot into its event loop, so they must end here.
    // Only types derived from std::exception are caught.
    try {
        f();
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e), QString::fromLatin1(header));
    }
}

} // namespace
} // namespace webBrowserForm

void GetUrlZoneAttributes(const QUrl& URL, TUrlZoneAttributes& Attributes)
{
    // Cleared first, so a scheme not handled below leaves empty texts; the empty IconPath then
    // makes LoadIconFromResourceString return false.
    Attributes = {};
    if (URL.isLocalFile()) {
        Attributes = {QStringLiteral("Мой компьютер"), QStringLiteral("Файлы на этом компьютере"),
                      QStringLiteral("std#") + QString::number(int(QStyle::SP_ComputerIcon))};
    } else if (URL.scheme() == QLatin1String("http") || URL.scheme() == QLatin1String("https")) {
        if (webBrowserForm::isPrivateHost(URL.host()))
            Attributes = {QStringLiteral("Местная интрасеть"), QStringLiteral("Узлы локальной сети"),
                          QStringLiteral("std#") + QString::number(int(QStyle::SP_DriveNetIcon))};
        else
            Attributes = {QStringLiteral("Интернет"), QStringLiteral("Узлы Интернета"),
                          QStringLiteral("std#") + QString::number(int(QStyle::SP_DirLinkIcon))};
    }
}

bool LoadIconFromResourceString(const QString& Text, QIcon& Icon)
{
    // Reads the form written by GetUrlZoneAttributes, "std#" and a QStyle::StandardPixmap number:
    // "std#7" splits into "std" and 7. Another prefix, a missing number or one out of range
    // returns false and leaves Icon untouched.
    const qsizetype hash = Text.indexOf(u'#');
    if (hash < 0 || Text.left(hash) != QLatin1String("std"))
        return false;
    bool ok = false;
    const int id = Text.mid(hash + 1).toInt(&ok);
    if (!ok || id < 0 || id > int(QStyle::SP_LineEditClearButton))
        return false;
    Icon = QApplication::style()->standardIcon(QStyle::StandardPixmap(id));
    return !Icon.isNull();
}

bool WebBrowserHasDocument(QWebEngineView* WebBrowser)
{
    // A view that was given no address yet has an empty URL; the back, forward and stop helpers
    // then do nothing, as with a null pointer.
    return WebBrowser && WebBrowser->page() && !WebBrowser->url().isEmpty();
}

void WebBrowserGoBack(QWebEngineView* WebBrowser)
{
    if (WebBrowserHasDocument(WebBrowser))
        WebBrowser->back();
}

void WebBrowserGoForward(QWebEngineView* WebBrowser)
{
    if (WebBrowserHasDocument(WebBrowser))
        WebBrowser->forward();
}

void WebBrowserStop(QWebEngineView* WebBrowser)
{
    if (WebBrowserHasDocument(WebBrowser))
        WebBrowser->stop();
}

TMyWebBrowserForm::TMyWebBrowserForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("MyWebBrowserForm"));
    // Closing the window deletes it, so a pointer kept by its opener must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("Встроенный веб-браузер"));
    // Must come before the lines below, which use the splitter and the actions it creates.
    CreateControls();
    const int height = AppIniFile().ReadInteger(webBrowserForm::kBrowserSettings, QStringLiteral("splitter1"), 120);
    // At least 20 is asked for the lower panel, because a stored 0 would open it collapsed; a
    // stored 5 becomes 20 as well.
    Splitter1->setSizes({400, std::max(height, 20)});
    ActionStop->setEnabled(false);
    ActionBack->setEnabled(false);
    ActionForward->setEnabled(false);
    resize(900, 650);
}

TMyWebBrowserForm::~TMyWebBrowserForm()
{
    // The child widgets are destroyed later, by the base class destructor, so the panel's height
    // can still be read here.
    AppIniFile().WriteInteger(webBrowserForm::kBrowserSettings, QStringLiteral("splitter1"), PanelBottom->height());
}

void TMyWebBrowserForm::CreateControls()
{
    auto* root = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new QToolBar(top);
    toolbar->setObjectName(QStringLiteral("ToolBarButtons"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Takes the member pointer by reference and fills it, so the actions exist before the
    // connections at the end of this method.
    const auto action = [&](QAction*& a, const char* caption, const char* hint) {
        a = toolbar->addAction(QString::fromUtf8(caption));
        a->setToolTip(QString::fromUtf8(hint));
    };
    action(ActionExecAddress, "Открыть", "Открыть страницу");
    action(ActionStop, "Стоп", "Остановить загрузку");
    action(ActionBack, "Назад", "Вернуться назад");
    action(ActionForward, "Вперед", "Перейти вперед");
    EditAddress = new QLineEdit(top);
    EditAddress->setObjectName(QStringLiteral("EditAddress"));
    topLayout->addWidget(toolbar);
    topLayout->addWidget(EditAddress, 1);
    root->addWidget(top);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    WebBrowser = new QWebEngineView(Splitter1);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    PanelBottom = new QWidget(Splitter1);
    auto* bottom = new QVBoxLayout(PanelBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    MemoStatus = new QPlainTextEdit(PanelBottom);
    MemoStatus->setReadOnly(true);
    MemoStatus->setObjectName(QStringLiteral("MemoStatus"));
    bottom->addWidget(MemoStatus);
    StatusBar1 = new QStatusBar(PanelBottom);
    StatusBar1->setSizeGripEnabled(false);
    Panel0 = new QLabel(StatusBar1);
    Panel0->setFixedWidth(80);
    Panel1 = new QLabel(StatusBar1);
    ProgressBar1 = new QProgressBar(StatusBar1);
    ProgressBar1->setFixedWidth(85);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Panel3 = new QLabel(StatusBar1);
    Panel3->setFixedWidth(25);
    Panel4 = new QLabel(StatusBar1);
    Panel4->setFixedWidth(150);
    StatusBar1->addWidget(Panel0);
    StatusBar1->addWidget(Panel1, 1);
    StatusBar1->addWidget(ProgressBar1);
    StatusBar1->addWidget(Panel3);
    StatusBar1->addWidget(Panel4);
    bottom->addWidget(StatusBar1);
    // Only the browser pane has a stretch factor, so it takes the extra height when the window
    // grows and the lower panel keeps its own.
    Splitter1->setStretchFactor(0, 1);
    root->addWidget(Splitter1, 1);

    connect(ActionExecAddress, &QAction::triggered, this, [this] { ActionExecAddressExecute(); });
    connect(EditAddress, &QLineEdit::returnPressed, this, [this] { ActionExecAddressExecute(); });
    connect(ActionStop, &QAction::triggered, this, [this] { WebBrowserStop(WebBrowser); });
    connect(ActionBack, &QAction::triggered, this, [this] { WebBrowserGoBack(WebBrowser); });
    connect(ActionForward, &QAction::triggered, this, [this] { WebBrowserGoForward(WebBrowser); });
    connect(WebBrowser, &QWebEngineView::loadStarted, this, [this] { ActionStop->setEnabled(true); });
    connect(WebBrowser, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
        webBrowserForm::guarded("NavigateComplete2:", [&] { NavigateComplete(url); });
    });
    connect(WebBrowser, &QWebEngineView::loadProgress, this, [this](int p) {
        // QWebEngineView reports progress from 0 to 100 already, hence the fixed maximum.
        webBrowserForm::guarded("ProgressChange:", [&] { ProgressChange(p, 100); });
    });
    connect(WebBrowser, &QWebEngineView::loadFinished, this, [this](bool ok) {
        webBrowserForm::guarded("DocumentComplete:", [&] { DocumentComplete(ok); });
    });
    connect(WebBrowser, &QWebEngineView::titleChanged, this, [this](const QString& t) {
        // An empty title is passed over, so the caption keeps its former text.
        if (!t.isEmpty())
            SetCaption(t);
    });
    // Bound to the page the view has now; giving the view another page would need this connection
    // again. Leaving a link sends an empty text, which clears the panel.
    connect(WebBrowser->page(), &QWebEnginePage::linkHovered, this, [this](const QString& t) { Panel1->setText(t); });
}

void TMyWebBrowserForm::Navigate(const QString& Address)
{
    EditAddress->setText(Address);
    ActionExecAddressExecute();
}

void TMyWebBrowserForm::ActionExecAddressExecute()
{
    // Reset for the new address and set again by NavigateComplete, that is at the URL change and
    // not at the end of the load.
    FDocCompleted = false;
    ActionStop->setEnabled(true);
    // QUrl::fromUserInput completes what a user types, so a host name without a scheme becomes an
    // http address.
    WebBrowser->setUrl(QUrl::fromUserInput(EditAddress->text().trimmed()));
}

void TMyWebBrowserForm::ProgressChange(int Progress, int ProgressMax)
{
    // A maximum of 0 would divide by zero and counts as 0 percent. The division is whole: 3 of 8
    // gives 37.
    const int percent = ProgressMax == 0 ? 0 : Progress * 100 / ProgressMax;
    ProgressBar1->setValue(percent);
    Panel0->setText(QString::number(percent) + QStringLiteral("% загружено.."));
}

// The two buttons do not follow the history by themselves; they are right only as of the last
// call, so a new handler that changes the history has to call this too.
void TMyWebBrowserForm::CommandStateChange()
{
    QWebEngineHistory* h = WebBrowser->history();
    FNavForward = h->canGoForward();
    FNavBack = h->canGoBack();
    ActionForward->setEnabled(FNavForward);
    ActionBack->setEnabled(FNavBack);
}

void TMyWebBrowserForm::NavigateComplete(const QUrl& URL)
{
    FDocCompleted = true;
    MemoStatus->appendPlainText(QStringLiteral("NavigateComplete2: ") + URL.toString());
    // The view's own URL replaces the typed text, so the line shows the completed address and
    // follows redirects and clicked links.
    EditAddress->setText(WebBrowser->url().toString());
    CommandStateChange();
    UpdateZone();
}

void TMyWebBrowserForm::DocumentComplete(bool Ok)
{
    // Failed and stopped loads end here too, and they need the same reset of progress bar and stop
    // button, so the result is not looked at.
    Q_UNUSED(Ok)
    MemoStatus->appendPlainText(QStringLiteral("DocumentComplete: ") + WebBrowser->url().toString());
    ProgressBar1->setValue(0);
    Panel0->clear();
    MemoStatus->appendPlainText(QStringLiteral("DownloadComplete"));
    ActionStop->setEnabled(false);
    CommandStateChange();
    UpdateZone();
}

// Besides returning the icon it writes the zone's name to Panel4, and only when the icon was
// loaded. With UpdateZone's own check, name and picture change together or both stay as they were.
QIcon TMyWebBrowserForm::GetZoneIcon()
{
    TUrlZoneAttributes zone;
    GetUrlZoneAttributes(WebBrowser->url(), zone);
    QIcon icon;
    if (LoadIconFromResourceString(zone.IconPath, icon))
        Panel4->setText(zone.DisplayName);
    return icon;
}

void TMyWebBrowserForm::UpdateZone()
{
    const QIcon icon = GetZoneIcon();
    if (!icon.isNull())
        Panel3->setPixmap(icon.pixmap(16, 16));
}
