// The application's icon theme for the span of a test: none at all, or a theme the test writes of
// its own; the theme, its search paths and the fallbacks come back at the end.
#ifndef TESTKIT_SCOPEDICONTHEME_H
#define TESTKIT_SCOPEDICONTHEME_H

#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TScopedIconTheme
{
public:
    // No icon theme: every picture asked of the theme is the program's own drawing.
    TScopedIconTheme() { apply(QStringLiteral("ost-no-theme")); }
    // A theme of 24-pixel pictures, each of one colour, by their icon names.
    explicit TScopedIconTheme(const QMap<QString, QColor>& Pictures)
    {
        const QString name = QStringLiteral("ost-test-theme");
        const QString folder = m_dir.path() + u'/' + name + QStringLiteral("/24x24/actions/");
        QDir().mkpath(folder);
        QFile index(m_dir.path() + u'/' + name + QStringLiteral("/index.theme"));
        if (index.open(QIODevice::WriteOnly))
            index.write("[Icon Theme]\nName=Test\nDirectories=24x24/actions\n\n[24x24/actions]\nSize=24\nType=Fixed\n");
        for (auto it = Pictures.cbegin(); it != Pictures.cend(); ++it) {
            QImage image(24, 24, QImage::Format_ARGB32);
            image.fill(it.value());
            image.save(folder + it.key() + QStringLiteral(".png"));
        }
        apply(name);
    }
    ~TScopedIconTheme()
    {
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setFallbackSearchPaths(m_fallbackPaths);
        QIcon::setFallbackThemeName(m_fallbackTheme);
        QIcon::setThemeName(m_theme);
    }
    TScopedIconTheme(const TScopedIconTheme&) = delete;
    TScopedIconTheme& operator=(const TScopedIconTheme&) = delete;

private:
    void apply(const QString& name)
    {
        QIcon::setThemeSearchPaths({m_dir.path()});
        QIcon::setFallbackSearchPaths({});
        QIcon::setFallbackThemeName(name);
        QIcon::setThemeName(name);
    }

    const QString m_theme = QIcon::themeName();
    const QString m_fallbackTheme = QIcon::fallbackThemeName();
    const QStringList m_searchPaths = QIcon::themeSearchPaths();
    const QStringList m_fallbackPaths = QIcon::fallbackSearchPaths();
    QTemporaryDir m_dir;
};

#endif // TESTKIT_SCOPEDICONTHEME_H
