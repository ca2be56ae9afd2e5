// Runtime defaults of the sanitizer builds, linked into every executable of such a build (see
// cmake/Sanitizers.cmake). The sanitizer runtimes call these functions once at start-up; options
// from the environment (ASAN_OPTIONS and the like) are applied on top of them.
//
// Every report ends the program with a failure status, so a test run cannot pass over one. The
// suppression files next to this file name third-party code only, each entry with its reason.

#ifndef ZEQ_SANITIZER_SUPPRESSIONS_DIR
#error "ZEQ_SANITIZER_SUPPRESSIONS_DIR must name the folder of the suppression files"
#endif

#define ZEQ_SANITIZER_HOOK extern "C" __attribute__ ((visibility ("default"), used))

ZEQ_SANITIZER_HOOK const char* __asan_default_options()
{
    // Leaks are checked at exit (LeakSanitizer); use after return and initialisation order too.
    return "detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:"
           "strict_string_checks=1:halt_on_error=1";
}

ZEQ_SANITIZER_HOOK const char* __lsan_default_options()
{
    return "suppressions=" ZEQ_SANITIZER_SUPPRESSIONS_DIR "/lsan.supp:print_suppressions=0";
}

ZEQ_SANITIZER_HOOK const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1:suppressions=" ZEQ_SANITIZER_SUPPRESSIONS_DIR "/ubsan.supp";
}

ZEQ_SANITIZER_HOOK const char* __tsan_default_options()
{
    // halt_on_error: the first race fails the program; second_deadlock_stack: both stacks of a
    // lock-order inversion.
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" ZEQ_SANITIZER_SUPPRESSIONS_DIR
           "/tsan.supp:"
           "print_suppressions=0";
}
