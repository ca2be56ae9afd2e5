// One program at a time per device: a device node held for this program, so that no other program
// of this updater sends to the device while this one updates it (or may update it).
#pragma once

#include <memory>
#include <string>

namespace zeq::platform
{

/** While the object lives, this program holds the device node it was taken for: another take of
    the same node, by any program of this updater and any user, finds it in use. The system lets go
    when the program ends, however it ends. One implementation per platform (on Linux an advisory
    exclusive lock on the node, on Windows a system-wide named mutex per node). */
class HidNodeLock
{
public:
    enum class Outcome
    {
        taken,    ///< held now, by this object
        inUse,    ///< another program holds it
        notOpened ///< the node could not be opened to be held (error says why)
    };

    /** Takes the node at path (as the node list names it) without waiting. outcome says how it
        went and error, for notOpened, the system's error number. nullptr unless taken. Any
        thread. */
    static std::unique_ptr<HidNodeLock> take (const std::string& path, Outcome& outcome, int& error);

    /** Lets go of the node. Any thread. */
    virtual ~HidNodeLock() = default;
};

} // namespace zeq::platform
