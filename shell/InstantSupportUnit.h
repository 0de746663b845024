// The window "Запрос удаленного управления": the user picks one of the remote-administration
// programs, sees whether its local copy (in the program's local folder) looks sound and matches
// the vendor's copy, fetches it and starts it.
//
// A program is fetched only over HTTPS with a verified certificate, from the host of its row's
// address (redirects are not followed). Starting it: a .tar.gz is unpacked into a folder of its
// own beside it (nothing outside that folder is written, links are not made) and its program run;
// a .deb is handed to the system's package installer (xdg-open); any other file is made
// executable and run. Rows whose vendor ships no Linux build have no address and are not listed;
// the stored choice is the row's index in the fixed table.
#ifndef SHELL_INSTANTSUPPORTUNIT_H
#define SHELL_INSTANTSUPPORTUNIT_H

#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class TkmHTTPSend;

struct TInstantSupportTool
{
    QString Name;
    QString LocalFile;
    QString UserAgent;  // empty: the client's own
    QString Url;        // empty: no Linux build
    QString Program;    // a .tar.gz's program, its path inside the archive; empty: the first one found
};

// The rows in their fixed order (the index is what the window stores).
const QList<TInstantSupportTool>& InstantSupportTools();
// Replaces the rows' addresses (a test's stand-in server); returns the rows before.
QList<TInstantSupportTool> SetInstantSupportTools(const QList<TInstantSupportTool>& Value);
// "InstantSupport.ini" in the program's local folder.
QString InstantSupportIniName();

class TInstantSupportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TInstantSupportForm(QWidget* Parent = nullptr);
    ~TInstantSupportForm() override;

    QComboBox* EditVar = nullptr;
    QLabel* LabComment1 = nullptr;
    QLabel* LabComment2 = nullptr;
    QPushButton* ButtonStart = nullptr;
    QPushButton* ButtonLoad = nullptr;
    QPushButton* ButtonCheck = nullptr;
    QPushButton* ButtonExit = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    bool SaveParams = false;

    QString LocalFileName() const;
    QString URLFileName() const;
    void StartCheckLocal();
    void StartCheckURL();
    void ButtonLoadClick();
    void ButtonStartClick();
    void Button1Click();
    // Stops a running download, if any; true when there was one.
    bool StopDownload();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void EditVarChange();
    void Button2Click();
    // The program to run of a downloaded file: a .tar.gz unpacked, a plain file made executable.
    QString programToRun(const QString& File) const;
    const TInstantSupportTool* tool() const;
    void setComment(QLabel* Label, const QString& Text, const char* Color);

    TkmHTTPSend* m_download = nullptr;
};

// Opens a new window, owned by the application, freed when closed.
void ShowInstantSupport();

#endif // SHELL_INSTANTSUPPORTUNIT_H
