// The edit dialog of a goods-group category.
#ifndef SETTINGS_UI_R7EDITGOODSGROUPSCATUNIT_H
#define SETTINGS_UI_R7EDITGOODSGROUPSCATUNIT_H

#include "refbooks/r7SmallBooksUnit.h"

class QLineEdit;

class TEditGoodsGroupsCatForm : public Tr7EditForm
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditGoodsGroupsCatForm(QWidget* Owner = nullptr);

    QLineEdit* EditName = nullptr;
    // The category's code; empty for the next one of the database.
    QLineEdit* EditID = nullptr;
};

#endif // SETTINGS_UI_R7EDITGOODSGROUPSCATUNIT_H
