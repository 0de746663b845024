/*
 * Checks that dialog controls are saved to an ini file and loaded back. The section is the class
 * name of the frame round the control, the key is the control's object name, and the text format
 * follows the control's type. A whole frame is written and read into a second one of the same
 * class; then come missing keys, a control without a frame, and the errors.
 */
#include "gui/kmIniUnitComponents.h"

#include "core/Exception.h"
#include "testkit/TempAppFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

// Q_OBJECT makes the class report its own name, which is used as the section; without it the
// meta-object would call it a QWidget. It is also why the .moc file is included at the end.
class TParamsFrameTest : public QWidget
{
    Q_OBJECT
public:
    TParamsFrameTest()
    {
        auto* box = new QWidget(this); // controls sit in plain containers inside the frame
        check = new QCheckBox(box);
        check->setObjectName("CheckBoxAuto");
        radio = new QRadioButton(box);
        radio->setObjectName("RadioSecond");
        date = new QDateEdit(box);
        date->setObjectName("DateFrom");
        combo = new QComboBox(box);
        combo->setObjectName("ComboKind");
        combo->addItems({"a", "b", "c"});
        edit = new QLineEdit(box);
        edit->setObjectName("EditPath");
        number = new QDoubleSpinBox(box);
        number->setObjectName("EditMarkup");
        number->setRange(0, 1000);
    }
    QList<QWidget*> all() const { return {check, radio, date, combo, edit, number}; }

    // The controls belong to the container, which belongs to the frame, so these pointers are
    // valid as long as the frame lives.
    QCheckBox* check;
    QRadioButton* radio;
    QDateEdit* date;
    QComboBox* combo;
    QLineEdit* edit;
    QDoubleSpinBox* number;
};

namespace {

using KmIniComponents = TempAppFolder;

} // namespace

TEST_F(KmIniComponents, DialogControlsRoundTripUnderTheirFrame)
{
    TkmIniFile ini(path("f.ini"));
    {
        TParamsFrameTest frame;
        // The values differ from those a new control starts with, so a control skipped on writing
        // or reading shows up below.
        frame.check->setChecked(true);
        frame.radio->setChecked(true);
        frame.date->setDate(QDate(2023, 12, 31));
        frame.combo->setCurrentIndex(2);
        frame.edit->setText(QStringLiteral("/srv/прайсы"));
        frame.number->setValue(12.5);
        ini.Writecomponents(frame.all());
    }
    // The raw texts pin down the stored format: 1 for checked, day/month/year for a date, and a
    // point as the decimal mark.
    EXPECT_EQ(ini.ReadString("TParamsFrameTest", "CheckBoxAuto", ""), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString("TParamsFrameTest", "DateFrom", ""), QStringLiteral("31/12/2023"));
    EXPECT_EQ(ini.ReadString("TParamsFrameTest", "EditMarkup", ""), QStringLiteral("12.5"));

    TParamsFrameTest frame;
    ini.ReadComponents(frame.all());
    EXPECT_TRUE(frame.check->isChecked());
    EXPECT_TRUE(frame.radio->isChecked());
    EXPECT_EQ(frame.date->date(), QDate(2023, 12, 31));
    EXPECT_EQ(frame.combo->currentIndex(), 2);
    EXPECT_EQ(frame.edit->text(), QStringLiteral("/srv/прайсы"));
    EXPECT_EQ(frame.number->value(), 12.5);

    // Absent keys: the control keeps its value, or takes the default given.
    ini.EraseSection("TParamsFrameTest");
    // The section is empty from here on. A call without a default leaves the control as it is; a
    // second argument, a text or an index to suit the control, takes the place of the missing key.
    frame.edit->setText("kept");
    ini.ReadComponent(frame.edit);
    EXPECT_EQ(frame.edit->text(), QStringLiteral("kept"));
    ini.ReadComponent(frame.edit, QStringLiteral("given"));
    EXPECT_EQ(frame.edit->text(), QStringLiteral("given"));
    ini.ReadComponent(frame.combo, 1);
    EXPECT_EQ(frame.combo->currentIndex(), 1);

    // No frame encloses this control, so it goes into the section common_components.
    QLineEdit lonely;
    lonely.setObjectName("Lonely");
    lonely.setText("x");
    ini.WriteComponent(&lonely);
    EXPECT_EQ(ini.ReadString("common_components", "Lonely", ""), QStringLiteral("x"));

    // A case pairs a call that must fail with its exact message. The label is a child of the
    // frame, so the failure is due to its type; it is destroyed before the frame and takes itself
    // off the frame's list of children.
    const struct
    {
        std::function<void()> call;
        QString message;
    } errors[] = {
        {[&] { ini.WriteComponent(nullptr); }, "Не указан компонент Comp в функции TkmIniFile.WriteComponent"},
        {[&] { ini.ReadComponent(nullptr); }, "Не указан компонент Comp в функции TkmIniFile.ReadComponent"},
        {[&] {
             QLabel label(&frame);
             ini.WriteComponent(&label);
         },
         "Данный тип компонента (QLabel) не описан в функции TkmIniFile.WriteComponent"},
        {[&] {
             QLabel label(&frame);
             ini.ReadComponent(&label);
         },
         "Данный тип компонента (QLabel) не описан в функции TkmIniFile.ReadComponent"},
    };
    for (const auto& c : errors) {
        try {
            c.call();
            // Reached when the call doesn't throw. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.message.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

#include "kmIniUnitComponentsTest.moc"
