#include "shell/ParamsFramesUnit.h"

#include "testkit/Printers.h"

#include <QFrame>
#include <QWidget>
#include <gtest/gtest.h>

TEST(ParamsFrames, CaptionsGetOneBlankAfterEveryColon)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Автоматизация:Маркировка:МДЛП:Регистратор выбытия", "Автоматизация: Маркировка: МДЛП: Регистратор выбытия"},
        {"Общие", "Общие"},
        {"Общие: Форматы", "Общие: Форматы"},
        {"Общие:  Форматы", "Общие: Форматы"},
        {"Общие:   Форматы", "Общие:  Форматы"},
        {"Документы:", "Документы: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.out), NormalizeFrameCaption(QString::fromUtf8(c.in)));
}

TEST(ParamsFrames, RecordsInRegistrationOrderDuplicatesKept)
{
    ClearParamsFrames();
    RegisterParamsFrame(&QFrame::staticMetaObject, QStringLiteral("Общие:Форматы"));
    RegisterParamsFrame(&QWidget::staticMetaObject, QStringLiteral("Общие: Форматы"));
    RegisterParamsFrame(&QFrame::staticMetaObject, QStringLiteral("Общие"));
    const QList<TParamsFramesRec> frames = ParamsFrames();
    ASSERT_EQ(3, frames.size());
    EXPECT_EQ(QStringLiteral("Общие: Форматы"), frames[0].Caption);
    EXPECT_EQ(&QWidget::staticMetaObject, frames[1].FrameClass);
    EXPECT_EQ(&QFrame::staticMetaObject, FindParamsFrame(QStringLiteral("Общие:Форматы")));
    EXPECT_EQ(nullptr, FindParamsFrame(QStringLiteral("Нет такой")));
    ClearParamsFrames();
    EXPECT_TRUE(ParamsFrames().isEmpty());
}
