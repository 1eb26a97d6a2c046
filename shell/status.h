#pragma once
// The message panel and its timer.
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
