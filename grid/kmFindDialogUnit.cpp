#include "grid/kmFindDialogUnit.h"

#include "grid/kmDBGrid.h"
#include "grid/kmFindUnit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmFormSaver.h"
#include "gui/kmMessageUnit.h"
#include "services/LogFileUnit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TkmFindDialogForm::TkmFindDialogForm(QWidget* AOwner)
    : TForm(AOwner)
{
    setObjectName(QStringLiteral("kmFindDialogForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SetCaption(QStringLiteral("Поиск в таблице"));
    auto* layout = new QVBoxLayout(this);
    auto* textRow = new QHBoxLayout;
    LabTextCap = new QLabel(QStringLiteral("Текст:"), this);
    EditText = new QLineEdit(this);
    textRow->addWidget(LabTextCap);
    textRow->addWidget(EditText, 1);
    layout->addLayout(textRow);

    auto* middle = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    CheckOneColumn = new QCheckBox(QStringLiteral("Только по данной колонке"), this);
    CheckWholeWordsOnly = new QCheckBox(QStringLiteral("Только слово целиком"), this);
    CheckMatchCase = new QCheckBox(QStringLiteral("С учетом регистра"), this);
    checks->addWidget(CheckOneColumn);
    checks->addWidget(CheckWholeWordsOnly);
    checks->addWidget(CheckMatchCase);
    middle->addLayout(checks, 1);
    EditDirection = new QGroupBox(QStringLiteral("Направление"), this);
    auto* dirs = new QVBoxLayout(EditDirection);
    DirectionUp = new QRadioButton(QStringLiteral("Вверх"), EditDirection);
    DirectionDown = new QRadioButton(QStringLiteral("Вниз"), EditDirection);
    DirectionDown->setChecked(true);
    dirs->addWidget(DirectionUp);
    dirs->addWidget(DirectionDown);
    middle->addWidget(EditDirection);
    auto* buttons = new QVBoxLayout;
    BitBtnFind = new QPushButton(QStringLiteral("Поиск (F3)"), this);
    BitBtnFind->setDefault(true);
    BitBtnFind->setEnabled(false);
    BitBtnClose = new QPushButton(QStringLiteral("Отменить"), this);
    buttons->addWidget(BitBtnFind);
    buttons->addWidget(BitBtnClose);
    buttons->addStretch();
    middle->addLayout(buttons);
    layout->addLayout(middle);

    auto* labels = new QHBoxLayout;
    LabRecno = new QLabel(this);
    LabRecno->setToolTip(QStringLiteral("Номер записи"));
    LabCnt = new QLabel(this);
    LabCnt->setToolTip(QStringLiteral("Пройдено записей"));
    LabTM = new QLabel(this);
    LabTM->setToolTip(QStringLiteral("Потраченное время"));
    labels->addWidget(LabRecno);
    labels->addWidget(LabCnt);
    labels->addWidget(LabTM);
    labels->addStretch();
    layout->addLayout(labels);

    kmFormSaver1 = new TkmFormSaver(this);
    kmFormSaver1->SetRestorePosOnly(true);

    connect(EditText, &QLineEdit::textChanged, this, [this] { EditTextChange(); });
    connect(BitBtnFind, &QPushButton::clicked, this, [this] { BitBtnFindClick(); });
    connect(BitBtnClose, &QPushButton::clicked, this, [this] { BitBtnCloseClick(); });
}

TkmFindDialogForm::~TkmFindDialogForm() = default;

int TkmFindDialogForm::Direction() const
{
    return DirectionDown->isChecked() ? 1 : 0;
}

void TkmFindDialogForm::SetDirection(int Value)
{
    (Value == 0 ? DirectionUp : DirectionDown)->setChecked(true);
}

bool TkmFindDialogForm::CheckDataActive() const
{
    if (m_closing || !Finder || !Finder->ThisGrid())
        return false;
    const TDataSet* ds = Finder->ThisGrid()->DataSet();
    return ds && ds->Active();
}

void TkmFindDialogForm::EditTextChange()
{
    BitBtnFind->setEnabled(!EditText->text().trimmed().isEmpty());
}

void TkmFindDialogForm::BitBtnFindClick()
{
    try {
        ExecuteFind();
    } catch (...) {
        LogCurrentException(QStringLiteral("TkmFindDialogForm: search"));
    }
}

void TkmFindDialogForm::BitBtnCloseClick()
{
    close();
}

void TkmFindDialogForm::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        if (BitBtnFind->isEnabled())
            BitBtnFindClick();
        e->accept();
        return;
    }
    TForm::keyPressEvent(e);
}

void TkmFindDialogForm::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F3 && BitBtnFind->isEnabled()) {
        BitBtnFindClick();
        e->accept();
        return;
    }
    TForm::keyReleaseEvent(e);
}

void TkmFindDialogForm::closeEvent(QCloseEvent* e)
{
    if (FInExecProc) {
        NeedStop = true;
        e->ignore();
        return;
    }
    TForm::closeEvent(e);
    if (e->isAccepted()) {
        m_closing = true;
        deleteLater();
    }
}

