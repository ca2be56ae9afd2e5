// The ids of the updater's texts: the position of each message in the ":STR" section of every
// language's text resource (english.txt and its eleven translations).
#pragma once

namespace zeq
{

/** A text of the catalogue. The values are the catalogue's ids and never change: every language's
    resource lists its messages in this order, one entry per id, starting with id 0. A new text
    takes the next id, just above textIdEnd, and an entry at the same place in all twelve
    resources. The comments give the English text. */
enum class TextId : unsigned
{
    blank = 0,               ///< "" (empty in every language; not shown)
    brandName = 1,           ///< "ZEQ"
    deviceName = 2,          ///< "ZEQ-470": what "%s" stands for in the messages
    windowTitle = 3,         ///< "Updater Program"
    okButton = 4,            ///< "OK"
    startButton = 5,         ///< "Start"
    cancelButton = 6,        ///< "Cancel"
    closeButton = 7,         ///< "Close"
    languageHeading = 8,     ///< "Language Selections"
    languagePrompt = 9,      ///< "Please select a language."
    updateFileInvalid = 10,  ///< "There is an error in the update file."
    deviceNotConnected = 11, ///< "Your %s is not connected."
    readyHeading = 12,       ///< "Updates the version of your %s firmware."
    deviceVersion = 13,      ///< "Current Version: Ver. %d.%02d"
    updateVersion = 14,      ///< "Update Version: Ver. %d.%02d"
    updatingHeading = 15,    ///< "Updating your %s firmware."
    updatingPrompt = 16,     ///< "Please wait for a few moments until the update process is complete."
    updateComplete = 17,     ///< "The update of your version of the %s firmware is now complete."
    errorOccurred = 18,      ///< "An error has occurred."
    updateFailed = 19,       ///< "It was not possible to update the program."
    deviceAccessDenied = 20, ///< "Your %s is connected, but this user may not open it. Install the udev rule ..."
                             ///< (Linux's wording; see accessDeniedText)
    deviceInUse = 21,        ///< "Your %s is being used by another program. Close that program; ..."
    deviceAccessDeniedWindows = 22, ///< "Your %s is connected, but Windows does not let this user open it. ..."

    textIdEnd ///< one past the last id (not a text): new ids go right above it
};

/** The number of texts per language: ids 0 to textIdCount - 1. */
constexpr int textIdCount = static_cast<int> (TextId::textIdEnd);

/** The id's position in a resource's ":STR" section. */
constexpr unsigned indexOf (TextId id)
{
    return static_cast<unsigned> (id);
}

} // namespace zeq
