#include "journals/GetQuantityRationalUnit.h"

#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "services/NoticeHook.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <gtest/gtest.h>

TEST(GetQuantityRationalTest, LimitsAndCancel)
{
    struct TCase
    {
        const char* Typed;
        TRational Max;
        bool CanZero;
        TRational Result;
        const char* Notice;
    };
    const TCase cases[] = {
        {"5", TRational(5, 1), false, TRational(5, 1), nullptr},
        {"5 1/2", TRational(5, 1), false, TRational(0, 1), "Максимально возможное количество для выбора здесь: 5"},
        {"0", TRational(0, 1), false, TRational(0, 1), "Необходимо выбрать положительное значение"},
        {"-1", TRational(0, 1), false, TRational(0, 1), "Необходимо выбрать положительное значение"},
        {"0", TRational(0, 1), true, TRational(0, 1), nullptr},
        {"1/3", TRational(0, 1), false, TRational(1, 3), nullptr},
        {"треть", TRational(0, 1), false, TRational(0, 1), "Неверно введено количество"},
    };
    for (const TCase& c : cases) {
        QStringList notices;
        const TScopedSetting<NoticeFunc> hook{SetNoticeFunc, [&](const QString& text, const QString&, int, int) {
                                                  notices << text;
                                              }};
        const TScopedSetting<TModalAnswerer> answer{SetModalAnswerer, [&](QDialog* d) {
                                                        auto* f = static_cast<TGetQuantityRationalForm*>(d);
                                                        EXPECT_EQ(QStringLiteral("2"), f->EditQNT->text());
                                                        f->EditQNT->setText(QString::fromUtf8(c.Typed));
                                                        f->BtnOk->click();
                                                        return f->result() == QDialog::Accepted ? int(QDialog::Accepted)
                                                                                                : int(QDialog::Rejected);
                                                    }};
        TRational result(7, 1);
        GetQuantityRational(TRational(2, 1), c.Max, c.CanZero, result);
        EXPECT_EQ(c.Result, result) << c.Typed;
        if (c.Notice) {
            ASSERT_EQ(1, notices.size()) << c.Typed;
            EXPECT_EQ(QString::fromUtf8(c.Notice), notices[0]) << c.Typed;
        } else {
            EXPECT_TRUE(notices.isEmpty()) << c.Typed;
        }
    }
}
