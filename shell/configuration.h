#pragma once
// The nine values the main window keeps between runs.
#include "shell/mainstate.h"

#include <QString>
#include <cstdint>

// Positions are stored in 1/1440 inch; at 96 dots per inch that is 15 per pixel.
constexpr int kTwipsPerPixel = 15;

// The leading decimal number of a text, with its minus sign ("250abc" is 250, "-150" is
// -150); no number reads as 0.
int64_t LeadingPosition(const QString& text);
int TwipsToPixels(int64_t twips);
// The units to store for a position: as read while the window stands where they put it, so
// that a window never moved keeps its position to the unit (144 stays 144, not 150).
int64_t PositionToStore(int pixels, int64_t stored);
QString PositionText(int64_t twips);

// Reads the store into the state; writes the first-run defaults when MainTop reads as 0.
void LoadConfiguration(MainState& state);
// Writes the state into the store. The window's top edge is taken from state.shell.mainTop
// and moved below the top of the screen first when it is at or above it.
void SaveConfiguration(MainState& state);
