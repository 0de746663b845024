/*
 * Shows the components of the edited report as text lines and hands back the one the user picks.
 * Each show refills the list from the window of ThEditor, so the editor has to be set beforehand
 * or the list stays empty. The lines hold no pointer to their component: confirming reads the name
 * back out of the chosen text and looks it up again. The result is stored in UserVibor before the
 * dialog ends with 1, while the cancel button ends it with 2.
 */
#include "reports/designer/SeeAllUnit.h"

#include "platform/report/QuickRep.h"
#include "platform/report/REBarCodeUnit.h"
#include "reports/designer/RepoEdit.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSeeAllForm::TSeeAllForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("SeeAllForm"));
    setWindowTitle(QStringLiteral("Список редактируемых компонентов"));
    auto* layout = new QVBoxLayout(this);
    Spis = new QListWidget(this);
    Spis->setObjectName(QStringLiteral("Spis"));
    Spis->setCursor(Qt::PointingHandCursor);
    layout->addWidget(Spis, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtnOk = new QPushButton(QStringLiteral("Выбор"), this);
    BitBtnOk->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    connect(BitBtnOk, &QPushButton::clicked, this, &TSeeAllForm::BitBtnOkClick);
    // The slot takes no item and reads currentRow() instead, which the first click of the double
    // click has already set.
    connect(Spis, &QListWidget::itemDoubleClicked, this, &TSeeAllForm::BitBtnOkClick);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
    resize(520, 420);
}

QString TSeeAllForm::ComponentLine(const QObject* C)
{
    struct Kind { const char* Class; QString Text; bool WithCaption; };
    // inherits() also matches base classes and the loop stops at the first hit, so the order of
    // the rows decides the text of a class that fits several.
    static const Kind kinds[] = {
        {"TQRLabel", QStringLiteral("Текст"), true},
        {"TQRDBText", QStringLiteral("Поле"), true},
        {"TQRMemo", QStringLiteral("Текст, загр. из файла"), true},
        {"TQRImage", QStringLiteral("Рисунок, загр. из файла"), false},
        {"TQRDBImage", QStringLiteral("Рисунок - поле"), false},
        {"TQRShapeAH", QStringLiteral("Вертикальная линия сверху донизу"), false},
        {"TQRShape", QStringLiteral("Фигура"), false},
        {"TQRExpr", QStringLiteral("Сводные цифры"), true},
        {"TQRSysData", QStringLiteral("Системные цифры"), true},
        {"TQRGroup", QStringLiteral("Панель для группировки"), false},
        {"TQRBand", QStringLiteral("Панель для вывода"), false},
        {"TQRSubDetail", QStringLiteral("Панель детализации"), false},
        {"TQRRichText", QStringLiteral("Rich-текст"), false},
    };
    QString line = C->objectName() + QStringLiteral(" : ");
    for (const Kind& k : kinds) {
        if (!C->inherits(k.Class))
            continue;
        line += k.Text;
        if (k.WithCaption) {
            QString caption;
            if (auto* l = qobject_cast<const TQRLabel*>(C))
                caption = l->Caption;
            else if (auto* t = qobject_cast<const TQRDBText*>(C))
                caption = t->DataField;
            else if (auto* e = qobject_cast<const TQRExpr*>(C))
                caption = e->Expression;
            else if (auto* s = qobject_cast<const TQRSysData*>(C))
                caption = s->Text;
            else if (auto* m = qobject_cast<const TQRMemo*>(C))
                caption = m->Lines.join(u' ');
            // An empty caption still leaves the " - " on the line.
            line += QStringLiteral(" - ") + caption;
        }
        break;
    }
    // Left and Top are not summed with those of the band: a field with Top 5 on a band at y 100
    // shows y:5.
    if (auto* c = qobject_cast<const TQRComponent*>(C))
        line += QStringLiteral("    (x:") + QString::number(c->Left) + QStringLiteral(",y:") + QString::number(c->Top)
            + u')';
    return line;
}

void TSeeAllForm::FillList()
{
    Spis->clear();
    if (!ThEditor)
        return;
    QObject* main = ThEditor->MainWin();
    if (!main)
        return;
    QList<QObject*> all;
    if (qobject_cast<TQRComponent*>(main))
        all << main;
    // The search is recursive and puts a parent before its children, so a band is followed by what
    // lies on it.
    for (TQRComponent* c : main->findChildren<TQRComponent*>())
        all << c;
    for (QObject* c : all)
        Spis->addItem(ComponentLine(c));
}

void TSeeAllForm::BitBtnOkClick()
{
    const int row = Spis->currentRow();
    // Besides row 0 this refuses -1, which currentRow() gives when nothing is current. The dialog
    // stays open.
    if (row < 1 || !ThEditor || !ThEditor->MainWin())
        return;
    // Takes the text before the first separator: "LabelA : Текст - Итого" gives "LabelA", and a
    // further " : " in the caption changes nothing.
    const QString name = Spis->item(row)->text().section(QStringLiteral(" : "), 0, 0);
    QObject* main = ThEditor->MainWin();
    // findChild looks only below the window, so the window's own name is compared first.
    UserVibor = main->objectName() == name ? main : main->findChild<QObject*>(name);
    done(1);
}

void TSeeAllForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FillList();
}
