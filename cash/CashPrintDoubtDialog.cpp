/*
 * Builds the window that asks the cashier whether an interrupted print or card payment took place.
 * The constructor picks the title, the question and two answer texts by Kind, then lays out the
 * label above three buttons. A click closes the dialog through done() with the result code bound
 * to that button, which exec() returns.
 */
#include "cash/CashPrintDoubtDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TCashDeviceDoubtForm::TCashDeviceDoubtForm(TKind Kind, Currency Summary, const QDateTime& Time, QWidget* Parent)
    : QDialog(Parent), FKind(Kind)
{
    setObjectName(QStringLiteral("CashDeviceDoubtForm"));
    const QString sum = QString::number(Summary.toDouble(), 'f', 2);
    // The bracketed time brings its own leading space, so an invalid Time leaves the sentence
    // whole: 150.00 is then followed directly by the full stop.
    const QString when = Time.isValid() ? QStringLiteral(" (") + Time.toString(QStringLiteral("dd.MM.yyyy hh:mm")) + u')'
                                        : QString();
    QString info, happened, notHappened;
    if (Kind == Print) {
        setWindowTitle(QStringLiteral("Печать чека была прервана"));
        info = QStringLiteral("Программа остановилась, когда касса печатала чек на сумму %1%2. Неизвестно, успела ли "
                              "касса его напечатать.\nПосмотрите на ленту кассы: есть ли на ней этот чек?")
                   .arg(sum, when);
        happened = QStringLiteral("Чек напечатан: сохранить продажу, не печатая снова");
        notHappened = QStringLiteral("Чека нет: напечатать чек снова");
    } else {
        setWindowTitle(QStringLiteral("Оплата картой была прервана"));
        info = QStringLiteral("Программа остановилась, когда терминал проводил оплату картой на сумму %1%2. "
                              "Неизвестно, списаны ли деньги.\nПроверьте последнюю операцию на терминале.")
                   .arg(sum, when);
        happened = QStringLiteral("Оплата прошла: продолжить без новой оплаты");
        notHappened = QStringLiteral("Оплаты нет: провести оплату снова");
    }
    auto* layout = new QVBoxLayout(this);
    LabInfo = new QLabel(info, this);
    LabInfo->setObjectName(QStringLiteral("LabInfo"));
    LabInfo->setWordWrap(true);
    layout->addWidget(LabInfo);
    const auto button = [this, layout](const char* Name, const QString& Caption, int Result) {
        auto* b = new QPushButton(Caption, this);
        b->setObjectName(QString::fromLatin1(Name));
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then
        // press one; turned off, a stray Enter does not answer the question.
        b->setAutoDefault(false);
        // Result is captured by value, as the parameter is gone by the time of a click.
        connect(b, &QPushButton::clicked, this, [this, Result] { done(Result); });
        layout->addWidget(b);
        return b;
    };
    BtnHappened = button("BtnHappened", happened, mrHappened);
    BtnNotHappened = button("BtnNotHappened", notHappened, mrNotHappened);
    BtnLater = button("BtnLater", QStringLiteral("Решить позже: пока не печатать, не оплачивать и не сохранять"), mrLater);
}
