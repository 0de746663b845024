// Printing to PDF as a user does it: the report manager's choice window answered with a variant
// and its "Экспорт" button, the export's file dialog answered with a file; and the text of the PDF
// as pdftotext reads it. With OST_SHOTS_DIR set the pages are also kept there as PNG pictures.
#ifndef TESTKIT_PDFEXPORT_H
#define TESTKIT_PDFEXPORT_H

#include "testkit/TestPeer.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <functional>

// The choice window: its variants go to Variants (when given), Variant is selected, "Экспорт" pressed.
inline std::function<int(QDialog*)> ChooseVariantAndExport(const QString& Variant, QStringList* Variants = nullptr)
{
    return [Variant, Variants](QDialog* d) {
        auto* tree = d->findChild<QTreeWidget*>();
        if (!tree)
            return int(QDialog::Rejected);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            if (Variants)
                *Variants << item->text(0);
            if (item->text(0) == Variant)
                tree->setCurrentItem(item);
        }
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Экспорт")) {
                b->click();
                return d->result();
            }
        return int(QDialog::Rejected);
    };
}

// The export's file dialog: the file chosen.
inline std::function<int(QDialog*)> SaveAs(const QString& File)
{
    return [File](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->selectFile(File);
        return int(QDialog::Accepted);
    };
}

// The text of a PDF, blanks run together.
inline QString PdfText(const QString& Pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    p.waitForFinished(TestPeerWaitMs);
    const QString folder = qEnvironmentVariable("OST_SHOTS_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                        Pdf, folder + u'/' + QFileInfo(Pdf).completeBaseName()});
    }
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QChar(0xA0), u' ').simplified();
}

#endif // TESTKIT_PDFEXPORT_H
