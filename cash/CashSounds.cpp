// The sound list, the choice of a sound and the player window.
#include "cash/CashSounds.h"

#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace cashSounds {
namespace {

// A time field's value as a time of day; invalid for null.
QTime timeOf(const TField* f)
{
    if (f->IsNull())
        return QTime();
    // Depending on how the field delivers its value the variant holds a bare QTime or a full
    // date-time. In the second case the date part is dropped, since ChooseSound compares times of
    // day.
    const QVariant v = f->AsVariant();
    if (v.metaType().id() == QMetaType::QTime)
        return v.toTime();
    return f->AsDateTime().time();
}

// Hands out a reference to the one process-wide pointer, so GetOrCreate can assign through it.
// QPointer turns null by itself when the window is destroyed, which is how Instance and
// GetOrCreate notice that a closed window is gone.
QPointer<TkmPlayerForm>& playerForm()
{
    static QPointer<TkmPlayerForm> instance;
    return instance;
}

} // namespace
} // namespace cashSounds

namespace CashSounds {

// Works on a list that is already open too: it is closed and its old field definitions dropped
// before the new ones go in. Fields and indexes have to be defined before CreateDataSet, which
// builds the empty, open dataset from them.
void CreateSoundList(TClientDataSet& List)
{
    List.Close();
    List.FieldDefs().Clear();
    List.FieldDefs().Add(QStringLiteral("ID"), ftAutoInc);
    List.FieldDefs().Add(QStringLiteral("Type"), ftString, 50);
    List.FieldDefs().Add(QStringLiteral("FileName"), ftString, 200);
    List.FieldDefs().Add(QStringLiteral("MinTime"), ftTime);
    List.FieldDefs().Add(QStringLiteral("MaxTime"), ftTime);
    List.AddIndex(QStringLiteral("IDPRIMARY"), QStringLiteral("ID"), TIndexOptions(ixPrimary) | ixUnique);
    List.AddIndex(QStringLiteral("TYPE"), QStringLiteral("Type"));
    List.CreateDataSet();
}

QString ChooseSound(const QString& ListFile, const QString& Event, const QTime& Now)
{
    if (!QFileInfo::exists(ListFile))
        return QString();
    TClientDataSet list;
    list.LoadFromFile(ListFile);
    const TField* type = list.FieldByName(QStringLiteral("Type"));
    const TField* file = list.FieldByName(QStringLiteral("FileName"));
    const TField* minTime = list.FieldByName(QStringLiteral("MinTime"));
    const TField* maxTime = list.FieldByName(QStringLiteral("MaxTime"));
    for (list.First(); !list.Eof(); list.Next()) {
        if (type->AsString().compare(Event, Qt::CaseInsensitive) != 0)
            continue;
        const QTime from = cashSounds::timeOf(minTime);
        const QTime to = cashSounds::timeOf(maxTime);
        // Both ends belong to the window and a null bound leaves that side open. With 09:00 to
        // 12:00 a check at exactly 12:00:00 matches and one at 12:00:01 does not. When windows
        // overlap, the first row in list order wins.
        if ((!from.isValid() || from <= Now) && (!to.isValid() || to >= Now))
            return file->AsString();
    }
    return QString();
}

// Zero and negative sums stay silent whatever the minimum is. A minimum of 0 lets each positive
// sum through; with a minimum of 500 a check of 499.99 is silent and one of 500.00 sounds.
bool SaveSoundDue(Currency Summa, double MinSummaSpeak)
{
    if (Summa <= Currency())
        return false;
    return MinSummaSpeak <= 0 || Summa >= Currency::fromDouble(MinSummaSpeak);
}

} // namespace CashSounds

bool PlaySpeak(const QString& Event, bool ShowPlayer, const QTime& Now)
{
    try {
        const QString file =
            CashSounds::ChooseSound(AudioFilesFileName(), Event, Now.isValid() ? Now : QTime::currentTime());
        // No list file or no matching sound is a normal case, so it ends quietly without a notice.
        if (file.isEmpty())
            return false;
        TAppIniFile& ini = AppIniFile();
        return PlayWavFile(file, ShowPlayer, ini.GetCheckWaitPlayer(), ini.GetStopOnErrorPlayer());
    } catch (...) {
        CreateHint(QStringLiteral("Не могу воспроизвести звук!\rСообщение: ") + CurrentExceptionMessage(),
                   QStringLiteral(" "), -1, mtError);
        return false;
    }
}

