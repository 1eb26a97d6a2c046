#pragma once
// The status bar: the message panel and its timer, the EEP panel and the progress of a
// whole-device transfer shown in it.
#include "shell/host.h"
#include "shell/mainstate.h"

// Stop MsgTimer, set its period to seconds x 1000 ms, show the text, start the timer.
void ShowStatus(MainState& state, Host& host, const QString& text, int seconds);
// Write the message panel directly with MsgTimer stopped: the text stays until the next
// ShowStatus (waiting texts of device transfers).
void SetMessagePanel(MainState& state, Host& host, const QString& text);
// Empty the message panel (after a verification failure box is closed).
void ClearMessagePanel(MainState& state, Host& host);
// Set the EEP panel and repaint it at once.
void SetEepPanel(MainState& state, Host& host, const QString& text);
// MsgTimer fired: stop it; the welcome message is followed by the help hint, anything
// else is cleared.
void MsgTimerFired(MainState& state, Host& host);

// `done` of `total` as a whole percentage, rounded half up as the percent format does.
int TransferPercent(int done, int total);
// The EEP panel's progress text after `done` of `total` bytes (the chip's size): a whole
// percentage, rounded, without leading zeros ("1%" at 64, "50%" at 4096, "99%" at 8128).
QString TransferProgressText(int done, int total = kEepSize);
// A whole-EEP transfer has got through `done` bytes: the EEP panel shows the percentage, then
// the host is told the numbers.
void ShowTransferProgress(MainState& state, Host& host, int done);
// The transfer is over: the EEP panel shows panelBefore again, then the host is told.
void EndTransferProgress(MainState& state, Host& host, const QString& panelBefore);
