// A shared object that registers exit handlers through ov_platform, so that a test can see
// when and in which order they run. It reports through a routine the test hands it.
#include "platform/ExitHandlers.h"

namespace {

using Reporter = void (*)(const char* event);
Reporter g_report = nullptr;

void Report(const char* event) {
    if (g_report != nullptr) g_report(event);
}

// Made when the object is loaded, before any handler is registered.
struct LoadTimeObject {
    ~LoadTimeObject() { Report("load-time object destroyed;"); }
} g_loadTimeObject;

void First() { Report("first;"); }
void Second() { Report("second;"); }
void Third() { Report("third;"); }

}  // namespace

// Registers the three handlers in order; answers the sum of the registration results.
extern "C" __attribute__((visibility("default"))) int ExitProbeRegister(Reporter report) {
    g_report = report;
    return platform::RegisterExitHandler(&First) + platform::RegisterExitHandler(&Second) +
           platform::RegisterExitHandler(&Third);
}
