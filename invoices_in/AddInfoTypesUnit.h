// Additional header fields of the invoice windows: typed fields defined per document kind in a
// table of their own (in_invoices_adv_names, out_invoices_adv_names), each shown as a small tool
// bar on the window's header control bar with an editor of its type, stored with the invoice as
// text, one row per field. Also the automation templates of the shared settings that fill them by
// name, and the save and restore of the header's band layout. Main thread only.
#ifndef INVOICES_IN_ADDINFOTYPESUNIT_H
#define INVOICES_IN_ADDINFOTYPESUNIT_H

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>

class TDataSet;
class TFbDatabase;
class TField;

enum TAdvInfoTypeID { aitString = 0, aitBool = 1, aitDouble = 2, aitDate = 3 };

struct TAdvInfoTypes
{
    qint64 ID = 0;
    TAdvInfoTypeID TypeID = aitString;
    QString Name;
    QString DisplayFormat;
    bool IsEnabled = false;
    int color1 = 0;
    int color1bg = 0;
    int color2 = 0;
    int color2bg = 0;
    // Basis codes the field applies to, "," or ";" between; empty: every basis.
    QString DocReasons;
};
using ArrAdvInfoTypes = QList<TAdvInfoTypes>;

// The tool bar of one field: named "advToolbar__AdvInfo__" + the definition's id, captioned with
// its name; its Tag is the number of the load that last confirmed it.
class TAdvInfoToolBar : public QWidget
{
    Q_OBJECT
public:
    TAdvInfoToolBar(qint64 AID, const QString& ACaption, TAdvInfoTypeID AType, QWidget* Parent);
    qint64 ID() const { return FID; }
    QString Caption() const { return FCaption; }
    TAdvInfoTypeID TypeID() const { return FType; }
    QWidget* Editor() const { return FEditor; }

private:
    qint64 FID;
    QString FCaption;
    TAdvInfoTypeID FType;
    QWidget* FEditor = nullptr;
};

// A type number outside 0..3 reads as aitString.
TAdvInfoTypeID AdvInfoTypeFromInt(int Value);

// Builds or refreshes the tool bars of the enabled fields of TableName that apply to the basis
// (0: every enabled field) on ControlBar, whose window owns them; bars no longer confirmed go
// with their values. Errors are notices.
void LoadAdvInfoToolBars(QWidget* ControlBar, const QString& TableName, qint64 DocReasonID, TFbDatabase* DB);
// The definitions in the table's order (only the enabled ones when OnlyEnabled).
void LoadAdvInfoTypes(const QString& TableName, bool OnlyEnabled, ArrAdvInfoTypes& Types, TFbDatabase* DB);
// The same from the rows of an open dataset of a definition table, from its current order.
void FillAdvInfoTypes(TDataSet* DataSet, bool OnlyEnabled, ArrAdvInfoTypes& Types);

QList<TAdvInfoToolBar*> AdvInfoToolBars(QWidget* ControlBar);
TAdvInfoToolBar* FindAdvInfoToolBar(QWidget* ControlBar, qint64 ID);
// The id of the first bar captioned Name (letter case ignored); 0 when none.
qint64 FindAdvInfoIDByName(QWidget* ControlBar, const QString& Name);
void SetAdvInfoValue(QWidget* ControlBar, qint64 ID, const QVariant& Value);
// Null when the bar is missing or its editor is empty.
QVariant GetAdvInfoValue(QWidget* ControlBar, qint64 ID);
void ClearAdvInfoValues(QWidget* ControlBar);
void RemoveStaleAdvInfoToolBars(QWidget* ControlBar, qintptr Tag);
// Null: empty; a Boolean "1" or "0"; a date 0: empty; else its ordinary text.
QString AdvInfoValueToText(const QVariant& Value);
// The tolerant Boolean reading of a stored text: empty, "0", "-", "FALSE", "НЕТ", "ЛОЖЬ", "NO",
// "NONE", "NULL" are false.
bool AdvInfoTextToBool(const QString& Text);

// How a register grid shows a stored value of a field of that type by its display format: a
// Boolean as the part of the format before ";" (true) or after it (false), a number or a date
// formatted, a text as stored; an empty format shows the text as stored.
QString AdvInfoDisplayText(const QString& Text, TAdvInfoTypeID Type, const QString& DisplayFormat);
// The grid field of a register shows its stored values so (its OnGetText).
void SetAdvInfoFieldDisplay(TField* Field, TAdvInfoTypeID Type, const QString& DisplayFormat);

// The values of every field bar as stored texts by field id (empty texts for empty editors).
QMap<qint64, QString> AdvInfoValueTexts(QWidget* ControlBar);
// Clears the editors and puts in the stored texts; a text that fails is a notice.
void SetAdvInfoValueTexts(QWidget* ControlBar, const QMap<qint64, QString>& Values);

// The Name=Value items of a template text: the part before " // ", split at ";" and, outside
// double quotes, at blanks; quotes around a value are dropped.
QList<QPair<QString, QString>> ParseInvoiceTemplate(const QString& Text);
// Fills the fields named by the template's "ДОП:" items; TemplateText is the key's value, none
// when the shared settings have no such key (raises then).
void DoInvoiceTemplate(QWidget* ControlBar, const QString& NameTemplate, const std::optional<QString>& TemplateText);

#endif // INVOICES_IN_ADDINFOTYPESUNIT_H
