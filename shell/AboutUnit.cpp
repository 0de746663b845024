#include "shell/AboutUnit.h"

#include "core/SysUtils.h"
#include "core/Variants.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmInterfaceUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/r7LabelUnit.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString dbVar(const char* name, const QString& whenEmpty)
{
    IDMInterface* dm = FindDMInterface();
    if (!dm)
        return whenEmpty;
    try {
        const QVariant v = dm->GET_DB_VARS(QLatin1String(name));
        const QString s = VarIsClear(v) ? QString() : v.toString().trimmed();
        return s.isEmpty() ? whenEmpty : s;
    } catch (const std::exception&) {
        return whenEmpty;
    }
}

} // namespace

// ---- TAboutLinkLabel ----------------------------------------------------------------------------

TAboutLinkLabel::TAboutLinkLabel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent)
{
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x33, 0x99));
    setPalette(pal);
    FEffect = new QGraphicsDropShadowEffect(this);
    FEffect->setColor(QColor(0xC0, 0xC0, 0xC0));
    FEffect->setBlurRadius(0);
    setGraphicsEffect(FEffect);
    setShadow(0);
}

void TAboutLinkLabel::setShadow(int Size)
{
    FShadow = Size;
    FEffect->setEnabled(Size != 0);
    FEffect->setOffset(Size == 1 ? QPointF(-1, -1) : QPointF(Size, Size));
}

void TAboutLinkLabel::enterEvent(QEnterEvent*)
{
    setShadow(2);
    move(x() - 1, y() - 1);
}

void TAboutLinkLabel::leaveEvent(QEvent*)
{
    if (FShadow == 2) {
        setShadow(0);
        move(x() + 1, y() + 1);
    } else {
        setShadow(0);
        move(x() - 1, y() - 1);
    }
}

void TAboutLinkLabel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || FShadow != 2)
        return;
    move(x() + 2, y() + 2);
    setShadow(1);
}

void TAboutLinkLabel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (FShadow == 1) {
        move(x() - 2, y() - 2);
        setShadow(2);
    }
    if (rect().contains(e->position().toPoint()) && OnClick)
        OnClick();
}

// ---- TAboutForm ---------------------------------------------------------------------------------

TAboutForm::TAboutForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Panel = new QFrame(this);
    Panel->setFrameShape(QFrame::Panel);
    Panel->setFrameShadow(QFrame::Sunken);
    Image = new QLabel(Panel);
    Image->setAlignment(Qt::AlignCenter);
    LabelModuleName = new QLabel(QStringLiteral("Модуль:"), Panel);
    LabelCreateYear = new QLabel(QStringLiteral("Дата создания:"), Panel);
    LabelVer = new QLabel(Panel);
    LabHomePage = new TAboutLinkLabel(QStringLiteral("Домашняя страница"), Panel);
    LabMail = new TAboutLinkLabel(QStringLiteral("Почта"), Panel);
    LabDop = new QLabel(Panel);
    Button = new QPushButton(QStringLiteral("Закрыть"), Panel);
    connect(Button, &QPushButton::clicked, this, &QDialog::accept);

    // Creation.
    LabDop->clear();
    LabHomePage->setToolTip(QLatin1String(MakerSiteUrl));
    LabMail->setToolTip(QLatin1String(MakerSupportEmail));
    LabHomePage->OnClick = [this] { QDesktopServices::openUrl(QUrl(LabHomePage->toolTip())); };
    LabMail->OnClick = [this] { QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + LabMail->toolTip())); };
    if (ProgramKind == 3) {
        LabelModuleName->setText(LabelModuleName->text() + QStringLiteral(" OstPrice - сводный прайс-лист"));
        LabelCreateYear->setText(LabelCreateYear->text() + QStringLiteral(" 2012г."));
    }
    LabelVer->setText(VersionText());
    try {
        LoadLabelPicture(Image, true);
    } catch (const std::exception&) {
    }

    // The links are placed by hand: they move under the mouse.
    const int width = 380;
    int y = 10;
    Image->setGeometry(0, y, width, qMax(125, Image->sizeHint().height()));
    y += Image->height() + 8;
    for (QLabel* l : {LabelModuleName, LabelCreateYear, LabelVer}) {
        l->setGeometry(14, y, width - 28, l->sizeHint().height());
        y += l->height() + 4;
    }
    y += 6;
    LabHomePage->adjustSize();
    LabMail->adjustSize();
    LabHomePage->move(14, y);
    LabMail->move(width - 14 - LabMail->width(), y);
    y += LabHomePage->height() + 6;
    LabDop->setGeometry(14, y, width - 28, 0);
    y += 4;
    Button->adjustSize();
    Button->move((width - Button->width()) / 2, y);
    y += Button->height() + 12;
    Panel->setGeometry(0, 0, width, y);
    setFixedSize(width, y);
}

QString TAboutForm::VersionText()
{
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("0.1");
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return QStringLiteral("Текущая версия: %1 (%2) [DB %3 UID %4]")
        .arg(version, DateToStr(exe.lastModified().date()), dbVar("db_version", QStringLiteral("N/A")),
             dbVar("STID", QStringLiteral("0")));
}
