#pragma once
// The host of the benchmarks: answers nothing and shows nothing, so the figures are the
// commands' own work; it counts the messages, which a clean run has none of.
#include "shell/host.h"

class BenchHost : public Host, public Prompts {
public:
    Prompts& prompts() override { return *this; }
    void refresh(View) override {}
    MsgAnswer message(const QString&, const QString&, MsgButtons, MsgIcon, MsgDefault) override {
        ++messages;
        return MsgAnswer::Ok;
    }
    std::optional<QString> input(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    QString openFile(const FileDialogRequest&) override { return {}; }
    QString saveFile(const FileDialogRequest&) override { return {}; }
    void beep() override {}

    int messages = 0;
};
