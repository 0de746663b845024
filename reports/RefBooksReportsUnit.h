// The report manager for the reference books (refbooks/RefBooksReports.h): registered at start
// (app/main.cpp).
#ifndef REPORTS_REFBOOKSREPORTSUNIT_H
#define REPORTS_REFBOOKSREPORTSUNIT_H

#include "refbooks/RefBooksReports.h"

class TRefBooksReports final : public IRefBooksReports
{
public:
    void ExecuteReport(QObject* Owner, const TRefBookReport& Report) override;
};

#endif // REPORTS_REFBOOKSREPORTSUNIT_H
