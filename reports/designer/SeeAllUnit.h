// "Список редактируемых компонентов": the bands and printables of the report's window, one line
// each; "Выбор" (or a double click) picks the component of a line after the first.
#ifndef REPORTS_DESIGNER_SEEALLUNIT_H
#define REPORTS_DESIGNER_SEEALLUNIT_H

#include <QDialog>
#include <QPointer>

class QListWidget;
class QPushButton;
class TRepoEdit;

class TSeeAllForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSeeAllForm(QWidget* Parent = nullptr);
    TRepoEdit* ThEditor = nullptr;
    QPointer<QObject> UserVibor;
    QListWidget* Spis = nullptr;
    QPushButton* BitBtnOk = nullptr;
    QPushButton* BitBtn2 = nullptr;
    // Fills the list (done on show).
    void FillList();
    void BitBtnOkClick();
    // The line of a component: name, " : ", kind, for labels " - " and caption, and its place.
    static QString ComponentLine(const QObject* C);

protected:
    void showEvent(QShowEvent* e) override;
};

#endif // REPORTS_DESIGNER_SEEALLUNIT_H
