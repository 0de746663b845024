// "Общие: Визуальные": the window interface, the style and the look of the program.
#include "settings_ui/ParamsFramesMain.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/TStringList.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmStylesUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace {

// The System button puts this text into the edit bound to CursorHourGlassFile, so it takes the
// place of a file name there; rewording it also changes what the setting receives.
const QString SystemCursorText = QStringLiteral("(система-по умолчанию)");

// The style list: the system's look (empty), the built-in styles, then the style files, sorted.
QStringList styleItems()
{
    // The empty first item stands for the system's look, and its empty text is also what gets
    // stored when it is chosen.
    QStringList items{QString()};
    // A built-in style is listed only if its resource is there. The prefix keeps its name apart
    // from a file name, and BtnStyleInfoClick relies on it to choose where to read the
    // description.
    for (const QString& name : TStyleManager::StyleNames())
        if (TkmStyleUtils::IsStyleAvailableFromRes(name))
            items << TkmStyleUtils::BuiltInPrefix + name;
    TStringList files;
    TkmStyleUtils::GetStyleFileNamesAvailable(&files);
    QStringList names;
    for (int i = 0; i < files.Count(); ++i)
        names << files[i];
    // Only the file names are sorted, so the empty item and the built-in styles stay in front of
    // them.
    names.sort(Qt::CaseInsensitive);
    return items + names;
}

// The window that holds the page (the settings window), nullptr when it stands alone.
TForm* holdingForm(QWidget* Page)
{
    // The walk starts at the parent and stops at the nearest TForm, so a form further out is not
    // reached.
    for (QWidget* w = Page->parentWidget(); w; w = w->parentWidget())
        if (auto* form = qobject_cast<TForm*>(w))
            return form;
    return nullptr;
}

// Wraps the form in the list that CheckMDIStyles takes; a page without a form gives an empty list,
// not a list holding nullptr.
QList<TForm*> except(TForm* Form) { return Form ? QList<TForm*>{Form} : QList<TForm*>{}; }

// A line of a built-in style's description ("Key:value") as the user reads it.
QString infoLine(const QString& Item)
{
    static const QList<std::pair<const char*, const char*>> captions = {
        {"Name", "Имя: "}, {"Author", "Автор: "}, {"AuthorEMail", "EMail: "}, {"Authorurl", "URL: "}, {"Version", "Версия: "}};
    // The split is at the first colon, so later colons stay in the value: "Version:1:2" becomes
    // "Версия: 1:2".
    const qsizetype colon = Item.indexOf(u':');
    // A line without a colon has no key and is shown unchanged, as is a line whose key is not in
    // the table.
    if (colon < 0)
        return Item;
    const QString key = Item.left(colon);
    for (const auto& [name, caption] : captions)
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(caption) + Item.mid(colon + 1);
    return Item;
}

} // namespace

