// The embedded web browser window ("Встроенный веб-браузер"): an address box with open, stop,
// back and forward, a QWebEngineView, a log of the view's events, and a status bar with the load
// progress, the status text and the security zone of the page. Every caller makes a new window,
// which frees itself when closed.
#ifndef REGISTERS_WEBBROWSERFORM_H
#define REGISTERS_WEBBROWSERFORM_H

#include "gui/Forms.h"

#include <QIcon>
#include <QString>
#include <QUrl>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QStatusBar;
class QWebEngineView;

// The security zone of an address, from a table of ours: local files "Мой компьютер"; loopback,
// single-label and private hosts "Местная интрасеть"; other hosts "Интернет". An address of no
// zone (empty, about:) has an empty name and no icon.
struct TUrlZoneAttributes
{
    QString DisplayName;
    QString Description;
    QString IconPath;   // a Qt resource of the standard icons: "std#<pixmap number>"
};
void GetUrlZoneAttributes(const QUrl& URL, TUrlZoneAttributes& Attributes);
// The icon named "library#resource"; false when it cannot be loaded.
bool LoadIconFromResourceString(const QString& Text, QIcon& Icon);

bool WebBrowserHasDocument(QWebEngineView* WebBrowser);
void WebBrowserGoBack(QWebEngineView* WebBrowser);
void WebBrowserGoForward(QWebEngineView* WebBrowser);
void WebBrowserStop(QWebEngineView* WebBrowser);

class TMyWebBrowserForm : public TForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TMyWebBrowserForm(QWidget* Owner = nullptr);
    ~TMyWebBrowserForm() override;

    // Puts the address into the box and opens it.
    Q_INVOKABLE void Navigate(const QString& Address);
    // The zone icon of the current address (null when it cannot be loaded); panel 4 shows the
    // zone's name when it can.
    QIcon GetZoneIcon();

    void ActionExecAddressExecute();
    // ProgressChange of the former control: percent of ProgressMax (0 when it is 0).
    void ProgressChange(int Progress, int ProgressMax);

    bool DocCompleted() const { return FDocCompleted; }
    bool NavForward() const { return FNavForward; }
    bool NavBack() const { return FNavBack; }

    QLineEdit* EditAddress = nullptr;
    QWebEngineView* WebBrowser = nullptr;
    QPlainTextEdit* MemoStatus = nullptr;
    QWidget* PanelBottom = nullptr;
    QSplitter* Splitter1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    // The status bar's panels 0, 1, 3 and 4 (panel 2 holds the progress bar).
    QLabel* Panel0 = nullptr;
    QLabel* Panel1 = nullptr;
    QLabel* Panel3 = nullptr;
    QLabel* Panel4 = nullptr;
    QAction* ActionExecAddress = nullptr;
    QAction* ActionStop = nullptr;
    QAction* ActionBack = nullptr;
    QAction* ActionForward = nullptr;

private:
    void CreateControls();
    void CommandStateChange();
    void NavigateComplete(const QUrl& URL);
    void DocumentComplete(bool Ok);
    void UpdateZone();

    bool FDocCompleted = false;
    bool FNavForward = false;
    bool FNavBack = false;
};

#endif // REGISTERS_WEBBROWSERFORM_H
