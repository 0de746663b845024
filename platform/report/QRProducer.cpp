// Producing the pages of a report: bands in their order, groups, sub-details, child bands,
// stretching bands split over pages, page headers and footers.
#include "core/Exception.h"
#include "platform/dataset/DataSet.h"
#include "platform/report/QRRunState.h"
#include "platform/report/QuickRep.h"

#include <QCoreApplication>
#include <cmath>

// Lays the bands of one or more reports out from the top of a page down and hands each finished
// page to Pages. Run sets the page geometry and runs the reports in turn; RunReport sorts a
// report's bands into slots and prints title, details and summary through PrintBand, which finds
// room for a band and lets PrintSlice draw it at Y and move Y down. A band that does not fit goes
// through Advance to the next column or a new page. StartPage and FinishPage then call PrintBand
// again for headers and footers, with InPageBands set so that it places them without looking for
// room. Once Stop is set, PrintBand prints nothing more.
struct TQRProducer : IQREngine
{
    TQRPreparedPages& Pages;
    // Ends the run quietly after this many pages, while PageLimit ends it with an exception when
    // yet another page is needed. 0 switches either of them off.
    int MaxPages = 0;
    int PageLimit = 0;
    bool OverLimit = false;
    TQROptions Options;
    QSizeF PageSize;
    double TopMargin = 0, BottomMargin = 0, LeftMargin = 0, RightMargin = 0;
    TQRRunState State;
    TQRPreparedPage Page;
    bool PageOpen = false;
    // While set, PrintBand leaves out the check for room, forced breaks, rows side by side,
    // sub-reports and child bands, and ShowBand does nothing.
    bool InPageBands = false;
    bool Stop = false;
    // Where the next band begins, measured from the upper edge of the page, not from the margin.
    double Y = 0;
    double ContentTop = 0;  // where the bands after the page header begin
    // Several columns: the bands between title and summary flow down a column, then across.
    int Columns = 1;
    double ColumnWidth = 0, ColumnSpace = 0;
    int Column = 0;
    double ColumnTop = -1;      // where the columns of this page begin; -1: no column open
    double ColumnBottom = 0;    // the lowest of the columns filled so far
    double ColumnContentTop = 0;  // below the column header of the current column

    // The bands of the report being produced.
    TQuickRep* Report = nullptr;
    TQRCustomBand* Title = nullptr;
    TQRCustomBand* PageHeader = nullptr;
    TQRCustomBand* PageFooter = nullptr;
    TQRCustomBand* ColumnHeader = nullptr;
    TQRCustomBand* Detail = nullptr;
    TQRCustomBand* Summary = nullptr;
    TQRCustomBand* Overlay = nullptr;
    TQRCustomBand* ColumnFooter = nullptr;
    TQRCustomBand* DetailHeader = nullptr;
    TQRCustomBand* DetailFooter = nullptr;
    // The records of the report's dataset are being printed (a header of data prints again on a
    // new page meanwhile).
    bool InDetails = false;
    // The first page's headers wait for the title.
    bool DeferHeaders = false;
    // The open page still lacks its headers. DeferHeaders is the request for the next page;
    // StartPage turns it into this flag and clears it, so it holds for one page only.
    bool HeadersPending = false;
    // Sub-reports print their bands this far to the right.
    double XOffset = 0;
    // Where the band printed last began.
    double SliceTop = 0;
    // The reports run so far, prepared until the last page is done.
    QList<QPointer<TQuickRep>> Finished;
    // A row of a band whose records print side by side: where it began, how low it reaches, the
    // next column and the page it is on.
    struct TBandRow
    {
        TQRCustomBand* Band = nullptr;
        double Top = 0, Bottom = 0;
        int Column = 0;
        // The number of finished pages when the row began. It changes as soon as a page is
        // finished, which shows that the row cannot go on.
        int Page = -1;
    } Row;
    // The shift to the right of the current record in such a row; PrintSlice adds it to the left
    // edge.
    double BandShift = 0;
    QList<TQRGroup*> Groups;
    QList<TQRSubDetail*> SubDetails;
    // Runs parallel to Groups: the evaluator at an index belongs to the group at that index.
    std::vector<std::unique_ptr<TQREvaluator>> GroupEvaluators;

    TQRProducer(TQRPreparedPages& pages, int maxPages, int pageLimit)
        : Pages(pages), MaxPages(maxPages), PageLimit(pageLimit)
    {
    }

