// Windows: HID device interfaces coming and going, from the system's device-interface
// notifications (RegisterDeviceNotification) to a message-only window on the monitor's own
// thread, which sleeps in GetMessage until a notice arrives or the monitor is stopped. An arriving
// device is asked for its numbers (and SetupAPI for where it is plugged) as the notice arrives, so
// the host need not enumerate again.
#include "hid/HidChangeMonitor.h"
#include "hid/native/windows_HidDevice.h"

#include <windows.h>
#include <dbt.h>

// MinGW-w64's hid.dll headers declare no C linkage of their own.
extern "C" {
#include <hidsdi.h>
}

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zeq::platform
{
namespace
{
constexpr const wchar_t* windowClassName = L"ZEQHidChangeMonitor";

class WindowsHidChangeMonitor final : public HidChangeMonitor
{
public:
    explicit WindowsHidChangeMonitor (Listener onChange)
        : listener (std::move (onChange))
    {
    }

    ~WindowsHidChangeMonitor() override
    {
        if (thread.joinable())
        {
            // WM_QUIT makes GetMessageW return 0, which ends the loop in run(). The post needs a
            // message queue on that thread, which exists by the time start() has returned true.
            PostThreadMessageW (threadId, WM_QUIT, 0, 0);
            thread.join();
        }
    }

    /** Starts the thread and waits until it receives notifications (or could not). */
    bool start()
    {
        thread = std::thread ([this] { run(); });
        std::unique_lock<std::mutex> hold (lock);
        // The predicate covers both a report made before the wait begins and a spurious wake-up.
        started.wait (hold, [this] { return state != State::starting; });
        if (state == State::failed)
        {
            // A failed run() ends by itself, so this join is short, and it leaves the destructor
            // nothing to stop.
            thread.join();
            return false;
        }
        return true;
    }

private:
    enum class State
    {
        starting,
        receiving,
        failed
    };

    void run()
    {
        // Written before report() takes the lock, so once start() has seen the new state the
        // destructor can read it without locking.
        threadId = GetCurrentThreadId();
        MSG message;
        PeekMessageW (&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // the thread's queue, for WM_QUIT

        HWND window = createWindow();
        HDEVNOTIFY registration = window != nullptr ? registerForHid (window) : nullptr;
        report (registration != nullptr ? State::receiving : State::failed);

        // The loop also ends when GetMessageW returns -1 for an error, hence the comparison with 0
        // rather than a plain truth test.
        if (registration != nullptr)
            while (GetMessageW (&message, nullptr, 0, 0) > 0)
                DispatchMessageW (&message);

        // Undone in reverse order, and on this thread because DestroyWindow works only from the
        // thread that created the window.
        if (registration != nullptr)
            UnregisterDeviceNotification (registration);
        if (window != nullptr)
            DestroyWindow (window);
    }

    void report (State s)
    {
        const std::lock_guard<std::mutex> hold (lock);
        state = s;
        started.notify_all();
    }

    HWND createWindow()
    {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof (windowClass);
        windowClass.lpfnWndProc = &WindowsHidChangeMonitor::windowProc;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = windowClassName;
        RegisterClassExW (&windowClass); // fails harmlessly when a former monitor registered it

        // A message-only window gets no broadcast messages, so device notices reach it only
        // through the registration made in registerForHid().
        HWND window = CreateWindowExW (0, windowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       windowClass.hInstance, nullptr);
        // Messages sent while the window is being created arrive before this pointer is set;
        // windowProc() allows for that with its null check.
        if (window != nullptr)
            SetWindowLongPtrW (window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));
        return window;
    }

    static HDEVNOTIFY registerForHid (HWND window)
    {
        // The class GUID narrows the notices to HID interfaces, so other kinds of device do not
        // wake the thread.
        DEV_BROADCAST_DEVICEINTERFACE_W filter {};
        filter.dbcc_size = sizeof (filter);
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        HidD_GetHidGuid (&filter.dbcc_classguid);
        return RegisterDeviceNotificationW (window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }

    static LRESULT CALLBACK windowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_DEVICECHANGE)
        {
            auto* self = reinterpret_cast<WindowsHidChangeMonitor*> (GetWindowLongPtrW (window, GWLP_USERDATA));
            if (self != nullptr)
                self->onDeviceChange (wParam, lParam);
            return TRUE;
        }
        return DefWindowProcW (window, message, wParam, lParam);
    }

    void onDeviceChange (WPARAM event, LPARAM data)
    {
        if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE)
            return;
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*> (data);
        if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
            return;
        const auto* notice = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*> (header);

        HidChange change;
        change.path = windows::listedPath (notice->dbcc_name);
        if (event == DBT_DEVICEARRIVAL)
        {
            change.kind = HidChange::Kind::added;
            HidNode node;
            change.identified = windows::readHidAttributes (change.path, node);
            change.vendorID = node.vendorID;
            change.productID = node.productID;
            change.releaseNumber = node.releaseNumber;
            change.port = windows::readUsbPort (change.path);
        }
        else
        {
            change.kind = HidChange::Kind::removed;
        }
        listener (change);
    }

    Listener listener;
    std::thread thread;
    DWORD threadId = 0;
    std::mutex lock;
    std::condition_variable started;
    State state = State::starting;
};
} // namespace

std::unique_ptr<HidChangeMonitor> createHidChangeMonitor (HidChangeMonitor::Listener listener)
{
    auto monitor = std::make_unique<WindowsHidChangeMonitor> (std::move (listener));
    return monitor->start() ? std::move (monitor) : nullptr;
}

} // namespace zeq::platform
