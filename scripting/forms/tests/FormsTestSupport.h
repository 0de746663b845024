// What the tests of the scripting windows share: the data module's file store on the test
// database as the application's store, and modal dialogs answered step by step.
#ifndef SCRIPTING_FORMS_TESTS_FORMSTESTSUPPORT_H
#define SCRIPTING_FORMS_TESTS_FORMSTESTSUPPORT_H

#include "datamodule/DBMainUnitFiles.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "gui/tests/GuiTestSupport.h"
#include "gui/tests/NoticeTestSupport.h"
#include "scripting/dialogs/QueryDialogsUnit.h"
#include "testkit/TempDatabase.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

// The data module's file store, offered to the application as a data module of its own.
class TStoreModule : public QObject, public TDMFiles
{
    Q_OBJECT
    Q_INTERFACES(IDBFilesInterface)
public:
    explicit TStoreModule(TFbDatabase* DB) : TDMFiles(DB) {}

    void Put(const QString& Name, const QByteArray& Data, const QDateTime& Age = QDateTime())
    {
        QByteArray copy = Data;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        DBFileFromStream(Name, buffer, Age, ptZLib);
    }
    QByteArray Get(const QString& Name)
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        DBFileToStream(Name, buffer);
        return buffer.data();
    }
    QStringList Names()
    {
        QStringList names;
        for (const TDBFileInfoREC& r : DbFileList(QString()))
            names << r.Filename;
        return names;
    }
};

// Answers the modal dialogs in turn, keeping their captions; a dialog beyond the list is refused.
class TDialogSteps
{
public:
    using Step = std::function<int(QDialog*)>;
    QList<Step> Steps;
    QStringList Captions;

    // A question box or dialog answered with OK.
    static Step Ok() { return [](QDialog*) { return 1; }; }
    static Step Cancel() { return [](QDialog*) { return 0; }; }
    // A folder chosen in the folder dialog.
    static Step Folder(const QString& Path)
    {
        return [Path](QDialog* d) {
            auto* files = qobject_cast<QFileDialog*>(d);
            if (!files)
                return 0;
            files->setDirectory(Path);
            files->selectFile(Path);
            return int(QDialog::Accepted);
        };
    }

private:
    ScopedModalAnswerer m_answerer{[this](QDialog* d) {
        Captions << d->windowTitle();
        return Steps.isEmpty() ? 0 : Steps.takeFirst()(d);
    }};
};

// Answers the next value dialog (QueryString, which runs its own modal loop) with Text and
// "Принять" while the object lives.
class TQueryStringAnswer
{
public:
    explicit TQueryStringAnswer(const QString& Text)
    {
        auto alive = m_alive;
        auto answered = m_answered;
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [Text, alive, answered, poll] {
            if (!*alive)
                return;
            if (auto* form = qobject_cast<TQueryStringForm*>(QApplication::activeModalWidget())) {
                *answered = true;
                *alive = false;
                form->ComboBox->setEditText(Text);
                form->OkButton->click();
                return;
            }
            QTimer::singleShot(5, *poll);
        };
        QTimer::singleShot(0, *poll);
    }
    ~TQueryStringAnswer() { *m_alive = false; }
    TQueryStringAnswer(const TQueryStringAnswer&) = delete;
    TQueryStringAnswer& operator=(const TQueryStringAnswer&) = delete;
    bool Answered() const { return *m_answered; }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<bool> m_answered = std::make_shared<bool>(false);
};

// With OST_FORMS_SHOTS naming a folder, a picture of the window is saved there as Name.
inline void saveShot(QWidget* Window, const QString& Name)
{
    const QString folder = qEnvironmentVariable("OST_FORMS_SHOTS");
    if (folder.isEmpty())
        return;
    Window->show();
    PumpEvents(50);
    EXPECT_TRUE(Window->grab().toImage().save(folder + u'/' + Name)) << qPrintable(Name);
}

// A test on the test database's file store, emptied before each test; notices closed after it.
class StoreTest : public DatabaseTest
{
protected:
    void SetUp() override { FibExecSQL(QStringLiteral("delete from db_files"), {}, &db()); }
    void TearDown() override
    {
        CloseHints();
        PumpEvents(20);
    }
    // The messages of the notices on screen.
    static QStringList messages()
    {
        QStringList texts;
        for (const QString& n : notices())
            texts << n.section(u'|', 1);
        return texts;
    }

    TStoreModule store{&db()};
    const TScreenDataModuleScope listed{&store};
};

#endif // SCRIPTING_FORMS_TESTS_FORMSTESTSUPPORT_H