    void Run(const QList<TQuickRep*>& Reports, const TQRPage& PageSettings, const TQROptions& Opts)
    {
        Options = Opts;
        Pages.Clear();
        const double w = MMToQRPixels(PageSettings.Width), h = MMToQRPixels(PageSettings.Length);
        // Only the orientation decides which side is the width, not the order of the two measures:
        // 210 x 297 and 297 x 210 both give the longer side as width for orientation 1.
        PageSize = PageSettings.Orientation == 1 ? QSizeF(qMax(w, h), qMin(w, h)) : QSizeF(qMin(w, h), qMax(w, h));
        TopMargin = MMToQRPixels(PageSettings.TopMargin);
        BottomMargin = MMToQRPixels(PageSettings.BottomMargin);
        LeftMargin = MMToQRPixels(PageSettings.LeftMargin);
        RightMargin = MMToQRPixels(PageSettings.RightMargin);
        Columns = qMax(1, PageSettings.Columns);
        ColumnSpace = MMToQRPixels(PageSettings.ColumnSpace);
        // The gaps lie between the columns only: 700 of usable width, 3 columns and a space of 20
        // give (700 - 2 * 20) / 3 = 220 each.
        ColumnWidth = (PageSize.width() - LeftMargin - RightMargin - (Columns - 1) * ColumnSpace) / Columns;
        State.Started = QDateTime::currentDateTime();
        emit Pages.ProgressChanged(0);
        // Every report's stop is cleared first: a stop left from an earlier run holds no print back.
        for (TQuickRep* r : Reports)
            if (r)
                r->m_cancelled = false;
        for (TQuickRep* r : Reports) {
            if (Stop || !r)
                break;
            RunReport(r);
        }
        if (PageOpen)
            FinishPage(true);
        Unprepare();
        emit Pages.ProgressChanged(100);
        Pages.SetFinished(true);
        // Thrown only after the printables are unprepared and Pages is marked finished, so the
        // pages made up to the limit stay usable for whoever catches it.
        if (OverLimit)
            throw Exception(QStringLiteral("Отчет превысил предел в %1 страниц и остановлен: "
                                           "проверьте шаблон (предел задает настройка [common] ReportMaxPages)")
                                .arg(PageLimit));
    }

    // The report's bands into their slots; a nested report (a sub-report) keeps the page's bands.
    void Classify(TQuickRep* r, bool Nested = false)
    {
        Report = r;
        Title = Detail = Summary = nullptr;
        // A nested report prints on pages that belong to the report around it, so the headers and
        // footers of those pages must survive.
        if (!Nested)
            PageHeader = PageFooter = ColumnHeader = Overlay = ColumnFooter = nullptr;
        DetailHeader = r->DetailHeaderBand;
        DetailFooter = r->DetailFooterBand;
        Groups.clear();
        SubDetails.clear();
        GroupEvaluators.clear();
        // These bands are left out of the slots below even when their BandType would match;
        // otherwise they would print a second time.
        QList<TQRCustomBand*> attached;  // printed by the band they belong to
        attached << DetailHeader << DetailFooter;
        for (TQRCustomBand* b : r->findChildren<TQRCustomBand*>(Qt::FindDirectChildrenOnly)) {
            if (auto* g = qobject_cast<TQRGroup*>(b); g && g->FooterBand)
                attached << g->FooterBand;
            if (auto* s = qobject_cast<TQRSubDetail*>(b)) {
                attached << s->HeaderBand << s->FooterBand;
            }
        }
        for (TQRCustomBand* b : r->Bands()) {
            if (attached.contains(b) || qobject_cast<TQRChildBand*>(b))
                continue;
            if (auto* g = qobject_cast<TQRGroup*>(b)) {
                // The order of Bands() becomes the nesting of the groups: RunDetails treats the
                // first as the outermost.
                Groups << g;
                continue;
            }
            if (auto* s = qobject_cast<TQRSubDetail*>(b)) {
                // A sub-detail with a master band is not listed here; RunSubDetail finds it when
                // it runs that master.
                if (!s->MasterBand)
                    SubDetails << s;
                continue;
            }
            TQRCustomBand** slot = nullptr;
            switch (b->BandType) {
            case rbTitle: slot = &Title; break;
            case rbPageHeader: slot = Nested ? nullptr : &PageHeader; break;
            case rbPageFooter: slot = Nested ? nullptr : &PageFooter; break;
            case rbColumnHeader: slot = Nested ? nullptr : &ColumnHeader; break;
            case rbColumnFooter: slot = Nested ? nullptr : &ColumnFooter; break;
            case rbDetail: slot = &Detail; break;
            case rbSummary: slot = &Summary; break;
            case rbOverlay: slot = Nested ? nullptr : &Overlay; break;
            default: break;
            }
            // The first band of a type takes the slot, and later ones of the same type are not
            // printed from here.
            if (slot && !*slot)
                *slot = b;
        }
    }

