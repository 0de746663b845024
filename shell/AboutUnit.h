// The About window: the program's picture, module name, version, the database's version and
// storage number, and two links to the maker.
#ifndef SHELL_ABOUTUNIT_H
#define SHELL_ABOUTUNIT_H

#include <QDialog>
#include <QLabel>

class QFrame;
class QGraphicsDropShadowEffect;
class QPushButton;

// A link label: a silver shadow that follows the mouse (raised while hovered, pressed while held).
class TAboutLinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TAboutLinkLabel(const QString& Text, QWidget* Parent = nullptr);

    // 0 none, 2 to the right bottom (hovered), 1 to the left top (pressed).
    int ShadowSize() const { return FShadow; }
    std::function<void()> OnClick;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void setShadow(int Size);

    int FShadow = 0;
    QGraphicsDropShadowEffect* FEffect = nullptr;
};

class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* Parent = nullptr);

    QFrame* Panel = nullptr;
    QLabel* Image = nullptr;
    QLabel* LabelModuleName = nullptr;
    QLabel* LabelCreateYear = nullptr;
    QLabel* LabelVer = nullptr;
    TAboutLinkLabel* LabHomePage = nullptr;
    TAboutLinkLabel* LabMail = nullptr;
    QLabel* LabDop = nullptr;
    QPushButton* Button = nullptr;

    // "Текущая версия: <file version> (<file date>) [DB <db_version or N/A> UID <STID or 0>]".
    static QString VersionText();
};

#endif // SHELL_ABOUTUNIT_H
