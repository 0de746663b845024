/*
 * Keeps user-defined extra fields on a form: it reads their types from a table or dataset, shows a
 * small bar with an editor for each type, and moves values between editors, variants and text. No
 * list of bars is stored; they are found again among the form's children on every call and told
 * apart by ID. Reloading stamps the wanted bars with a new load number and deletes the others. The
 * editor's widget class decides how a value is converted. Bars must be loaded before values or
 * templates are applied, since values for an ID without a bar are ignored.
 */
#include "invoices_in/AddInfoTypesUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsConv.h"
#include "dbkit/kmFib.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

namespace addInfoTypes {
namespace {

// Start of each bar's object name, followed by the type's ID: ID 7 gives advToolbar__AdvInfo__7.
const QString barPrefix = QStringLiteral("advToolbar__AdvInfo__");
// The date that stands for "no date" in a date editor.
const QDate noDate(1899, 12, 30);

// Searching from the owner form also finds bars that sit elsewhere on it than inside the control
// bar. Without an owner form the control bar itself is searched.
QWidget* owner(QWidget* ControlBar)
{
    QWidget* form = OwnerForm(ControlBar);
    return form ? form : ControlBar;
}

// Text may use a decimal comma or point and spaces between digits: "1 234,5" becomes "1234.5" and
// gives 1234.5. Text that is not a number gives 0, so callers must test for blank text first.
double toNumber(const QVariant& Value)
{
    if (Value.typeId() == QMetaType::QString) {
        QString s = Value.toString().trimmed();
        s.replace(QLatin1Char(','), QLatin1Char('.'));
        s.remove(QLatin1Char(' '));
        return s.toDouble();
    }
    return Value.toDouble();
}

// Gives an invalid date for null, blank or unreadable input, which callers take as "no date".
QDate asDate(const QVariant& Value)
{
    if (Value.isNull())
        return {};
    if (Value.typeId() == QMetaType::QDate)
        return Value.toDate();
    if (Value.typeId() == QMetaType::QDateTime)
        return Value.toDateTime().date();
    const QString s = Value.toString().trimmed();
    if (s.isEmpty())
        return {};
    // Four-digit years must be tried first: cut to eight characters, "01.02.2027" would match
    // dd.MM.yy as "01.02.20". Cutting the text to the format's length also drops a time part, so
    // "01.02.2027 10:30" is read as its first ten characters.
    for (const QString& f : {QStringLiteral("dd.MM.yyyy"), QStringLiteral("dd/MM/yyyy"), QStringLiteral("yyyy-MM-dd"),
                             QStringLiteral("dd.MM.yy"), QStringLiteral("dd/MM/yy")}) {
        const QDate d = QDate::fromString(s.left(f.size()), f);
        // Qt reads a two-digit year as 19xx, so years before 1950 move on a century: "01.02.27"
        // gives 1927, then 2027, while "01.02.50" stays 1950. A year written with four digits is
        // never moved.
        if (d.isValid())
            return d.year() < 1950 && f.endsWith(QLatin1String("yy")) && !f.endsWith(QLatin1String("yyyy"))
                       ? d.addYears(100)
                       : d;
    }
    const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
    return dt.isValid() ? dt.date() : QDate();
}

} // namespace
} // namespace addInfoTypes

// Chooses the editor by type. SetAdvInfoValue and GetAdvInfoValue later look only at the editor's
// class and the advNumber property, so a new kind of editor needs a branch there and in
// ClearAdvInfoValues too.
TAdvInfoToolBar::TAdvInfoToolBar(qint64 AID, const QString& ACaption, TAdvInfoTypeID AType, QWidget* Parent)
    : QWidget(Parent), FID(AID), FCaption(ACaption), FType(AType)
{
    setObjectName(addInfoTypes::barPrefix + QString::number(AID));
    setWindowTitle(ACaption);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    // A check box shows the caption itself, so only the other types get a label.
    if (AType == aitBool) {
        auto* check = new QCheckBox(ACaption, this);
        FEditor = check;
    } else {
        layout->addWidget(new QLabel(ACaption + QStringLiteral(": "), this), 0, Qt::AlignVCenter);
        if (AType == aitDouble) {
            auto* edit = new QLineEdit(this);
            auto* validator = new QDoubleValidator(edit);
            validator->setDecimals(10);
            // The C locale matches the decimal point that SetAdvInfoValue writes, whatever the
            // system's locale is.
            validator->setLocale(QLocale::c());
            edit->setValidator(validator);
            edit->setFixedWidth(100);
            // Number and text fields are both QLineEdit; this mark is what tells them apart when a
            // value is set or read.
            edit->setProperty("advNumber", true);
            FEditor = edit;
        } else if (AType == aitDate) {
            auto* edit = new QDateEdit(this);
            edit->setCalendarPopup(true);
            // QDateEdit shows the special text when its date equals the minimum, so noDate looks
            // blank. The text is a space because an empty one would switch the feature off.
            edit->setMinimumDate(addInfoTypes::noDate);
            edit->setSpecialValueText(QStringLiteral(" "));
            edit->setDate(addInfoTypes::noDate);
            FEditor = edit;
        } else {
            auto* edit = new QLineEdit(this);
            edit->setFixedWidth(150);
            FEditor = edit;
        }
    }
    layout->addWidget(FEditor);
    // The size must be settled now, since LoadAdvInfoToolBars uses width() to place the next bar.
    adjustSize();
}

