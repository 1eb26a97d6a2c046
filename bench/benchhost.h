#pragma once
// The host of the benchmarks: answers nothing and shows nothing, so the figures are the
// commands' own work; it counts the messages, which a clean run has none of.
#include "shell/host.h"
#include "shell/linkcommands.h"
#include "shell/pagerestore.h"

#include <benchmark/benchmark.h>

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

// One iteration of a whole restore as vexatun-cli runs it (bus check, whole read, a page write
// for each page that differs, whole read-back) of an image that differs from the device in
// every page: each call turns every byte of image over first.
inline void RestoreEveryPage(benchmark::State& bs, MainState& state, BenchHost& host,
                             EepImage& image) {
    for (uint8_t& b : image)
        b ^= 0xA5;
    WriteCommand command(state);
    if (CheckBus(state, host, false) != 0 || !RestoreImage(command, host, image).ok() ||
        host.messages != 0)
        bs.SkipWithError("the restore failed");
}