    QList<TQRPrintable*> AllPrintables() const
    {
        return Report->findChildren<TQRPrintable*>();
    }

    void RunReport(TQuickRep* r, bool Nested = false)
    {
        // A report that follows another on an open page can keep the page bands already in use, by
        // the same way as a nested one.
        Classify(r, Nested || (r->KeepPageBands && PageOpen));
        r->m_runState = &State;
        State.Engine = this;
        State.Report = r;
        State.DataSets = r->AllDataSets();
        State.Environment = &r->Functions;
        State.Title = r->ReportTitle;
        State.DetailNumber = 0;
        TDataSet* ds = r->DataSet && r->DataSet->Active() ? r->DataSet : nullptr;
        // Without an active dataset the report counts as having one record, which matches the
        // single PrintDetail below.
        State.DetailCount = ds ? ds->RecordCount() : 1;
        const QList<TQRPrintable*> printables = AllPrintables();
        for (TQRPrintable* p : printables)
            p->Prepare(State);
        // The evaluators take the datasets and the environment from State, so State must be filled
        // before this loop.
        for (TQRGroup* g : Groups) {
            auto ev = std::make_unique<TQREvaluator>();
            ev->SetDataSets(State.DataSets);
            ev->SetEnvironment(State.Environment);
            ev->Prepare(g->Expression);
            GroupEvaluators.push_back(std::move(ev));
        }
        const bool empty = ds ? ds->IsEmpty() : false;
        // With PrintIfEmpty an empty dataset still gives title and summary, but no header or
        // footer of data, and RunDetails finds no record to print.
        if (!empty || r->PrintIfEmpty) {
            if (!PageOpen) {
                DeferHeaders = Options.TitleBeforeHeader && Pages.Count() == 0 && !Nested;
                StartPage();
            }
            PrintBand(Title);
            // Still set only if the title stayed on the first page; had it moved to a new page,
            // StartPage would have printed the headers there.
            if (HeadersPending)
                PrintPageHeaders();
            if (ds) {
                if (!empty)
                    PrintBand(DetailHeader);
                // Set after the header of data has printed: set earlier, a page break caused by
                // that header would print it twice. It is cleared before the footer, so a footer
                // moved to a new page brings no header along.
                InDetails = true;
                RunDetails(ds, printables);
                InDetails = false;
                if (!empty)
                    PrintBand(DetailFooter);
            } else {
                PrintDetail(printables);
            }
            PrintBand(Summary);
        }
        // Unprepared when the last page is done: its page footer prints after the last report.
        Finished << r;
    }

    void Unprepare()
    {
        // A sub-report run for several records is listed once for each run, so the same printable
        // may be unprepared more than once. The guarded pointers turn null for reports destroyed
        // meanwhile.
        for (const QPointer<TQuickRep>& r : std::as_const(Finished)) {
            if (!r)
                continue;
            for (TQRPrintable* p : r->findChildren<TQRPrintable*>())
                p->Unprepare();
            r->m_runState = nullptr;
        }
        Finished.clear();
    }

    // A sub-report printed from Top on down (on this page when it is still open), its bands XOffset
    // further right; the report being printed goes on after it.
    void RunNested(TQuickRep* nested, double Left, double Top)
    {
        if (!nested || Stop)
            return;
        // Holds what RunReport and Classify overwrite for a nested report. The page bands are
        // missing on purpose, as a nested run does not touch them. The evaluators are moved
        // because they have a single owner.
        struct Saved
        {
            TQuickRep* Report;
            TQRCustomBand *Title, *Detail, *Summary, *DetailHeader, *DetailFooter;
            bool InDetails;
            QList<TQRGroup*> Groups;
            QList<TQRSubDetail*> SubDetails;
            std::vector<std::unique_ptr<TQREvaluator>> GroupEvaluators;
            TQRRunState State;
            double XOffset;
        } saved{Report, Title, Detail, Summary, DetailHeader, DetailFooter, InDetails, Groups, SubDetails,
                std::move(GroupEvaluators), State, XOffset};
        // Only ever moves up, back to the height of the sub-report on its band: with Y at 200 and
        // Top at 150 it starts at 150.
        if (Top < Y)
            Y = Top;
        // Offsets add up with depth: a sub-report at 40 inside one at 100 prints 140 further
        // right.
        XOffset += Left;
        InDetails = false;
        RunReport(nested, true);
        // Back to the report that holds it: its run state and its bands.
        const int pageNumber = State.PageNumber;
        Report = saved.Report;
        Title = saved.Title;
        Detail = saved.Detail;
        Summary = saved.Summary;
        DetailHeader = saved.DetailHeader;
        DetailFooter = saved.DetailFooter;
        InDetails = saved.InDetails;
        Groups = saved.Groups;
        SubDetails = saved.SubDetails;
        GroupEvaluators = std::move(saved.GroupEvaluators);
        State = saved.State;
        // The nested report may have started new pages, so its page number must outlive the
        // restored state.
        State.PageNumber = pageNumber;
        XOffset = saved.XOffset;
        if (Report)
            Report->m_runState = &State;
    }

