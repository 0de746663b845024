/*
 * Reads style sheets from the program's resources and from disk, checks them, keeps the valid ones
 * in memory and makes one of them the application's sheet. Text from either source goes through
 * styleTextIsValid, which reads the header and tries the sheet on a probe; loadStyle then stores
 * it under its name and activate hands it to qApp. The shared state is one static TStyleState,
 * reached through styleState. ResourceStyles keeps its own list of descriptions, built from the
 * same resource files but apart from the loaded styles.
 */
#include "gui/kmStylesUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/TStringList.h"
#include "gui/Forms.h"
#include "gui/kmControls.h"
#include "services/kmFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <atomic>

namespace {

const QString StylesFolder = QStringLiteral("Styles/");
const QString StyleExt = QStringLiteral(".qss");
const QString BuiltInStylesPath = QStringLiteral(":/gui/styles");

// Keeps the sheet's text as well as its description, so SetStyle can return to a style without
// reading its file again.
struct TLoadedStyle
{
    TStyleInfo Info;
    QString Sheet;
};

// Active is an index into Loaded. It stays right because styles are only appended to the list;
// removing or sorting entries would make it point to another style.
struct TStyleState
{
    QList<TLoadedStyle> Loaded;
    int Active = -1; // -1: the system's look
    bool BuiltInsLoaded = false;
};

TStyleState& styleState()
{
    static TStyleState state;
    return state;
}

// --- reading a style ---------------------------------------------------------------------------

// The description in the sheet's leading comment, one "Key: value" a line.
TStyleInfo styleHeader(const QString& Sheet)
{
    TStyleInfo info;
    QString text = Sheet.trimmed();
    // A byte order mark is not white space to trimmed, so it is cut off separately and the text
    // trimmed once more; otherwise the test for the opening of the comment would fail.
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1).trimmed();
    if (!text.startsWith(QStringLiteral("/*")))
        return info;
    const qsizetype end = text.indexOf(QStringLiteral("*/"), 2);
    if (end < 0)
        return info;
    const QStringList lines = text.mid(2, end - 2).split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        // Drops the stars that decorate a comment's lines: "** Name: Dark" becomes "Name: Dark".
        while (line.startsWith(u'*'))
            line = line.mid(1).trimmed();
        const qsizetype colon = line.indexOf(u':');
        // Skips lines without a colon and lines with nothing before it.
        if (colon <= 0)
            continue;
        const QString key = line.left(colon).trimmed();
        // Only the first colon divides the line, so a value may hold more of them: "Version: 1:2"
        // gives "1:2". When a key is repeated, its last line wins.
        const QString value = line.mid(colon + 1).trimmed();
        if (key.compare(u"Name", Qt::CaseInsensitive) == 0)
            info.Name = value;
        else if (key.compare(u"Author", Qt::CaseInsensitive) == 0)
            info.Author = value;
        else if (key.compare(u"AuthorEmail", Qt::CaseInsensitive) == 0)
            info.AuthorEMail = value;
        else if (key.compare(u"AuthorURL", Qt::CaseInsensitive) == 0)
            info.AuthorURL = value;
        else if (key.compare(u"Version", Qt::CaseInsensitive) == 0)
            info.Version = value;
    }
    return info;
}

// Collects the warnings the main thread gives while it lives; other messages go on as before.
// Other threads never touch the capture (it lives on the main thread's stack): they only read the
// handler it replaced.
class TWarningCapture
{
public:
    TWarningCapture()
    {
        // Set before the handler is installed, so that the handler finds the capture from the
        // first message on.
        s_current = this;
        // Another thread may enter the handler before the result is stored here. It then reads
        // null or the value of an earlier capture, which is why the field is atomic and the
        // handler tests it for null.
        s_previous = qInstallMessageHandler(&TWarningCapture::handler);
    }
    ~TWarningCapture()
    {
        // The old handler goes back first, and only then is the pointer to this object cleared.
        qInstallMessageHandler(s_previous.load());
        s_current = nullptr;
    }
    TWarningCapture(const TWarningCapture&) = delete;
    TWarningCapture& operator=(const TWarningCapture&) = delete;

    QStringList Warnings;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        const bool mainThread = QCoreApplication::instance()
                                && QThread::currentThread() == QCoreApplication::instance()->thread();
        // Debug and info messages pass on even from the main thread, so they do not make a sheet
        // invalid. Before an application object exists no thread counts as the main one and
        // nothing is collected.
        if (mainThread && s_current && type != QtDebugMsg && type != QtInfoMsg) {
            s_current->Warnings.append(message);
            return;
        }
        if (const QtMessageHandler previous = s_previous.load())
            previous(type, context, message);
        else
            qt_message_output(type, context, message);
    }

    // Set and read on the main thread only.
    static inline TWarningCapture* s_current = nullptr;
    static inline std::atomic<QtMessageHandler> s_previous{nullptr};
};

