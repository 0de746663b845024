/*
 * Builds the report designer's dialogs in code: report properties, saving and naming of variants,
 * a field list, a text memo and an expression builder. The properties form works on the report
 * reached through ThRepEdit: FormShow loads it into the controls at each showing, and
 * BitBtnOkClick writes it back, with UnitFactor converting lengths both ways. Duplex and paper bin
 * bypass that cycle and reach the printer settings as soon as they change. The dialogs close with
 * 1 for accepting, 2 for cancelling and 4 for a new variant, so a caller must compare with 1
 * rather than test for nonzero.
 */
#include "reports/designer/EditFormUnit.h"

#include "gui/Forms.h"
#include "gui/kmMessageUnit.h"
#include "platform/report/QREvaluator.h"
#include "platform/report/QuickRep.h"
#include "reports/designer/PanelUnit.h"
#include "reports/designer/RepoEdit.h"
#include "reports/designer/RepoEditDesigner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Report lengths are whole numbers in the report's units; the page keeps millimetres.
double UnitFactor(int Units)
{
    // The factor is the number of millimetres in one unit: loading divides by it and saving
    // multiplies. With inches, a stored 254 mm shows as 254 / 25.4 = 10 and goes back as 10 * 25.4
    // = 254. Values other than 1 and 2 leave the number unchanged.
    switch (Units) {
    case 1:
        return 25.4;  // inches
    case 2:
        return 25.4 / QRPixelsPerInch;  // pixels
    default:
        return 1;
    }
}

QSpinBox* NewSpin(QWidget* Parent, int Min = -1000000, int Max = 1000000)
{
    // QSpinBox starts with a range of 0 to 99 and setValue clamps silently, so without the wider
    // range a length of 297 would show, and be saved, as 99.
    auto* s = new QSpinBox(Parent);
    s->setRange(Min, Max);
    return s;
}

// Closes the dialog with Result as its code. QDialog emits accepted only for 1 and rejected only
// for 0, so codes 2 and 4 reach the caller through the return value or the finished signal.
QPushButton* AddResultButton(QDialog* Dialog, QHBoxLayout* Row, const QString& Caption, int Result)
{
    auto* b = new QPushButton(Caption, Dialog);
    Row->addWidget(b);
    QObject::connect(b, &QPushButton::clicked, Dialog, [Dialog, Result] { Dialog->done(Result); });
    return b;
}

constexpr int CustomPaperSize = 69;

} // namespace

// ---- report properties ------------------------------------------------------------------------