bool PlayWavFile(const QString& FileName, bool ShowPlayer, bool Wait, bool ShowErrors)
{
    if (!QFileInfo(FileName).isFile()) {
        CreateHint(QStringLiteral("Не найден файл: ") + FileName, QStringLiteral(" "), -1, mtError);
        return false;
    }
    if (QMediaDevices::audioOutputs().isEmpty()) {
        // A desk without speakers plays nothing; the log says so.
        SaveToLog(QStringLiteral("sound"),
                  QStringLiteral("Нет звукового устройства, звук не воспроизведен: ") + FileName);
        return false;
    }
    TkmPlayerForm* player = TkmPlayerForm::GetOrCreate();
    try {
        player->Play(FileName, ShowPlayer, Wait);
        return true;
    } catch (...) {
        CreateHint(CurrentExceptionMessage(), QStringLiteral("В плейере произошла ошибка!"), 5, mtError);
        // The pointer is asked again instead of using player, because the window may have been
        // closed and freed while Play was running its event loop.
        if (ShowErrors && cashSounds::playerForm())
            cashSounds::playerForm()->show();
        return false;
    }
}

TkmPlayerForm* TkmPlayerForm::Instance() { return cashSounds::playerForm(); }

TkmPlayerForm* TkmPlayerForm::GetOrCreate()
{
    if (!cashSounds::playerForm())
        cashSounds::playerForm() = new TkmPlayerForm();
    return cashSounds::playerForm();
}

TkmPlayerForm::TkmPlayerForm(QWidget* Parent) : QWidget(Parent, Qt::Tool)
{
    // Closing destroys the window together with its player, output and timer, which are its
    // children; the next GetOrCreate then builds a new one. A window that was not shown is not
    // closed after playing and is reused for the next sound.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("kmPlayerForm"));
    setWindowTitle(QStringLiteral("WAV-Player"));
    auto* l = new QVBoxLayout(this);
    EditFileName = new QLineEdit(this);
    EditFileName->setReadOnly(true);
    LabLength = new QLabel(this);
    Progress = new QProgressBar(this);
    Progress->setRange(0, 100);
    auto* closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
    l->addWidget(EditFileName);
    l->addWidget(LabLength);
    l->addWidget(Progress);
    l->addWidget(closeButton, 0, Qt::AlignRight);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    Timer = new QTimer(this);
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, &TkmPlayerForm::TimerTimer);
    Output = new QAudioOutput(this);
    Player = new QMediaPlayer(this);
    Player->setAudioOutput(Output);
    // The media loads asynchronously, so the length may become known after Play has already read
    // it; this handler then corrects both the label and the value used for the progress bar.
    connect(Player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        Thlength = ms;
        LabLength->setText(QString::number(ms) + QStringLiteral(" мс"));
    });
    connect(Player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        // Acts for playing without waiting. With Wait, FNotifyEnd is false and Play itself stops
        // the timer and closes the window after its loop, so the window is not closed under a Play
        // that is still running.
        if (s == QMediaPlayer::EndOfMedia && FNotifyEnd) {
            Timer->stop();
            if (isVisible())
                close();
        }
    });
}

void TkmPlayerForm::TimerTimer()
{
    if (!isVisible())
        return;
    // Percent of the length played: position 1500 of 6000 ms gives 25. While the length is still
    // unknown it is 0, and the check avoids dividing by it.
    Progress->setValue(Thlength == 0 ? 0 : int(Player->position() * 100 / Thlength));
}

void TkmPlayerForm::Play(const QString& FileName, bool ShowPlayer, bool Wait)
{
    EditFileName->setText(FileName);
    if (ShowPlayer) {
        show();
        QCoreApplication::processEvents();
    }
    if (Player->playbackState() != QMediaPlayer::StoppedState)
        Player->stop();
    // The source is set again only when the file name changes; repeating the same sound reuses the
    // loaded media. That is also why the duration is read directly below: durationChanged need not
    // fire again for media already loaded.
    if (FOpened != FileName) {
        FOpened = FileName;
        Player->setSource(QUrl::fromLocalFile(FileName));
    }
    Thlength = Player->duration();
    LabLength->setText(QString::number(Thlength) + QStringLiteral(" мс"));
    Progress->setValue(0);
    Timer->start();
    FNotifyEnd = !Wait;
    Player->play();
    if (Player->error() != QMediaPlayer::NoError)
        throw Exception(Player->errorString());
    if (!Wait)
        return;
    QEventLoop loop;
    QString error;
    // Invalid media ends the wait as well, since it would not reach EndOfMedia. The loop is the
    // context object and the lambdas capture locals of this method, so both connections are cut
    // right after the loop returns.
    auto done = connect(Player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia)
            loop.quit();
    });
    auto failed = connect(Player, &QMediaPlayer::errorOccurred, &loop, [&](QMediaPlayer::Error, const QString& text) {
        error = text;
        loop.quit();
    });
    // A player that never reports the end does not hold the desk for more than a minute.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    disconnect(done);
    disconnect(failed);
    Timer->stop();
    if (!error.isEmpty())
        throw Exception(error);
    if (ShowPlayer)
        close();
}