// The controls are created in the order the user sees them and bound afterwards in the order of
// saving, so either order can change without the other. That is why the controls are kept in
// variables until the bindings below.
TParamsFrameMainVisual::TParamsFrameMainVisual(QWidget* Parent) : TParamsPage(Parent)
{
    EditInterfaceType = AddList(QStringLiteral("- оконный интерфейс"),
                                {QStringLiteral("Мультидокументный интерфейс (MDI)"),
                                 QStringLiteral("Однодокументный интерфейс (SDI)")});
    EditStyle = AddList(QStringLiteral("- файл стиля (стили размещаются в рабочем каталоге программы, подкаталог: %Styles%)")
                            .replace(QStringLiteral("%Styles%"), QStringLiteral("Styles")),
                        styleItems());
    // The style is bound by its text, not by its place in the list: places shift when style files
    // are added or removed, while the name stays the same.
    MakeTextCombo(EditStyle);
    // Current() is the layout being filled, so the two buttons must be added between BeginRow and
    // EndRow to share a line.
    BeginRow();
    auto* info = new QPushButton(QStringLiteral("Информация"));
    auto* demo = new QPushButton(QStringLiteral("Демонстрация стиля"));
    Current()->addWidget(info);
    Current()->addWidget(demo);
    EndRow();
    connect(info, &QPushButton::clicked, this, &TParamsFrameMainVisual::BtnStyleInfoClick);
    connect(demo, &QPushButton::clicked, this, &TParamsFrameMainVisual::Button1Click);
    QCheckBox* autoFetch = AddCheck(QStringLiteral("Автоматический добор таблицы при просмотре"));
    QCheckBox* toolbar = AddCheck(QStringLiteral("Скрывать главную панель инструментов при разворачивании окна в программе"));
    QCheckBox* indicator = AddCheck(QStringLiteral("Индикатор процесса - на край экрана"));
    QCheckBox* hintsBottom = AddCheck(QStringLiteral("Хинты приложения - снизу"));
    QCheckBox* hintsDisplace = AddCheck(QStringLiteral("Хинты приложения - выстеснять старые, а не добавлять к ним"));
    QComboBox* gridSaver = AddList(QStringLiteral("Настройки вида таблиц:"),
                                   {QStringLiteral("Локальное размещение с общими настройками"),
                                    QStringLiteral("Локальное размещение локально для каждого пользователя"),
                                    QStringLiteral("В общем каталоге общее для всех"),
                                    QStringLiteral("В общем каталоге уникально для каждого пользователя")});
    EditHourGlass =
        AddFileEdit(QStringLiteral("Курсор занятой системы:"), QStringLiteral("Курсоры (*.cur);;Живые курсоры (*.ani)"));
    auto* system = new QPushButton(QStringLiteral("System"));
    // AddFileEdit returns the edit itself; its row is reached through the parent widget, which
    // lets the button stand beside the file field.
    if (auto* row = qobject_cast<QHBoxLayout*>(EditHourGlass->parentWidget()->layout()))
        row->addWidget(system);
    connect(system, &QPushButton::clicked, this, &TParamsFrameMainVisual::BitBtnHourglassClick);
    QLineEdit* calc = AddFileEdit(QStringLiteral("Калькулятор:"), QStringLiteral("Все файлы (*);;Программы (*.exe)"));
    QComboBox* pictures = AddList(QStringLiteral("Загрузка картинок из базы данных"),
                                  {QStringLiteral("Через временный файл (форматы определены стандартно)"),
                                   QStringLiteral("Через поток в памяти (форматы определены вручную)")});
    QCheckBox* disableRefEdit = AddCheck(QStringLiteral("Отключить редактирование справочников"));
    // The box is disabled but still bound below, so the user sees the stored value and cannot
    // change it here.
    disableRefEdit->setEnabled(false);
    AddStretch();

    // The table in the order of saving; the style comes last.
    BindLocal(EditInterfaceType, "InterfaceType", [](TAppIniFile& I) { return I.GetInterfaceType(); },
              [](TAppIniFile& I, int V) {
                  // The comparison must come before SetInterfaceType, as afterwards the old value
                  // is gone. The hint about restarting thus appears only when the type really
                  // changes.
                  if (V != I.GetInterfaceType())
                      CreateHintI(QStringLiteral("Для изменения интерфейса приложения требуется полная его перезагрузка."),
                                  QStringLiteral(" "));
                  I.SetInterfaceType(V);
              });
    PARAM_LOCAL(autoFetch, AutoFetch);
    PARAM_LOCAL(disableRefEdit, DisableRefEdit);
    PARAM_LOCAL(toolbar, ToolbarAutoHide);
    PARAM_SHARED(gridSaver, GridSaverParams);
    PARAM_SHARED(pictures, LoadPictureType);
    PARAM_LOCAL(EditHourGlass, CursorHourGlassFile);
    PARAM_LOCAL(calc, CalcName);
    PARAM_LOCAL(indicator, IndicatorPosOnEdge);
    PARAM_LOCAL(hintsBottom, HintsBottom);
    PARAM_LOCAL(hintsDisplace, HintsDisplace);
    // The setter ignores its arguments: saveStyle reads the list and stores the value itself. It
    // also applies the style and processes pending messages, so by standing last it leaves the
    // other settings already written.
    BindLocal(EditStyle, "CurrentStyleFile", [](TAppIniFile& I) { return I.GetCurrentStyleFile(); },
              [this](TAppIniFile&, const QString&) { saveStyle(); });
    // Fills the controls from the bindings made above, so a new binding has to be added before
    // this call.
    LoadBindings();
}

// Only the edit changes here; the setting is written when the page is saved.
void TParamsFrameMainVisual::BitBtnHourglassClick() { EditHourGlass->setText(SystemCursorText); }