TEditReportPropertiesForm::TEditReportPropertiesForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("EditReportPropertiesForm"));
    setWindowTitle(QStringLiteral("Редактор свойств отчета"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    layout->addLayout(form);
    int row = 0;
    // The counter moves only after the control is placed beside its label. The check boxes put
    // directly into the grid advance the same counter and span both columns.
    auto addRow = [&](const QString& Label, QWidget* W) {
        form->addWidget(new QLabel(Label, this), row, 0);
        form->addWidget(W, row++, 1);
    };
    EditOutputBin = new QComboBox(this);
    // The list index is stored as OutputBin without translation, so the order of the entries
    // matters: a new one in the middle would shift the meaning of stored values.
    EditOutputBin->addItems({QStringLiteral("First"), QStringLiteral("Upper"), QStringLiteral("Lower"),
                             QStringLiteral("Middle"), QStringLiteral("manual"), QStringLiteral("Envelope"),
                             QStringLiteral("Envmanual"), QStringLiteral("AUTO"), QStringLiteral("Tractor"),
                             QStringLiteral("SmallFormat"), QStringLiteral("LargeFormat"),
                             QStringLiteral("LargeCapacity"), QStringLiteral("Cassete"), QStringLiteral("Last")});
    addRow(QStringLiteral("Двоичный вывод"), EditOutputBin);
    EditDuplex = new QCheckBox(QStringLiteral("Двусторонняя печать (обе стороны листа)"), this);
    form->addWidget(EditDuplex, row++, 0, 1, 2);
    EditPrintIfEmpty = new QCheckBox(QStringLiteral("Печатать, если пуст"), this);
    form->addWidget(EditPrintIfEmpty, row++, 0, 1, 2);
    EditRuler = new QCheckBox(QStringLiteral("Показать сетку"), this);
    form->addWidget(EditRuler, row++, 0, 1, 2);
    EditUnits = new QComboBox(this);
    // The index is the Units value that UnitFactor switches on, so inches must stay at 1 and
    // pixels at 2.
    EditUnits->addItems({QStringLiteral("Миллиметры"), QStringLiteral("Дюймы"), QStringLiteral("Пикселы"),
                         QStringLiteral("Символы"), QStringLiteral("Native")});
    addRow(QStringLiteral("Размерность:"), EditUnits);
    EditFirstPageHeader = new QCheckBox(QStringLiteral("Верхний колонтитул на 1 стр."), this);
    EditFirstPageHeader->setToolTip(QStringLiteral("Печатать верхний колонтитул на первой странице"));
    form->addWidget(EditFirstPageHeader, row++, 0, 1, 2);
    EditLastPageFooter = new QCheckBox(QStringLiteral("Нижн. колонтитул на посл.стран."), this);
    EditLastPageFooter->setToolTip(QStringLiteral("Печатать нижний колонтитул на последней странице отчета"));
    form->addWidget(EditLastPageFooter, row++, 0, 1, 2);
    // The minimum is one column: a stored 0 is raised to 1 on loading and written back as 1 on OK.
    EditColumns = NewSpin(this, 1, 1000000);
    addRow(QStringLiteral("Кол-во колонок"), EditColumns);
    EditColumnSpace = NewSpin(this);
    addRow(QStringLiteral("Расстояние м/у колонками"), EditColumnSpace);
    EditPaperSize = new QComboBox(this);
    // Entries 0 to 26 are stored by index, and the last entry stands for the custom size. A new
    // paper must therefore go just before the last one, and the limit of 26 in FormShow must move
    // with it.
    EditPaperSize->addItems({QStringLiteral("По умолчанию"), QStringLiteral("Letter"), QStringLiteral("Letter Small"),
                             QStringLiteral("Tabloid"), QStringLiteral("Ledger"), QStringLiteral("Legal"),
                             QStringLiteral("Statement"), QStringLiteral("Executive"), QStringLiteral("A3"),
                             QStringLiteral("A4"), QStringLiteral("A4Small"), QStringLiteral("A5"), QStringLiteral("B4"),
                             QStringLiteral("B5"), QStringLiteral("Folio"), QStringLiteral("Quatro"),
                             QStringLiteral("qr10x14"), QStringLiteral("qr11x17"), QStringLiteral("Note"),
                             QStringLiteral("Env9"), QStringLiteral("Env10"), QStringLiteral("Env11"),
                             QStringLiteral("Env12"), QStringLiteral("Env14"), QStringLiteral("CSheet"),
                             QStringLiteral("DSheet"), QStringLiteral("ESheet"), QStringLiteral("Вручную")});
    addRow(QStringLiteral("Тип листа:"), EditPaperSize);
    EditLength = NewSpin(this);
    addRow(QStringLiteral("Длина"), EditLength);
    EditWidth = NewSpin(this);
    addRow(QStringLiteral("Ширина"), EditWidth);
    EditOrientation = new QComboBox(this);
    EditOrientation->addItems({QStringLiteral("Портрет"), QStringLiteral("Ландшафт")});
    addRow(QString(), EditOrientation);
    auto* margins = new QGroupBox(QStringLiteral("Выравнивание"), this);
    auto* ml = new QFormLayout(margins);
    EditTop = NewSpin(margins);
    EditLeft = NewSpin(margins);
    EditRight = NewSpin(margins);
    EditBottom = NewSpin(margins);
    ml->addRow(QStringLiteral("Сверху"), EditTop);
    ml->addRow(QStringLiteral("Слева"), EditLeft);
    ml->addRow(QStringLiteral("Справа"), EditRight);
    ml->addRow(QStringLiteral("Снизу"), EditBottom);
    form->addWidget(margins, row++, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    BitBtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BitBtnOk->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BitBtnDefault = new QPushButton(QStringLiteral("По умолчанию"), this);
    buttons->addWidget(BitBtnDefault);
    buttons->addStretch();
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnCancel);
    layout->addLayout(buttons);
    connect(BitBtnOk, &QPushButton::clicked, this, &TEditReportPropertiesForm::BitBtnOkClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(BitBtnDefault, &QPushButton::clicked, this, &TEditReportPropertiesForm::BitBtnDefaultClick);
    // Duplex and paper bin change the printer settings at once.
    connect(EditDuplex, &QCheckBox::toggled, this, [this](bool On) {
        // The pointer is null until FormShow has found a report, and again while it loads this
        // box, so loading writes nothing. Cancel does not take a user's change back.
        if (ThPrinterSettings)
            ThPrinterSettings->Duplex = On;
    });
    connect(EditOutputBin, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (ThPrinterSettings && Index >= 0)
            ThPrinterSettings->OutputBin = Index;
    });
}

// Loads the report into the controls. Without an editor or a report it shows a message and returns
// false, and the controls keep their former contents.
bool TEditReportPropertiesForm::FormShow()
{
    if (!ThRepEdit) {
        kmMessageError(QStringLiteral("Не указан объект - редактор отчетов"));
        return false;
    }
    TQuickRep* rep = ThRepEdit->ThReport();
    if (!rep) {
        kmMessageError(QStringLiteral("Не указан объект - отчет"));
        return false;
    }
    setWindowTitle(QStringLiteral("Редактор свойств: (") + rep->objectName() + u')');
    // On a second showing the pointer may still lead to another report's settings, and filling the
    // two controls would write this report's bin and duplex there.
    ThPrinterSettings = nullptr;  // the controls are filled without writing back
    ThPage = &rep->Page;
    const double unit = UnitFactor(rep->Units);
    EditOutputBin->setCurrentIndex(rep->PrinterSettings.OutputBin);
    EditDuplex->setChecked(rep->PrinterSettings.Duplex);
    ThPrinterSettings = &rep->PrinterSettings;
    EditPrintIfEmpty->setChecked(rep->PrintIfEmpty);
    EditRuler->setChecked(rep->Page.Ruler);
    EditUnits->setCurrentIndex(rep->Units);
    EditFirstPageHeader->setChecked(rep->Options.FirstPageHeader);
    EditLastPageFooter->setChecked(rep->Options.LastPageFooter);
    EditColumns->setValue(rep->Page.Columns);
    EditColumnSpace->setValue(qRound(rep->Page.ColumnSpace / unit));
    const int paper = rep->Page.PaperSize;
    // CustomPaperSize selects the last entry, index 27, and 9 selects A4, index 9. A value such as
    // 40 has no entry and gives -1, an empty selection.
    EditPaperSize->setCurrentIndex(paper == CustomPaperSize ? EditPaperSize->count() - 1
                                   : paper >= 0 && paper <= 26 ? paper
                                                                : -1);
    EditLength->setValue(qRound(rep->Page.Length / unit));
    EditWidth->setValue(qRound(rep->Page.Width / unit));
    EditOrientation->setCurrentIndex(rep->Page.Orientation);
    EditTop->setValue(qRound(rep->Page.TopMargin / unit));
    EditLeft->setValue(qRound(rep->Page.LeftMargin / unit));
    EditRight->setValue(qRound(rep->Page.RightMargin / unit));
    EditBottom->setValue(qRound(rep->Page.BottomMargin / unit));
    return true;
}

// Loading at each showing lets a form that is kept and reused pick up the report's present state;
// edits to the other controls that were dropped by Cancel vanish.
void TEditReportPropertiesForm::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TEditReportPropertiesForm::BitBtnOkClick()
{
    if (!ThRepEdit) {
        kmMessageError(QStringLiteral("Не указан объект - редактор отчетов"));
        return;
    }
    TQuickRep* rep = ThRepEdit->ThReport();
    if (!rep) {
        kmMessageError(QStringLiteral("Не указан объект - отчет"));
        return;
    }
    // This hides the form, but the controls keep their values and are read below.
    done(1);
    // The unit is stored before its factor is taken, so the lengths below are read in the unit now
    // chosen: with inches, a top margin of 2 is stored as 50.8 mm.
    rep->Units = qMax(0, EditUnits->currentIndex());
    const double unit = UnitFactor(rep->Units);
    rep->PrintIfEmpty = EditPrintIfEmpty->isChecked();
    rep->Options.FirstPageHeader = EditFirstPageHeader->isChecked();
    rep->Options.LastPageFooter = EditLastPageFooter->isChecked();
    rep->Page.TopMargin = EditTop->value() * unit;
    rep->Page.LeftMargin = EditLeft->value() * unit;
    rep->Page.RightMargin = EditRight->value() * unit;
    rep->Page.BottomMargin = EditBottom->value() * unit;
    rep->Page.Columns = EditColumns->value();
    rep->Page.ColumnSpace = EditColumnSpace->value() * unit;
    // Without a selection the stored size stays, so a value that the list cannot show survives OK.
    if (const int i = EditPaperSize->currentIndex(); i >= 0)
        rep->Page.PaperSize = i == EditPaperSize->count() - 1 ? CustomPaperSize : i;
    rep->Page.Length = EditLength->value() * unit;
    rep->Page.Width = EditWidth->value() * unit;
    rep->Page.Ruler = EditRuler->isChecked();
    rep->Page.Orientation = qMax(0, EditOrientation->currentIndex());
    if (Designer && Designer->Panel())
        Designer->Panel()->SetEditorButtons();
}

void TEditReportPropertiesForm::BitBtnDefaultClick()
{
    if (!Designer || !Designer->Panel())
        return;
    // The reset itself belongs to the designer's action. If the designer's window is missing or
    // hidden afterwards, this form closes with the cancel code and its controls are not written to
    // the report.
    Designer->Panel()->NClearVariant->trigger();
    if (!Designer->Form() || !Designer->Form()->isVisible())
        done(2);
}

// ---- small dialogs ----------------------------------------------------------------------------

TSaveVarConfirmForm::TSaveVarConfirmForm(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Подтвердите сохранение отчета:"));
    auto* row = new QHBoxLayout(this);
    BitBtnOk = AddResultButton(this, row, QStringLiteral("Сохранить здесь"), 1);
    BitBtnOk->setDefault(true);
    BitBtnCancel = AddResultButton(this, row, QStringLiteral("Отмена"), 2);
    // 4 tells this choice apart from 1, saving in place, and 2, cancelling; Escape gives 0.
    BitBtnNew = AddResultButton(this, row, QStringLiteral("Новый вариант"), 4);
}

// Rename changes only the wording. The name stays in EditName for the caller to read after a
// result of 1, and it may be empty, as the form does not check it.
TNewVariantForm::TNewVariantForm(QWidget* Parent, bool Rename) : QDialog(Parent)
{
    setWindowTitle(Rename ? QStringLiteral("Выбор имени:") : QStringLiteral("Введите имя нового варианта:"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Rename ? QStringLiteral("Укажите новое имя для выбираемого варианта:")
                                        : QStringLiteral("Наименование:"),
                                 this));
    EditName = new QLineEdit(this);
    layout->addWidget(EditName);
    auto* row = new QHBoxLayout;
    row->addStretch();
    AddResultButton(this, row, QStringLiteral("Принять"), 1)->setDefault(true);
    AddResultButton(this, row, Rename ? QStringLiteral("Отменить") : QStringLiteral("Отмена"), 2);
    layout->addLayout(row);
}

TreFieldsListForm::TreFieldsListForm(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Список полей"));
    auto* layout = new QVBoxLayout(this);
    List = new QListWidget(this);
    List->setViewMode(QListView::ListMode);
    layout->addWidget(List, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    BitBtnOk = AddResultButton(this, row, QStringLiteral("Принять"), 1);
    BitBtnOk->setDefault(true);
    layout->addLayout(row);
    // A double click goes through the button, so it ends with result 1 just as a press would, and
    // the choice stays in List.
    connect(List, &QListWidget::itemDoubleClicked, BitBtnOk, &QPushButton::click);
    resize(320, 400);
}

TGetMemoTextForm::TGetMemoTextForm(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Ввод текста:"));
    auto* layout = new QVBoxLayout(this);
    Memo = new QPlainTextEdit(this);
    layout->addWidget(Memo, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Return typed in the memo starts a new line, as the memo takes the key itself; the default
    // button gets it only when the focus is elsewhere.
    AddResultButton(this, row, QStringLiteral("Принять"), 1)->setDefault(true);
    AddResultButton(this, row, QStringLiteral("Отмена"), 2);
    layout->addLayout(row);
}

// Edits a copy of Expression in a line with three lists below it, and changes the caller's string
// only on acceptance.
bool QRExpressionBuilder(QWidget* Parent, const QString& Heading, const QStringList& Fields,
                         const QStringList& Variables, QString& Expression)
{
    QDialog dialog(Parent);
    dialog.setObjectName(QStringLiteral("QRExpressionBuilder"));
    dialog.setWindowTitle(Heading);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(Heading, &dialog));
    auto* edit = new QLineEdit(Expression, &dialog);
    edit->setObjectName(QStringLiteral("Expression"));
    layout->addWidget(edit);
    auto* tabs = new QTabWidget(&dialog);
    auto addList = [&](const QString& Caption, const QStringList& Items) {
        auto* list = new QListWidget(tabs);
        list->addItems(Items);
        // insert puts the name at the cursor and replaces any selected text: with "A+" typed and
        // the cursor at its end, a double click on B gives "A+B".
        QObject::connect(list, &QListWidget::itemDoubleClicked, edit,
                         [edit](QListWidgetItem* Item) { edit->insert(Item->text()); });
        tabs->addTab(list, Caption);
    };
    addList(QStringLiteral("Поля"), Fields);
    addList(QStringLiteral("Переменные"), Variables);
    addList(QStringLiteral("Функции"), TQRFunctionLibrary::Instance().Names());
    layout->addWidget(tabs, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    AddResultButton(&dialog, row, QStringLiteral("Принять"), 1)->setDefault(true);
    AddResultButton(&dialog, row, QStringLiteral("Отмена"), 2);
    layout->addLayout(row);
    // Cancel gives 2 and Escape 0, and both must leave Expression as it was.
    if (ShowModal(&dialog) != 1)
        return false;
    Expression = edit->text();
    return true;
}
