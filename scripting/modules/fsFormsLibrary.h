// The forms and common controls for scripts: TControl and TWinControl over any widget, TForm,
// TButton, TLabel, TEdit, TMemo, TCheckBox, TRadioButton, TComboBox, TListBox, TPanel and
// TGroupBox. Their properties are the Qt properties named as the platform names them; their
// events are signals of the same name.
#ifndef SCRIPTING_MODULES_FSFORMSLIBRARY_H
#define SCRIPTING_MODULES_FSFORMSLIBRARY_H

#include "platform/script/fsRTTIModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

class TfsStringList;

class TfsForm : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ windowTitle WRITE setWindowTitle)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(int ClientWidth READ width WRITE SetClientWidth)
    Q_PROPERTY(int ClientHeight READ height WRITE SetClientHeight)
public:
    Q_INVOKABLE explicit TfsForm(QObject* owner = nullptr);

    int ModalResult() const { return m_modalResult; }
    // A result other than mrNone ends a modal showing with it.
    void SetModalResult(int value);
    void SetClientWidth(int value) { resize(value, height()); }
    void SetClientHeight(int value) { resize(width(), value); }
    // mrCancel when the form was closed without a result.
    int ShowModal();
    // Ends a modal showing with mrCancel, hides a form shown otherwise.
    void CloseForm();
    void done(int r) override;

signals:
    void OnShow();
    void OnClose();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int m_modalResult = 0;
    bool m_modal = false;
};

class TfsButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(int ModalResult MEMBER m_modalResult)
    Q_PROPERTY(bool Default READ isDefault WRITE setDefault)
public:
    Q_INVOKABLE explicit TfsButton(QObject* owner = nullptr);

signals:
    void OnClick();

private:
    int m_modalResult = 0;
};

class TfsLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool WordWrap READ wordWrap WRITE setWordWrap)
public:
    Q_INVOKABLE explicit TfsLabel(QObject* owner = nullptr);
};

class TfsEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(int MaxLength READ maxLength WRITE setMaxLength)
public:
    Q_INVOKABLE explicit TfsEdit(QObject* owner = nullptr);

signals:
    void OnChange();
};

class TfsMemo : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ toPlainText WRITE setPlainText)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
public:
    Q_INVOKABLE explicit TfsMemo(QObject* owner = nullptr);
    bool WordWrap() const { return lineWrapMode() != NoWrap; }
    void SetWordWrap(bool on) { setLineWrapMode(on ? WidgetWidth : NoWrap); }

signals:
    void OnChange();
};

class TfsCheckBox : public QCheckBox
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    Q_INVOKABLE explicit TfsCheckBox(QObject* owner = nullptr);

signals:
    void OnClick();
};

class TfsRadioButton : public QRadioButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool Checked READ isChecked WRITE SetChecked)
public:
    Q_INVOKABLE explicit TfsRadioButton(QObject* owner = nullptr);
    // A script may uncheck the checked button of its group.
    void SetChecked(bool on);

signals:
    void OnClick();
};

// The items are the script's string list; the box takes them in before it is read or drawn.
class TfsComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    Q_INVOKABLE explicit TfsComboBox(QObject* owner = nullptr);
    TfsStringList* Items() const { return m_items; }
    QString Text();
    void SetText(const QString& value);
    int ItemIndex();
    void SetItemIndex(int value);
    void showPopup() override;

signals:
    void OnChange();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void takeItems();
    TfsStringList* m_items;
};

class TfsListBox : public QListWidget
{
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    Q_INVOKABLE explicit TfsListBox(QObject* owner = nullptr);
    TfsStringList* Items() const { return m_items; }
    int ItemIndex();
    void SetItemIndex(int value);

signals:
    void OnClick();

protected:
    bool viewportEvent(QEvent* e) override;

private:
    void takeItems();
    TfsStringList* m_items;
};

class TfsPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    Q_INVOKABLE explicit TfsPanel(QObject* owner = nullptr);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& value);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QString m_caption;
};

class TfsGroupBox : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ title WRITE setTitle)
public:
    Q_INVOKABLE explicit TfsGroupBox(QObject* owner = nullptr);

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// Declares the classes, TAlign and the modal results.
class TfsFormsLibrary : public TfsRTTIModule
{
public:
    explicit TfsFormsLibrary(TfsScript* AScript);
};

#endif // SCRIPTING_MODULES_FSFORMSLIBRARY_H
