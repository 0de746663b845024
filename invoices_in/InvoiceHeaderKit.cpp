/*
 * Builds the header of an invoice window and keeps its editors, labels and bands in step with the
 * document. AddBand comes first, the other Add functions put editors into its layout, and
 * FlowBands gives the bands their first places; RestoreAdvPanels and SaveAdvPanels then load and
 * store the places under the same Suffix. SrokDateChanged and SrokDaysChanged mirror each other
 * and write only on a difference, so wiring both to change signals does not loop. Nothing is kept
 * here between calls: state lives in the widgets, the datasets and the settings passed in or
 * reached through Dm.
 */
#include "invoices_in/InvoiceHeaderKit.h"

#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmFib.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridColumnsUtils.h"
#include "grid/kmdbGridSaver.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControlsIni.h"
#include "gui/ToolBars.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InInvoiceUnit_p.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QPalette>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <optional>

using namespace ininvoice_p;

namespace invoiceheader {

// The band belongs to ControlBar. Its layout is what the picker, line and date functions add to,
// so they need a band that already has one.
QWidget* AddBand(QWidget* ControlBar, const QString& Name, const QString& Caption, const QString& Label)
{
    auto* band = new QWidget(ControlBar);
    band->setObjectName(Name);
    band->setWindowTitle(Caption);
    auto* layout = new QHBoxLayout(band);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(3);
    if (!Label.isEmpty())
        layout->addWidget(new QLabel(Label, band));
    return band;
}

// The width is a minimum, so a picker may grow with its band, unlike the fixed width of AddLine.
TkmComboEdit* AddPicker(QWidget* Band, const QString& Name, int Width)
{
    auto* edit = new TkmComboEdit(Band);
    edit->setObjectName(Name);
    edit->setMinimumWidth(Width);
    Band->layout()->addWidget(edit);
    return edit;
}

QLineEdit* AddLine(QWidget* Band, const QString& Name, int Width)
{
    auto* edit = new QLineEdit(Band);
    edit->setObjectName(Name);
    edit->setFixedWidth(Width);
    Band->layout()->addWidget(edit);
    return edit;
}

QDateEdit* AddDate(QWidget* Band, const QString& Name)
{
    QDateEdit* edit = newDateEdit(Band, Name);
    Band->layout()->addWidget(edit);
    return edit;
}

// The three labels come back through the reference parameters but belong to the panel, so they
// must not be used after it is destroyed.
QWidget* AddWaybillPanel(QWidget* Parent, QLabel*& Number, QLabel*& Date, QLabel*& UserName)
{
    auto* bottom = new QWidget(Parent);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 2, 4, 2);
    Number = new QLabel(QStringLiteral("-"), bottom);
    Number->setObjectName(QStringLiteral("LabWaybillInfoNum"));
    Date = new QLabel(QStringLiteral("-"), bottom);
    Date->setObjectName(QStringLiteral("LabWayBillInfoDT"));
    UserName = new QLabel(bottom);
    UserName->setObjectName(QStringLiteral("LabUserName"));
    bottomLayout->addWidget(new QLabel(QStringLiteral("Путевой лист:"), bottom));
    bottomLayout->addWidget(Number);
    bottomLayout->addWidget(Date);
    // The stretch pushes the user's name to the right edge.
    bottomLayout->addStretch();
    bottomLayout->addWidget(UserName);
    return bottom;
}

