# Device-link figures on a real USB stack, measured inside the USB tier's VM by usb_benchmarks.sh
# (they need root, configfs and the dummy USB controller, so they do not run on the build machine).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND TARGET zeq_gadget)
    add_executable(usb_device_link_benchmark ${CMAKE_CURRENT_LIST_DIR}/usb_device_link_benchmark.cpp)
    target_link_libraries(usb_device_link_benchmark PRIVATE
        zeq_benchmark_support zeq_device zeq_gadget zeq_juce PkgConfig::HIDAPI PkgConfig::UDEV zeq_warnings)

    # Plug latency for an unprivileged user under the udev daemon; the device is zeq_gadget_device's.
    add_executable(usb_user_plug_benchmark ${CMAKE_CURRENT_LIST_DIR}/usb_user_plug_benchmark.cpp)
    target_link_libraries(usb_user_plug_benchmark PRIVATE
        zeq_benchmark_support zeq_device zeq_juce PkgConfig::UDEV zeq_warnings)
    add_dependencies(usb_user_plug_benchmark zeq_gadget_device)

    # zequpd for a service bench: several devices at once against one, and station mode's plug to
    # first packet (bench_benchmarks.sh).
    find_package(nlohmann_json 3 REQUIRED)
    add_executable(usb_bench_benchmark ${CMAKE_CURRENT_LIST_DIR}/usb_bench_benchmark.cpp)
    target_link_libraries(usb_bench_benchmark PRIVATE
        zeq_benchmark_support zeq_device PkgConfig::UDEV nlohmann_json::nlohmann_json zeq_warnings)
    add_dependencies(usb_bench_benchmark zeq_gadget_device zequpd)
endif()
