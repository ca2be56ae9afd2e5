/*
 * Holds the layout of every screen in one constant table and finds the row that fits a controller
 * state. screenFor settles the language screen and an invalid update file before it looks at the
 * table, and matches what remains against the state stored in each row; layoutOf goes by the
 * screen instead. A row's state is therefore not just an example but the key of that search, and
 * changing it changes which screen appears.
 */
#include "ScreenTable.h"

#include "screens/SystemWording.h"

namespace zeq
{
namespace
{
constexpr auto bold = Weight::bold;
constexpr auto plain = Weight::plain;

// Left edges of the texts: beside the warning icon, or without it the first block and a block
// below it, indented.
constexpr int besideIcon = 105;
constexpr int atLeft = 20;
constexpr int indented = 40;

constexpr ButtonPart proceedButton (TextId caption)
{
    return { Press::proceed, caption };
}
constexpr ButtonPart quitButton (TextId caption)
{
    return { Press::quit, caption };
}
// Converts to an empty std::optional<ButtonPart>, so it can stand in a row wherever a button
// could.
constexpr std::nullopt_t noButton = std::nullopt;

// Sets fileValid to true, which lets screenFor consider the row; the updateFileError row needs
// false and so spells out its state.
constexpr ControllerState shownIn (int sequence, DeviceAbsence absence = DeviceAbsence::notAttached)
{
    return { sequence, true, absence };
}
} // namespace

const std::vector<ScreenLayout>& screenTable()
{
    using T = TextId;

    // screen, name, a state that shows it,
    //     text blocks: { lines: { text id, fill }, weight, left edge },
    //     row control, right-hand button, left-hand button, icon
    // clang-format off
    static const std::vector<ScreenLayout> table {
        { Screen::language, "language", shownIn (seqLanguage),
          { { { { T::languageHeading } }, bold, atLeft },
            { { { T::languagePrompt } }, plain, indented } },
          RowControl::languageBox, proceedButton (T::okButton), quitButton (T::cancelButton), Icon::none },

        { Screen::notConnected, "not-connected", shownIn (seqNotConnected),
          { { { { T::deviceNotConnected, Fill::deviceName } }, plain, besideIcon } },
          RowControl::none, quitButton (T::closeButton), noButton, Icon::warning },

        { Screen::noAccess, "no-access", shownIn (seqNotConnected, DeviceAbsence::accessDenied),
          { { { { accessDeniedText(), Fill::deviceName } }, plain, besideIcon } },
          RowControl::none, quitButton (T::closeButton), noButton, Icon::warning },

        { Screen::inUse, "in-use", shownIn (seqNotConnected, DeviceAbsence::inUse),
          { { { { T::deviceInUse, Fill::deviceName } }, plain, besideIcon } },
          RowControl::none, quitButton (T::closeButton), noButton, Icon::warning },

        { Screen::ready, "ready", shownIn (seqReady),
          { { { { T::readyHeading, Fill::deviceName } }, bold, atLeft },
            { { { T::deviceVersion, Fill::deviceVersion }, { T::updateVersion, Fill::updateVersion } }, plain, indented } },
          RowControl::none, proceedButton (T::startButton), quitButton (T::closeButton), Icon::none },

        { Screen::updating, "updating", shownIn (seqUpdating),
          { { { { T::updatingHeading, Fill::deviceName } }, bold, atLeft },
            { { { T::updatingPrompt } }, plain, indented } },
          RowControl::progressBar, noButton, noButton, Icon::none },

        { Screen::complete, "complete", shownIn (seqComplete),
          { { { { T::updateComplete, Fill::deviceName } }, plain, atLeft } },
          RowControl::none, quitButton (T::okButton), noButton, Icon::none },

        { Screen::error, "error", shownIn (seqError),
          { { { { T::errorOccurred }, { T::updateFailed } }, plain, besideIcon } },
          RowControl::none, quitButton (T::okButton), noButton, Icon::warning },

        { Screen::updateFileError, "update-file-error", { seqNotConnected, false, DeviceAbsence::notAttached },
          { { { { T::updateFileInvalid } }, plain, besideIcon } },
          RowControl::none, quitButton (T::okButton), noButton, Icon::warning },
    };
    return table;
    // clang-format on
}

const ScreenLayout& layoutOf (Screen screen)
{
    const auto& table = screenTable();
    for (const auto& row : table)
        if (row.screen == screen)
            return row;
    // The last row is updateFileError, so a value outside Screen would get that layout; moving the
    // rows changes this fallback.
    return table.back(); // every screen has a row (the table's tests check it)
}

Screen screenFor (const ControllerState& state)
{
    // Negative sequences count as the language screen too. Testing this before the file's validity
    // lets the user choose a language before the file error shows.
    if (state.sequence <= seqLanguage)
        return Screen::language;
    if (! state.fileValid)
        return Screen::updateFileError;

    // Remembers the sequence's notAttached row while the search for an exact match goes on.
    const ScreenLayout* sequenceRow = nullptr;
    for (const auto& row : screenTable())
    {
        // The updateFileError row also names seqNotConnected; the fileValid test keeps it from
        // competing with the real rows of that sequence.
        if (! row.shownIn.fileValid || row.shownIn.sequence != state.sequence)
            continue;
        if (row.shownIn.absence == state.absence)
            return row.screen;
        // With seqReady and inUse, the ready row does not match the absence but is kept here and
        // returned after the loop. With seqNotConnected and inUse, the notConnected row is kept
        // first, then the inUse row matches exactly and wins.
        if (row.shownIn.absence == DeviceAbsence::notAttached)
            sequenceRow = &row;
    }
    // A sequence such as 6 matches no row, leaves the pointer null and shows the error screen.
    return sequenceRow != nullptr ? sequenceRow->screen : Screen::error;
}

} // namespace zeq