// Numbers outside 0 to 3 become plain text fields, so 4 or -1 from the database gives aitString.
TAdvInfoTypeID AdvInfoTypeFromInt(int Value)
{
    return Value >= 0 && Value <= 3 ? TAdvInfoTypeID(Value) : aitString;
}

// Types is emptied first, so it stays empty when the query gives nothing.
void LoadAdvInfoTypes(const QString& TableName, bool OnlyEnabled, ArrAdvInfoTypes& Types, TFbDatabase* DB)
{
    Types.clear();
    const QVariant data = FIBQueryValues2D(
        QStringLiteral("select id,typeid,name,format,isenabled,color1,color1bg,color2,color2bg,doc_reasons from ") + TableName
            + QStringLiteral(" order by id"),
        {}, DB);
    if (!data.isValid())
        return;
    const QVariantList cols = data.toList();
    // The result is held column by column: the outer list has the columns and each inner list the
    // rows, so the row count is the length of the first column.
    const int rows = cols.value(0).toList().size();
    for (int r = 0; r < rows; ++r) {
        // value() gives an empty variant outside the range, so a short column leads to zeros and
        // empty texts and not to a crash.
        auto at = [&](int c) { return cols.value(c).toList().value(r); };
        TAdvInfoTypes t;
        t.ID = at(0).toLongLong();
        t.TypeID = AdvInfoTypeFromInt(at(1).toInt());
        t.Name = at(2).toString();
        t.DisplayFormat = at(3).toString();
        t.IsEnabled = at(4).toInt() == 1;
        t.color1 = at(5).toInt();
        t.color1bg = at(6).toInt();
        t.color2 = at(7).toInt();
        t.color2bg = at(8).toInt();
        t.DocReasons = at(9).toString();
        if (!OnlyEnabled || t.IsEnabled)
            Types << t;
    }
}

// The same result as LoadAdvInfoTypes, from an open dataset. It walks the dataset from the first
// record and leaves it at the end, so a caller that needs its position must keep it. A null or
// closed dataset gives an empty list.
void FillAdvInfoTypes(TDataSet* DataSet, bool OnlyEnabled, ArrAdvInfoTypes& Types)
{
    Types.clear();
    if (!DataSet || !DataSet->Active())
        return;
    // A field the dataset does not have reads as an empty variant, which becomes 0, empty text or,
    // for ISENABLED, not enabled.
    auto value = [DataSet](const char* Name) {
        const TField* f = DataSet->FindField(QString::fromLatin1(Name));
        return f ? f->AsVariant() : QVariant();
    };
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
        TAdvInfoTypes t;
        t.ID = value("ID").toLongLong();
        t.TypeID = AdvInfoTypeFromInt(value("TYPEID").toInt());
        t.Name = value("NAME").toString();
        t.DisplayFormat = value("FORMAT").toString();
        t.IsEnabled = value("ISENABLED").toInt() == 1;
        t.color1 = value("COLOR1").toInt();
        t.color1bg = value("COLOR1BG").toInt();
        t.color2 = value("COLOR2").toInt();
        t.color2bg = value("COLOR2BG").toInt();
        t.DocReasons = value("DOC_REASONS").toString();
        if (!OnlyEnabled || t.IsEnabled)
            Types << t;
    }
}

