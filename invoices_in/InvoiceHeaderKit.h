// Pieces of the header that the incoming and outgoing invoice windows share: the payment term's
// date and days kept in step, the counterparty's term by season, the way-bill labels, and the
// additional header fields' bands with their places and templates.
#ifndef INVOICES_IN_INVOICEHEADERKIT_H
#define INVOICES_IN_INVOICEHEADERKIT_H

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QCheckBox;
class QEvent;
class QDateEdit;
class TkmComboEdit;
class TClientDataSet;
class TDM;
class TDBGridSaver;
class TkmDBGrid;
class QLabel;
class QLineEdit;
class QObject;
class QToolButton;
class QWidget;
class TToolBar;
class TkmRefElement;

namespace invoiceheader {

// A band of the header's control bar: a small named widget with its caption (the tool-bar menu's
// text) and a label in front; the editors that follow it are laid out in a row.
QWidget* AddBand(QWidget* ControlBar, const QString& Name, const QString& Caption, const QString& Label);
TkmComboEdit* AddPicker(QWidget* Band, const QString& Name, int Width);
QLineEdit* AddLine(QWidget* Band, const QString& Name, int Width);
QDateEdit* AddDate(QWidget* Band, const QString& Name);
// The panel below the grid: the way-bill's number and date and the name of who saved the document.
QWidget* AddWaybillPanel(QWidget* Parent, QLabel*& Number, QLabel*& Date, QLabel*& UserName);
// Lays the bands out left to right in rows of Width until their remembered places are restored.
void FlowBands(QWidget* ControlBar, int Width);

// The days editor follows the term's date counted from Base (emptied with no date).
void SrokDateChanged(QDateEdit* Srok, QLineEdit* Days, const QDate& Base);
// The term's date follows the days counted from Base (no date with no days).
void SrokDaysChanged(QDateEdit* Srok, QLineEdit* Days, const QDate& Base);
// The counterparty's payment days for today's season (pay_period_s or pay_period_w of orgs by
// the shared settings' season); -1 when it has neither.
int SeasonPaymentDays(TDM& Dm, qint64 Org);
// The way-bill of the document in the labels ("-" when none): waybill_rows' DocColumn holds the
// document's id.
void ShowWaybillInfo(TDM& Dm, QLabel* Number, QLabel* Date, const QString& DocColumn, qint64 DocId);
// The additional fields' bands of the basis (from AdvNamesTable) and the bands' remembered places
// (Suffix of the section); Fixed bands stay visible. Failures are notices.
void RestoreAdvPanels(TDM& Dm, QWidget* ControlBar, const QString& AdvNamesTable, qint64 DocReason,
                      const QList<QWidget*>& Fixed, const QString& Suffix);
void SaveAdvPanels(QWidget* ControlBar, const QString& Suffix);
// Applies the template NameTemplate of the shared settings' Section to the additional fields.
void DoTemplate(TDM& Dm, QWidget* ControlBar, const QString& Section, const QString& NameTemplate);

// A column "Группы|<category>" of a string field goods_groups_<id> for each goods-group category,
// in place of the grid's goods_groups_code column (none without one); then the grid's stored
// layout. Rows is closed to take the fields.
void AddGoodsGroupColumns(TDM& Dm, TkmDBGrid* Grid, TClientDataSet* Rows, TDBGridSaver* Saver);

// Whether the user may see document ID of Table by its date (the bases' earliest date to see); a
// notice and false when not.
bool MaySeeDocDate(TDM& Dm, const QString& Table, qint64 ID);
// The messages of a save (MSGResult), if any: a notice after a save, an error after a failed one.
void ReportSaveMessages(bool Saved, const QString& Messages);
// Asks whether the changed document is saved before it closes: false when the user cancels, or
// chose the save and Save failed.
bool SaveBeforeClose(const std::function<bool()>& Save);
// The save of the save command: Rows' edit posted, then Save run with Action disabled meanwhile
// (enabled again when it throws too). Whether it saved.
bool SaveWithActionOff(QAction* Action, TClientDataSet* Rows, const std::function<bool()>& Save);
// The saver's name coloured by the document's state: red when changed, navy when not, the
// window's text colour when none is open.
void ShowChangedState(QLabel* UserName, bool Opened, bool Changed);
// The shipping date shown without a change signal, its check box on when it has one.
void ShowShippingDate(QDateEdit* Edit, QCheckBox* Check, const QDate& Value);
// The grid takes the focus when its window becomes active (Event a change event of the window).
void FocusGridOnActivation(QEvent* Event, QWidget* Window, QWidget* Grid);
// An action of Owner with its object name, caption and hint.
QAction* NewAction(QObject* Owner, const QString& Name, const QString& Caption, const QString& Hint);
// A named button of the tool bar Bar on Action.
QToolButton* AddActionButton(TToolBar* Bar, const QString& Name, QAction* Action);
// The base of the payment term: the document's date, today without one.
QDate PaymentBase(QDateEdit* DateDoc);
// The counterparty's acceptance type in MDLP ("Прямой", "Обратный" or "-").
void ShowOrgSentType(QLabel* Label, TkmRefElement* Org);
// A chosen counterparty Org's manager (when Partner has one) and its payment days by season.
void ApplyOrgManagerAndTerm(TDM& Dm, qint64 Org, TkmRefElement* OrgElement, TkmRefElement* Partner, TkmRefElement* Manager,
                            QLineEdit* Days);
} // namespace invoiceheader

#endif // INVOICES_IN_INVOICEHEADERKIT_H
