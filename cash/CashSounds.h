// Sounds of the cash desk: the list of sound files per event ("AudioFiles.cds" beside the
// workstation settings, each sound with an optional time-of-day window), the choice of the sound
// for an event and a time, the small player window "WAV-Player" (Qt Multimedia) and the editor
// of the list "Настройка аудио-сообщений".
#ifndef CASH_CASHSOUNDS_H
#define CASH_CASHSOUNDS_H

#include "core/Currency.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QWidget>

class QAudioOutput;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMediaPlayer;
class QProgressBar;
class QSpinBox;
class QTabWidget;
class QTimer;
class TCashForm;
class TClientDataSet;
class TkmDBGrid;

namespace CashSounds {

// The events, named after the editor's pages.
inline constexpr const char* PageSave = "PageSave";
inline constexpr const char* PageNew = "PageNew";
inline constexpr const char* PagePeriod = "PagePeriod";

// An empty sound list with its fields and indexes.
void CreateSoundList(TClientDataSet& List);
// The first sound of the list file for the event (case ignored) whose window holds the time of
// day; empty when the file or a match is missing. A bad file throws.
QString ChooseSound(const QString& ListFile, const QString& Event, const QTime& Now);
// Whether a stored check of this sum asks for the "PageSave" sound.
bool SaveSoundDue(Currency Summa, double MinSummaSpeak);

} // namespace CashSounds

// Plays the sound of the event at the time (the current time when invalid) by the workstation's
// player settings; false when nothing played. Errors become notices.
bool PlaySpeak(const QString& Event, bool ShowPlayer, const QTime& Now = QTime());
// Plays one file in the player window; false when it did not play (a missing file, no sound
// device, an error of the player).
bool PlayWavFile(const QString& FileName, bool ShowPlayer, bool Wait, bool ShowErrors);

// The sounds of a cash window (its item "Активизированы аудиоэффекты", the periodic timer and the
// first key of a check) join every cash window as a feature. A stored check of this sum plays
// "PageSave" when the window's sounds are on and the sum asks for it; true when a sound played.
bool CashSpeakCheckStored(TCashForm& Form, Currency Summa);

// The player window: one for the process, made on first use, freed when closed.
class TkmPlayerForm : public QWidget
{
    Q_OBJECT
public:
    // The window, nullptr when there is none.
    static TkmPlayerForm* Instance();
    static TkmPlayerForm* GetOrCreate();

    // Plays the file; with Wait returns when playing has ended. Throws on an error of the player.
    void Play(const QString& FileName, bool ShowPlayer, bool Wait);

    QLineEdit* EditFileName = nullptr;
    QLabel* LabLength = nullptr;
    QProgressBar* Progress = nullptr;
    QTimer* Timer = nullptr;
    qint64 Thlength = 0;

private:
    explicit TkmPlayerForm(QWidget* Parent = nullptr);
    void TimerTimer();
    QMediaPlayer* Player = nullptr;
    QAudioOutput* Output = nullptr;
    QString FOpened;
    bool FNotifyEnd = false;
};

// The editor of the sound list and the sound settings.
class TSpeakForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSpeakForm(QWidget* Owner = nullptr);
    ~TSpeakForm() override;

    TClientDataSet* List() const { return FList; }
    // The event of the page on show.
    QString PageEvent() const;
    // Takes a chosen file into the current record (the open dialog calls it).
    void SetFileName(const QString& FileName);

    QTabWidget* Pages = nullptr;
    QCheckBox* CheckSaveSpeak = nullptr;
    QDoubleSpinBox* EditMinSumma = nullptr;
    QCheckBox* CheckNewSpeak = nullptr;
    QCheckBox* CheckPeriodSpeak = nullptr;
    QSpinBox* EditInterval = nullptr;
    QCheckBox* CheckShowPlayer = nullptr;
    QCheckBox* CheckWaitPlayer = nullptr;
    QCheckBox* CheckStopOnError = nullptr;
    TkmDBGrid* Grid = nullptr;

private:
    void FormCreate();
    void FormDestroy();
    void PageChanged();
    void ChooseFile();
    void AddSound();
    void DeleteSound();
    TClientDataSet* FList = nullptr;
};

#endif // CASH_CASHSOUNDS_H
