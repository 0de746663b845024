/*
 * Builds a check box inside a panel and keeps it centred whenever SetCoord resizes that panel.
 */
#include "refbooks/GetValCheckUnit.h"

#include <QCheckBox>
#include <QFrame>
#include <QVBoxLayout>

TGetValCheckForm::TGetValCheckForm(QWidget* Owner) : TGetValBaseForm(Owner)
{
    setObjectName(QStringLiteral("GetValCheckForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setAutoFillBackground(true);
    EditValue = new QCheckBox(Panel);
    EditValue->setObjectName(QStringLiteral("EditValue"));
    EditValue->adjustSize();
    Panel->resize(EditValue->size());
    layout->addWidget(Panel);
    // Comes last, since the panel and the box must exist to be watched.
    WatchKeys(this);
}

QWidget* TGetValCheckForm::SizeContent()
{
    return Panel;
}

void TGetValCheckForm::ContentSized()
{
    // A cell narrower than the box widens the panel. A 16 by 16 box in a 60 by 20 panel lands at
    // 22, 2.
    if (Panel->width() < EditValue->width())
        Panel->setFixedWidth(EditValue->width());
    EditValue->move((Panel->width() - EditValue->width()) / 2, (Panel->height() - EditValue->height()) / 2);
}
