/*
 * Keeps the status bar's message and EEP panels in MainState and asks the host to repaint them
 * after each change. ShowStatus starts a timed message whose expiry arrives as MsgTimerFired,
 * which either follows the welcome text with a hint or clears the panel. Transfer progress writes
 * a rounded percentage into the EEP panel and passes the raw numbers to the host.
 */
#include "shell/status.h"

void ShowStatus(MainState& state, Host& host, const QString& text, int seconds) {
    state.status.msgTimerEnabled = false;
    // The period is given in seconds and stored in milliseconds: 5 seconds becomes 5000.
    state.status.msgTimerPeriodMs = seconds * 1000;
    state.status.messagePanel = text;
    state.status.msgTimerEnabled = true;
    host.refresh(View::Timer);
    host.refresh(View::Panels);
}

void SetMessagePanel(MainState& state, Host& host, const QString& text) {
    state.status.msgTimerEnabled = false;
    state.status.messagePanel = text;
    host.refresh(View::Timer);
    host.refresh(View::Panels);
}

void ClearMessagePanel(MainState& state, Host& host) {
    state.status.messagePanel.clear();
    host.refresh(View::Panels);
}

void SetEepPanel(MainState& state, Host& host, const QString& text) {
    state.status.eepPanel = text;
    host.refresh(View::Panels);
}

void MsgTimerFired(MainState& state, Host& host) {
    state.status.msgTimerEnabled = false;
    host.refresh(View::Timer);
    // Only this exact text is followed by a second timed message; any other expiring text is
    // cleared.
    if (state.status.messagePanel == QLatin1String("Welcome to Vexa-Tun")) {
        ShowStatus(state, host, QStringLiteral("Please read about Vexa-Tun 2 in Help --> About"),
                   15);
        return;
    }
    ClearMessagePanel(state, host);
}

int TransferPercent(int done, int total) {
    // Rounds half up using integers only, by adding total, half of 2*total, before dividing. For
    // 4096 of 8192 this gives (819200+8192)/16384 = 50.
    return (done * 200 + total) / (2 * total);
}

QString TransferProgressText(int done, int total) {
    return QString::number(TransferPercent(done, total)) + QLatin1Char('%');
}

void ShowTransferProgress(MainState& state, Host& host, int done) {
    // The chip size is read for both calls, so the panel text and the host's numbers share the
    // same total.
    SetEepPanel(state, host, TransferProgressText(done, ChipSize(state)));
    host.progress(done, ChipSize(state));
}

void EndTransferProgress(MainState& state, Host& host, const QString& panelBefore) {
    SetEepPanel(state, host, panelBefore);
    host.progressEnded();
}
