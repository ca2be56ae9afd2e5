// The updater's sequences and the rules for changing them, free of any toolkit (the screen each
// sequence shows: screens/ScreenTable.h).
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

/** Whether the guarded setter may leave the current sequence: never from seqComplete or seqError,
    and never from a screen after the language screen while the update file is invalid. */
bool sequenceMayChange (int currentSequence, int updFileValid);

/** Whether a request posted by another thread is considered at all: not while the language screen
    shows (it then stays pending) and only when one is pending (-1 means none). */
bool pendingRequestApplies (int currentSequence, int pendingSequence);

} // namespace zeq