    QStringList GroupValues()
    {
        // The group expressions as text for the record the dataset stands on now, one entry per
        // group in the order of Groups.
        QStringList values;
        for (auto& ev : GroupEvaluators)
            values << ev->Value().AsText();
        return values;
    }

    void PrintGroupFooters(int From)
    {
        // From the innermost group outwards: with three groups and From 1, the footers of group 2
        // and then group 1 print, and group 0 stays open.
        for (int i = int(Groups.size()) - 1; i >= From && !Stop; --i)
            PrintBand(Groups[i]->FooterBand);
    }

    void PrintDetail(const QList<TQRPrintable*>& printables)
    {
        ++State.DetailNumber;
        State.LineNumber = State.DetailNumber;
        // Printables that have a master are told of records by RunSubDetail instead, when that
        // master's own dataset moves on.
        for (TQRPrintable* p : printables)
            if (!p->Master())
                p->Notify(State);
        PrintBand(Detail);
        for (TQRSubDetail* s : SubDetails)
            RunSubDetail(s, printables);
    }

    void RunDetails(TDataSet* ds, const QList<TQRPrintable*>& printables)
    {
        ds->First();
        // 0 makes all group headers print before the first record.
        int headersFrom = 0;
        QStringList values = GroupValues();
        while (!ds->Eof() && !Stop) {
            for (int i = headersFrom; i < Groups.size() && !Stop; ++i)
                PrintBand(Groups[i]);
            PrintDetail(printables);
            ds->Next();
            if (ds->Eof())
                break;
            const QStringList next = GroupValues();
            headersFrom = int(Groups.size());
            // The first group whose value changed closes together with all groups inside it. From
            // (A, X) to (A, Y) gives 1, so only the inner group ends; from (A, X) to (B, X) gives
            // 0, and the inner one ends too although its own value is the same.
            for (int i = 0; i < Groups.size(); ++i)
                if (next[i] != values[i]) {
                    headersFrom = i;
                    break;
                }
            if (headersFrom < Groups.size()) {
                // The footers show the group's last record.
                ds->Prior();
                PrintGroupFooters(headersFrom);
                // Forward again to the new record, which the headers and the detail at the top of
                // the loop are to show.
                ds->Next();
            }
            values = next;
        }
        // No later record closes the groups still open after the last one, so all their footers
        // print here.
        if (!ds->IsEmpty())
            PrintGroupFooters(0);
    }

    void RunSubDetail(TQRSubDetail* s, const QList<TQRPrintable*>& printables)
    {
        if (!s->Enabled || Stop)
            return;
        // Called before DataSet is read, so the handler can still choose, open or filter the
        // dataset.
        if (s->OnNeedData)
            s->OnNeedData(s);
        TDataSet* ds = s->DataSet;
        if (!ds || !ds->Active())
            return;
        ds->First();
        // With PrintIfEmpty the header and footer print with no lines between them.
        if (ds->Eof() && !s->PrintIfEmpty)
            return;
        QList<TQRSubDetail*> nested;
        for (TQRSubDetail* n : Report->findChildren<TQRSubDetail*>(Qt::FindDirectChildrenOnly))
            if (n->MasterBand == s)
                nested << n;
        // Lines are numbered from 1 within each sub-detail; the master's number is put back at the
        // end, so the rest of its bands see their own again.
        const int outerLine = State.LineNumber;
        PrintBand(s->HeaderBand);
        for (int line = 1; !ds->Eof() && !Stop; ds->Next(), ++line) {
            for (TQRPrintable* p : printables)
                if (p->Master() == s)
                    p->Notify(State);
            State.LineNumber = line;
            PrintBand(s);
            for (TQRSubDetail* n : nested)
                RunSubDetail(n, printables);
        }
        PrintBand(s->FooterBand);
        State.LineNumber = outerLine;
    }