void TkmFindDialogForm::SetControlsEnabled(bool Enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{EditText, CheckOneColumn, CheckWholeWordsOnly, CheckMatchCase,
                                                      EditDirection})
        w->setEnabled(Enabled);
    BitBtnFind->setEnabled(Enabled && !EditText->text().trimmed().isEmpty());
}

void TkmFindDialogForm::ClearLabels()
{
    LabRecno->clear();
    LabCnt->clear();
    LabTM->clear();
}

bool TkmFindDialogForm::ExecuteFind()
{
    if (!CheckDataActive())
        return false;
    NeedDestroy = false;
    NeedStop = false;
    FInExecProc = true;
    SetControlsEnabled(false);
    ClearLabels();

    TkmDBGrid* grid = Finder->ThisGrid();
    TDataSet* ds = grid->DataSet();
    // The grid may go while the search pumps messages (its finder goes with it).
    const QPointer<TkmDBGrid> gridAlive(grid);
    const QPointer<TDataSet> dsAlive(ds);
    ds->DisableControls();
    bool found = false;
    int c = 0;
    const bool oneColumn = CheckOneColumn->isChecked();
    const auto ended = [this, &dsAlive, &gridAlive] {
        return NeedDestroy || NeedStop || m_closing || !Finder || !gridAlive || !dsAlive || !dsAlive->Active()
               || !CheckDataActive();
    };
    try {
        if (ds->Eof() && !ds->IsEmpty())
            ds->Last();
        grid->SetOptions(grid->Options() & ~TDBGridOptions(dgAlwaysShowSelection));
        const int n = grid->Columns().Count();
        c = oneColumn ? n : grid->SelectedIndex();
        const QString text = EditText->text();
        const QString textUpper = text.toUpper();
        const bool whole = CheckWholeWordsOnly->isChecked();
        const bool matchCase = CheckMatchCase->isChecked();
        const bool down = Direction() == 1;
        const auto matches = [&](const TField* f) {
            if (!f)
                return false;
            if (whole && matchCase)
                return f->AsString() == text;
            if (whole)
                return f->DisplayText().toUpper() == textUpper;
            if (matchCase)
                return f->DisplayText().contains(text);
            return f->DisplayText().toUpper().contains(textUpper);
        };
        QElapsedTimer clock, pump, labels;
        clock.start();
        pump.start();
        labels.start();
        qint64 passed = 0;
        bool first = true;
        while (true) {
            ++passed;
            if (labels.elapsed() >= 500) {
                labels.restart();
                const qint64 secs = clock.elapsed() / 1000;
                LabTM->setText(QStringLiteral("%1:%2").arg((secs / 60) % 60, 2, 10, QChar(u'0')).arg(secs % 60, 2, 10, QChar(u'0')));
                LabCnt->setText(QStringLiteral("+ %1").arg(passed));
                LabRecno->setText(QStringLiteral("№ %1").arg(ds->RecNo()));
            }
            // The dialog stays responsive: closing and stopping are honoured here.
            if (pump.elapsed() >= 20) {
                pump.restart();
                QCoreApplication::processEvents();
            }
            if (ended())
                break;
            if (oneColumn) {
                // The selected column once a record, the starting record left out.
                if (!first && matches(grid->SelectedField() ? grid->SelectedField()->Field() : nullptr))
                    found = true;
            } else if (c < n - 1) {
                for (c = c + 1; c < n; ++c) {
                    if (matches(grid->Columns()[c]->Field())) {
                        found = true;
                        break;
                    }
                }
            }
            if (found)
                break;
            first = false;
            if (down)
                ds->Next();
            else
                ds->Prior();
            c = -1;
            if (ended())
                break;
            if (down && ds->Eof()) {
                if (GetConfirm(QStringLiteral("Поиск достиг конца таблицы?") + QStringLiteral("\n")
                               + QStringLiteral(" продолжить с начала?")) == mrOk)
                    ds->First();
                else
                    NeedStop = true;
            } else if (!down && ds->Bof()) {
                if (GetConfirm(QStringLiteral("Поиск достиг начала таблицы?") + QStringLiteral("\n")
                               + QStringLiteral(" продолжить с конца?")) == mrOk)
                    ds->Last();
                else
                    NeedStop = true;
            }
        }
    } catch (...) {
        if (dsAlive)
            ds->EnableControls();
        FInExecProc = false;
        SetControlsEnabled(true);
        ClearLabels();
        throw;
    }
    if (dsAlive)
        ds->EnableControls();
    if (!gridAlive || !dsAlive) {
        FInExecProc = false;
        close();
        return false;
    }
    grid->SetOptions(grid->Options() | dgAlwaysShowSelection);
    if (found && !oneColumn)
        grid->SetSelectedIndex(c);
    else if (!found && !NeedStop && !oneColumn)
        grid->SetSelectedIndex(c < 0 ? 0 : std::min(c, grid->Columns().Count() - 1));
    if (ds->Active() && ds->AfterScroll)
        ds->AfterScroll(ds);
    SetControlsEnabled(true);
    ClearLabels();
    FInExecProc = false;
    if (NeedDestroy)
        close();
    return found;
}
