/*
 * Sets the default locale to Russian and installs Qt's Russian translations for four catalogues,
 * each taken from the first folder that has it. The application object must exist, because it owns
 * the translators and its path gives the first folder.
 */
#include "gui/RussianInterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QStringList InstallRussianInterface()
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault(russian);
    // Beside the program first (a copied installation), then Qt's own folder.
    const QStringList folders = {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    QStringList loaded;
    for (const QString catalogue : {QStringLiteral("qtbase"), QStringLiteral("qtmultimedia"),
                                    QStringLiteral("qtserialport"), QStringLiteral("qtwebengine")}) {
        // installTranslator takes no ownership, so the application object is made the parent: a
        // translator must live as long as its texts are in use.
        auto* translator = new QTranslator(QCoreApplication::instance());
        bool found = false;
        for (const QString& folder : folders) {
            if (QDir(folder).exists() && translator->load(russian, catalogue, QStringLiteral("_"), folder)) {
                found = true;
                break;
            }
        }
        // A catalogue found in neither folder, or refused by Qt, is dropped and the loop goes on
        // with the next one.
        if (found && QCoreApplication::installTranslator(translator)) {
            loaded << catalogue + QStringLiteral("_ru");
        } else {
            delete translator;
        }
    }
    return loaded;
}
