#include "settings_ui/ParamsControls.h"

#include "grid/kmColumsEditorDialogs.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextEdit>
#include <QTimeEdit>

namespace {

const char* const textComboProperty = "paramsTextCombo";
const char* const radioGroupProperty = "paramsRadioGroup";
const char* const folderEditProperty = "paramsFolderEdit";

bool flag(const QWidget* W, const char* Name) { return W->property(Name).toBool(); }

// The book element of a combo edit bound with InitComboEdit; nullptr for a plain edit.
TkmRefElement* bookElement(const QWidget* Control)
{
    auto* edit = qobject_cast<const TkmComboEdit*>(Control);
    return edit ? GetElement(const_cast<TkmComboEdit*>(edit), false) : nullptr;
}

QList<QRadioButton*> radios(const QGroupBox* Group)
{
    return Group->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// The labels of the control's page (its top-level parent) whose buddy it is.
QList<QLabel*> buddyLabels(const QWidget* Control)
{
    QList<QLabel*> result;
    const QWidget* top = Control;
    while (top->parentWidget())
        top = top->parentWidget();
    for (QLabel* label : top->findChildren<QLabel*>())
        if (label->buddy() == Control)
            result.append(label);
    return result;
}

const QWidget* ownCaptionWidget(const QWidget* Control)
{
    if (qobject_cast<const QAbstractButton*>(Control) || qobject_cast<const QGroupBox*>(Control))
        return Control;
    return nullptr;
}

// The book element of a combo edit bound by InitComboEdit; nullptr.
// The fields of the grid's visible columns.
QList<TField*> paramsGridFields(const TkmDBGrid* Grid)
{
    QList<TField*> fields;
    for (int i = 0; i < Grid->Columns().Count(); ++i)
        if (TkmColumn* column = Grid->Columns()[i]; column->Visible() && column->Field())
            fields.append(column->Field());
    return fields;
}

// A grid's rows, each the texts of its visible columns joined by tabs.
QStringList paramsGridRows(const TkmDBGrid* Grid)
{
    QStringList rows;
    TDataSet* ds = Grid->DataSet();
    if (!ds || !ds->Active())
        return rows;
    const QList<TField*> fields = paramsGridFields(Grid);
    for (int row = 0; row < ds->RowCount(); ++row) {
        const TDataSet::TRowScope scope(ds, row);
        QStringList texts;
        for (const TField* field : fields)
            texts << field->AsString();
        rows << texts.join(u'\t');
    }
    return rows;
}

void setParamsGridRows(TkmDBGrid* Grid, const QStringList& Rows)
{
    TDataSet* ds = Grid->DataSet();
    if (!ds || !ds->Active() || paramsGridRows(Grid) == Rows)
        return;
    const QList<TField*> fields = paramsGridFields(Grid);
    ds->CheckBrowseMode();
    ds->EmptyDataSet();
    for (const QString& row : Rows) {
        const QStringList texts = row.split(u'\t');
        ds->Append();
        for (int i = 0; i < fields.size(); ++i) {
            if (texts.value(i).isEmpty())
                fields[i]->Clear();
            else
                fields[i]->SetAsString(texts.value(i));
        }
        ds->Post();
    }
    ds->First();
}

// A text that differs from Current.
QString otherText(const QString& Current, const QString& Base)
{
    return Current == Base ? Base + QStringLiteral(" 2") : Base;
}

} // namespace

// ---- The wrapping check box ---------------------------------------------------------------------

TParamsCheckBox::TParamsCheckBox(const QString& Text, QWidget* Parent) : QCheckBox(Text, Parent)
{
    FCaption = new QLabel(Text, this);
    FCaption->setTextFormat(Qt::PlainText);
    FCaption->setWordWrap(true);
    // Clicks on the caption reach the box.
    FCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int TParamsCheckBox::textIndent() const
{
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this)
           + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

QLabel* TParamsCheckBox::caption() const
{
    if (FCaption->text() != text())
        FCaption->setText(text());
    return FCaption;
}

QSize TParamsCheckBox::sizeHint() const
{
    // As wide as the caption's longest line, as a plain check box; narrower widths wrap.
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::TextExpandTabs,
                                                  caption()->text());
    const int width = textIndent() + text.width() + 2;
    return {width, heightForWidth(width)};
}

QSize TParamsCheckBox::minimumSizeHint() const
{
    const int width = textIndent() + qMin(caption()->sizeHint().width(), 120);
    return {width, heightForWidth(width)};
}

int TParamsCheckBox::heightForWidth(int Width) const
{
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    return qMax(indicator, caption()->heightForWidth(qMax(Width - textIndent(), 1)));
}

bool TParamsCheckBox::hitButton(const QPoint& Pos) const { return rect().contains(Pos); }

void TParamsCheckBox::paintEvent(QPaintEvent*)
{
    caption();
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    // The box stands beside the caption's first line.
    option.rect.setHeight(qMax(style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this), fontMetrics().height()));
    painter.drawControl(QStyle::CE_CheckBox, option);
}

