/*
 * Installs the Russian translation, then reads captions back from a button box, a file dialog and
 * a calendar built afterwards. The default locale is process-wide, so it is saved before the
 * installation and put back at the end, for the tests that follow.
 */
#include "gui/RussianInterface.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <gtest/gtest.h>

// Whatever the system's locale (the tests run with the C locale), Qt's own windows speak Russian.
TEST(RussianInterface, QtsOwnDialogsAndTheCalendarSpeakRussianWhateverTheSystemLocale)
{
    const QLocale before;
    const QStringList loaded = InstallRussianInterface();
    EXPECT_TRUE(loaded.contains(QStringLiteral("qtbase_ru"))) << loaded.join(u' ').toStdString();

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(QStringLiteral("Отмена"), buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'));

    QFileDialog files;
    // A native dialog would have no QLabel children to search, so the checks below would pass on
    // an empty list.
    files.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel* label : files.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in:"))) << labels.join(u'|').toStdString();
    EXPECT_FALSE(labels.join(u'|').contains(QStringLiteral("File name"))) << labels.join(u'|').toStdString();

    QCalendarWidget calendar;
    EXPECT_EQ(QLocale::Russian, calendar.locale().language());
    // Day 1 is Monday; lower case makes the comparison independent of capitalisation.
    EXPECT_EQ(QStringLiteral("понедельник"), calendar.locale().dayName(1).toLower());
    QLocale::setDefault(before);
}