// Places bands in child order and wraps before one that would cross Width. With Width 300 and
// bands of 120, 100 and 100, the third would end at 320, so it starts the next row at x 0. A row
// is as high as its tallest band.
void FlowBands(QWidget* ControlBar, int Width)
{
    int x = 0, y = 0, rowHeight = 0;
    for (QWidget* band : ControlBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The size must be settled first, since the wrapping below relies on width() and height().
        band->adjustSize();
        // The x > 0 test keeps a band wider than Width at the start of its row.
        if (x > 0 && x + band->width() > Width) {
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        band->move(x, y);
        x += band->width();
        rowHeight = qMax(rowHeight, band->height());
    }
    ControlBar->setFixedHeight(y + rowHeight);
}

// With Base 1 March, a term of 15 March shows 14; a term before Base gives a negative number.
void SrokDateChanged(QDateEdit* Srok, QLineEdit* Days, const QDate& Base)
{
    const QDate srok = dateOf(Srok);
    if (!srok.isValid()) {
        if (!Days->text().isEmpty())
            Days->clear();
        return;
    }
    const qint64 days = Base.daysTo(srok);
    // The empty test matters when the term equals Base: an empty text converts to 0 and would pass
    // for the right number, leaving the field blank.
    if (Days->text().isEmpty() || Days->text().toLongLong() != days)
        Days->setText(QString::number(days));
}

void SrokDaysChanged(QDateEdit* Srok, QLineEdit* Days, const QDate& Base)
{
    const QString text = Days->text().trimmed();
    if (text.isEmpty()) {
        if (dateOf(Srok).isValid())
            setDateOf(Srok, QDate());
        return;
    }
    // Text that is not a whole number converts to 0.
    const int days = text.toInt();
    // Setting the date only on a difference stops the echo: 14 typed on Base 1 March sets 15
    // March, from which SrokDateChanged computes 14 again and leaves the text alone.
    if (!dateOf(Srok).isValid() || Base.daysTo(dateOf(Srok)) != days)
        setDateOf(Srok, Base.addDays(days));
}

// Reads both terms, then picks one by today's date, not the document's. With 30 for summer and 45
// for winter, a summer day gives 30.
int SeasonPaymentDays(TDM& Dm, qint64 Org)
{
    if (Org == 0)
        return -1;
    const int summer = FIBQueryValue(QStringLiteral("select pay_period_s from orgs where id =:id"), {Org}, Dm.FibDB()).toInt();
    const int winter = FIBQueryValue(QStringLiteral("select pay_period_w from orgs where id =:id"), {Org}, Dm.FibDB()).toInt();
    // Only two zeros count as having no term; -1 lets the caller tell that from a real term of 0
    // days.
    if (summer == 0 && winter == 0)
        return -1;
    auto ini = sharedIni(Dm);
    const QString common = QStringLiteral("common");
    const bool isSummer = PaymentSeasonIsSummer(QDate::currentDate(), ini->ReadInteger(common, QStringLiteral("summerbeginday"), 0),
                                                ini->ReadInteger(common, QStringLiteral("summerbeginmonth"), 0),
                                                ini->ReadInteger(common, QStringLiteral("winterbeginday"), 0),
                                                ini->ReadInteger(common, QStringLiteral("winterbeginmonth"), 0));
    return isSummer ? summer : winter;
}

// The labels are reset before the query, so a failed or empty lookup leaves dashes and not the
// previous document's way-bill.
void ShowWaybillInfo(TDM& Dm, QLabel* Number, QLabel* Date, const QString& DocColumn, qint64 DocId)
{
    Number->setText(QStringLiteral("-"));
    Date->setText(QStringLiteral("-"));
    if (DocId == 0)
        return;
    try {
        // DocColumn is a column name and cannot be bound, so it becomes part of the SQL text and
        // must be a fixed name from the calling code. Below, index 2 is the number and index 1 the
        // date.
        const QVariantList row = FIBQueryValues(
            QStringLiteral("select a.id,a.date_doc,a.number_doc,a.comments from waybills a join waybill_rows b on "
                           "b.id_waybills = a.id where b.%1 = :ID").arg(DocColumn),
            {DocId}, Dm.FibDB());
        if (!row.isEmpty()) {
            Number->setText(row.value(2).toString());
            Date->setText(QLocale().toString(row.value(1).toDate(), QLocale::ShortFormat));
        }
    } catch (const std::exception& e) {
        // The way-bill is extra information, so a failure is shown as a hint and does not stop the
        // document from opening.
        CreateHintE(QStringLiteral("Не могу обновить информацию о путевых листах в шапке накладной:\nОшибка: ")
                    + ExceptionMessage(e));
    }
}

void RestoreAdvPanels(TDM& Dm, QWidget* ControlBar, const QString& AdvNamesTable, qint64 DocReason,
                      const QList<QWidget*>& Fixed, const QString& Suffix)
{
    // The field bands must exist before RestoreControlBar can put them in their places.
    LoadAdvInfoToolBars(ControlBar, AdvNamesTable, DocReason, Dm.FibDB());
    try {
        RestoreControlBar(ControlBar, true, Fixed, Suffix);
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e), QStringLiteral("Некритическая ошибка при восстановлении панелей"));
    }
    // The bar grows to hold every band, the new field bars below the others included.
    ControlBar->setFixedHeight(ControlBar->childrenRect().bottom() + 1);
}