    double BottomLimit() const
    {
        // A page 1100 high with a bottom margin of 40, a page footer of 50 and a column footer of
        // 20 leaves room down to 990. The page footer's room is kept free on the last page too,
        // even if none prints there.
        double limit = PageSize.height() - BottomMargin;
        if (PageFooter && PageFooter->Enabled)
            limit -= PageFooter->Height;
        if (ColumnFooter && ColumnFooter->Enabled)
            limit -= ColumnFooter->Height;
        return limit;
    }

    // The page header, the column header and a header of data being printed.
    void PrintPageHeaders()
    {
        HeadersPending = false;
        const bool pageBands = InPageBands;
        InPageBands = true;
        if (State.PageNumber > 1 || Options.FirstPageHeader)
            PrintBand(PageHeader);
        // With several columns PrintColumnHeader prints it above each column instead.
        if (Columns == 1)
            PrintBand(ColumnHeader);
        if (InDetails && DetailHeader && DetailHeader->ReprintOnNewPage)
            PrintBand(DetailHeader);
        InPageBands = pageBands;
        // Marks the start of an empty page: PrintBand uses it to tell whether anything has printed
        // yet and how much a whole page can hold.
        ContentTop = Y;
    }

    double CurY() const override { return Y; }
    void SetCurY(double NewY) override { Y = qBound(0.0, NewY, double(PageSize.height())); }
    double FreeSpace() const override { return qMax(0.0, BottomLimit() - Y); }
    void ShowBand(TQRCustomBand* Band) override
    {
        // A handler of a page header or footer therefore cannot add further bands while the page
        // is being opened or closed.
        if (Band && !InPageBands)
            PrintBand(Band);
    }
    void NewPage() override { StartPage(); }

    void StartPage()
    {
        if (PageOpen)
            FinishPage(false);
        // FinishPage may have stopped the run, by a limit or by a cancel; then no further page is
        // opened.
        if (Stop)
            return;
        // Checked before the page is opened, so the limit itself can be reached without an error
        // and only the page after it stops the run.
        if (PageLimit > 0 && Pages.Count() >= PageLimit) {
            OverLimit = Stop = true;
            return;
        }
        Page = TQRPreparedPage();
        Page.Size = PageSize;
        PageOpen = true;
        State.PageNumber = Pages.Count() + 1;
        Y = TopMargin;
        Column = 0;
        ColumnTop = -1;
        HeadersPending = DeferHeaders;
        DeferHeaders = false;
        ContentTop = Y;
        if (!HeadersPending)
            PrintPageHeaders();
    }

    // Bands that flow in columns: all but title, page header and footer, summary and overlay
    // (and their child bands).
    bool Columnar(TQRCustomBand* b) const
    {
        if (Columns <= 1 || !b)
            return false;
        // Asked before InPageBands, which is set while the column header prints: it must still get
        // the place and width of its column.
        if (b == ColumnHeader)
            return true;
        if (InPageBands || b == Title || b == PageHeader || b == PageFooter || b == Summary || b == Overlay)
            return false;
        // A child band goes where its parent goes, followed up a whole chain of child bands.
        if (auto* child = qobject_cast<TQRChildBand*>(b); child && child->ParentBand && child->ParentBand != b)
            return Columnar(child->ParentBand);
        return true;
    }

    // The column header at the top of the current column (it always fits there).
    void PrintColumnHeader()
    {
        const bool pageBands = InPageBands;
        InPageBands = true;
        PrintBand(ColumnHeader);
        InPageBands = pageBands;
        ColumnContentTop = Y;
    }

    void EnterColumns()
    {
        // Does nothing while columns are open, so PrintBand may call it for each band that flows
        // in columns.
        if (ColumnTop >= 0)
            return;
        ColumnTop = ColumnBottom = Y;
        Column = 0;
        PrintColumnHeader();
    }

    // A band across the page follows the lowest column.
    void LeaveColumns()
    {
        if (ColumnTop < 0)
            return;
        // ColumnBottom covers only the columns already left, Y the current one: with the first
        // column filled to 600 and the second to 400, the band goes on at 600.
        Y = qMax(Y, ColumnBottom);
        ColumnTop = -1;
        Column = 0;
    }

