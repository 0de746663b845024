// Small controls shared by the rejected-series dialogs and windows.
#ifndef REGISTERS_BADSERIESIMPORTCONTROLS_H
#define REGISTERS_BADSERIESIMPORTCONTROLS_H

#include <QDate>

class QDateEdit;
class QDialog;
class QDialogButtonBox;
class QWidget;

// A date edit whose least date (30.12.1899) stands for no date and shows blank; starts blank.
QDateEdit* NewBadSeriesDateEdit(QWidget* Parent, const char* Name);
// A null date for the blank edit.
QDate BadSeriesDateOf(const QDateEdit* Edit);
// A null or invalid date blanks the edit.
void SetBadSeriesDate(QDateEdit* Edit, const QDate& Value);
// "Принять" (default, accepts) and "Отмена" (rejects).
QDialogButtonBox* NewBadSeriesDialogButtons(QDialog* Dialog);

#endif // REGISTERS_BADSERIESIMPORTCONTROLS_H
