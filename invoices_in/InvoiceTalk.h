// The notices and questions of the invoice windows' commands, in one place so that a test can
// answer them in a subclass.
#ifndef INVOICES_IN_INVOICETALK_H
#define INVOICES_IN_INVOICETALK_H

#include <QString>

class TInvoiceTalk
{
public:
    virtual ~TInvoiceTalk() = default;
    // A desktop notice of a kind of services/NoticeHook.h.
    virtual void Notice(int Kind, const QString& Text, const QString& Header = QStringLiteral(" "));
    // A question: 1 yes (OK), 2 no, 5 the extra button (shown when Extra is not empty).
    virtual int Ask(const QString& Text, const QString& Extra = QString());
};

#endif // INVOICES_IN_INVOICETALK_H
