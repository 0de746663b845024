/*
 * Builds the modal-style question shown when a card payment went through but its register check
 * was not completed. The constructor lays out the kept card receipt, a warning about a changed sum
 * and five answer buttons. Each button closes the dialog with its own result code, and acting on
 * that code is left to the caller.
 */
#include "cash/CashPrintCardDialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TConfirmCreditCardChequeStringForm::TConfirmCreditCardChequeStringForm(const QString& ChequeString, bool SumChanged,
                                                                       QWidget* Parent)
    : QDialog(Parent)
{
    setObjectName(QStringLiteral("ConfirmCreditCardChequeStringForm"));
    setWindowTitle(QStringLiteral("Внимание! Вы пытаетесь продублировать оплату чека в терминале оплаты!"));
    auto* layout = new QVBoxLayout(this);
    LabInfo = new QLabel(QStringLiteral("Во время предыдущей попытки сохранения чека была проведена его оплата, но не была "
                                        "завершена печать чека в ККМ и его сохранение в базе данных! Возможные варианты "
                                        "действий:"),
                         this);
    LabInfo->setWordWrap(true);
    layout->addWidget(LabInfo);
    // Plain text keeps the receipt's line breaks and shows any markup characters literally.
    MemoChequeString = new QPlainTextEdit(ChequeString, this);
    MemoChequeString->setObjectName(QStringLiteral("MemoChequeString"));
    MemoChequeString->setReadOnly(true);
    layout->addWidget(MemoChequeString);
    LabWARNING = new QLabel(QStringLiteral("Сумма чека изменилась, сохранение с данным банковским чеком невозможно!"), this);
    LabWARNING->setObjectName(QStringLiteral("LabWARNING"));
    LabWARNING->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    // Hidden explicitly when the sum is unchanged, so showing the dialog later does not reveal it.
    LabWARNING->setVisible(SumChanged);
    layout->addWidget(LabWARNING);
    // Result is captured by value because the click comes after this helper has returned; the
    // dialog owns the button as its parent.
    const auto button = [this, layout](const char* Name, const QString& Caption, int Result) {
        auto* b = new QPushButton(Caption, this);
        b->setObjectName(QString::fromLatin1(Name));
        connect(b, &QPushButton::clicked, this, [this, Result] { done(Result); });
        layout->addWidget(b);
        return b;
    };
    Btn1 = button("Btn1", QStringLiteral("Распечатать этот банковский чек и продолжить"), mrPrintAndGo);
    Btn2 = button("Btn2", QStringLiteral("Пропустить печать этого чека и продолжить"), mrSkipAndGo);
    Btn3 = button("Btn3", QStringLiteral("Запросить заново деньги у покупателя и продолжить"), mrPayAgain);
    Btn4 = button("Btn4",
                  QStringLiteral("Распечатать банковский чек на принтере чеков и выйти (остановить пока печать и "
                                 "сохранение в базе)"),
                  mrPrintAndStop);
    BtnCancel = button("BtnCancel", QStringLiteral("СТОП!"), mrStop);
    Btn1->setDefault(!SumChanged);
    // With SumChanged true, both answers that go on with the old payment are blocked, leaving
    // Btn3, Btn4 and BtnCancel usable.
    Btn1->setEnabled(!SumChanged);
    Btn2->setEnabled(!SumChanged);
}
