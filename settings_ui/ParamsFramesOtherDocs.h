// Settings pages of documents other than invoices and checks: export scripts of the manual
// defectura and of account operations, the summary price list, service jobs, standard requests and
// waybills.
#ifndef SETTINGS_UI_PARAMSFRAMESOTHERDOCS_H
#define SETTINGS_UI_PARAMSFRAMESOTHERDOCS_H

#include "settings_ui/ParamsPage.h"

// "Документы: Дефектура, набираемая вручную"
class TParamsFrameDocsManualDefect : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsManualDefect(QWidget* Parent = nullptr);
};

// "Документы: Сводный прайс-лист"
class TParamsFrameDocsMultiple : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsMultiple(QWidget* Parent = nullptr);
};

// "Документы: Услуги"
class TParamsFrameDocsServiceJobs : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsServiceJobs(QWidget* Parent = nullptr);
};

// "Документы: Стандартные исходящие заявки"
class TParamsFrameDocsSTDPreqs : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsSTDPreqs(QWidget* Parent = nullptr);
};

// "Документы: Путевые листы"
class TParamsFrameDocsWayBills : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameDocsWayBills(QWidget* Parent = nullptr);
};

// "Документы: Операции со счетами"
class TParamsFrameAccOper : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameAccOper(QWidget* Parent = nullptr);
};

#endif // SETTINGS_UI_PARAMSFRAMESOTHERDOCS_H