    // Where a band that does not fit goes: the next column, or a new page.
    void Advance(bool InColumns)
    {
        // With three columns, columns 0 and 1 move on to the next one, and only column 2 leads to
        // a new page.
        if (InColumns && ColumnTop >= 0 && Column < Columns - 1) {
            ColumnBottom = qMax(ColumnBottom, Y);
            ++Column;
            Y = ColumnTop;
            PrintColumnHeader();
            return;
        }
        StartPage();
        // StartPage closes the columns, so they are opened again here, below the new page's
        // headers and with a column header of their own.
        if (InColumns && !Stop)
            EnterColumns();
    }

    void FinishPage(bool Last)
    {
        InPageBands = true;
        if (ColumnFooter) {
            // BottomLimit already leaves out both footers, so the column footer sits right above
            // the page footer.
            Y = BottomLimit();
            PrintBand(ColumnFooter);
        }
        if (PageFooter && (!Last || Options.LastPageFooter)) {
            Y = PageSize.height() - BottomMargin - PageFooter->Height;
            PrintBand(PageFooter);
        }
        // Printed last, so its items follow all others in the page's list.
        if (Overlay) {
            Y = TopMargin;
            PrintBand(Overlay);
        }
        InPageBands = false;
        PageOpen = false;
        // The page is handed over before events are processed, so code run by them finds it in
        // Pages and no half-closed page here.
        Pages.AddPage(std::move(Page));
        Page = TQRPreparedPage();
        // The product is taken in 64 bits so that large record numbers do not overflow: record 30
        // of 120 gives 25. A count of 0 or less reports no progress.
        if (State.DetailCount > 0)
            emit Pages.ProgressChanged(qBound(0, int(qint64(State.DetailNumber) * 100 / State.DetailCount), 100));
        // Lets a cancel from the user interface arrive; the flag is read just below, so a report
        // can be stopped between two pages.
        QCoreApplication::processEvents();
        if (Report && Report->OnQueryStop && Report->OnQueryStop())
            Report->Cancel();
        if ((MaxPages > 0 && Pages.Count() >= MaxPages) || (Report && Report->m_cancelled))
            Stop = true;
    }

    void PrintBackground(TQRCustomBand* b, const QRectF& rect)
    {
        // Must come before the printables of the band, as items added later lie over it.
        if (!b->Transparent) {
            TQRPageItem back;
            back.ItemKind = TQRPageItem::RectKind;
            back.Rect = rect;
            back.Brush = QBrush(b->Color);
            Page.Items.push_back(back);
        }
    }

