// A constant list of codes and their Russian names, as the clients of the state systems keep the
// code lists of their operators: entries in a fixed order, never changed at run time.
#ifndef SERVICES_CODENAMETABLE_H
#define SERVICES_CODENAMETABLE_H

#include <QStringView>
#include <span>

struct TCodeName
{
    QStringView CODE;
    QStringView NAME;
};

using TCodeNameTable = std::span<const TCodeName>;

#endif // SERVICES_CODENAMETABLE_H
