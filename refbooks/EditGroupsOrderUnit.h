// The dialog in which the user chooses and orders the grouping levels of a tree.
#ifndef REFBOOKS_EDITGROUPSORDERUNIT_H
#define REFBOOKS_EDITGROUPSORDERUNIT_H

#include <QDialog>

class QListWidget;
class QPushButton;
class QToolButton;

class TEditGroupsOrderForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEditGroupsOrderForm(QWidget* AOwner = nullptr);

    // One line per level (caption, level index); the levels of Order checked and put first in
    // their order.
    void SetLevels(const QStringList& Names, const QList<int>& Order);
    // The level indexes of the checked lines from top to bottom.
    QList<int> CheckedOrder() const;

    void ToolButton1Click(); // one line down
    void ToolButton2Click(); // one line up

    QListWidget* EditGroups = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

private:
    void Swap(int A, int B);
};

#endif // REFBOOKS_EDITGROUPSORDERUNIT_H