    void PrintBand(TQRCustomBand* b)
    {
        if (!b || !b->Enabled || Stop)
            return;
        bool print = true;
        // Runs before the band is measured, so a height or text changed by the handler still
        // counts, and the handler can refuse the band altogether.
        if (b->BeforePrint)
            b->BeforePrint(b, print);
        if (!print)
            return;
        if (!PageOpen)
            StartPage();
        if (Stop)
            return;
        // Another band goes below a row of records side by side.
        if (Row.Band && Row.Band != b && !InPageBands) {
            // While a row is unfinished Y stands at its top, so another band would otherwise print
            // over its records.
            Y = qMax(Y, Row.Bottom);
            Row.Band = nullptr;
        }
        BandShift = 0;
        const bool across = b->Columns > 1 && b->ColumnWidth > 0 && !InPageBands;
        // Only a row that began on the open page is continued; after a page break the next record
        // starts a new row in the branch below.
        if (across && Row.Band == b && Row.Page == Pages.Count()) {
            Y = Row.Top;
            BandShift = Row.Column * (b->ColumnWidth + b->ColumnGap);
        } else if (across) {
            Row = {b, Y, Y, 0, Pages.Count()};
        }
        const bool inColumns = Columnar(b);
        if (Columns > 1 && !InPageBands) {
            if (inColumns)
                EnterColumns();
            else
                LeaveColumns();
        }
        const QList<TQRPrintable*> printables = b->Printables();
        // Stretching printables and their lines.
        QList<QPair<TQRPrintable*, QStringList>> stretching;
        // Grows with the text: a printable at Top 10 with 4 lines of 15 needs 70, even if the band
        // is only 40 high.
        double needed = b->Height;
        double lineHeight = 0;
        for (TQRPrintable* p : printables)
            if (p->Enabled && p->CanStretch()) {
                const QStringList lines = p->StretchLines(State);
                stretching << qMakePair(p, lines);
                needed = qMax(needed, p->Top + lines.size() * p->LineHeight());
                lineHeight = qMax(lineHeight, p->LineHeight());
            }
        // Breaks only if something stands below the headers; otherwise a forced break on an empty
        // page would leave that page blank.
        if (!InPageBands && b->ForceNewPage && Y > ContentTop)
            StartPage();
        else if (inColumns && !InPageBands && b->ForceNewColumn && Y > ColumnContentTop)
            Advance(true);
        if (Stop)
            return;
        // The 0.01 absorbs rounding, so a band that fills the space exactly is not pushed to the
        // next page.
        if (InPageBands || Y + needed <= BottomLimit() + 0.01) {
            PrintSlice(b, printables, stretching, needed, 0, -1, inColumns);
        } else if (stretching.isEmpty() || needed <= BottomLimit() - ContentTop) {
            // The band moves as a whole. Without stretching lines there is nothing to split, so
            // such a band prints on the new page even if it is higher than that page.
            Advance(inColumns);
            if (Stop)
                return;
            PrintSlice(b, printables, stretching, needed, 0, -1, inColumns);
        } else {
            // Split the stretching lines over pages.
            int first = 0;
            int total = 0;
            for (const auto& s : stretching)
                total = qMax(total, int(s.second.size()));
            // A fresh page (or column) that cannot hold the next line takes it all the same,
            // clipped: another page would be no larger.
            bool fresh = Y <= (inColumns && ColumnTop >= 0 ? ColumnContentTop : ContentTop) + 0.01;
            while (first < total && !Stop) {
                const double available = BottomLimit() - Y;
                double fit = total;
                for (const auto& s : stretching) {
                    const double offset = first == 0 ? s.first->Top : 0;
                    // Whole lines only, and the printable with the least room decides: 100
                    // available, Top 10 and lines of 20 give floor(4.5) = 4. After the first piece
                    // the lines begin at the top of the piece, so Top no longer counts.
                    fit = qMin(fit, std::floor((available - offset) / s.first->LineHeight()));
                }
                if (!(fit > 0) && !fresh) {
                    Advance(inColumns);
                    fresh = true;
                    continue;
                }
                // At least one line per piece, so the loop moves on even where no line fits.
                const int count = fit > 0 ? qMin(int(fit), total - first) : 1;
                double height = 0;
                for (const auto& s : stretching)
                    height = qMax(height, (first == 0 ? s.first->Top : 0) + count * s.first->LineHeight());
                // The first piece also carries the printables that do not stretch, so it keeps at
                // least the height of the band.
                if (first == 0)
                    height = qMax(height, double(b->Height));
                PrintSlice(b, printables, stretching, height, first, count, inColumns);
                first += count;
                if (first < total) {
                    Advance(inColumns);
                    fresh = true;
                }
            }
        }
        if (across) {
            // A band that moved to a new page while printing starts the row afresh there, from the
            // top of its first piece.
            if (Row.Column == 0 || Row.Page != Pages.Count()) {
                Row.Top = SliceTop;
                Row.Page = Pages.Count();
                Row.Column = 0;
                Row.Bottom = Y;
            }
            Row.Bottom = qMax(Row.Bottom, Y);
            // With 3 columns, records 1 to 3 share a row: after the first two Y returns to the
            // row's top, and after the third it goes below the lowest of them.
            if (++Row.Column >= b->Columns) {
                Y = Row.Bottom;
                Row.Band = nullptr;
            } else {
                Y = Row.Top;
            }
            BandShift = 0;
        }
        if (b->AfterPrint)
            b->AfterPrint(b);
        if (!InPageBands) {
            // SliceTop is handed over as a value, since the bands of the sub-reports overwrite the
            // field.
            RunSubReports(b, SliceTop);
            PrintBand(b->ChildBand());
        }
    }

    // The sub-reports on a band print after it, from where they stand on it.
    void RunSubReports(TQRCustomBand* b, double BandTop)
    {
        QList<TQRSubReport*> subs;
        for (TQRPrintable* p : b->Printables())
            if (auto* sub = qobject_cast<TQRSubReport*>(p); sub && sub->Enabled && !sub->Reports.isEmpty())
                subs << sub;
        if (subs.isEmpty())
            return;
        // From left to right; those with the same Left keep their order on the band.
        std::stable_sort(subs.begin(), subs.end(), [](const TQRSubReport* x, const TQRSubReport* y) {
            return x->Left < y->Left;
        });
        const int page = Pages.Count();
        const double after = Y;
        double lowest = Y;
        for (TQRSubReport* sub : subs) {
            // Side by side while they start on the band's page.
            const double top = Pages.Count() == page ? BandTop + sub->Top : Y;
            // The reports of one sub-report follow each other downwards: the first begins at top,
            // the others where the one before ended.
            for (qsizetype k = 0; k < sub->Reports.size(); ++k)
                RunNested(sub->Reports[k], sub->Left, k == 0 ? top : Y);
            // Once a page was started, heights from the page before mean nothing, so the current Y
            // replaces them.
            lowest = Pages.Count() == page ? qMax(lowest, Y) : Y;
        }
        // The band itself counts as well: if it ends at 200 and its sub-reports at 180 and 190,
        // the next band begins at 200.
        Y = qMax(lowest, Pages.Count() == page ? after : Y);
    }

