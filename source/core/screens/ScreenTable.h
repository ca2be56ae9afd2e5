// The updater's screens as data, free of any toolkit: for each screen its text blocks, the control
// in the row above the buttons, the two buttons (what they do, their captions and places), the
// warning icon, and a controller state that shows it. The screen component builds every screen
// from this table, and the screen gallery takes its list of pictures from it.
#pragma once

#include "controller/SequenceRules.h"
#include "screens/TextId.h"

#include <optional>
#include <vector>

namespace zeq
{

/** The screens, in the table's (and the gallery's) order. */
enum class Screen
{
    language,
    notConnected,
    noAccess, ///< not connected: a device is there that this user may not open
    inUse,    ///< not connected: a device is there that another program holds
    ready,
    updating,
    complete,
    error,
    updateFileError
};

/** Why no device is open, as far as the screens tell it apart. */
enum class DeviceAbsence
{
    notAttached,  ///< no matching device (or one that is open: nothing to tell)
    accessDenied, ///< a matching device is there that this user may not open
    inUse         ///< a matching device is there that another program holds
};

/** What the screen shows depends on: the sequence, the update file's validity and why no device
    is open. */
struct ControllerState
{
    int sequence = seqLanguage; ///< a zeq::Sequence
    bool fileValid = true;      ///< the update file passed validation
    DeviceAbsence absence = DeviceAbsence::notAttached;
};

/** What completes a line's text before it shows: its printf conversions ("%s" takes the device
    name, "%d.%02d" a version such as 123, shown as 1.23). */
enum class Fill
{
    none,
    deviceName,
    deviceVersion, ///< the connected device's firmware version
    updateVersion  ///< the update file's version
};

/** One line of a text block. */
struct TextLine
{
    TextId id;
    Fill fill = Fill::none;
};

enum class Weight
{
    plain,
    bold
};

/** A block of text: its lines, joined by line breaks, in the screen's 13-pixel font. The first
    block starts 20 pixels from the top, each further one an empty line below the block before;
    every block starts x pixels from the left edge and reaches to 20 pixels from the right edge. */
struct TextBlock
{
    std::vector<TextLine> lines;
    Weight weight;
    int x;
};

/** The control in the row between the texts and the buttons. */
enum class RowControl
{
    none,
    languageBox,
    progressBar
};

/** What pressing a button does: the screen's step forward (OK on the language screen, Start), or
    quitting the program. The screen has one button for each. */
enum class Press
{
    proceed,
    quit
};

/** A button: what it does and its caption. */
struct ButtonPart
{
    Press press;
    TextId caption;

    bool operator== (const ButtonPart& other) const { return press == other.press && caption == other.caption; }
    bool operator!= (const ButtonPart& other) const { return ! (*this == other); }
};

/** The warning icon at the top left, or none (the texts then start further left). */
enum class Icon
{
    none,
    warning
};

/** One screen. */
struct ScreenLayout
{
    Screen screen;
    const char* name;        ///< in file names and messages, e.g. "not-connected"
    ControllerState shownIn; ///< a state that shows this screen (screenFor picks it)
    std::vector<TextBlock> blocks;
    RowControl row = RowControl::none;
    std::optional<ButtonPart> right; ///< the right-hand button (the default one), if any
    std::optional<ButtonPart> left;  ///< the left-hand button, if any; only beside a right-hand one
    Icon icon = Icon::none;
};

/** Every screen, one row each, in the order of Screen. Built on first use (thread-safe), constant
    afterwards and alive until the program ends: any thread may read it and keep references. */
const std::vector<ScreenLayout>& screenTable();

/** The row of screen. Any thread. */
const ScreenLayout& layoutOf (Screen screen);

/** The screen a state shows: the language screen whatever the file; after it the update-file
    error screen while the file is invalid; otherwise the row whose state names the sequence and
    the device's absence, or, when no row names that absence, the sequence's row for no device
    attached (the error screen for a sequence without a row). Pure; any thread. */
Screen screenFor (const ControllerState& state);

} // namespace zeq