// A failure to store the places becomes a notice, so it cannot interrupt the caller, for example
// while a window closes.
void SaveAdvPanels(QWidget* ControlBar, const QString& Suffix)
{
    try {
        SaveControlBar(ControlBar, Suffix);
    } catch (const std::exception& e) {
        CreateHintW(ExceptionMessage(e), QStringLiteral("Некритическая ошибка при сохранении панелей"));
    }
}

void DoTemplate(TDM& Dm, QWidget* ControlBar, const QString& Section, const QString& NameTemplate)
{
    auto ini = sharedIni(Dm);
    const bool exists = ini->ValueExists(Section, NameTemplate);
    // An absent template is passed as nullopt, which keeps it distinct from one stored with an
    // empty text.
    DoInvoiceTemplate(ControlBar, NameTemplate,
                      exists ? std::optional<QString>(ini->ReadString(Section, NameTemplate, QString())) : std::nullopt);
}

// Adds the columns one after another from the goods_groups_code column on, each with that column's
// width. Category 5 gets the field goods_groups_5. Rows is not reopened here, so the caller has to
// load it again.
void AddGoodsGroupColumns(TDM& Dm, TkmDBGrid* Grid, TClientDataSet* Rows, TDBGridSaver* Saver)
{
    int index = ColumnIndexByFieldName(Grid, QStringLiteral("goods_groups_code"));
    if (index < 0)
        return;
    int width = Grid->Columns()[index]->Width();
    TClientDataSet categories;
    Dm.ReadQuery(&categories, QStringLiteral("select * from goods_groups_cat order by id"));
    for (categories.First(); !categories.Eof(); categories.Next()) {
        const QString field = QStringLiteral("goods_groups_") + categories.FieldByName(QStringLiteral("ID"))->AsString();
        // The dataset is closed before its field list changes; after the first category this test
        // finds it closed already.
        if (Rows->Active())
            Rows->Close();
        FindOrAddField(Rows, field, ftString, fkData, 100);
        AddGridColumn(Grid, field, QStringLiteral("Группы|") + categories.FieldByName(QStringLiteral("NAME"))->AsString(),
                      width, index);
        // Inserting may shift positions, so the index is looked up again and the next column is
        // placed relative to this one.
        index = ColumnIndexByFieldName(Grid, field);
    }
    // The stored layout is applied last, when all the columns it may mention exist.
    Saver->RestoreGrid();
}

// The day is checked as of midnight. A document without a date, or one for which the query gives
// no value, passes without a notice.
bool MaySeeDocDate(TDM& Dm, const QString& Table, qint64 ID)
{
    const QVariant date = FIBQueryValue(QStringLiteral("select date_doc from %1 where id = :id").arg(Table), {ID}, Dm.FibDB());
    if (!date.isValid() || date.isNull() || Dm.DocReasons().CheckMinDateSeeDoc(QDateTime(date.toDate(), QTime(0, 0))))
        return true;
    CreateHintW(QStringLiteral("Накладная от ") + DateToStr(date.toDate())
                + QStringLiteral(" раньше даты, с которой документы доступны для просмотра"));
    return false;
}

// Without messages nothing is shown, even after a failed save.
void ReportSaveMessages(bool Saved, const QString& Messages)
{
    if (Messages.isEmpty())
        return;
    if (Saved)
        CreateHintW(Messages, QStringLiteral("Нефатальная ошибка"));
    else
        CreateHintE(Messages, QStringLiteral("Ошибка при сохранении накладной"));
}

bool SaveBeforeClose(const std::function<bool()>& Save)
{
    const int answer = GetConfirm(QStringLiteral("Сохранить изменения в накладной?"), QStringLiteral("Отменить"));
    // Answer 5 stops the closing, answer 1 closes only if Save succeeds, and any other answer
    // closes without saving. Save runs for answer 1 alone.
    return answer != 5 && (answer != 1 || Save());
}

