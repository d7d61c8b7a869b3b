/*
 * Converts device readings into Navigator calls. Raw axes are first scaled to a common range, then
 * applyJoystick turns one reading into thrust, turn steps and look offsets, while MouseDrag turns
 * the distance between successive events into turn steps.
 */
#include "core/InputMapping.h"

#include <cstdlib>

#include "navigation/Navigator.h"

int mapJoystickAxis(int value, int min, int max)
{
    // An empty range would divide by zero below; the stick centre is returned instead.
    if (max <= min) return 32500;
    // Widened first, because the product can overflow an int: 65535 * 65535 is already above 4
    // billion.
    long long scaled = (static_cast<long long>(value) - min) * 65535 / (static_cast<long long>(max) - min);
    if (scaled < 0) return 0;
    if (scaled > 65535) return 65535;
    return static_cast<int>(scaled);
}

void applyJoystick(Navigator& navigator, const JoystickReading& reading)
{
    // Pulling the throttle value down raises thrust: z = 65000 gives 0, z = 0 gives about 10000.
    navigator.setThrust(static_cast<float>(65000 - reading.z) * 0.15384616f);

    int x = reading.x;
    int y = reading.y;
    // Readings from 30501 to 34499 count as centred, so a resting stick does not turn the eye.
    // Outside that the full offset applies: 65000 gives a step of 0.4.
    if (std::abs(x - 32500) < 2000) x = 32500;
    if (std::abs(y - 32500) < 2000) y = 32500;
    navigator.rollStep((x - 32500) * 0.00003076923076923077 * 0.4);
    navigator.stickPitchStep((y - 32500) * 0.00003076923076923077 * 0.4);

    int yaw = 0;
    int pitch = 0;
    switch (reading.pov) {
    case 27000: yaw = 270; break;
    case 9000: yaw = 90; break;
    case 18000: pitch = -30; break;
    case 0: pitch = 30; break;
    default: break;
    }
    Viewpoint* viewpoint = navigator.getViewpoint();
    viewpoint->setViewYawOffset(yaw);
    viewpoint->setViewPitchOffset(pitch);
}

void MouseDrag::onEvent(Navigator& navigator, float x, float y, bool motionWithButton)
{
    mouseX_ = x;
    mouseY_ = y;
    if (motionWithButton) {
        navigator.headingStep((mouseX_ - lastMouseX_) * 0.1);
        navigator.stickPitchStep(-(mouseY_ - lastMouseY_) * 0.1);
    }
    // The dropped fraction counts again in the next step: after 10.7 is kept as 10, a move to 11.2
    // steps by 1.2 pixels.
    lastMouseX_ = static_cast<int>(mouseX_);
    lastMouseY_ = static_cast<int>(mouseY_);
}

void MouseDrag::reset()
{
    mouseX_ = 0.0f;
    mouseY_ = 0.0f;
}
