/*
 * Looks for invoices that carry the same counterparty-side number as the one being entered. One
 * function builds the query for both directions, and the two others run it with the number as its
 * only parameter: one returns bare ids, the other opens a modal grid or gives a notice. The grid
 * picks its columns by their position in the select list, so the query and the table of shown
 * columns must change together.
 */
#include "invoices_in/CheckID_DOCUnit.h"

#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"

#include <QDialog>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The direction picks both names: incoming reads number_doc_orgs from in_invoices, outgoing reads
// number_doc_ext from out_invoices. The date limit is inclusive and has no upper end: on 10 May
// 2024 it admits 10 May 2023 and everything later. The left joins keep invoices whose basis,
// storage or counterparty has no matching row.
QString DuplicateDocNumbersSQL(bool IsIncoming, qint64 CurrentID, qint64 OrgID)
{
    const QString t = IsIncoming ? QStringLiteral("in") : QStringLiteral("out");
    const QString k = IsIncoming ? QStringLiteral("orgs") : QStringLiteral("ext");
    QStringList sql;
    sql << QStringLiteral("select a.id, a.number_doc_%1 as NUMBER_DOC_ADV, a.date_doc, a.number_doc, a.id_doc_reasons, "
                          "r.name as name_doc_reasons, a.id_storage, a.id_orgs, s.name as name_storage, "
                          "o.name as name_org, a.summary_price as summary")
               .arg(k)
        << QStringLiteral("from %1_invoices a left join doc_reasons r on r.id = a.id_doc_reasons "
                          "left join orgs s on s.id = a.id_storage left join orgs o on o.id = a.id_orgs")
               .arg(t)
        << QStringLiteral("where a.number_doc_") + k + QStringLiteral("=:dop_par_v")
        << QStringLiteral(" and a.date_doc >= dateadd(-1 year to current_date)");
    // Zero means no counterparty is given, and duplicates are then sought among all of them.
    if (OrgID != 0)
        sql << QStringLiteral("and a.id_orgs = ") + QString::number(OrgID);
    // Without this condition a stored invoice would be found as its own duplicate; zero leaves
    // nothing to exclude.
    if (CurrentID != 0)
        sql << QStringLiteral("and a.id <> ") + QString::number(CurrentID);
    sql << QStringLiteral(" order by a.date_doc,a.number_doc,a.id_storage");
    return sql.join(QLatin1Char('\n'));
}

QList<qint64> FindDuplicateDocNumbers(bool IsIncoming, const QString& Number, qint64 CurrentID, qint64 OrgID,
                                      TFbDatabase* DB)
{
    QList<qint64> ids;
    for (const QVariant& v : FIBQueryValuesRows(DuplicateDocNumbersSQL(IsIncoming, CurrentID, OrgID), {Number}, DB))
        ids << v.toLongLong();
    return ids;
}

void CheckDuplicateDocNumbers(bool IsIncoming, const QString& Number, qint64 CurrentID, qint64 OrgID,
                              TFbDatabase* DB)
{
    const QVariant data = FIBQueryValues2D(DuplicateDocNumbersSQL(IsIncoming, CurrentID, OrgID), {Number}, DB);
    if (!data.isValid()) {
        CreateHint(QStringLiteral("Накладных с данным номером не найдено"));
        return;
    }
    // The result is held by columns, each a list with one value per row, so the length of column
    // 0, the ids, gives the number of grid rows.
    const QVariantList cols = data.toList();
    // Shown columns: the query's column and its title.
    const QList<QPair<int, QString>> shown = {{1, QStringLiteral("Номер документа")},
                                              {5, QStringLiteral("Основание")},
                                              {2, QStringLiteral("Дата документа")},
                                              {3, QStringLiteral("Номер док. внутр.")},
                                              {8, QStringLiteral("Склад")},
                                              {9, QStringLiteral("Контрагент")},
                                              {10, QStringLiteral("Сумма")}};
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("CheckID_DOCForm"));
    dialog.setWindowTitle(QStringLiteral("Проверка кодов документов"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new QTableWidget(cols.value(0).toList().size(), int(shown.size()), &dialog);
    grid->setObjectName(QStringLiteral("Grid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int c = 0; c < shown.size(); ++c) {
        grid->setHorizontalHeaderItem(c, new QTableWidgetItem(shown[c].second));
        const QVariantList values = cols.value(shown[c].first).toList();
        for (int r = 0; r < values.size(); ++r) {
            const QVariant v = values[r];
            // Column 10 is the sum: zero shows as an empty cell, other values with two decimals in
            // the default locale, so 1234.5 ends in 50 after the decimal separator.
            const QString text = shown[c].first == 10 ? (v.toDouble() == 0 ? QString() : QLocale().toString(v.toDouble(), 'f', 2))
                                                      : v.toString();
            grid->setItem(r, c, new QTableWidgetItem(text));
        }
    }
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(grid);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), &dialog);
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
    ShowModal(&dialog);
}