// Applies the style shown in the list without storing it, for both the demonstration and the save.
// Failures are left to the callers, which catch them and show a hint.
void TParamsFrameMainVisual::applyChosenStyle()
{
    // A page that stands alone has no form and skips the switch. A form taken out of MDI here is
    // not put back by this page.
    TForm* form = holdingForm(this);
    // An MDI child is drawn by the main window's area: the settings window stands alone for the switch.
    if (form && form->FormStyle() == fsMDIChild)
        form->SetFormStyle(fsNormal);
    TkmStyleUtils::ApplyStyle(EditStyle->currentText(), true);
}

// Applies first and stores second, so a style that fails to apply leaves the old setting in place.
// The exception ends here as a hint and does not reach the code that is saving the page.
void TParamsFrameMainVisual::saveStyle()
{
    const QString stored = Local().GetCurrentStyleFile();
    try {
        applyChosenStyle();
        Local().SetCurrentStyleFile(EditStyle->currentText());
        TForm* form = holdingForm(this);
        TkmStyleUtils::CheckMDIStyles(except(form));
        // Events queued by the style change are handled before the window is raised, so that they
        // do not cover it again afterwards.
        ApplicationProcessMessages();
        if (form) {
            form->raise();
            form->activateWindow();
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка загрузки стиля приложения: ") + stored);
    }
}

// Shows the style without storing it; DoBeforeClose compares the list with the setting when the
// page closes.
void TParamsFrameMainVisual::Button1Click()
{
    try {
        applyChosenStyle();
        TkmStyleUtils::CheckMDIStyles(except(holdingForm(this)));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка загрузки стиля"));
    }
}

// Puts the stored style back if the list shows another one on closing. With "A" stored and "B"
// demonstrated but not saved, "A" is applied again; after a successful save the two are equal and
// nothing happens.
void TParamsFrameMainVisual::DoBeforeClose()
{
    const QString stored = Local().GetCurrentStyleFile();
    if (stored == EditStyle->currentText())
        return;
    try {
        // The stored value names a style in any of its three forms (system, built-in, file).
        TkmStyleUtils::ApplyStyle(stored, true);
        TkmStyleUtils::CheckMDIStyles(except(holdingForm(this)));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка загрузки стиля приложения: ") + stored);
    }
}

// Gathers the description by the kind of item: the system's look, a built-in style or a style
// file. The lines are collected first and shown in one hint at the end.
void TParamsFrameMainVisual::BtnStyleInfoClick()
{
    try {
        const QString item = EditStyle->currentText();
        QStringList lines;
        if (item.isEmpty() || item.startsWith(TkmStyleUtils::BuiltInPrefix)) {
            // The prefix is cut off to get the style's own name. For the system's look the name
            // stays empty, and the branches below test for that.
            const QString name = item.mid(item.isEmpty() ? 0 : TkmStyleUtils::BuiltInPrefix.size());
            TStringList resInfo;
            // The resource description is tried first; a named style without one falls through to
            // the check against the style manager's names.
            if (!name.isEmpty() && TkmStyleUtils::GetStyleResInfo(name, &resInfo)) {
                for (int i = 0; i < resInfo.Count(); ++i)
                    lines << infoLine(resInfo[i]);
            } else if (name.isEmpty()) {
                // The system's look has no name in the list, so the name of the Qt style in use at
                // the moment is shown.
                lines << QStringLiteral("Встроенный стиль") << QStringLiteral("Имя: ") + QApplication::style()->name();
            } else if (TStyleManager::StyleNames().contains(name, Qt::CaseInsensitive)) {
                lines << QStringLiteral("Встроенный стиль") << QStringLiteral("Имя: ") + name;
            } else {
                lines << QStringLiteral("Не найдены данные по стилю");
            }
        } else {
            TStyleInfo style;
            // StyleIsValid also fills the style record read below, so the fields are used only
            // after it succeeds. A bad file gives a warning and no description.
            if (!TkmStyleUtils::StyleIsValid(item, style)) {
                CreateHintW(QStringLiteral("Стиль ") + item + QStringLiteral(" не валидный"), QStringLiteral(" "));
                return;
            }
            lines << QStringLiteral("Имя: ") + style.Name << QStringLiteral("Автор: ") + style.Author
                  << QStringLiteral("EMail: ") + style.AuthorEMail << QStringLiteral("URL: ") + style.AuthorURL
                  << QStringLiteral("Версия: ") + style.Version;
        }
        CreateHintI(lines.join(u'\n') + u'\n', QStringLiteral("Информация о стиле:"), 60);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка загрузки стиля"));
    }
}
