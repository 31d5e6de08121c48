#pragma once
// The desktop's own accessibility settings, opened for the user when a known settings program is
// installed; otherwise nothing happens.
namespace tarvo {

// True when a settings program was started.
bool openAccessibilitySettings();

}  // namespace tarvo
