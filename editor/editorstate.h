#pragma once
// The Data Editor grid contents, its flags and the pending EEP writes.
// (Filled in by the Data Editor subsystem.)

struct EditorState {
    bool editorEnabled = false;   // the EditorEnabled toggle
    bool gridChangedFlag = false; // a cell changed since the grid last matched the buffer
};
