// Windows: the toolkit serves the accessibility tree through UI Automation itself.
#include "../AccessibilityBridge.h"

namespace zeq::platform
{

struct AccessibilityBridge::Pimpl {};

AccessibilityBridge::AccessibilityBridge() = default;
AccessibilityBridge::~AccessibilityBridge() = default;

bool AccessibilityBridge::isServing() const { return false; }

void AccessibilityBridge::announce (const juce::String& text)
{
    juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high);
}

} // namespace zeq::platform
