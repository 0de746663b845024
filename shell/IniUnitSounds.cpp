// Named sounds of the workstation settings: [sound] holds, per event, a sound file or the name of
// a sound of the desktop's sound theme (the Windows alias names are taken for their theme
// counterparts). Sounds play through Qt Multimedia on the main thread; a new one replaces one still
// playing. Without a sound device nothing plays and the attempt is logged.
#include "shell/IniUnit.h"

#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

namespace {

// The Windows sound aliases and the sound-theme names that stand for them.
QString themeName(const QString& alias)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("systemasterisk"), QStringLiteral("dialog-information")},
        {QStringLiteral("systemexclamation"), QStringLiteral("dialog-warning")},
        {QStringLiteral("systemhand"), QStringLiteral("dialog-error")},
        {QStringLiteral("systemquestion"), QStringLiteral("dialog-question")},
        {QStringLiteral("systemdefault"), QStringLiteral("bell")},
        {QStringLiteral(".default"), QStringLiteral("bell")},
        {QStringLiteral("systemnotification"), QStringLiteral("message")},
        {QStringLiteral("systemstart"), QStringLiteral("service-login")},
        {QStringLiteral("systemexit"), QStringLiteral("service-logout")},
    };
    return names.value(alias.toLower(), alias);
}

// A file of the sound theme for the name, empty when there is none.
QString themeSoundFile(const QString& name)
{
    if (name.contains(u'/') || name.contains(u'\\'))
        return QString();
    const QString theme = themeName(name);
    QStringList folders = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("sounds"),
                                                    QStandardPaths::LocateDirectory);
    folders << QStringLiteral("/usr/share/sounds");
    for (const QString& base : folders) {
        for (const QString& themeFolder : {QStringLiteral("freedesktop"), QStringLiteral("default")}) {
            for (const QString& ext : {QStringLiteral(".oga"), QStringLiteral(".ogg"), QStringLiteral(".wav")}) {
                const QString file = base + u'/' + themeFolder + QStringLiteral("/stereo/") + theme + ext;
                if (QFileInfo::exists(file))
                    return file;
            }
        }
    }
    return QString();
}

// The file to play for a setting's value: the file itself (also beside the executable), else a
// sound of the theme.
QString soundFile(const QString& value)
{
    if (QFileInfo(value).isFile())
        return QFileInfo(value).absoluteFilePath();
    if (!QDir::isAbsolutePath(value) && QFileInfo(AppExeFolder() + value).isFile())
        return AppExeFolder() + value;
    return themeSoundFile(value);
}

// The one player of the process, on the main thread, freed with the application.
class SoundPlayer : public QObject
{
public:
    explicit SoundPlayer(QObject* parent) : QObject(parent), m_output(new QAudioOutput(this)), m_player(new QMediaPlayer(this))
    {
        m_player->setAudioOutput(m_output);
    }

    void play(const QString& file)
    {
        m_player->stop();
        m_player->setSource(QUrl::fromLocalFile(file));
        m_player->play();
    }

private:
    QAudioOutput* m_output;
    QMediaPlayer* m_player;
};

SoundPlayer* player()
{
    static QPointer<SoundPlayer> instance;
    if (!instance && QCoreApplication::instance())
        instance = new SoundPlayer(QCoreApplication::instance());
    return instance;
}

} // namespace

QString TAppIniFile::GetSound(const QString& Index) { return ReadString(QStringLiteral("sound"), Index, QString()); }

void TAppIniFile::SetSound(const QString& Index, const QString& Value)
{
    WriteString(QStringLiteral("sound"), Index, Value);
}

bool TAppIniFile::PlaySound(const QString& SoundName)
{
    try {
        const QString value = GetSound(SoundName);
        if (value.isEmpty())
            return false;
        const QString file = soundFile(value);
        if (file.isEmpty())
            return false;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return false;
        if (QMediaDevices::audioOutputs().isEmpty()) {
            SaveToLog(QStringLiteral("sound"), QStringLiteral("Нет звукового устройства, звук не воспроизведен: ") + file);
            return false;
        }
        if (QThread::currentThread() == app->thread()) {
            if (SoundPlayer* p = player()) {
                p->play(file);
                return true;
            }
            return false;
        }
        QMetaObject::invokeMethod(app, [file] {
            if (SoundPlayer* p = player())
                p->play(file);
        });
        return true;
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e), QStringLiteral("Ошибка воспроизведения звука"));
        return false;
    }
}
