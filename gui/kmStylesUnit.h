// The program's visual styles. A style is a Qt style sheet whose leading comment describes it:
//
//   /* Name: Dark
//      Author: ...
//      AuthorEmail: ...
//      AuthorURL: ...
//      Version: 1.0 */
//
// kept as a file "<name>.qss" in the folder "Styles" beside the program, or built into the
// program (shown to the user as "Встроенный: <name>"). A style is valid when it has a name and
// Qt reads its sheet without a warning. The built-in styles are loaded at first use, style files
// when applied; loaded styles stay for the run. The active style is the application's style
// sheet; the system's own look is no sheet. Main thread only.
#ifndef GUI_KMSTYLESUNIT_H
#define GUI_KMSTYLESUNIT_H

#include <QList>
#include <QString>
#include <QStringList>

class TForm;
class TStringList;

struct TStyleInfo
{
    QString Name;
    QString Author;
    QString AuthorEMail;
    QString AuthorURL;
    QString Version;
};

// The styles loaded in this run and the active one.
class TStyleManager
{
public:
    // The built-in styles first, then those loaded from files, in loading order.
    static QStringList StyleNames();
    // Empty for the system's own look.
    static QString ActiveStyleName();
};

class TkmStyleUtils
{
public:
    // The prefix of a built-in style's name: "Встроенный: ".
    static const QString BuiltInPrefix;

    // The names (without folder and extension) of the "*.qss" files of the folder "Styles".
    static void GetStyleFileNamesAvailable(TStringList* List);
    // A relative name N: the file N + ".qss" in the folder "Styles" beside the program (".qss" is
    // always appended); an absolute name unchanged.
    static QString StyleFileName(const QString& FileName);
    // False for an empty name or a missing file; else whether the file holds a valid style,
    // whose description fills StyleInfo.
    static bool StyleIsValid(const QString& FileName, TStyleInfo& StyleInfo);
    // StyleName: the file's style name; whether a style of that name is loaded (without case).
    // False for an empty name; raises for a missing or invalid file.
    static bool StyleIsLoaded(const QString& FileName, QString& StyleName);
    // Loads the file's style and gives its name; raises for an empty name, a missing or an
    // invalid file.
    static void LoadStyleFromFile(const QString& FileName, QString& StyleName);
    // Makes a loaded style active (the built-in prefix is dropped); an empty name returns to the
    // system's look. Raises when no style of that name is loaded.
    static void SetStyle(const QString& StyleName);
    // Sets the style named in any of the three ways: empty (the system's look), built-in (with
    // the prefix) or a style file. False when the built-in style or the file does not exist;
    // other errors raise with RaiseOnError, else give False.
    static bool ApplyStyle(const QString& Name, bool RaiseOnError);
    // After a switch: the MDI children but ExceptForms draw again in the active style.
    static void CheckMDIStyles(const QList<TForm*>& ExceptForms = {});

    // One line per built-in style: its resource name, "=", then "Name:", "Author:",
    // "AuthorEmail:", "AuthorURL:" and "Version:" each with its value, joined by "|"; only the
    // resource name when the style is not valid. Built at first use.
    static TStringList& ResourceStyles();
    // A line of ResourceStyles describes a style of that name (without case).
    static bool IsStyleAvailableFromRes(const QString& StyleName);
    // Clears List; fills it with the description items of the first line of ResourceStyles that
    // describes a style of that name and gives True; else False.
    static bool GetStyleResInfo(const QString& StyleName, TStringList* List);
};

#endif // GUI_KMSTYLESUNIT_H
