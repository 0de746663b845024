/*
 * Answers whether a window implements one of the parameter interfaces: the exported queries share
 * one template built on qobject_cast, so a form qualifies only when its class lists the interface
 * in Q_INTERFACES.
 */
#include "invoices_in/InvoiceInterfacesUnit.h"

#include "gui/Forms.h"
#include "gui/kmDBForms.h"

namespace {

template <class I>
bool supportsInterface(QObject* Form, I*& Intf)
{
    // Intf is overwritten in both outcomes, so a failed query leaves nullptr and not the caller's
    // earlier pointer.
    Intf = Form ? qobject_cast<I*>(Form) : nullptr;
    return Intf != nullptr;
}

} // namespace

bool SupportsInterfaceLocateRecord(QObject* Form, IInterfaceLocateRecord*& Intf)
{
    return supportsInterface(Form, Intf);
}

bool SupportsInterfaceDeleteRecord(QObject* Form, IInterfaceDeleteRecord*& Intf)
{
    return supportsInterface(Form, Intf);
}

bool SupportsInterfaceIDCards(QObject* Form, IInterfaceIDCards*& Intf)
{
    return supportsInterface(Form, Intf);
}

bool SupportsInterfaceSeria(QObject* Form, IInterfaceSeria*& Intf)
{
    return supportsInterface(Form, Intf);
}

bool SupportsInterfaceIDInInvoice(QObject* Form, IInterfaceIDInInvoice*& Intf)
{
    return supportsInterface(Form, Intf);
}

bool SupportsInterfaceIDInInvoicesRows(QObject* Form, IInterfaceIDInInvoicesRows*& Intf)
{
    return supportsInterface(Form, Intf);
}

IInterfaceIDInInvoice* FindInInvoiceWindow()
{
    return FindFormWithInterface<IInterfaceIDInInvoice>();
}