    // One piece of a band: every printable on the first piece; the stretching ones print their
    // lines [First, First + Count) (Count -1: all).
    void PrintSlice(TQRCustomBand* b, const QList<TQRPrintable*>& printables,
                    const QList<QPair<TQRPrintable*, QStringList>>& stretching, double height, int first, int count,
                    bool InColumns)
    {
        // With a left margin of 40, columns of 220 and a space of 20, column 2 begins at 40 + 2 *
        // 240 = 520.
        const double left = (InColumns ? LeftMargin + Column * (ColumnWidth + ColumnSpace) : LeftMargin) + XOffset + BandShift;
        // A band in a column is as wide as the column.
        const double bandWidth = InColumns ? ColumnWidth : b->Width > 0 ? b->Width : PageSize.width() - LeftMargin - RightMargin;
        const QRectF rect(left, Y, bandWidth, height);
        // Later pieces leave it alone, so it keeps the top of the band's first piece.
        if (first == 0)
            SliceTop = Y;
        PrintBackground(b, rect);
        const QPointF origin(left, Y);
        for (TQRPrintable* p : printables) {
            if (!p->Enabled)
                continue;
            bool stretches = false;
            for (const auto& s : stretching)
                if (s.first == p) {
                    stretches = true;
                    p->FirstLine = first;
                    p->LineCount = count < 0 ? int(s.second.size()) : qMax(0, qMin(count, int(s.second.size()) - first));
                }
            if (!stretches) {
                if (first > 0)
                    continue;
                p->FirstLine = 0;
                p->LineCount = -1;
            }
            // The third argument is how much higher this piece is than the designed band; it is
            // negative for a later piece lower than the band.
            p->Print(State, origin, height - b->Height, Page.Items);
            // The range is valid for this piece only and is reset to all lines.
            p->FirstLine = 0;
            p->LineCount = -1;
        }
        // Each piece of a split band gets the frame around its own rectangle.
        AddQRFrameItems(b->Frame, rect, Page.Items);
        Y += height;
    }
};

namespace {

// Remembers Pages as the last prepared pages of Report; freed pages forget themselves, so that a
// later print or preview makes pages of its own.
template <class Owner>
void RememberQRPages(Owner* Report, TQRPreparedPages*& Slot, TQRPreparedPages& Pages)
{
    // Already connected; connecting again would add a second handler for the same pages.
    if (Slot == &Pages)
        return;
    Slot = &Pages;
    // Report is the context of the connection, which ends with it; Slot must be a member of
    // Report, as in both callers, or the reference could outlive it. The comparison spares newer
    // pages that have taken the slot since.
    QObject::connect(&Pages, &QObject::destroyed, Report, [&Slot, p = &Pages] {
            if (Slot == p)
                Slot = nullptr;
        });
}

} // namespace

void TQuickRep::Prepare(TQRPreparedPages& Pages, int MaxPages)
{
    RememberQRPages(this, m_pages, Pages);
    // The producer lives only for this call, and Run unprepares the reports before it returns
    // normally, so they keep no pointer to its State.
    TQRProducer producer(Pages, MaxPages, PageLimit);
    producer.Run({this}, Page, Options);
}

void TQRCompositeReport::Prepare(TQRPreparedPages& Pages, int MaxPages)
{
    RememberQRPages(this, m_pages, Pages);
    // Reports destroyed since they were added are left out, because Run ends at a null entry.
    QList<TQuickRep*> reports;
    for (const QPointer<TQuickRep>& r : Reports)
        if (r)
            reports << r.data();
    TQRProducer producer(Pages, MaxPages, PageLimit);
    // Page settings, options and the limit are those of the composite and hold for all its
    // reports, whatever they have set themselves.
    producer.Run(reports, Page, Options);
}
