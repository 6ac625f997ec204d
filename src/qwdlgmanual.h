// SPDX-FileCopyrightText: 2026 Quillmark developers
// SPDX-License-Identifier: MIT

#ifndef QWDLGMANUAL_H
#define QWDLGMANUAL_H

#include <QDialog>

// Declares a dialog in which check boxes, radio buttons and a clear button restyle a single text
// editor through public slots. The string-based connections look slots up by name and argument
// types, so a renamed slot breaks only at run time.
class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class QWDlgManual : public QDialog
{
    Q_OBJECT

public:
    explicit QWDlgManual(QWidget *parent = nullptr);

public slots:
    // The meta-object lists the slots in this order, and a test compares it.
    void on_chkBoxUnder(bool checked);
    void on_chkBoxItalic(bool checked);
    void on_chkBoxBold(bool checked);
    void on_BtnCancel();
    void setTextColor();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void keepFixedSize();

    QCheckBox *chkBoxBold;
    QCheckBox *chkBoxItalic;
    QCheckBox *chkBoxUnder;
    QPushButton *btnQuit;
    QPushButton *btnConfirm;
    QPushButton *btnCancel;
    QRadioButton *radioBlack;
    QRadioButton *radioBlue;
    QRadioButton *radioRed;
    QPlainTextEdit *plainEdit;
};

#endif // QWDLGMANUAL_H
