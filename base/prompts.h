#pragma once
// The prompts seam: every message box, input box, file dialog and beep of the program goes
// through this interface. The window implements it with Qt dialogs; tests script it.
#include <QString>
#include <optional>

// Message texts join their lines with CR LF.
inline const QString kCrLf = QStringLiteral("\r\n");

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Question, Exclamation, Critical };
enum class MsgAnswer { Ok, Cancel, Yes, No };
enum class MsgDefault { First, Second }; // which button is the default

struct FileDialogRequest {
    QString title;
    QString fileName;   // proposed file name
    QString filter;     // "Motorola S-Record Archive (*.mot)|*.mot|All Files (*.*)|*.*"
    QString defaultExt; // ".mot"
    QString initDir;
};

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual MsgAnswer message(const QString& title, const QString& text, MsgButtons buttons,
                              MsgIcon icon, MsgDefault defaultButton = MsgDefault::First) = 0;
    // Input box: nullopt when cancelled.
    virtual std::optional<QString> input(const QString& title, const QString& prompt,
                                         const QString& proposed) = 0;
    // File dialogs: the chosen full path, or an empty text when cancelled.
    virtual QString openFile(const FileDialogRequest& request) = 0;
    virtual QString saveFile(const FileDialogRequest& request) = 0;
    virtual void beep() = 0;
};
