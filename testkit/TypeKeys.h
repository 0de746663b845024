// Typing into the program's modal dialogs as a user does: a step for TModalAnswers that runs the
// dialog for real and, once its event loop runs, sends key events to its focused widget: the text
// one key at a time, then the closing keys, each only while the dialog is still open.
#ifndef TESTKIT_TYPEKEYS_H
#define TESTKIT_TYPEKEYS_H

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

struct TTyped
{
    QString Shown;    // the focused edit's text when the dialog came up
    QString Before;   // its text before the first closing key
    bool StayedOpen = false;  // still open after the first closing key
};

inline std::function<int(QDialog*)> TypeIntoDialog(const QString& Text, QList<Qt::Key> Close = {Qt::Key_Return},
                                                   TTyped* Seen = nullptr)
{
    return [=](QDialog* Dialog) {
        QTimer::singleShot(0, Dialog, [=] {
            QPointer<QDialog> d(Dialog);
            QWidget* target = d->focusWidget() ? d->focusWidget() : d.data();
            auto* edit = qobject_cast<QLineEdit*>(target);
            if (Seen && edit)
                Seen->Shown = edit->text();
            QTest::keyClicks(target, Text);
            if (Seen && edit)
                Seen->Before = edit->text();
            for (int i = 0; i < Close.size() && d && d->isVisible(); ++i) {
                QTest::keyClick(target, Close[i]);
                if (i == 0 && Seen)
                    Seen->StayedOpen = d && d->isVisible();
            }
        });
        return Dialog->exec();
    };
}

#endif // TESTKIT_TYPEKEYS_H