bool SaveWithActionOff(QAction* Action, TClientDataSet* Rows, const std::function<bool()>& Save)
{
    Action->setEnabled(false);
    // A row still being edited is settled first, so that Save sees its values.
    if (Rows->Active())
        Rows->CheckBrowseMode();
    bool saved = false;
    try {
        saved = Save();
    } catch (...) {
        Action->setEnabled(true);
        throw;
    }
    Action->setEnabled(true);
    return saved;
}

void ShowChangedState(QLabel* UserName, bool Opened, bool Changed)
{
    QPalette palette = UserName->palette();
    // Opened is tested first, so with no document open a leftover Changed has no effect on the
    // colour.
    palette.setColor(QPalette::WindowText, !Opened ? QApplication::palette().color(QPalette::WindowText)
                                           : Changed ? QColor(Qt::red)
                                                     : QColor(0, 0, 128));
    UserName->setPalette(palette);
}

void ShowShippingDate(QDateEdit* Edit, QCheckBox* Check, const QDate& Value)
{
    {
        // Only the date edit is silenced, so that showing a stored value does not look like a
        // user's edit. The check box below still signals when its state changes.
        QSignalBlocker block(Edit);
        setDateOf(Edit, Value);
    }
    Check->setChecked(dateOf(Edit).isValid());
}

void FocusGridOnActivation(QEvent* Event, QWidget* Window, QWidget* Grid)
{
    // ActivationChange arrives both when the window gains and when it loses activation;
    // isActiveWindow picks the gain. Grid may be null, but otherwise it needs a parent widget,
    // whose enabled state is tested too.
    if (Event->type() == QEvent::ActivationChange && Window->isActiveWindow() && Grid && Grid->isEnabled() && Grid->isVisible()
        && Grid->parentWidget()->isEnabled())
        Grid->setFocus();
}

QAction* NewAction(QObject* Owner, const QString& Name, const QString& Caption, const QString& Hint)
{
    auto* action = new QAction(Caption, Owner);
    action->setObjectName(Name);
    action->setToolTip(Hint);
    return action;
}

QToolButton* AddActionButton(TToolBar* Bar, const QString& Name, QAction* Action)
{
    TToolButton* b = Bar->AddButton(Action);
    b->setObjectName(Name);
    return b;
}

// Gives SrokDateChanged and SrokDaysChanged a valid Base even while the document's date is empty.
QDate PaymentBase(QDateEdit* DateDoc)
{
    const QDate d = dateOf(DateDoc);
    return d.isValid() ? d : QDate::currentDate();
}

void ShowOrgSentType(QLabel* Label, TkmRefElement* Org)
{
    const QVariant sent = Org ? Org->GetValue(QStringLiteral("mdlp_sent_type")) : QVariant();
    // No counterparty and a null type both count as 0 and show "Прямой"; the dash is for values
    // other than 0 and 1.
    const int type = sent.isNull() ? 0 : sent.toInt();
    Label->setText(type == 0 ? QStringLiteral("Прямой") : type == 1 ? QStringLiteral("Обратный") : QStringLiteral("-"));
}

// Partner decides whether a manager is taken at all, while the manager itself comes from
// OrgElement. An OrgElement without a manager leaves the present choice alone.
void ApplyOrgManagerAndTerm(TDM& Dm, qint64 Org, TkmRefElement* OrgElement, TkmRefElement* Partner, TkmRefElement* Manager,
                            QLineEdit* Days)
{
    if (Org != 0 && Partner->GetValue(QStringLiteral("id_manager")).toLongLong() != 0) {
        const qint64 manager = OrgElement->GetValue(QStringLiteral("id_manager")).toLongLong();
        if (manager != 0)
            Manager->SetIDInt(manager);
    }
    const int days = SeasonPaymentDays(Dm, Org);
    // On -1 the days already entered stay. Otherwise setText emits the field's change signal,
    // through which a connected term date can follow.
    if (days >= 0)
        Days->setText(QString::number(days));
}

} // namespace invoiceheader
