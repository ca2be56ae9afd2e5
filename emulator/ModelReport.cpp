// Whether the records show the stream a correct updater sends.
#include "ModelReport.h"

#include <algorithm>

namespace zeq::emulator
{

bool SessionReport::accepted() const
{
    if (! problems.empty() || ! finished)
        return false;

    return std::all_of (sections.begin(), sections.end(), [] (const SectionReport& s) {
        return s.requestCount == 1 && (s.state == SectionState::declined || s.ok());
    });
}

bool ModelReport::accepted() const
{
    return problems.empty() && sessions.size() == 1 && sessions.front().accepted();
}

} // namespace zeq::emulator
