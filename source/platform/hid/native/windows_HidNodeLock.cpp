// Windows: a named mutex per device node in the system-wide namespace, so that programs of every
// user and session see each other. A mutex belongs to the thread that took it, and the program takes
// and lets go of a device on different threads, so each lock has a small thread of its own that
// holds the mutex until told to let go. When the program ends however it ends, the system lets go
// for it (the next taker sees the mutex abandoned and takes it).
#include "hid/HidNodeLock.h"

#include <windows.h>

#include <cstdint>
#include <cwctype>
#include <future>
#include <thread>

namespace zeq::platform
{
namespace
{
/** The mutex's name: the node's path, upper case (Windows compares interface paths without case),
    hashed with 64-bit FNV-1a, as the path holds backslashes, which names may not. */
std::wstring mutexNameFor (const std::string& path)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : path)
    {
        hash ^= static_cast<std::uint64_t> (std::towupper (c));
        hash *= 1099511628211ull;
    }
    wchar_t digits[17] {};
    for (int i = 15; i >= 0; --i, hash >>= 4)
        digits[i] = L"0123456789abcdef"[hash & 15];
    return std::wstring (L"Global\\ZEQ470-updater-device-") + digits;
}

class MutexHidNodeLock final : public HidNodeLock
{
public:
    MutexHidNodeLock (std::thread heldBy, HANDLE letGoEvent)
        : holder (std::move (heldBy)),
          letGo (letGoEvent)
    {
    }

    ~MutexHidNodeLock() override
    {
        SetEvent (letGo);
        holder.join();
        CloseHandle (letGo);
    }

private:
    std::thread holder;
    HANDLE letGo;
};

struct Attempt
{
    HidNodeLock::Outcome outcome = HidNodeLock::Outcome::notOpened;
    int error = 0;
};
} // namespace

std::unique_ptr<HidNodeLock> HidNodeLock::take (const std::string& path, Outcome& outcome, int& error)
{
    HANDLE letGo = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    if (letGo == nullptr)
    {
        error = static_cast<int> (GetLastError());
        outcome = Outcome::notOpened;
        return nullptr;
    }

    std::promise<Attempt> attempt;
    auto result = attempt.get_future();
    std::thread holder ([name = mutexNameFor (path), letGo, &attempt] {
        HANDLE mutex = CreateMutexW (nullptr, FALSE, name.c_str());
        if (mutex == nullptr)
        {
            attempt.set_value ({ Outcome::notOpened, static_cast<int> (GetLastError()) });
            return;
        }
        const DWORD waited = WaitForSingleObject (mutex, 0);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
        {
            CloseHandle (mutex);
            attempt.set_value ({ Outcome::inUse, 0 });
            return;
        }
        attempt.set_value ({ Outcome::taken, 0 }); // attempt is not touched after this
        WaitForSingleObject (letGo, INFINITE);
        ReleaseMutex (mutex);
        CloseHandle (mutex);
    });

    const Attempt made = result.get();
    outcome = made.outcome;
    error = made.error;
    if (made.outcome != Outcome::taken)
    {
        holder.join();
        CloseHandle (letGo);
        return nullptr;
    }
    return std::make_unique<MutexHidNodeLock> (std::move (holder), letGo);
}

} // namespace zeq::platform