// Turns a stored text into what the user sees. Without a format the text is shown as it is, and
// text fields ignore a format.
QString AdvInfoDisplayText(const QString& Text, TAdvInfoTypeID Type, const QString& DisplayFormat)
{
    if (DisplayFormat.isEmpty())
        return Text;
    switch (Type) {
    case aitBool: {
        // The format holds the words for true and false: with "Да;Нет" the text "1" shows Да and
        // "0" shows Нет. With one word only, false shows as empty.
        const QStringList parts = DisplayFormat.split(u';');
        return AdvInfoTextToBool(Text) ? parts.value(0) : parts.value(1);
    }
    case aitDouble:
        // Text that cannot be read as a number is formatted as 0.
        return FormatFloat(DisplayFormat, StrToFloatProtected(Text, 0));
    case aitDate: {
        const QDateTime dt = StrToDateTimeProtected(Text, QDateTime());
        return dt.isValid() ? FormatDateTime(DisplayFormat, dt) : QString();
    }
    default:
        return Text;
    }
}

void SetAdvInfoFieldDisplay(TField* Field, TAdvInfoTypeID Type, const QString& DisplayFormat)
{
    // Type and format are captured by value because the handler lives on in the field after this
    // call. Only the shown text is changed, not the field's value.
    Field->OnGetText = [Type, DisplayFormat](TField* Sender, QString& Text, bool) {
        Text = AdvInfoDisplayText(Sender->AsString(), Type, DisplayFormat);
    };
}

// The search goes through all levels of children, and the list returned is a snapshot: deleting a
// bar does not change it, but leaves a dead pointer in it.
QList<TAdvInfoToolBar*> AdvInfoToolBars(QWidget* ControlBar)
{
    return addInfoTypes::owner(ControlBar)->findChildren<TAdvInfoToolBar*>();
}

TAdvInfoToolBar* FindAdvInfoToolBar(QWidget* ControlBar, qint64 ID)
{
    for (TAdvInfoToolBar* bar : AdvInfoToolBars(ControlBar))
        if (bar->ID() == ID)
            return bar;
    return nullptr;
}

// The bars are deleted at once, not later, so the next search no longer finds them. Pointers to
// them must not be kept across a load.
void RemoveStaleAdvInfoToolBars(QWidget* ControlBar, qintptr Tag)
{
    const QList<TAdvInfoToolBar*> bars = AdvInfoToolBars(ControlBar);
    for (auto it = bars.crbegin(); it != bars.crend(); ++it)
        if (ComponentTag(*it) != Tag)
            delete *it;
}

// Brings the bars in line with the enabled types that fit the document's reason. A bar that is
// still wanted is reused, so the value typed in it survives a reload.
void LoadAdvInfoToolBars(QWidget* ControlBar, const QString& TableName, qint64 DocReasonID, TFbDatabase* DB)
{
    try {
        ArrAdvInfoTypes types;
        LoadAdvInfoTypes(TableName, true, types, DB);
        const QList<TAdvInfoToolBar*> existing = AdvInfoToolBars(ControlBar);
        // A completed load leaves one number on all bars, so the first one is enough: if it
        // carries 3, this load stamps 4. With no bars, numbering starts at 1.
        const qintptr load = existing.isEmpty() ? 1 : ComponentTag(existing.first()) + 1;
        QString reasonCode;
        // The code is queried at most once, and only when some type has a list of reasons. A
        // separate flag is needed because the code found may be an empty text.
        bool reasonRead = false;
        int left = 0;
        for (const TAdvInfoTypes& t : types) {
            const QString list = t.DocReasons.trimmed();
            // A reason ID of 0 or an empty list means no restriction, and the type is shown.
            if (DocReasonID != 0 && !list.isEmpty()) {
                if (!reasonRead) {
                    reasonCode = FIBQueryValue(QStringLiteral("select code from doc_reasons where id = :ID"),
                                               {DocReasonID}, DB)
                                     .toString();
                    reasonRead = true;
                }
                // Commas and semicolons both separate codes, and spaces around them do not count:
                // "01, 05;07" gives 01, 05 and 07. The code must then match one of them exactly.
                QStringList items = list.split(QRegularExpression(QStringLiteral("[,;]")));
                for (QString& item : items)
                    item = item.trimmed();
                // A type skipped here gets no stamp, so a bar it had from an earlier load is
                // removed at the end.
                if (!items.contains(reasonCode))
                    continue;
            }
            TAdvInfoToolBar* bar = FindAdvInfoToolBar(ControlBar, t.ID);
            if (!bar) {
                bar = new TAdvInfoToolBar(t.ID, t.Name, t.TypeID, ControlBar);
                // New bars start just below the control bar and stand side by side; left also
                // counts the widths of reused bars.
                bar->move(left, ControlBar->height());
                bar->show();
            }
            SetComponentTag(bar, load);
            left += bar->width();
        }
        // Must come after the loop, as any bar not yet stamped would be deleted. An error in the
        // loop skips this step, so the old bars stay.
        RemoveStaleAdvInfoToolBars(ControlBar, load);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при загрузке дополнительных полей"));
    }
}

