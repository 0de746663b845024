/*
 * A dialog that lets the user choose one variant of a settings file and gives the full name of the
 * file chosen. CheckList must run first: it stores the default file name and fills the list from
 * the files beside it, and Result later builds a name from that stored one and the chosen entry.
 */
#include "gui/kmTableSaverReadVarColumnsUnit.h"

#include "services/kmFiles.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString TableSaverDefaultVariantText()
{
    return QStringLiteral("{") + QStringLiteral("По умолчанию") + QStringLiteral("}");
}

TTableSaverReadVarColumnsForm::TTableSaverReadVarColumnsForm(QWidget* AOwner)
    : QDialog(AOwner)
{
    setWindowTitle(QStringLiteral("Вариант:"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    LabVAR = new QLabel(QStringLiteral("Вариант:"), this);
    EditVar = new QComboBox(this);
    EditVar->setMinimumWidth(250);
    row->addWidget(LabVAR);
    row->addWidget(EditVar, 1);
    layout->addLayout(row);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    layout->addWidget(Bevel1);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Принять"), this);
    BitBtn1->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отменить"), this);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TTableSaverReadVarColumnsForm::CheckList(const QString& DefaultFileName)
{
    FName = DefaultFileName;
    EditVar->clear();
    EditVar->addItem(TableSaverDefaultVariantText());
    const QFileInfo info(DefaultFileName);
    const QString base = info.completeBaseName();
    const QString ext = ExtractFileExt(DefaultFileName);
    // For "Orders.cfg" the pattern is "Orders.*.cfg", which does not match the default file
    // itself.
    const QStringList files = QDir(info.absolutePath()).entryList({base + QStringLiteral(".*") + ext}, QDir::Files,
                                                                  QDir::Name | QDir::IgnoreCase);
    for (const QString& f : files) {
        // Skips a file with nothing between the two dots, such as "Orders..cfg": 11 characters, no
        // more than 6 + 1 + 4.
        if (f.size() <= base.size() + 1 + ext.size())
            continue;
        // "Orders.Small.cfg" has 16 characters; from position 7 on, 16 - 6 - 1 - 4 = 5 of them
        // give "Small".
        EditVar->addItem(f.mid(base.size() + 1, f.size() - base.size() - 1 - ext.size()));
    }
    EditVar->setCurrentIndex(0);
}

QString TTableSaverReadVarColumnsForm::Result() const
{
    const QString text = EditVar->currentText().trimmed();
    // The box is empty until CheckList has filled it, and the answer is then an empty name.
    if (text.isEmpty())
        return QString();
    if (text == TableSaverDefaultVariantText())
        return FName;
    const QFileInfo info(FName);
    // The reverse of the cutting in CheckList: "Small" gives "Orders.Small.cfg" in the default
    // file's folder.
    return QDir(info.absolutePath()).filePath(info.completeBaseName() + QStringLiteral(".") + text
                                              + ExtractFileExt(FName));
}
