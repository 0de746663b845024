// Pages of the reference books: the behaviour of the goods book (partly database variables that
// the database's own procedures read), the scripts of the per-piece sales plans, and the scripts,
// automatic barcodes and questionnaire of the organisations book.
#ifndef SETTINGS_UI_PARAMSFRAMESREFERENCES_H
#define SETTINGS_UI_PARAMSFRAMESREFERENCES_H

#include "refbooks/kmRefElementUnit.h"
#include "settings_ui/ParamsFramesReports.h"

class QLineEdit;
class TkmComboEdit;

// An edit of a record of a reference book whose value is the record's id: the id is the text of
// a hidden line edit that a page's table binds (empty for none), kept equal to the id of the book
// element of the combo edit shown, both ways.
class TParamsBookEdit : public QWidget
{
    Q_OBJECT
public:
    // Actions: the book's default select filters ("FilterIsStorage" ...), none when empty.
    TParamsBookEdit(TkmRefElementClass ElementClass, const QString& Actions = QString(), QWidget* Parent = nullptr);

    TkmComboEdit* Edit() const { return FEdit; }
    // The line edit of the id, for the table.
    QLineEdit* IDEdit() const { return FID; }
    TkmRefElement* Element() const { return FElement; }

private:
    TkmComboEdit* FEdit;
    QLineEdit* FID;
    TkmRefElement* FElement;
};

// "Справочники: Товары".
class TParamsFrameReferencesGoods : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReferencesGoods(QWidget* Parent = nullptr);

    TParamsBookEdit* EditOnlyStorage = nullptr;
};

// "Справочники: Планы продаж поштучно".
class TParamsFrameReferencesGoodsOutPlan : public TParamsScriptsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReferencesGoodsOutPlan(QWidget* Parent = nullptr);
};

// "Справочники: Организации".
class TParamsFrameReferencesOrgs : public TParamsScriptsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameReferencesOrgs(QWidget* Parent = nullptr);
};

#endif // SETTINGS_UI_PARAMSFRAMESREFERENCES_H