// Compares captions without regard to case and takes the first match. The result 0 means not
// found, and DoInvoiceTemplate relies on that.
qint64 FindAdvInfoIDByName(QWidget* ControlBar, const QString& Name)
{
    for (TAdvInfoToolBar* bar : AdvInfoToolBars(ControlBar))
        if (bar->Caption().toUpper() == Name.toUpper())
            return bar->ID();
    return 0;
}

// Blank text and the listed words are false in any letter case, so " нет " is false; everything
// else is true, including "2".
bool AdvInfoTextToBool(const QString& Text)
{
    static const QStringList falses = {QString(), QStringLiteral("0"), QStringLiteral("-"), QStringLiteral("FALSE"),
                                       QStringLiteral("НЕТ"), QStringLiteral("ЛОЖЬ"), QStringLiteral("NO"),
                                       QStringLiteral("NONE"), QStringLiteral("NULL")};
    return !falses.contains(Text.trimmed().toUpper());
}

// Accepts a typed value or its text form and converts it for the editor found. An ID without a bar
// is ignored without an error.
void SetAdvInfoValue(QWidget* ControlBar, qint64 ID, const QVariant& Value)
{
    TAdvInfoToolBar* bar = FindAdvInfoToolBar(ControlBar, ID);
    if (!bar)
        return;
    QWidget* editor = bar->Editor();
    if (auto* check = qobject_cast<QCheckBox*>(editor)) {
        // Numbers go through their text: 0 becomes "0" and is false, 1 becomes "1" and is true.
        check->setChecked(Value.isNull() ? false
                          : Value.typeId() == QMetaType::Bool ? Value.toBool()
                                                               : AdvInfoTextToBool(Value.toString()));
    } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
        const QDate d = addInfoTypes::asDate(Value);
        // An unreadable date blanks the editor and does not leave the former date standing.
        date->setDate(d.isValid() ? d : addInfoTypes::noDate);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // Blank input stays blank and does not turn into 0. Fifteen significant digits keep binary
        // rounding out of sight, so "1 234,50" is shown as 1234.5.
        if (edit->property("advNumber").toBool())
            edit->setText(Value.isNull() || Value.toString().trimmed().isEmpty()
                              ? QString()
                              : QString::number(addInfoTypes::toNumber(Value), 'g', 15));
        else
            edit->setText(Value.toString());
    }
}

// An empty variant means no value, and a blank date or line gives it. A check box has no such
// state: unchecked gives false.
QVariant GetAdvInfoValue(QWidget* ControlBar, qint64 ID)
{
    TAdvInfoToolBar* bar = FindAdvInfoToolBar(ControlBar, ID);
    if (!bar)
        return {};
    QWidget* editor = bar->Editor();
    if (auto* check = qobject_cast<QCheckBox*>(editor))
        return check->isChecked();
    if (auto* date = qobject_cast<QDateEdit*>(editor))
        return date->date() == addInfoTypes::noDate ? QVariant() : QVariant(date->date());
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        if (edit->text().trimmed().isEmpty())
            return {};
        if (edit->property("advNumber").toBool())
            return addInfoTypes::toNumber(edit->text());
        // The text is returned as typed, with its outer spaces; trimming served only for the blank
        // test.
        return edit->text();
    }
    return {};
}

void ClearAdvInfoValues(QWidget* ControlBar)
{
    for (TAdvInfoToolBar* bar : AdvInfoToolBars(ControlBar)) {
        if (auto* check = qobject_cast<QCheckBox*>(bar->Editor()))
            check->setChecked(false);
        else if (auto* date = qobject_cast<QDateEdit*>(bar->Editor()))
            date->setDate(addInfoTypes::noDate);
        else if (auto* edit = qobject_cast<QLineEdit*>(bar->Editor()))
            edit->clear();
    }
}