void TParamsCheckBox::resizeEvent(QResizeEvent* Event)
{
    QCheckBox::resizeEvent(Event);
    const int indent = textIndent();
    FCaption->setGeometry(indent, 0, qMax(width() - indent, 1), height());
    FCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// ---- Values --------------------------------------------------------------------------------------

void MakeTextCombo(QComboBox* Combo) { Combo->setProperty(textComboProperty, true); }
void MakeRadioGroup(QGroupBox* Group) { Group->setProperty(radioGroupProperty, true); }
void MakeFolderEdit(QLineEdit* Edit) { Edit->setProperty(folderEditProperty, true); }

QVariant ControlValue(const QWidget* Control)
{
    if (auto* group = qobject_cast<const QGroupBox*>(Control)) {
        if (flag(group, radioGroupProperty)) {
            const QList<QRadioButton*> list = radios(group);
            for (int i = 0; i < list.size(); ++i)
                if (list[i]->isChecked())
                    return i;
            return -1;
        }
        return group->isChecked();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(Control))
        return button->isChecked();
    if (auto* color = qobject_cast<const TkmColorBox*>(Control))
        return color->Selected();
    if (auto* combo = qobject_cast<const QComboBox*>(Control)) {
        if (combo->isEditable() || flag(combo, textComboProperty))
            return combo->currentText();
        return combo->currentIndex();
    }
    if (TkmRefElement* element = bookElement(Control))
        return element->ID();
    if (auto* grid = qobject_cast<const TkmDBGrid*>(Control))
        return paramsGridRows(grid);
    if (auto* edit = qobject_cast<const QLineEdit*>(Control))
        return edit->text();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(Control))
        return text->toPlainText();
    if (auto* text = qobject_cast<const QTextEdit*>(Control))
        return text->toPlainText();
    if (auto* time = qobject_cast<const QTimeEdit*>(Control))
        return time->time();
    if (auto* date = qobject_cast<const QDateEdit*>(Control))
        return date->date();
    if (auto* spin = qobject_cast<const QSpinBox*>(Control))
        return spin->value();
    if (auto* spin = qobject_cast<const QDoubleSpinBox*>(Control))
        return spin->value();
    if (const QMetaProperty user = Control->metaObject()->userProperty(); user.isValid())
        return user.read(Control);
    return {};
}

void SetControlValue(QWidget* Control, const QVariant& Value)
{
    if (auto* group = qobject_cast<QGroupBox*>(Control)) {
        if (flag(group, radioGroupProperty)) {
            const QList<QRadioButton*> list = radios(group);
            const int index = Value.toInt();
            for (int i = 0; i < list.size(); ++i)
                list[i]->setChecked(i == index);
        } else {
            group->setChecked(Value.toBool());
        }
    } else if (auto* button = qobject_cast<QAbstractButton*>(Control)) {
        button->setChecked(Value.toBool());
    } else if (auto* color = qobject_cast<TkmColorBox*>(Control)) {
        color->SetSelected(TColor(Value.toLongLong()));
    } else if (auto* combo = qobject_cast<QComboBox*>(Control)) {
        if (combo->isEditable()) {
            combo->setCurrentText(Value.toString());
        } else if (flag(combo, textComboProperty)) {
            combo->setCurrentIndex(combo->findText(Value.toString()));
        } else {
            const int index = Value.toInt();
            combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        }
    } else if (TkmRefElement* element = bookElement(Control)) {
        element->SetID(Value.toString());
    } else if (auto* grid = qobject_cast<TkmDBGrid*>(Control)) {
        setParamsGridRows(grid, Value.toStringList());
    } else if (auto* edit = qobject_cast<QLineEdit*>(Control)) {
        edit->setText(Value.toString());
        edit->setCursorPosition(0);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(Control)) {
        text->setPlainText(Value.toString());
    } else if (auto* text = qobject_cast<QTextEdit*>(Control)) {
        text->setPlainText(Value.toString());
    } else if (auto* time = qobject_cast<QTimeEdit*>(Control)) {
        time->setTime(Value.toTime().isValid() ? Value.toTime() : QTime(0, 0));
    } else if (auto* date = qobject_cast<QDateEdit*>(Control)) {
        date->setDate(Value.toDate());
    } else if (auto* spin = qobject_cast<QSpinBox*>(Control)) {
        spin->setValue(Value.toInt());
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(Control)) {
        spin->setValue(Value.toDouble());
    } else if (const QMetaProperty user = Control->metaObject()->userProperty(); user.isValid()) {
        user.write(Control, Value);
    }
}

