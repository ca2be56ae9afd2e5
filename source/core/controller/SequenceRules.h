// The updater's sequences (screens) and the rules for changing them, free of any toolkit.
#pragma once

namespace zeq
{

/** The controller's state: which screen shows and what the buttons do. The last two are final. */
enum Sequence : int
{
    seqLanguage = 0,
    seqNotConnected = 1,
    seqReady = 2,
    seqUpdating = 3,
    seqComplete = 4,
    seqError = 5
};

/** What the screen shows, from the sequence and the update file's validity. */
enum class Screen
{
    language,
    updateFileError,
    notConnected,
    ready,
    updating,
    complete,
    error
};

/** The screen for a sequence: the language screen whatever the file; otherwise the update-file
    error screen while the file is invalid, else the sequence's own. */
Screen screenFor (int sequence, int updFileValid);

/** Whether the guarded setter may leave the current sequence: never from seqComplete or seqError,
    and never from a screen after the language screen while the update file is invalid. */
bool sequenceMayChange (int currentSequence, int updFileValid);

/** Whether a request posted by another thread is considered at all: not while the language screen
    shows (it then stays pending) and only when one is pending (-1 means none). */
bool pendingRequestApplies (int currentSequence, int pendingSequence);

/** Whether the warning icon shows: on the update-file error, not-connected and error screens. */
bool screenShowsIcon (Screen screen);

} // namespace zeq