// Text form of a value, with null and the noDate date both giving an empty text. True and false
// become "1" and "0", which AdvInfoTextToBool reads back.
QString AdvInfoValueToText(const QVariant& Value)
{
    if (Value.isNull() || !Value.isValid())
        return {};
    switch (Value.typeId()) {
    case QMetaType::Bool:
        return Value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDate:
        return Value.toDate() == addInfoTypes::noDate ? QString() : DateToStr(Value.toDate());
    case QMetaType::QDateTime:
        return Value.toDateTime().date() == addInfoTypes::noDate ? QString()
                                                       : DateTimeToStr(Value.toDateTime());
    case QMetaType::Double:
        // Uses the program's default locale, so 10.5 becomes "10,5" where the comma is the decimal
        // sign.
        return QLocale().toString(Value.toDouble(), 'g', 15);
    default:
        return Value.toString();
    }
}

// Each bar gets an entry, even a blank one, so the map also shows which fields were on the form.
QMap<qint64, QString> AdvInfoValueTexts(QWidget* ControlBar)
{
    QMap<qint64, QString> values;
    for (TAdvInfoToolBar* bar : AdvInfoToolBars(ControlBar))
        values.insert(bar->ID(), AdvInfoValueToText(GetAdvInfoValue(ControlBar, bar->ID())));
    return values;
}

void SetAdvInfoValueTexts(QWidget* ControlBar, const QMap<qint64, QString>& Values)
{
    // Cleared first, so a field that Values does not name ends up blank and does not keep its
    // former value.
    ClearAdvInfoValues(ControlBar);
    for (auto it = Values.cbegin(); it != Values.cend(); ++it) {
        // Caught for each value on its own, so one that fails is reported with its ID and text and
        // the rest are still set.
        try {
            SetAdvInfoValue(ControlBar, it.key(), it.value());
        } catch (const std::exception&) {
            CreateHintE(QStringLiteral("Не могу проинициализировать дополнительную переменную :(")
                        + QString::number(it.key()) + QLatin1Char(',') + it.value() + QLatin1Char(')'));
        }
    }
}

// Splits a template into name and value pairs. For example, ДОП:Цвет="темно синий";X=1 // note
// gives (ДОП:Цвет, темно синий) and (X, 1).
QList<QPair<QString, QString>> ParseInvoiceTemplate(const QString& Text)
{
    QString body = Text;
    // A comment needs a space on both sides of the slashes, so a//b is not cut.
    const int comment = body.indexOf(QStringLiteral(" // "));
    if (comment >= 0)
        body = body.left(comment);
    QStringList items;
    QString current;
    bool quoted = false;
    for (const QChar c : body) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            // The quote mark stays in the item for now; it is taken off below, once name and value
            // are apart.
            current += c;
        } else if (!quoted && (c == QLatin1Char(';') || c == QLatin1Char(' '))) {
            // Neighbouring separators such as "; " would otherwise produce empty items.
            if (!current.isEmpty())
                items << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last item has no separator after it. An unclosed quote also ends here, with the rest of
    // the text in one item.
    if (!current.isEmpty())
        items << current;
    QList<QPair<QString, QString>> result;
    for (const QString& item : items) {
        // Only the first equals sign divides, so a=b=c gives the name a and the value b=c. An item
        // without one is dropped.
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QString value = item.mid(eq + 1);
        // The length check keeps a lone quote mark from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        result.append({item.left(eq), value});
    }
    return result;
}

// Applies the template's extra-field entries to the bars now on the form and passes over its other
// entries. Having no text at all is an error for the caller to handle.
void DoInvoiceTemplate(QWidget* ControlBar, const QString& NameTemplate, const std::optional<QString>& TemplateText)
{
    if (!TemplateText)
        throw Exception(QStringLiteral("Шаблон автоматизации накладной под именем \"") + NameTemplate
                        + QStringLiteral("\" не найден или пуст"));
    // Pairs are applied in the order of the text, so the last one wins when a field is named
    // twice.
    for (const auto& [name, value] : ParseInvoiceTemplate(*TemplateText)) {
        if (!name.toUpper().contains(QStringLiteral("ДОП:")))
            continue;
        // Four is the length of the prefix ДОП: and what follows is the caption, so ДОП:Цвет looks
        // for the bar Цвет.
        const QString field = name.mid(4).trimmed();
        if (field.isEmpty())
            continue;
        // The value is still text and is converted by the editor: "нет" unchecks a box and "10,5"
        // fills a number field with 10.5. A caption without a bar is skipped.
        if (const qint64 id = FindAdvInfoIDByName(ControlBar, field))
            SetAdvInfoValue(ControlBar, id, value);
    }
}