// Qt reads the sheet without a warning: it is applied to a probe holding the common controls,
// which is polished and drawn.
bool sheetReadsCleanly(const QString& Sheet)
{
    // Declared outside the inner block, so it outlives the probe and also collects warnings given
    // while the controls are destroyed.
    TWarningCapture capture;
    {
        QWidget probe;
        auto* layout = new QVBoxLayout(&probe);
        layout->addWidget(new QLabel(QStringLiteral("Aa"), &probe));
        layout->addWidget(new QPushButton(QStringLiteral("Aa"), &probe));
        layout->addWidget(new QToolButton(&probe));
        layout->addWidget(new QLineEdit(&probe));
        layout->addWidget(new QComboBox(&probe));
        layout->addWidget(new QSpinBox(&probe));
        layout->addWidget(new QCheckBox(QStringLiteral("Aa"), &probe));
        layout->addWidget(new QRadioButton(QStringLiteral("Aa"), &probe));
        layout->addWidget(new QGroupBox(QStringLiteral("Aa"), &probe));
        layout->addWidget(new QProgressBar(&probe));
        layout->addWidget(new QScrollBar(Qt::Horizontal, &probe));
        auto* tabs = new QTabBar(&probe);
        tabs->addTab(QStringLiteral("Aa"));
        layout->addWidget(tabs);
        layout->addWidget(new QTableView(&probe));
        layout->addWidget(new QTreeView(&probe));
        layout->addWidget(new QMenuBar(&probe));
        layout->addWidget(new QStatusBar(&probe));
        probe.setStyleSheet(Sheet);
        probe.resize(400, 800);
        // The probe is never shown, so it is sized and laid out by hand. Rendering it into an
        // image makes the controls paint with the sheet, which brings out warnings that setting
        // the sheet alone may not give.
        layout->activate();
        QImage image(probe.size(), QImage::Format_ARGB32_Premultiplied);
        probe.render(&image);
    }
    return capture.Warnings.isEmpty();
}

bool styleTextIsValid(const QString& Sheet, TStyleInfo& Info)
{
    Info = styleHeader(Sheet);
    // The name is tested first, so a text without one is refused without building the probe. Info
    // is filled from the header even when the answer is False.
    return !Info.Name.isEmpty() && sheetReadsCleanly(Sheet);
}

