// Form templates (".dfm" text) read into band reports.
#include "platform/report/QRFormText.h"

#include "core/Exception.h"
#include "platform/report/QuickRep.h"
#include "platform/report/REBarCodeUnit.h"

#include <gtest/gtest.h>

namespace {

const QByteArray FormText = R"(object PriceForm: TPriceForm
  Caption = 'Прайс'
  object Table: TClientDataSet
    Params = <
      item
        DataType = ftString
      end>
  end
  object QuickRep1: TQuickRep
    Page.Orientation = poLandscape
    Page.Values = (100.0 2100.0 150.0 2970.0 100.0 120.0 0.0)
    ReportTitle = #1055#1088#1072#1081#1089
    Options = [FirstPageHeader]
    object Head: TQRBand
      Height = 30
      BandType = rbTitle
      object Title: TQRLabel
        Left = 8
        Top = 4
        Width = 300
        Height = 20
        Caption = 'Прайс-' +
          'лист ''оптовый'''
        Alignment = taCenter
        Font.Height = -16
        Font.Name = 'DejaVu Sans'
        Font.Style = [fsBold, fsItalic]
        Font.Color = clRed
        Frame.DrawBottom = True
        Frame.Width = 2
      end
      object Code: TREBarcode
        Left = 320
        Width = 150
        Height = 40
        Value = '''460123456789'''
        BarCodeType = bcEAN_13
      end
    end
    object Group: TQRGroup
      Top = 40
      Height = 20
      Expression = 'GRP'
      FooterBand = Foot
    end
    object Detail: TQRBand
      Top = 70
      Height = 18
      BandType = rbDetail
      object Name: TQRDBText
        Width = 200
        Height = 17
        DataField = 'NAME'
      end
      object Notes: TQRMemo
        Left = 210
        Width = 100
        Height = 17
        Lines.Strings = (
          'первая'
          'вторая')
      end
      object Box: TQRShape
        Left = 320
        Width = 40
        Height = 17
        Shape = qrsCircle
        Brush.Color = $00FF0000
      end
    end
    object Foot: TQRBand
      Top = 100
      Height = 20
      BandType = rbGroupFooter
      object Sum: TQRExpr
        Width = 100
        Height = 17
        Expression = 'SUM(PRICE)'
        ResetAfterPrint = True
      end
    end
  end
end
)";

} // namespace

TEST(QRFormText, AFormTemplateBecomesItsReport)
{
    const std::unique_ptr<QObject> form = ReadQRFormText(FormText);
    EXPECT_EQ(form->objectName(), QStringLiteral("PriceForm"));
    auto* report = form->findChild<TQuickRep*>();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->objectName(), QStringLiteral("QuickRep1"));
    EXPECT_EQ(report->ReportTitle, QStringLiteral("Прайс"));
    EXPECT_EQ(report->Page.Orientation, 1);
    EXPECT_DOUBLE_EQ(report->Page.Width, 297);
    EXPECT_DOUBLE_EQ(report->Page.LeftMargin, 15);
    EXPECT_DOUBLE_EQ(report->Page.TopMargin, 12);
    EXPECT_FALSE(report->Options.LastPageFooter);
    ASSERT_EQ(report->Bands().size(), 4);

    auto* title = report->findChild<TQRLabel*>(QStringLiteral("Title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->Caption, QStringLiteral("Прайс-лист 'оптовый'"));
    EXPECT_EQ(QRect(title->Left, title->Top, title->Width, title->Height), QRect(8, 4, 300, 20));
    EXPECT_EQ(title->Alignment, 2);
    EXPECT_EQ(title->Font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_DOUBLE_EQ(title->Font.pointSizeF(), 12);
    EXPECT_TRUE(title->Font.bold() && title->Font.italic());
    EXPECT_EQ(title->FontColor, QColor(Qt::red));
    EXPECT_TRUE(title->Frame.DrawBottom && !title->Frame.DrawTop);
    EXPECT_EQ(title->Frame.Width, 2);
    EXPECT_EQ(report->findChild<TREBarcode*>(QStringLiteral("Code"))->Value, QStringLiteral("'460123456789'"));
    EXPECT_EQ(report->findChild<TQRDBText*>(QStringLiteral("Name"))->DataField, QStringLiteral("NAME"));
    EXPECT_EQ(report->findChild<TQRMemo*>(QStringLiteral("Notes"))->Lines, (QStringList{QStringLiteral("первая"), QStringLiteral("вторая")}));
    auto* box = report->findChild<TQRShape*>(QStringLiteral("Box"));
    EXPECT_EQ(box->Shape, qrsCircle);
    EXPECT_EQ(box->Brush.color(), QColor(Qt::blue));
    auto* group = report->findChild<TQRGroup*>(QStringLiteral("Group"));
    EXPECT_EQ(group->Expression, QStringLiteral("GRP"));
    EXPECT_EQ(group->FooterBand, report->findChild<TQRCustomBand*>(QStringLiteral("Foot")));
    EXPECT_TRUE(report->findChild<TQRExpr*>(QStringLiteral("Sum"))->ResetAfterPrint);

    // A form that is the report itself.
    const std::unique_ptr<QObject> bare = ReadQRFormText("object Rep: TQuickRep\n  ReportTitle = 'x'\nend\n");
    EXPECT_TRUE(qobject_cast<TQuickRep*>(bare.get()));
}

TEST(QRFormText, DamagedAndForeignTextsAreRefused)
{
    struct Case
    {
        QByteArray Text;
        QString Message;
    };
    QByteArray deep;
    for (int i = 0; i < 80; ++i)
        deep += "object A" + QByteArray::number(i) + ": TQRBand\n";
    const QList<Case> cases{
        {"", QStringLiteral("ожидается имя")},
        {"TPF0\x0bTPriceForm", QStringLiteral("двоичном виде")},
        {"object F: TForm\n  Caption = 'x'\nend\n", QStringLiteral("нет отчета")},
        {"object F: TQuickRep\n  ReportTitle = 'не закрыта\nend\n", QStringLiteral("строка не закрыта")},
        {"object F: TQuickRep\n  Page.Values = (1 2x)\nend\n", QStringLiteral("неверное число")},
        {"object F: TQuickRep\n", QStringLiteral("нет end")},
        {deep, QStringLiteral("слишком глубокая вложенность")},
        {"object F: TQuickRep\nend\nobject G: TQuickRep\nend\n", QStringLiteral("текст после конца формы")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.left(40).toStdString());
        try {
            ReadQRFormText(c.Text);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(c.Message)) << e.message().toStdString();
        }
    }
}
