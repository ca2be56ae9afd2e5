// Windows: the toolkit serves the accessibility tree through UI Automation itself.
#include "../AccessibilityBridge.h"

namespace zeq::platform
{

struct AccessibilityBridge::Pimpl
{
};

AccessibilityBridge::AccessibilityBridge() = default;
AccessibilityBridge::~AccessibilityBridge() = default;

void AccessibilityBridge::announce (const juce::String& text)
{
    juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high);
}

} // namespace zeq::platform
