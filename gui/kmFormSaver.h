// Keeps each window's position, size and state between runs. A TkmFormSaver on a form restores
// its placement when the form is first shown and saves it when the form is destroyed; all windows
// share one ini file in the settings folder ("<program>.Forms.ini"), one section per window (the
// form's name, "_" and AdvName when given). Main thread only.
#ifndef GUI_KMFORMSAVER_H
#define GUI_KMFORMSAVER_H

#include "gui/Forms.h"

#include <QObject>
#include <QString>

class TMemIniFile;
class QWidget;

class TkmFormSaver : public QObject
{
    Q_OBJECT
public:
    // AOwner must be a form. Takes over the form's OnShow and OnDestroy (calling the former ones
    // after its own work) and, in a single-window program, gives the form a maximise helper.
    explicit TkmFormSaver(QObject* AOwner);
    // Gives the form back its handlers where they still are the saver's.
    ~TkmFormSaver() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    bool RestorePosOnly() const { return FRestorePosOnly; }
    void SetRestorePosOnly(bool Value) { FRestorePosOnly = Value; }
    bool RestoreWindowState() const { return FRestoreWindowState; }
    void SetRestoreWindowState(bool Value) { FRestoreWindowState = Value; }
    // Also makes the form an MDI child at once when it should be one (DoCheckMDI).
    void SetCheckMDI(bool Value);
    bool DefaultCenter() const { return FDefaultCenter; }
    void SetDefaultCenter(bool Value) { FDefaultCenter = Value; }
    bool DefaultSize() const { return FDefaultSize; }
    void SetDefaultSize(bool Value) { FDefaultSize = Value; }
    QString AdvName() const { return FAdvName; }
    void SetAdvName(const QString& Value) { FAdvName = Value; }
    int FirstLeft() const { return FFirstLeft; }
    int FirstTop() const { return FFirstTop; }
    int FirstWidth() const { return FFirstWidth; }
    int FirstHeight() const { return FFirstHeight; }
    bool IsRestored() const { return FIsRestored; }

    TForm* Form() const { return m_form; }
    QString GetSectionName() const;
    void DoCheckMDI();
    void Restore();
    void Save();

    void OnShowForm(QObject* Sender);
    void OnDestroyForm(QObject* Sender);

private:
    struct ShowHook;
    struct DestroyHook;
    void unhook();

    QPointer<TForm> m_form;
    bool FEnabled = true;
    bool FRestorePosOnly = false;
    bool FRestoreWindowState = true;
    bool FCheckMDI = false;
    bool FDefaultCenter = true;
    bool FDefaultSize = false;
    TNotifyProc FOldOnFormShow;
    TNotifyProc FOldOnFormDestroy;
    QString FAdvName;
    int FFirstWidth = 0, FFirstHeight = 0, FFirstTop = 0, FFirstLeft = 0;
    bool FIsRestored = false;
    bool m_hooked = false;
};

void SaveFormPosition(TForm* Form, const QString& AdvName = QString());
void RestoreFormPosition(TForm* Form, bool RestorePosOnly = false, bool RestoreWindowState = true,
                         const QString& AdvName = QString(), bool DefaultCenter = true, bool DefaultSize = false);

// The same for a dialog that is no form: its frame's position and size in Section of the shared
// file; a stored placement that does not lie on a screen is ignored.
void SaveDialogPlacement(const QWidget* Dialog, const QString& Section);
void RestoreDialogPlacement(QWidget* Dialog, const QString& Section);

// The shared file, opened on first use (merging the files of the older folder "Forms" when it is
// new), and its name.
TMemIniFile& FormsIniFile();
QString FormsIniFileName();
// Writes and closes the shared file; the next use opens it again (the program's end, and tests
// that move the settings folder).
void CloseFormsIniFile();

#endif // GUI_KMFORMSAVER_H
