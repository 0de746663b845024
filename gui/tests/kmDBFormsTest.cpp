/*
 * Checks that FindFormWithInterface hands back a shown window implementing the requested
 * interface, including one embedded in an MDI area, and passes over hidden ones.
 */
#include "gui/kmDBForms.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <gtest/gtest.h>

class IRoleA
{
public:
    virtual ~IRoleA() = default;
    virtual QString who() const = 0;
};
// Gives the interface the identifier that qobject_cast needs to find it on a QObject.
Q_DECLARE_INTERFACE(IRoleA, "ost.test.IRoleA")

class RoleWindow : public QWidget, public IRoleA
{
    Q_OBJECT
    Q_INTERFACES(IRoleA)
public:
    explicit RoleWindow(QString name) : m_name(std::move(name)) {}
    QString who() const override { return m_name; }

private:
    QString m_name;
};

TEST(FindFormWithInterface, SkipsHiddenWindowsAndFindsMdiChildren)
{
    // Starts as a non-null dummy, never dereferenced, to prove that a failed search resets the
    // pointer to null.
    IRoleA* found = reinterpret_cast<IRoleA*>(1);
    EXPECT_FALSE(FindFormWithInterface(found));
    EXPECT_EQ(nullptr, found);

    RoleWindow hidden(QStringLiteral("hidden"));
    EXPECT_EQ(nullptr, FindFormWithInterface<IRoleA>());
    RoleWindow shown(QStringLiteral("shown"));
    shown.show();
    ASSERT_TRUE(FindFormWithInterface(found));
    EXPECT_EQ(QStringLiteral("shown"), found->who());
    // Hidden again so that the MDI child is the only match left.
    shown.hide();

    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    auto* child = new RoleWindow(QStringLiteral("mdi"));
    area->addSubWindow(child)->show();
    main.show();
    ASSERT_TRUE(FindFormWithInterface(found));
    EXPECT_EQ(QStringLiteral("mdi"), found->who());
}

#include "kmDBFormsTest.moc"