// Empty when the file cannot be read (no name: not a valid style).
QString readText(const QString& FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// --- the loaded styles ---------------------------------------------------------------------------

int indexOfLoaded(const QString& Name)
{
    const QList<TLoadedStyle>& loaded = styleState().Loaded;
    for (int i = 0; i < loaded.size(); ++i)
        if (loaded[i].Info.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void loadStyle(const TStyleInfo& Info, const QString& Sheet)
{
    // The first style of a name stays: with "Dark" loaded, a later "dark" is dropped, sheet and
    // all, and SetStyle goes on using the first.
    if (indexOfLoaded(Info.Name) < 0)
        styleState().Loaded.append(TLoadedStyle{Info, Sheet});
}

QStringList builtInStyleFiles()
{
    QStringList files;
    // Sorted by file name, which fixes the loading order and thus which of two built-in styles
    // with the same name is kept.
    for (const QString& name : QDir(BuiltInStylesPath).entryList({u'*' + StyleExt}, QDir::Files, QDir::Name))
        files.append(BuiltInStylesPath + u'/' + name);
    return files;
}

void ensureBuiltInsLoaded()
{
    TStyleState& state = styleState();
    if (state.BuiltInsLoaded)
        return;
    // Set before the loop, so the built-in files are tried once in a run; an invalid one is left
    // out and not tried again.
    state.BuiltInsLoaded = true;
    for (const QString& file : builtInStyleFiles()) {
        const QString sheet = readText(file);
        TStyleInfo info;
        if (styleTextIsValid(sheet, info))
            loadStyle(info, sheet);
    }
}

// Index must be -1 or a valid position in Loaded. Active is stored before the sheet is set,
// because setting it restyles the existing widgets at once and code run by that already gets the
// new name from ActiveStyleName.
void activate(int Index)
{
    TStyleState& state = styleState();
    state.Active = Index;
    qApp->setStyleSheet(Index < 0 ? QString() : state.Loaded[Index].Sheet);
}

// The value of the description item "Name" of a line of ResourceStyles: between its first and
// second colon.
bool resLineDescribes(const QString& Line, const QString& StyleName, QStringList* Items)
{
    const qsizetype eq = Line.indexOf(u'=');
    // A line without "=" holds the bare resource name of an invalid style and describes nothing.
    if (eq < 0)
        return false;
    // For "dark=Name:Dark|Version:1.0" the items are "Name:Dark" and "Version:1.0"; the first
    // splits into "Name" and "Dark", and "Dark" is compared with StyleName.
    const QStringList items = Line.mid(eq + 1).split(u'|');
    for (const QString& item : items) {
        const QStringList parts = item.split(u':');
        if (parts.size() < 2 || parts[0].trimmed() != QStringLiteral("Name"))
            continue;
        if (parts[1].trimmed().compare(StyleName, Qt::CaseInsensitive) == 0) {
            if (Items)
                *Items = items;
            return true;
        }
    }
    return false;
}

// Repolishes a window and every control on it.
void repolish(QWidget* Window)
{
    // findChildren gives the descendants at all depths but not the window itself, which is
    // therefore put in front.
    QList<QWidget*> widgets = Window->findChildren<QWidget*>();
    widgets.prepend(Window);
    for (QWidget* w : widgets) {
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

} // namespace

// --- TStyleManager -------------------------------------------------------------------------------

QStringList TStyleManager::StyleNames()
{
    ensureBuiltInsLoaded();
    QStringList names;
    for (const TLoadedStyle& s : styleState().Loaded)
        names.append(s.Info.Name);
    return names;
}

QString TStyleManager::ActiveStyleName()
{
    // The built-in styles need not be loaded here: a style can be active only after it was loaded.
    const TStyleState& state = styleState();
    return state.Active < 0 ? QString() : state.Loaded[state.Active].Info.Name;
}

// --- TkmStyleUtils -------------------------------------------------------------------------------

const QString TkmStyleUtils::BuiltInPrefix = QStringLiteral("Встроенный: ");

void TkmStyleUtils::GetStyleFileNamesAvailable(TStringList* List)
{
    GetFileList(AppExeFolder() + StylesFolder, List, u'*' + StyleExt, false, false, false, false);
}

QString TkmStyleUtils::StyleFileName(const QString& FileName)
{
    return IsFullPath(FileName) ? FileName : AppExeFolder() + StylesFolder + FileName + StyleExt;
}

bool TkmStyleUtils::StyleIsValid(const QString& FileName, TStyleInfo& StyleInfo)
{
    // Cleared first, so an early False leaves no description from a former call.
    StyleInfo = TStyleInfo();
    if (FileName.isEmpty())
        return false;
    const QString path = StyleFileName(FileName);
    if (!QFileInfo(path).isFile())
        return false;
    return styleTextIsValid(readText(path), StyleInfo);
}

bool TkmStyleUtils::StyleIsLoaded(const QString& FileName, QString& StyleName)
{
    StyleName.clear();
    if (FileName.isEmpty())
        return false;
    const QString path = StyleFileName(FileName);
    if (!QFileInfo(path).isFile())
        throw Exception(QStringLiteral("Стиль приложения ") + FileName + QStringLiteral(" не найден."));
    TStyleInfo info;
    if (!styleTextIsValid(readText(path), info))
        throw Exception(QStringLiteral("Стиль приложения ") + FileName + QStringLiteral(" не прошел проверку валидности"));
    StyleName = info.Name;
    // StyleNames loads the built-in styles first, so a file whose style shares a built-in style's
    // name counts as loaded, and ApplyStyle then sets the built-in one.
    return TStyleManager::StyleNames().contains(StyleName, Qt::CaseInsensitive);
}

void TkmStyleUtils::LoadStyleFromFile(const QString& FileName, QString& StyleName)
{
    StyleName.clear();
    if (FileName.isEmpty())
        throw Exception(QStringLiteral("Стиль приложения не указан"));
    const QString path = StyleFileName(FileName);
    if (!QFileInfo(path).isFile())
        throw Exception(QStringLiteral("Стиль приложения ") + FileName + QStringLiteral(" не найден."));
    const QString sheet = readText(path);
    TStyleInfo info;
    if (!styleTextIsValid(sheet, info))
        throw Exception(QStringLiteral("Стиль приложения ") + FileName + QStringLiteral(" не прошел проверку валидности"));
    // Comes before loadStyle so that the built-in styles stay first in the list and keep their
    // names against a file with the same one.
    ensureBuiltInsLoaded();
    loadStyle(info, sheet);
    StyleName = info.Name;
}

void TkmStyleUtils::SetStyle(const QString& StyleName)
{
    if (StyleName.isEmpty()) {
        // Nothing is done when no style is active, which spares the application a needless
        // restyling.
        if (styleState().Active >= 0)
            activate(-1);
        return;
    }
    // Turns "Встроенный: Dark" into "Dark", the form in which names are stored.
    const QString name = StyleName.startsWith(BuiltInPrefix) ? StyleName.mid(BuiltInPrefix.size()) : StyleName;
    if (TStyleManager::ActiveStyleName().compare(name, Qt::CaseInsensitive) == 0)
        return;
    ensureBuiltInsLoaded();
    const int index = indexOfLoaded(name);
    if (index < 0)
        throw Exception(QStringLiteral("Стиль приложения ") + name + QStringLiteral(" не найден."));
    activate(index);
}

bool TkmStyleUtils::ApplyStyle(const QString& Name, bool RaiseOnError)
{
    try {
        if (Name.isEmpty()) {
            SetStyle(QString());
            return true;
        }
        if (Name.startsWith(BuiltInPrefix)) {
            const QString name = Name.mid(BuiltInPrefix.size());
            if (!TStyleManager::StyleNames().contains(name, Qt::CaseInsensitive))
                return false;
            SetStyle(name);
            return true;
        }
        // Tested here so that a missing file gives False even with RaiseOnError; StyleIsLoaded
        // below would raise for it.
        if (!QFileInfo(StyleFileName(Name)).isFile())
            return false;
        QString styleName;
        // The file's name and its style's name may differ: for "Night", whose header says "Name:
        // Dark", styleName becomes "Dark", and that is what SetStyle looks up. An invalid file
        // raises in this call.
        if (!StyleIsLoaded(Name, styleName))
            LoadStyleFromFile(Name, styleName);
        SetStyle(styleName);
        return true;
    } catch (const std::exception&) {
        if (RaiseOnError)
            throw;
        // Without RaiseOnError a style that cannot be set is only not set.
        return false;
    }
}

void TkmStyleUtils::CheckMDIStyles(const QList<TForm*>& ExceptForms)
{
    const TForm* main = ApplicationMainForm();
    // Without a main form of the MDI kind there are no children to redraw.
    if (!main || main->FormStyle() != fsMDIForm)
        return;
    ApplicationProcessMessages();
    for (TForm* form : MDIChildren()) {
        if (ExceptForms.contains(form))
            continue;
        // Qt ignores repaint while a widget's updates are off, so they are switched on first; they
        // stay on afterwards.
        form->setUpdatesEnabled(true);
        repolish(form->Frame());
        form->Frame()->update();
        form->repaint();
        ApplicationProcessMessages();
    }
    ApplicationProcessMessages();
}

TStringList& TkmStyleUtils::ResourceStyles()
{
    // The list is built once, and callers get a reference to that one list, so a change made
    // through it is seen by later calls. The first call creates probe widgets and so needs a
    // running QApplication.
    static TStringList lines = [] {
        TStringList out;
        for (const QString& file : builtInStyleFiles()) {
            const QString resource = QFileInfo(file).completeBaseName();
            TStyleInfo info;
            if (!styleTextIsValid(readText(file), info)) {
                out.Add(resource);
                continue;
            }
            // Items without a value are kept, so a valid style has all five:
            // "dark=Name:Dark|Author:|AuthorEmail:|AuthorURL:|Version:1.0".
            out.Add(resource + u'=' + QStringList{QStringLiteral("Name:") + info.Name,
                                                  QStringLiteral("Author:") + info.Author,
                                                  QStringLiteral("AuthorEmail:") + info.AuthorEMail,
                                                  QStringLiteral("AuthorURL:") + info.AuthorURL,
                                                  QStringLiteral("Version:") + info.Version}
                                                     .join(u'|'));
        }
        return out;
    }();
    return lines;
}

bool TkmStyleUtils::IsStyleAvailableFromRes(const QString& StyleName)
{
    const TStringList& lines = ResourceStyles();
    for (int i = 0; i < lines.Count(); ++i)
        if (resLineDescribes(lines[i], StyleName, nullptr))
            return true;
    return false;
}

bool TkmStyleUtils::GetStyleResInfo(const QString& StyleName, TStringList* List)
{
    if (!List)
        return false;
    List->Clear();
    const TStringList& lines = ResourceStyles();
    for (int i = 0; i < lines.Count(); ++i) {
        QStringList items;
        if (resLineDescribes(lines[i], StyleName, &items)) {
            // The items go in whole, key included, such as "Name:Dark".
            List->AddStrings(items);
            return true;
        }
    }
    return false;
}
