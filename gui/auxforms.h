#pragma once
// formWarning, formAbout and formCnP: the main window's small modal windows.
#include "gui/parportinfo.h"

#include <QDialog>
#include <QLineEdit>

class QCheckBox;
class QLabel;
class QPushButton;

// A text drawn twice: a shadow copy offset right and down, the text over it.
class ShadowText : public QWidget {
    Q_OBJECT
public:
    ShadowText(const QString& text, const QColor& color, const QColor& shadow, int offset,
               QWidget* parent = nullptr);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QColor color_;
    QColor shadow_;
    int offset_;
};

// The product picture: a small television with the program's initials.
class ProductPicture : public QWidget {
    Q_OBJECT
public:
    explicit ProductPicture(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

class FormWarning : public QDialog {
    Q_OBJECT
public:
    explicit FormWarning(QWidget* parent = nullptr);
    QCheckBox* dontShowAgain() const { return chkNoWarn_; }
    QPushButton* acceptButton() const { return cmdAccept_; }

private:
    QCheckBox* chkNoWarn_ = nullptr;
    QPushButton* cmdAccept_ = nullptr;
};

// "Beta Version 2.4.1": the About box's version line.
QString AboutVersionLine();
// "Build 2.4.1+g1a2b3c4": the line under it, with the commit the program was built from (as
// --version prints it).
QString AboutBuildLine();

class FormAbout : public QDialog {
    Q_OBJECT
public:
    explicit FormAbout(QWidget* parent = nullptr);
    QString versionLine() const;
    QLabel* buildLabel() const { return lblBuild_; }

private:
    QLabel* lblVersion_ = nullptr;
    QLabel* lblBuild_ = nullptr;
};

// A read-only box whose whole text is selected again on every click, ready to be copied.
class SelectAllLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class FormCnP : public QDialog {
    Q_OBJECT
public:
    FormCnP(const ParportInfo& port, QWidget* parent = nullptr);
    QLineEdit* pathBox() const { return txtPath_; }
    QString instruction() const;

private:
    QLineEdit* txtPath_ = nullptr;
    QLabel* lblInstruction_ = nullptr;
};