QVariant SampleControlValue(const QWidget* Control)
{
    const QVariant current = ControlValue(Control);
    if (auto* group = qobject_cast<const QGroupBox*>(Control)) {
        if (flag(group, radioGroupProperty)) {
            const int count = int(radios(group).size());
            return count ? (current.toInt() + 1) % count : -1;
        }
        return !current.toBool();
    }
    if (qobject_cast<const QAbstractButton*>(Control))
        return !current.toBool();
    if (qobject_cast<const TkmColorBox*>(Control))
        return current.toInt() == clRed ? clGreen : clRed;
    if (auto* combo = qobject_cast<const QComboBox*>(Control)) {
        if (combo->isEditable())
            return otherText(current.toString(), QStringLiteral("Проба"));
        const int count = combo->count();
        const int index = count ? (combo->currentIndex() + 1) % count : -1;
        if (flag(combo, textComboProperty))
            return combo->itemText(index);
        return index;
    }
    if (bookElement(Control))
        return current.toString() == QStringLiteral("7") ? QStringLiteral("8") : QStringLiteral("7");
    if (auto* grid = qobject_cast<const TkmDBGrid*>(Control)) {
        // One row more; texts upper-case, as the shared store gives key names back.
        QStringList texts;
        const QString n = QString::number(current.toStringList().size() + 7);
        for (const TField* field : paramsGridFields(grid))
            texts << (field->DataType() == ftString || field->DataType() == ftWideString ? QStringLiteral("ПРОБА") + n : n);
        return current.toStringList() << texts.join(u'\t');
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(Control)) {
        if (auto* ints = qobject_cast<const QIntValidator*>(edit->validator())) {
            const int v = current.toString().toInt();
            const int sample = v == 7 ? 8 : 7;
            return QString::number(qBound(ints->bottom(), sample, ints->top()));
        }
        if (qobject_cast<const QDoubleValidator*>(edit->validator()))
            return current.toString() == QStringLiteral("7") ? QStringLiteral("8") : QStringLiteral("7");
        if (flag(edit, folderEditProperty))
            return otherText(current.toString(), QStringLiteral("/tmp/Проба")) + u'/';
        return otherText(current.toString(), QStringLiteral("Проба"));
    }
    if (qobject_cast<const QPlainTextEdit*>(Control) || qobject_cast<const QTextEdit*>(Control))
        return otherText(current.toString(), QStringLiteral("Проба"));
    if (qobject_cast<const QTimeEdit*>(Control))
        return current.toTime() == QTime(10, 30) ? QTime(11, 45) : QTime(10, 30);
    if (qobject_cast<const QDateEdit*>(Control))
        return current.toDate() == QDate(2024, 3, 15) ? QDate(2024, 4, 16) : QDate(2024, 3, 15);
    if (auto* spin = qobject_cast<const QSpinBox*>(Control))
        return current.toInt() < spin->maximum() ? current.toInt() + 1 : spin->minimum();
    if (auto* spin = qobject_cast<const QDoubleSpinBox*>(Control))
        return current.toDouble() < spin->maximum() ? current.toDouble() + 1 : spin->minimum();
    switch (current.metaType().id()) {
    case QMetaType::Bool:
        return !current.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong: {
        QVariant sample(current.toLongLong() == 7 ? 8 : 7);
        sample.convert(current.metaType());
        return sample;
    }
    case QMetaType::QString:
        return otherText(current.toString(), QStringLiteral("Проба"));
    default:
        return current;
    }
}

void MarkSharedCaption(QWidget* Control)
{
    auto underline = [](QWidget* W) {
        QFont font = W->font();
        font.setUnderline(true);
        W->setFont(font);
    };
    if (auto* group = qobject_cast<QGroupBox*>(Control)) {
        // The title only: the buttons inside keep their own font.
        QFont font = group->font();
        font.setUnderline(true);
        group->setFont(font);
        for (QWidget* child : group->findChildren<QWidget*>()) {
            QFont f = child->font();
            f.setUnderline(false);
            child->setFont(f);
        }
    } else if (QWidget* own = const_cast<QWidget*>(ownCaptionWidget(Control))) {
        underline(own);
    }
    for (QLabel* label : buddyLabels(Control))
        underline(label);
}

bool CaptionIsUnderlined(const QWidget* Control)
{
    if (const QWidget* own = ownCaptionWidget(Control))
        return own->font().underline();
    const QList<QLabel*> labels = buddyLabels(Control);
    return !labels.isEmpty() && labels.first()->font().underline();
}

QString ControlCaption(const QWidget* Control)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(Control))
        return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(Control))
        return group->title();
    const QList<QLabel*> labels = buddyLabels(Control);
    return labels.isEmpty() ? QString() : labels.first()->text();
}
