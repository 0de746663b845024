/*
 * Tests the bar code and shape editors of the report designer without showing them. Each test
 * checks a fresh form, writes values into the form's preview object and calls CheckButtons() to
 * bring them into the controls, then changes controls and expects the preview object to follow at
 * once. The steps build on each other, so their order within a test matters.
 */
#include "grid/kmColumsEditorDialogs.h"
#include "gui/kmGraphicsDraw.h"
#include "reports/designer/EditBarCodeUnit.h"
#include "reports/designer/EditShapeUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(EditBarCodeFormTest, ControlsShowAndChangeThePreview)
{
    TEditBarCodeForm form;
    // A reference to the form's own object, so the later checks through b see every change the
    // controls make.
    const TREBarcode& b = form.EditBarcode;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Редактор штрих-кодов"));
    EXPECT_EQ(b.BarCodeType, TBarCodeType::bcEAN_13);
    EXPECT_TRUE(b.AddCheckChar && b.ShowCode);
    EXPECT_EQ(b.BarToSpaceRatio, 1);
    EXPECT_EQ(b.BarWidth, 12);
    EXPECT_EQ(b.SupplementalValue, QStringLiteral("12"));
    EXPECT_EQ(form.EditType->currentText(), QStringLiteral("EAN_13"));
    EXPECT_TRUE(form.ButtonA->isChecked());
    EXPECT_FALSE(form.PreviewImage->pixmap().isNull());

    // What the caller copies in shows; subset C shows as B.
    form.EditBarcode.Code128Subset = csCodeC;
    form.EditBarcode.Value = QStringLiteral("GOODS.BARCODE");
    form.EditBarcode.BarColor = Qt::red;
    // Both flags are off here, so that ticking CheckNullBefore later proves that it turns the
    // format control on by itself.
    form.EditBarcode.SetNullsBefore(false);
    form.EditBarcode.CheckFormat = false;
    form.CheckButtons();
    EXPECT_TRUE(form.ButtonB->isChecked());
    EXPECT_EQ(form.EditValue->text(), QStringLiteral("GOODS.BARCODE"));
    EXPECT_EQ(TColorToQColor(form.EditBarColor->Selected()), QColor(Qt::red));
    EXPECT_FALSE(form.CheckFormat->isChecked());

    // Every control changes the preview at once.
    form.EditType->setCurrentIndex(9);
    // The type is chosen by its place in the list, so a type inserted before entry 9 would break
    // this step.
    EXPECT_EQ(b.BarCodeType, TBarCodeType::bcCode128);
    // ButtonA was unchecked when subset C showed as B, so this is a real change and fires the
    // control's signal.
    form.ButtonA->setChecked(true);
    EXPECT_EQ(b.Code128Subset, csCodeA);
    form.EditValue->setText(QStringLiteral("'ABC'"));
    EXPECT_EQ(b.Value, QStringLiteral("'ABC'"));
    form.EditWidth->setValue(24);
    EXPECT_EQ(b.BarWidth, 24);
    form.CheckShowCode->setChecked(false);
    EXPECT_FALSE(b.ShowCode);
    form.EditColor->SetSelected(QColorToTColor(QColor(Qt::yellow)));
    EXPECT_EQ(b.Color, QColor(Qt::yellow));

    // Zeros in front turn the format control on; turning it off leaves them on.
    form.CheckNullBefore->setChecked(true);
    EXPECT_TRUE(b.NullsBefore());
    EXPECT_TRUE(b.CheckFormat);
    EXPECT_TRUE(form.CheckFormat->isChecked());
    form.CheckFormat->setChecked(false);
    EXPECT_FALSE(b.CheckFormat);
    EXPECT_TRUE(b.NullsBefore());

    // The buttons beside the expressions go through the expression builder.
    QString caption;
    // The builder is static and shared by all forms of the class; this one returns true, which
    // accepts the changed text.
    TEditBarCodeForm::SetExpressionBuilder([&caption](QWidget*, const QString& c, QString& text) {
        caption = c;
        text += QStringLiteral(" + '1'");
        return true;
    });
    form.SpeedButton2->click();
    EXPECT_EQ(caption, QStringLiteral("Введите выражение"));
    EXPECT_EQ(b.SupplementalValue, QStringLiteral("12 + '1'"));
    // Returning false stands for a cancelled builder, and the value must stay. The call also
    // replaces the lambda that refers to the local caption before that variable goes away.
    TEditBarCodeForm::SetExpressionBuilder([](QWidget*, const QString&, QString&) { return false; });
    form.SpeedButton1->click();
    EXPECT_EQ(b.Value, QStringLiteral("'ABC'"));
}

TEST(EditShapeFormTest, ControlsShowAndChangeThePreviewButNotItsBrush)
{
    TEditShapeForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Редактор фигуры"));
    // An assertion, because the checks that follow address the shapes by their index.
    ASSERT_EQ(form.EditShapeType->count(), 7);
    EXPECT_EQ(form.EditShapeType->itemText(6), QStringLiteral("Прямоуг. со скругл. концами"));
    EXPECT_EQ(form.EditMode->count(), 17);

    form.SeeImage.Shape = qrsCircle;
    form.SeeImage.Pen = QPen(Qt::blue, 4, Qt::DotLine);
    // The pen mode is the index in the mode list: 14 shows as XOR, and choosing entry 4 below
    // stores 4.
    form.SeeImage.PenMode = 14;
    form.SeeImage.RoundFactor = 7;
    form.SeeImage.Brush = QBrush(Qt::green);
    form.CheckButtons();
    EXPECT_EQ(form.EditShapeType->currentText(), QStringLiteral("Круг"));
    EXPECT_EQ(form.EditWidth->value(), 4);
    EXPECT_EQ(form.EditStyle->currentText(), QStringLiteral("Dot"));
    EXPECT_EQ(form.EditMode->currentText(), QStringLiteral("XOR"));
    // Trimmed, so that blanks around the number in the field do not matter.
    EXPECT_EQ(form.EditroundFactor->text().trimmed(), QStringLiteral("7"));

    form.EditShapeType->setCurrentIndex(3);
    EXPECT_EQ(form.SeeImage.Shape, qrsHorLine);
    form.EditWidth->setValue(2);
    EXPECT_EQ(form.SeeImage.Pen.width(), 2);
    form.EditStyle->setCurrentIndex(1);
    EXPECT_EQ(form.SeeImage.Pen.style(), Qt::DashLine);
    form.EditMode->setCurrentIndex(4);
    EXPECT_EQ(form.SeeImage.PenMode, 4);
    form.EditPenColor->SetSelected(QColorToTColor(QColor(Qt::red)));
    EXPECT_EQ(form.SeeImage.Pen.color(), QColor(Qt::red));
    form.EditroundFactor->setText(QStringLiteral("12"));
    EXPECT_EQ(form.SeeImage.RoundFactor, 12);
    form.EditroundFactor->clear();
    // An emptied field must count as 0 and not keep the former 12.
    EXPECT_EQ(form.SeeImage.RoundFactor, 0);
    // The form was given a green brush before the edits; none of the changes above may touch it.
    EXPECT_EQ(form.SeeImage.Brush.color(), QColor(Qt::green));
}
