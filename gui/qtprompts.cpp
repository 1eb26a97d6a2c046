/*
 * Provides the Qt versions of the program's prompts: message boxes, text input, and open and save
 * file dialogs, each run modally on parent_. Message and prompt text goes through DisplayText,
 * which turns kCrLf into newlines. File filters given as description|patterns pairs are converted
 * by QtFileFilter into Qt's ";;"-separated form.
 */
#include "gui/qtprompts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

// Example: "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log);;All (*.*)". A description that
// already ends in "(*.txt *.log)" is kept as it is, and a trailing description with no patterns
// after it is dropped by the i + 1 test.
QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the parentheses at the end of a filter.
        if (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            filters << description;
        else
            filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

QString DisplayText(const QString& text) {
    QString shown = text;
    shown.replace(kCrLf, QStringLiteral("\n"));
    return shown;
}

MsgAnswer QtPrompts::message(const QString& title, const QString& text, MsgButtons buttons,
                             MsgIcon icon, MsgDefault defaultButton) {
    QMessageBox box(parent_);
    box.setWindowTitle(title);
    box.setText(DisplayText(text));
    // Plain text, so characters that look like markup in a message are shown literally.
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    // Ok stands first unless the buttons are Yes/No; the unused slots stay NoButton and add
    // nothing to the set.
    QMessageBox::StandardButton first = QMessageBox::Ok;
    QMessageBox::StandardButton second = QMessageBox::NoButton;
    QMessageBox::StandardButton third = QMessageBox::NoButton;
    switch (buttons) {
    case MsgButtons::Ok:
        break;
    case MsgButtons::OkCancel:
        second = QMessageBox::Cancel;
        break;
    case MsgButtons::YesNo:
        first = QMessageBox::Yes;
        second = QMessageBox::No;
        break;
    case MsgButtons::YesNoCancel:
        first = QMessageBox::Yes;
        second = QMessageBox::No;
        third = QMessageBox::Cancel;
        break;
    }
    box.setStandardButtons(QMessageBox::StandardButtons(first) | second | third);
    // MsgDefault::Second falls back to the first button when the box has only one, as with Ok
    // alone.
    const QMessageBox::StandardButton preferred =
        defaultButton == MsgDefault::Second && second != QMessageBox::NoButton ? second : first;
    box.setDefaultButton(preferred);
    // Closing the box from its title bar counts as its last button.
    box.setEscapeButton(third != QMessageBox::NoButton    ? third
                        : second != QMessageBox::NoButton ? second
                                                          : first);
    // Example: a Yes/No box closed with Esc returns its escape button, No. Ok, and any value not
    // listed, map to MsgAnswer::Ok.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    default:
        return MsgAnswer::Ok;
    }
}

std::optional<QString> QtPrompts::input(const QString& title, const QString& prompt,
                                        const QString& proposed) {
    QInputDialog dialog(parent_);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(DisplayText(prompt));
    dialog.setTextValue(proposed);
    // Cancelling gives nullopt; accepting an empty field gives an empty string instead.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

namespace {

QString RunFileDialog(QWidget* parent, const FileDialogRequest& request, bool save) {
    // The stored folder may come from another machine (the first-run default is "C:\");
    // where it does not exist here the dialog opens in the home folder instead.
    QString folder = request.initDir;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QFileDialog dialog(parent, request.title, folder, QtFileFilter(request.filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Opening accepts only an existing file, while saving accepts any name.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QString suffix = request.defaultExt;
    // A default extension of ".txt" becomes "txt", the form that setDefaultSuffix appends after
    // its own dot.
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    // An empty QString when the dialog is cancelled or returns no selection.
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

QString QtPrompts::openFile(const FileDialogRequest& request) {
    return RunFileDialog(parent_, request, false);
}

QString QtPrompts::saveFile(const FileDialogRequest& request) {
    return RunFileDialog(parent_, request, true);
}

void QtPrompts::beep() {
    QApplication::beep();
}
