// What the clients of web services share: the description of an HTTP status, the finders of
// elements in a parsed XML tree, and the check of an XML file against an XSD schema. The window
// that shows a log or an answer is gui/ShowLogUnitForms.h.
#ifndef SERVICES_SHOWLOGUNIT_H
#define SERVICES_SHOWLOGUNIT_H

#include <QDomElement>
#include <QString>

// For the 40 codes of the HTTP client from 100 to 505: the status constant's name, ": " and the
// English description ("HTTP_STATUS_OK: The request completed successfully."), or with Russian
// the Russian description alone. Empty for any other code.
QString HTTPStatusText(int Code, bool Russian = false);

// The finders compare element names without regard to case and without a namespace prefix
// ("wb:WayBill" is found as "waybill"). A null element stands for none, as argument and result.

// The first child element of ParentElem named Name.
QDomElement FindFirstElem(const QDomElement& ParentElem, const QString& Name);
// The next sibling after LastElem with LastElem's name; none after the document's root element.
QDomElement FindNextElem(const QDomElement& LastElem);
// FullPath cut at every character of Separators (";" when empty; items not trimmed), each item
// the first child of that name under the element reached so far. None for an empty path or a
// step that finds nothing, so a path that ends with a separator finds none.
QDomElement FindFirstElemByPath(const QDomElement& ParentElem, const QString& FullPath,
                                const QString& Separators = QStringLiteral(";"));

// Empty when the XML file is well formed and valid against the schema; otherwise
// "Ошибка загрузки XSD: ", "Ошибка загрузки XML: " (not well formed or not valid) or
// "Ошибка в процедуре ValidateXMLFileWithXSD: " (a schema that is no valid XSD) followed by the
// first error's text. Never throws. Nothing is fetched over the network.
QString ValidateXMLFileWithXSD(const QString& XMLFileName, const QString& XSDFileName);

#endif // SERVICES_SHOWLOGUNIT_H
