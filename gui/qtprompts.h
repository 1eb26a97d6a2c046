#pragma once
// The prompts seam on Qt's own dialogs.
#include "base/prompts.h"

#include <QString>

class QWidget;

// "Text (*.a)|*.a|All (*.*)|*.*" (pairs of description and pattern) as a Qt name filter
// ("Text (*.a);;All (*.*)").
QString QtFileFilter(const QString& filter);
// CR LF line breaks as the message box shows them.
QString DisplayText(const QString& text);

class QtPrompts : public Prompts {
public:
    explicit QtPrompts(QWidget* parent) : parent_(parent) {}
    MsgAnswer message(const QString& title, const QString& text, MsgButtons buttons, MsgIcon icon,
                      MsgDefault defaultButton) override;
    std::optional<QString> input(const QString& title, const QString& prompt,
                                 const QString& proposed) override;
    QString openFile(const FileDialogRequest& request) override;
    QString saveFile(const FileDialogRequest& request) override;
    void beep() override;

private:
    QWidget* parent_;
};
