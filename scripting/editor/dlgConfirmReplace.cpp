/*
 * Asks about one replacement and returns the answer as the dialog's result code. A file-level
 * pointer holds the shared dialog: NeedConfirmReplaceDialog creates it on first use, PrepareShow
 * sets the question and position before each showing, and FreeConfirmReplaceDialog destroys it
 * after the replace loop.
 */
#include "scripting/editor/dlgConfirmReplace.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QPointer<TConfirmReplaceDialog> theConfirmReplaceDialog;

const char* const ConfirmReplaceFormat = "Заменить это вхождение \"%1\"?";

} // namespace

TConfirmReplaceDialog::TConfirmReplaceDialog(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ConfirmReplaceDialog"));
    setWindowTitle(QStringLiteral("Подтвердите замену"));
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    Image = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(side, side));
    lblConfirmation = new QLabel(this);
    lblConfirmation->setWordWrap(true);
    top->addWidget(Image, 0, Qt::AlignTop);
    top->addWidget(lblConfirmation, 1);
    main->addLayout(top);

    auto* buttons = new QHBoxLayout;
    btnReplace = new QPushButton(QStringLiteral("Да"), this);
    btnSkip = new QPushButton(QStringLiteral("Нет"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnReplaceAll = new QPushButton(QStringLiteral("Да для всех"), this);
    btnReplace->setDefault(true);
    // Each button closes the dialog through done with its own code, which the replace loop
    // compares with these constants.
    const std::pair<QPushButton*, int> answers[] = {
        {btnReplace, mrYes}, {btnSkip, mrNo}, {btnCancel, mrCancel}, {btnReplaceAll, mrYesToAll}};
    for (const auto& [button, answer] : answers) {
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, answer = answer] { done(answer); });
    }
    main->addLayout(buttons);
    adjustSize();
}

TConfirmReplaceDialog::~TConfirmReplaceDialog()
{
    // A dialog constructed directly, outside NeedConfirmReplaceDialog, must not clear the shared
    // pointer.
    if (theConfirmReplaceDialog == this)
        theConfirmReplaceDialog = nullptr;
}

void TConfirmReplaceDialog::PrepareShow(const QRect& EditorRect, int X, int Y1, int Y2, const QString& AReplaceText)
{
    lblConfirmation->setText(QString::fromUtf8(ConfirmReplaceFormat).arg(AReplaceText));
    // The new text can change the size, so it is settled before width and height are read.
    adjustSize();
    const int w = width();
    const int h = height();
    int left;
    if (w < EditorRect.width()) {
        left = X;
        const int rightEdge = EditorRect.x() + EditorRect.width();
        // Shifts left to stay inside the editor: with the right edge at 900, X=700 and w=300, left
        // becomes 600. A dialog at least as wide as the editor is centred on it instead.
        if (left + w > rightEdge)
            left = rightEdge - w;
    } else {
        left = EditorRect.x() + (EditorRect.width() - w) / 2;
    }
    // Below the line by default, above it when the line's bottom lies in the lower third. For an
    // editor at y=0 with height 900 the limit is 600: Y1=600, Y2=620 and h=120 give top 476.
    const int top = Y2 > EditorRect.y() + 2 * EditorRect.height() / 3 ? Y1 - h - 4 : Y2 + 4;
    move(left, top);
}

TConfirmReplaceDialog* ConfirmReplaceDialog() { return theConfirmReplaceDialog; }

TConfirmReplaceDialog* NeedConfirmReplaceDialog()
{
    // Created without an owner, so no parent window will delete it.
    if (!theConfirmReplaceDialog)
        theConfirmReplaceDialog = new TConfirmReplaceDialog(nullptr);
    return theConfirmReplaceDialog;
}

void FreeConfirmReplaceDialog() { delete theConfirmReplaceDialog.data(); }
